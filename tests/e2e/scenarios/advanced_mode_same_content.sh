# In advanced mode a new user ticks "Content", opens its row and ticks "same content": the summary beside
# the panes changes from its no-criteria text to a sentence of same size and same content, and goes back
# when everything is unticked. Then a criteria-set file of same size and same content, opened in a second
# window, is put into that window's panes (the first window's stay as they are), and ticking the name row
# there adds it to that window's summary.
e2e_prefs <<'PLIST'
<key>Is basic search</key><false/>
PLIST
cat >"$E2E_DIR/same_content.svcri" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>criteria</key><dict>
<key>isSize</key><true/><key>sizeStruct</key><dict><key>isSame</key><true/><key>isSameData</key><true/></dict>
<key>isContent</key><true/><key>contentStruct</key><dict><key>isData</key><true/></dict>
</dict><key>version</key><integer>1</integer></dict></plist>
PLIST
e2e_start_app
e2e_wait_window '^Search$' >/dev/null
e2e_close_getting_started
# The summary panel's text, as a screen reader reads it.
summary() { e2e_text "$1" "text" "Summary"; }
summary_has() { summary "$1" | grep -q -- "$2"; }
first='^Search$' second='^Search 2$'
e2e_wait_for 10 summary_has "$first" "No criteria" || e2e_fail "the summary does not start empty: $(summary "$first")"

e2e_check "$first" "check box in Criteria" "Content"
e2e_check "$first" "check box in Criteria" "Options of Content"
e2e_check "$first" "check box in Criteria" "same content"
e2e_wait_for 10 summary_has "$first" "Same content" || e2e_fail "ticking same content left the summary at: $(summary "$first")"
e2e_wait_for 5 summary_has "$first" "Same data size" || e2e_fail "same content did not bring same size: $(summary "$first")"
# Back to no criteria, row closed, for the second window below.
e2e_uncheck "$first" "check box in Criteria" "same content"
e2e_uncheck "$first" "check box in Criteria" "Content"
e2e_uncheck "$first" "check box in Criteria" "Size"
e2e_uncheck "$first" "check box in Criteria" "Options of Content"
e2e_wait_for 10 summary_has "$first" "No criteria" || e2e_fail "the summary did not follow the unticking: $(summary "$first")"

e2e_run_second "$E2E_DIR/same_content.svcri" || e2e_fail "the second start did not hand its file over"
second_window=$(e2e_wait_window "$second")
e2e_wait_checked "$second" "check box in Criteria" "Content"
e2e_wait_checked "$second" "check box in Criteria" "Size"
e2e_wait_for 10 summary_has "$second" "Same content" || e2e_fail "the opened file's criteria are not in the summary: $(summary "$second")"
! e2e_is_checked "$first" "check box in Criteria" "Content" || e2e_fail "the file's criteria went into the first window"
# The name row of the second window: same name, size and content.
e2e_check "$second" "check box in Criteria" "Name"
e2e_wait_for 10 summary_has "$second" "name" || e2e_fail "the name row is not in the summary: $(summary "$second")"
e2e_key "$second_window" ctrl+q
e2e_wait_exit
