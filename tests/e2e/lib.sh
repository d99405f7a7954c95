# End-to-end helpers: the real Sorvane on a private virtual X display, driven by real input events.
#
# A scenario is one file in scenarios/ (one ctest case each, named e2e.<file name>). run-scenario.sh gives
# it a private HOME and XDG folders, a display of its own and these functions, and cleans up after it,
# whatever happens. A scenario fails by calling e2e_fail (or by any command failing: it runs under `set -e`).
# Every wait has a timeout (seconds, default E2E_TIMEOUT=15) and polls every 0.1 s; never sleep instead.
#
#   e2e_start_app [ARGS...]        start Sorvane in the background (pid in $SORVANE_PID, log $E2E_DIR/sorvane.log)
#   e2e_run_second [ARGS...]       run a second `Sorvane ARGS` in the foreground; returns its exit code
#   e2e_wait_window REGEX [T]      wait for a visible window of ours whose title matches; prints its id
#   e2e_wait_no_window REGEX [T]   wait until no visible window of ours matches
#   e2e_window_count REGEX         how many visible windows of ours match
#   e2e_focus WID                  give the window the keyboard focus
#   e2e_wait_focused WID [T]       wait until the window has the keyboard focus (a window that Sorvane
#                                  activates itself may take it a while after it is shown)
#   e2e_key WID KEYS...            focus the window, then press keys (xdotool names: ctrl+q, alt+k, Return)
#   e2e_type WID TEXT              focus the window, then type the text
#   e2e_click WID X Y [BUTTON]     click at window coordinates
#   e2e_pref KEY                   the value of a preference in Sorvane's file (empty when absent)
#   e2e_wait_pref KEY VALUE [T]    wait until the preference has that value
#   e2e_wait_exit [T]              wait until Sorvane has ended; fails when it is still running
#   e2e_wait_clean_exit [T]        the same, and fails unless it ended with status 0
#   e2e_wait_for [T] CMD...        wait until CMD succeeds
#   e2e_geometry WID               "x y width height" of the window on the screen
#   e2e_boxes WID X Y W H          centres "x y" (window coordinates) of the check boxes drawn in that
#                                  rectangle of the window, top to bottom
#   e2e_search_button WID          "x y" of a search window's Search button: at the lower right of the
#                                  window, left of the summary panel when that is shown
#   e2e_basic_left WID             left edge (window x) of the basic mode's dark area, on the row of its
#                                  ninth collection ("Other documents", 406 down)
#   e2e_summary_left WID           left edge (window x) of the advanced mode's summary text
#   e2e_criteria_boxes WID         centres "x y" of the check boxes in the criteria panes, top to bottom
#   e2e_location_boxes WID         centres "x y" of the location list's check boxes, top to bottom
#   e2e_choose_basket WID N        in a result window, select the basket N rows under "All Items" (the first
#                                  row of the basket column, selected when the window opens)
#   e2e_add_location WID FOLDER    add a folder to a search window's locations with the Add button
#   e2e_location_rows WID          rows of a search window's location list, as drawn
#   e2e_location_rows_are WID N    whether it shows N rows; e2e_location_rows_shown WID: any
#   e2e_remove_last_location WID   select the list's last row with a rubber band and press Remove
#   e2e_close_getting_started      close the getting-started panel of a first start, if it opens
#   e2e_screenshot NAME            the whole display as $E2E_ARTIFACTS/NAME.png
#   e2e_pixel_tool ARGS...         python3 over the screen file $E2E_SCREEN (see pixels.py)
#   e2e_fail MESSAGE               end the scenario as failed
#
# Set by run-scenario.sh: SORVANE_PROGRAM, DISPLAY, HOME, XDG_*_HOME, XDG_RUNTIME_DIR, E2E_DIR (scratch
# folder, removed afterwards), E2E_ARTIFACTS (kept: logs and screenshots of failed runs).

E2E_TIMEOUT=${E2E_TIMEOUT:-15}
SORVANE_PID=""
SORVANE_DOMAIN=org.sorvane.Sorvane

e2e_fail() {
  echo "FAILED: $*" >&2
  exit 1
}

e2e_wait_for() {
  local timeout=$1; shift
  local deadline=$(( $(date +%s%N) + timeout * 1000000000 ))
  until "$@" >/dev/null 2>&1; do
    (( $(date +%s%N) < deadline )) || return 1
    sleep 0.1
  done
}

e2e_start_app() {
  "$SORVANE_PROGRAM" "$@" >>"$E2E_DIR/sorvane.log" 2>&1 &
  SORVANE_PID=$!
  echo "Sorvane started as $SORVANE_PID: $*"
}

