# In advanced mode a new user ticks "Content" and then "same content" in the real window: the summary
# beside the panes changes from its no-criteria text to a sentence of same size and same content (read
# back through the clipboard). Then a criteria-set file of same size and same content opened in a second
# window is put into that window's panes, and a click there adds the name row.
mkdir -p "$XDG_CONFIG_HOME/Sorvane"
cat >"$XDG_CONFIG_HOME/Sorvane/$SORVANE_DOMAIN.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>Is basic search</key><false/></dict></plist>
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
first=$(e2e_wait_window '^Search$')
# The summary panel's text, copied with the keyboard and read from the clipboard.
summary() {
  e2e_click "$first" $(($(e2e_summary_left "$first") + 50)) 400
  xdotool key --clearmodifiers ctrl+a ctrl+c
  xclip -o -selection clipboard 2>/dev/null
}
summary_has() { summary | grep -q -- "$1"; }
command -v xclip >/dev/null || e2e_fail "xclip is missing"
if true; then
  # Places are those of the window as it opens on the test display, with ~/Documents in its list.
  e2e_focus "$first"
  e2e_wait_for 10 e2e_summary_left "$first" || e2e_fail "no summary panel beside the panes"
  e2e_wait_for 10 summary_has "No criteria" || e2e_fail "the summary does not start empty: $(summary)"
  # The rows' check boxes, top to bottom: name, two dates, type, extension, creator, data size, content, empty.
  nine_rows() { [[ $(e2e_criteria_boxes "$first" | grep -c .) == 9 ]]; }
  e2e_wait_for 10 nine_rows || e2e_fail "the panes do not show nine rows: $(e2e_criteria_boxes "$first" | tr '\n' ,)"
  read -r size_x size_y < <(e2e_criteria_boxes "$first" | sed -n 7p)
  read -r content_x content_y < <(e2e_criteria_boxes "$first" | sed -n 8p)
  e2e_click "$first" "$content_x" "$content_y"         # the content row's check box
  e2e_click "$first" $((content_x - 25)) "$content_y"  # its triangle opens the row's box
  # The box's first check box, "same content", is the first one under the row; a click that comes before
  # the box has opened is retried.
  same_content() { e2e_criteria_boxes "$first" | awk -v y="$content_y" '$2 > y + 10 && $2 < y + 60 { print; exit }' | grep .; }
  checked() {
    local point
    point=$(same_content) || return 1
    e2e_click "$first" $point; e2e_wait_for 2 summary_has "same content"
  }
  e2e_wait_for 10 checked || e2e_fail "ticking same content left the summary at: $(summary)"
  e2e_wait_for 5 summary_has "same data size" || e2e_fail "same content did not bring same size: $(summary)"
  # Back to no criteria, row closed, for the comparison of the two windows below.
  for point in "$(same_content)" "$content_x $content_y" "$size_x $size_y" "$((content_x - 25)) $content_y"; do
    e2e_click "$first" $point
  done
  e2e_wait_for 10 summary_has "No criteria" || e2e_fail "the summary did not follow the unticking: $(summary)"
fi
e2e_run_second "$E2E_DIR/same_content.svcri" || e2e_fail "the second start did not hand its file over"
second=$(e2e_wait_window '^Search 2$')
command -v import >/dev/null && command -v compare >/dev/null || e2e_fail "ImageMagick is missing"
shot() { import -window "$1" "$E2E_DIR/$2.png" 2>/dev/null; }
# Both windows are drawn once their panes are in; the second one holds the file's criteria.
e2e_wait_for 10 shot "$first" empty
e2e_wait_for 10 shot "$second" criteria
size() { identify -format '%wx%h' "$E2E_DIR/$1.png"; }
[[ "$(size empty)" == "$(size criteria)" ]] || e2e_fail "the two windows differ in size"
changed=$(compare -metric AE "$E2E_DIR/empty.png" "$E2E_DIR/criteria.png" null: 2>&1 || true)
cp "$E2E_DIR/empty.png" "$E2E_DIR/criteria.png" "$E2E_ARTIFACTS/" 2>/dev/null || true
[[ "${changed%% *}" =~ ^[0-9]+$ ]] || e2e_fail "could not compare the windows: $changed"
(( ${changed%% *} > 100 )) || e2e_fail "the criteria of the opened file do not show ($changed pixels differ)"
# A real click on the name row's check box of the second window ticks it: same name, size and content.
read -r name_x name_y < <(e2e_criteria_boxes "$second" | head -n 1)
e2e_click "$second" "$name_x" "$name_y"
differs() { shot "$second" clicked && ! compare -metric AE "$E2E_DIR/criteria.png" "$E2E_DIR/clicked.png" null: 2>/dev/null; }
e2e_wait_for 10 differs || e2e_fail "the click on the size row changed nothing"
cp "$E2E_DIR/clicked.png" "$E2E_ARTIFACTS/" 2>/dev/null || true
e2e_key "$second" ctrl+q
e2e_wait_exit
