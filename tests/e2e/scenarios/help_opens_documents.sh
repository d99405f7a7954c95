# F1 and the getting-started panel's Help menu hand the help documents that come with the program to the
# desktop's opener (xdg-open, here a stand-in that writes down what it is given).
mkdir -p "$E2E_DIR/bin"
cat >"$E2E_DIR/bin/xdg-open" <<OPENER
#!/bin/sh
printf '%s\n' "\$1" >>"$E2E_DIR/opened"
OPENER
chmod +x "$E2E_DIR/bin/xdg-open"
export PATH="$E2E_DIR/bin:$PATH"
_opened_file() {
  [[ -f "$E2E_DIR/opened" ]] || return 1
  local url
  url=$(grep -F "$1" "$E2E_DIR/opened" | tail -n 1)
  [[ -n "$url" ]] || return 1
  local path
  path=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.unquote(urllib.parse.urlparse(sys.argv[1]).path))' "$url")
  # Beside the program, where the build tree and an installation keep them.
  [[ "$path" == "$(dirname "$(dirname "$SORVANE_PROGRAM")")/share/sorvane/help/$2" && -s "$path" ]]
}

e2e_start_app
search=$(e2e_wait_window '^Search$')
getting_started=$(e2e_wait_window '^Getting Started$')
e2e_wait_focused "$getting_started"

# The Help button opens a pop-up menu, which is not on the accessibility bus: a real click opens it and
# the keys choose its first item, once its window is up.
windows_before=$(e2e_window_count '.*')
_more_windows() { (( $(e2e_window_count '.*') > windows_before )); }
e2e_click_control '^Getting Started$' "push button" "Help"
e2e_wait_for "$E2E_TIMEOUT" _more_windows || e2e_fail "the Help button opened no menu"
xdotool key --clearmodifiers Down Return
e2e_wait_for "$E2E_TIMEOUT" _opened_file "Quick%20Start%20Guide.html" "Quick Start Guide.html" \
  || e2e_fail "the Quick Start Guide was not opened: $(cat "$E2E_DIR/opened" 2>/dev/null)"

e2e_key "$search" F1
e2e_wait_for "$E2E_TIMEOUT" _opened_file "User%20Manual.html" "Sorvane! User Manual.html" \
  || e2e_fail "F1 did not open the User Manual: $(cat "$E2E_DIR/opened" 2>/dev/null)"

e2e_key "$search" ctrl+q
e2e_wait_exit