e2e_run_second() {
  local code=0
  timeout "$E2E_TIMEOUT" "$SORVANE_PROGRAM" "$@" >>"$E2E_DIR/sorvane-second.log" 2>&1 || code=$?
  return "$code"
}

_e2e_windows() {
  [[ -n "$SORVANE_PID" ]] || return 0
  xdotool search --all --onlyvisible --pid "$SORVANE_PID" --name "$1" 2>/dev/null || true
}

e2e_window_count() {
  _e2e_windows "$1" | grep -c . || true
}

_e2e_has_window() { [[ -n "$(_e2e_windows "$1")" ]]; }
_e2e_has_no_window() { [[ -z "$(_e2e_windows "$1")" ]]; }

e2e_wait_window() {
  e2e_wait_for "${2:-$E2E_TIMEOUT}" _e2e_has_window "$1" || e2e_fail "no window titled /$1/ appeared"
  _e2e_windows "$1" | tail -n 1
}

e2e_wait_no_window() {
  e2e_wait_for "${2:-$E2E_TIMEOUT}" _e2e_has_no_window "$1" || e2e_fail "a window titled /$1/ is still there"
}

e2e_focus() {
  xdotool windowraise "$1" windowfocus --sync "$1"
}

_e2e_is_focused() { [[ "$(xdotool getwindowfocus 2>/dev/null)" == "$1" ]]; }

e2e_wait_focused() {
  e2e_wait_for "${2:-$E2E_TIMEOUT}" _e2e_is_focused "$1" || e2e_fail "window $1 never got the keyboard focus"
}

e2e_key() {
  local window=$1; shift
  e2e_focus "$window"
  xdotool key --clearmodifiers "$@"
}

e2e_type() {
  e2e_focus "$1"
  xdotool type --delay 20 "$2"
}

e2e_click() {
  xdotool mousemove --window "$1" "$2" "$3" click "${4:-1}"
}

e2e_pref() {
  local file="$XDG_CONFIG_HOME/Sorvane/$SORVANE_DOMAIN.plist"
  [[ -f "$file" ]] || return 0
  python3 - "$file" "$1" <<'PY'
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    value = plistlib.load(f).get(sys.argv[2])
if value is not None:
    print(str(value).lower() if isinstance(value, bool) else value)
PY
}

_e2e_pref_is() { [[ "$(e2e_pref "$1")" == "$2" ]]; }

e2e_wait_pref() {
  e2e_wait_for "${3:-$E2E_TIMEOUT}" _e2e_pref_is "$1" "$2" ||
    e2e_fail "preference \"$1\" is \"$(e2e_pref "$1")\", not \"$2\""
}

_e2e_app_gone() { ! kill -0 "$SORVANE_PID" 2>/dev/null; }

e2e_wait_exit() {
  e2e_wait_for "${1:-$E2E_TIMEOUT}" _e2e_app_gone || e2e_fail "Sorvane ($SORVANE_PID) is still running"
  wait "$SORVANE_PID" 2>/dev/null || true
  SORVANE_PID=""
}

# As e2e_wait_exit, and fails unless the program ended with status 0 (a crash at quit is 139).
e2e_wait_clean_exit() {
  local pid=$SORVANE_PID code=0
  e2e_wait_for "${1:-$E2E_TIMEOUT}" _e2e_app_gone || e2e_fail "Sorvane ($pid) is still running"
  wait "$pid" 2>/dev/null || code=$?
  SORVANE_PID=""
  (( code == 0 )) || e2e_fail "Sorvane ended with status $code"
}

e2e_pixel_tool() {
  python3 "$(dirname "${BASH_SOURCE[0]}")/pixels.py" "$E2E_SCREEN" "$@"
}

e2e_screenshot() {
  e2e_pixel_tool png "$E2E_ARTIFACTS/$1.png" 2>/dev/null || true
}

e2e_geometry() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  echo "$X $Y $WIDTH $HEIGHT"
}

e2e_boxes() {
  local x y width height
  read -r x y width height < <(e2e_geometry "$1")
  e2e_pixel_tool boxes $((x + $2)) $((y + $3)) "$4" "$5" | awk -v x="$x" -v y="$y" '{ print $1 - x, $2 - y }'
}

# The summary panel is a white text view down to the window's bottom, at its right.
e2e_summary_left() {
  local x y width height white
  read -r x y width height < <(e2e_geometry "$1")
  white=$(e2e_pixel_tool run $((x + width / 2)) $((y + height - 20)) $((width / 2)) 255)
  (( white >= 0 && x + width - white > 100 )) || return 1
  echo $((white - x))
}

e2e_search_button() {
  local x y width height right
  read -r x y width height < <(e2e_geometry "$1")
  # The buttons end a little left of the summary panel, when it is shown.
  right=$(e2e_summary_left "$1") && right=$((right - 7)) || right=$width
  echo $((right - 51)) $((height - 20))
}

