# In advanced mode, a criteria-set file of same size and same content opened in a second window is put into
# that window's panes: its criteria look otherwise than those of the first, empty window; a click then adds
# the name row.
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
e2e_run_second "$E2E_DIR/same_content.svcri" || e2e_fail "the second start did not hand its file over"
second=$(e2e_wait_window '^Search 2$')
command -v import >/dev/null && command -v compare >/dev/null || { e2e_key "$second" ctrl+q; e2e_wait_exit; exit 0; }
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
e2e_click "$second" 836 59
differs() { shot "$second" clicked && ! compare -metric AE "$E2E_DIR/criteria.png" "$E2E_DIR/clicked.png" null: 2>/dev/null; }
e2e_wait_for 10 differs || e2e_fail "the click on the size row changed nothing"
cp "$E2E_DIR/clicked.png" "$E2E_ARTIFACTS/" 2>/dev/null || true
e2e_key "$second" ctrl+q
e2e_wait_exit
