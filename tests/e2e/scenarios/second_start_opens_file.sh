# `Sorvane x.svcri` from a second command opens a second window in the running Sorvane and ends at once.
e2e_start_app
e2e_wait_window '^Search$' >/dev/null
# A fresh home shows the getting-started panel once; it comes up after the window and takes the keyboard.
getting_started=$(e2e_wait_window '^Getting Started$')
e2e_wait_focused "$getting_started"
cat >"$E2E_DIR/names.svcri" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>criteria</key><dict><key>isName</key><true/></dict><key>version</key><integer>1</integer></dict></plist>
PLIST
e2e_run_second "$E2E_DIR/names.svcri" || e2e_fail "the second start did not hand its file over (exit $?)"
window=$(e2e_wait_window '^Search 2$')
kill -0 "$SORVANE_PID" || e2e_fail "the running Sorvane has gone"
[[ $(e2e_window_count '^Search') == 2 ]] || e2e_fail "expected two search windows"
e2e_key "$window" ctrl+q
e2e_wait_exit