e2e_criteria_boxes() {
  local x y width height right
  read -r x y width height < <(e2e_geometry "$1")
  right=$(e2e_summary_left "$1") || right=$width
  e2e_boxes "$1" 130 40 $((right - 140)) $((height - 100))
}

e2e_add_location() {
  local x y width height panel
  read -r x y width height < <(e2e_geometry "$1")
  e2e_click "$1" 29 $((height - 48))   # "Add", the first button below the location list
  panel=$(e2e_wait_window '^Choose folders or smart folders to search$')
  e2e_type "$panel" "$2"
  e2e_key "$panel" Return
  e2e_wait_no_window '^Choose folders or smart folders to search$'
}

e2e_basic_left() {
  local x y width height left
  read -r x y width height < <(e2e_geometry "$1")
  left=$(e2e_pixel_tool run "$x" $((y + 406)) "$width" 51 10)
  (( left >= 0 )) || return 1
  echo $((left - x))
}

# A check box (window-relative centre, as e2e_boxes gives it) is ticked when its mark, drawn in black,
# shows inside it.
e2e_box_is_ticked() {
  local x y width height
  read -r x y width height < <(e2e_geometry "$1")
  e2e_pixel_tool find $((x + $2 - 4)) $((y + $3 - 4)) 9 9 0 0 0 >/dev/null
}

# Ticks a check box; a click that a busy program did not take is made again, never one too many.
e2e_tick() {
  local attempt
  for attempt in 1 2 3; do
    e2e_box_is_ticked "$@" && return 0
    e2e_click "$@"
    e2e_wait_for 3 e2e_box_is_ticked "$@" && return 0
  done
  e2e_fail "the check box at $2,$3 could not be ticked"
}

e2e_location_boxes() {
  local x y width height
  read -r x y width height < <(e2e_geometry "$1")
  e2e_boxes "$1" 60 40 50 $((height - 100))
}

_e2e_selected_row() {
  local x y width height hit
  read -r x y width height < <(e2e_geometry "$1")
  # The selected basket's highlight (grey 0.3222 above its dark shade), in the left part of the window
  # where the basket column is.
  hit=$(e2e_pixel_tool find "$x" $((y + 30)) 200 200 82 82 82) || return 1
  read -r hx hy <<<"$hit"
  echo $((hx - x + 20)) $((hy - y + 6))
}

e2e_choose_basket() {
  e2e_wait_for 20 _e2e_selected_row "$1" || e2e_fail "no selected basket in the result window"
  local point downs=()
  point=$(_e2e_selected_row "$1")
  e2e_click "$1" $point
  for (( i = 0; i < $2; i++ )); do downs+=(Down); done
  e2e_key "$1" "${downs[@]}"
}

# The location list as the search window draws it: its rows' separator lines (grey 148), as offsets from
# the list's top, and how many rows that makes.
E2E_LIST_X=20 E2E_LIST_Y=46 E2E_LIST_WIDTH=580 E2E_LIST_HEIGHT=530
e2e_location_lines() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  e2e_pixel_tool hlines $((X + E2E_LIST_X)) $((Y + E2E_LIST_Y)) "$E2E_LIST_WIDTH" "$E2E_LIST_HEIGHT" 148
}
e2e_location_rows() { wc -w <<<"$(e2e_location_lines "$1")"; }
e2e_location_rows_are() { [[ "$(e2e_location_rows "$1")" == "$2" ]]; }
e2e_location_rows_shown() { (( $(e2e_location_rows "$1") > 0 )); }

# Closes the getting-started panel that opens over the list on a first start, if it opens.
e2e_close_getting_started() {
  e2e_wait_for 5 _e2e_has_window '^Getting Started$' || return 0
  local panel size
  panel=$(_e2e_windows '^Getting Started$' | tail -n 1)
  size=$(xdotool getwindowgeometry "$panel" | awk '/Geometry/ { print $2 }')
  e2e_click "$panel" $((${size%x*} - 52)) $((${size#*x} - 24))   # its "Close" button, bottom right
  e2e_wait_no_window '^Getting Started$'
}

# Selects the list's last row with a rubber band from the empty list below it, then presses "Remove".
e2e_remove_last_location() {
  local last
  last=$(e2e_location_lines "$1" | awk '{ print $NF }')
  xdotool mousemove --window "$1" 300 $((E2E_LIST_Y + last + 20)) mousedown 1 \
    mousemove --window "$1" 200 $((E2E_LIST_Y + last + 5)) \
    mousemove --window "$1" 20 $((E2E_LIST_Y + last - 25)) mouseup 1
  e2e_click "$1" 84 $(($(e2e_geometry "$1" | awk '{ print $4 }') - 48))   # "Remove", right of "Add"
}
