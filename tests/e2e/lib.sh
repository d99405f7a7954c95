# End-to-end helpers: the real Sorvane on a private virtual X display, its controls found and pressed over
# the accessibility bus (AT-SPI) by role and name, as a screen reader finds them; real input (xdotool) only
# where the gesture itself is the behaviour (typing, a drag, a rubber band, a double click). See README.md.
#
# A scenario is one file in scenarios/ (one ctest case each, named e2e.<file name>). run-scenario.sh gives
# it a private HOME and XDG folders, a display and a session bus of its own with the accessibility bus on
# it, and these functions, and cleans up after it, whatever happens. A scenario fails by calling e2e_fail
# (or by any command failing: it runs under `set -e`); a failed run leaves a screenshot and the program's
# accessibility tree in $E2E_ARTIFACTS. Every wait has a timeout (seconds, default E2E_TIMEOUT=15, stretched
# by the machine's measured slowness: e2e_scaled) and polls every 0.1 s; never sleep instead. A scenario
# that runs past its own time limit fails saying its line and what it was waiting for.
#
# Controls, over AT-SPI. TITLE is a regular expression for the whole title of one of Sorvane's windows
# ('.*' for any, as for a sheet, which has none); ROLE is AT-SPI's role name ("push button", "check box",
# "radio button", "combo box", "text", "list item", "table cell", "page tab", "menu item"), or
# "ROLE in CONTAINER" to look only inside the control named CONTAINER; NAME is the accessible name
# ("re:EXPR" a regular expression, "desc:TEXT" the description, "@X,Y" the control at that screen point,
# a trailing "#N" the N-th match). `e2e_dump '.*'` prints every window's tree, with roles and names.
#   e2e_press TITLE ROLE NAME [T]      wait for the control (enabled), then press it (its default action)
#   e2e_check TITLE ROLE NAME [T]      tick a check box or choose a radio button (no-op when it already is)
#   e2e_uncheck TITLE ROLE NAME [T]    untick a check box
#   e2e_is_checked TITLE ROLE NAME     whether it is checked; e2e_wait_checked TITLE ROLE NAME [T]
#   e2e_select TITLE ROLE NAME [T]     select a list's row (a list item, a table cell) through its list
#   e2e_is_selected TITLE ROLE NAME    whether the row is selected
#   e2e_has TITLE ROLE NAME            whether such a control is shown; e2e_wait_control ... [T] waits for it
#   e2e_text TITLE ROLE NAME           its text (a field's content, else its name)
#   e2e_count TITLE ROLE NAME          how many controls match (NAME "re:.*" for all of a role)
#   e2e_names TITLE ROLE NAME          the names of the matching controls, one a line
#   e2e_point TITLE ROLE NAME          "x y" of its centre on the screen, for a real gesture
#   e2e_click_control TITLE ROLE NAME  a real click at its centre: only for what offers no accessibility
#                                      action (a list's check box: Qt toggles an item's selection, not its box)
#   e2e_extents TITLE ROLE NAME        "x y width height" of its box on the screen
#   e2e_focus_control TITLE ROLE NAME [T]  give the control the keyboard focus, for keys meant for it
#   e2e_tab_to WID ROLE NAME           Tab until the control has the keyboard focus, each Tab waited for
#   e2e_rows TITLE ROLE NAME           how many rows a list, table or tree has (the found list: "tree"
#                                      "Found items")
#   e2e_cell TITLE TABLE ROW COLUMN    the NAME of the cell of a table's row (from 0) in the column headed
#                                      COLUMN, for ROLE "table cell in TABLE"
#   e2e_dump TITLE                     the windows' accessibility trees
#
# The program and its windows (WID: an X window id, as e2e_wait_window prints it):
#   e2e_start_app [ARGS...]        start Sorvane in the background (pid in $SORVANE_PID, log $E2E_DIR/sorvane.log)
#   e2e_run_second [ARGS...]       run a second `Sorvane ARGS` in the foreground; returns its exit code
#   e2e_wait_window REGEX [T]      wait for a visible window of ours whose title matches; prints its id
#   e2e_wait_no_window REGEX [T]   wait until no visible window of ours matches
#   e2e_windows_now                the ids of the visible windows of ours, for e2e_wait_new_window
#   e2e_wait_new_window IDS [T]    wait for a visible window of ours not among IDS (a pop-up menu, which
#                                  has no title and is not on the accessibility bus); prints its id
#   e2e_window_count REGEX         how many visible windows of ours match
#   e2e_title WID                  the window's title, as a TITLE expression for the helpers above
#   e2e_focus WID                  give the window the keyboard focus
#   e2e_wait_focused WID [T]       wait until the window has the keyboard focus (a window that Sorvane
#                                  activates itself may take it a while after it is shown)
#   e2e_key WID KEYS...            focus the window, then press keys (xdotool names: ctrl+q, alt+k, Return)
#   e2e_type WID TEXT              focus the window, then type the text
#   e2e_click WID X Y [BUTTON]     a real click at window coordinates
#   e2e_geometry WID               "x y width height" of the window on the screen
#   e2e_pref KEY                   the value of a preference in Sorvane's file (empty when absent)
#   e2e_wait_pref KEY VALUE [T]    wait until the preference has that value
#   e2e_wait_exit [T]              wait until Sorvane has ended; fails when it is still running
#   e2e_wait_clean_exit [T]        the same, and fails unless it ended with status 0
#   e2e_wait_for [T] CMD...        wait until CMD succeeds
#   e2e_screenshot NAME            the whole display as $E2E_ARTIFACTS/NAME.png
#   e2e_fail MESSAGE               end the scenario as failed
#
# The search window and the result window (WID as above; points in window coordinates, read from the
# accessibility tree):
#   e2e_boxes WID X Y W H          centres "x y" of the check boxes shown in that rectangle, top to bottom
#   e2e_box_is_ticked WID X Y      whether the check box at that point is ticked
#   e2e_tick WID X Y               tick the check box at that point (through its accessibility action)
#   e2e_search_button WID          "x y" of the window's Search button
#   e2e_basic_left WID             left edge of the basic mode's collections
#   e2e_summary_left WID           left edge of the advanced mode's summary
#   e2e_criteria_boxes WID         centres of the check boxes of the criteria panes, top to bottom
#   e2e_location_boxes WID         centres of the location rows' check boxes, top to bottom
#   e2e_location_names WID         the location rows' names (their check boxes'), top to bottom
#   e2e_location_rows WID          how many rows the location list has; e2e_location_rows_are WID N,
#                                  e2e_location_rows_shown WID (any)
#   e2e_add_location WID FOLDER    add a folder to the locations with the Add button (the path is typed)
#   e2e_remove_last_location WID   select the list's last row with a rubber band (a real drag) and Remove
#   e2e_remove_location WID NAME   the same over the row of that name
#   e2e_choose_basket WID N        in a result window, select the basket N rows under "All Items"
#   e2e_close_getting_started      close the getting-started panel of a first start, if it opens
#
# Set by run-scenario.sh: SORVANE_PROGRAM, DISPLAY, DBUS_SESSION_BUS_ADDRESS, HOME, XDG_*_HOME,
# XDG_RUNTIME_DIR, E2E_DIR (scratch folder, removed afterwards), E2E_ARTIFACTS (kept: logs, screenshots
# and accessibility trees of failed runs).

E2E_TIMEOUT=${E2E_TIMEOUT:-15}
SORVANE_PID=""
SORVANE_DOMAIN=org.sorvane.Sorvane

e2e_fail() {
  echo "FAILED: $*" >&2
  touch "$E2E_DIR/.reported"
  exit 1
}

# Every bound stretches by the slowness run-scenario.sh measured (percent): a loaded machine or a slow
# build takes longer to show what a scenario waits for, and is not wrong for that.
e2e_scaled() { echo $(( $1 * ${E2E_SLOWNESS_PERCENT:-100} / 100 )); }

e2e_wait_for() {
  local timeout=$1; shift
  local deadline=$(( $(date +%s%N) + timeout * ${E2E_SLOWNESS_PERCENT:-100} * 10000000 ))
  echo "$*" >"$E2E_DIR/.waiting"
  until "$@" >/dev/null 2>&1; do
    (( $(date +%s%N) < deadline )) || return 1
    sleep 0.1
  done
}

# The last wait begun, for a scenario that runs past its time.
e2e_waiting_for() {
  [[ -s "$E2E_DIR/.waiting" ]] || { echo "waiting for nothing"; return; }
  echo "waiting for: $(cat "$E2E_DIR/.waiting")"
}

e2e_start_app() {
  "$SORVANE_PROGRAM" "$@" >>"$E2E_DIR/sorvane.log" 2>&1 &
  SORVANE_PID=$!
  echo "Sorvane started as $SORVANE_PID: $*"
}

e2e_run_second() {
  local code=0
  timeout "$(e2e_scaled "$E2E_TIMEOUT")" "$SORVANE_PROGRAM" "$@" >>"$E2E_DIR/sorvane-second.log" 2>&1 || code=$?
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

# A window that has no title of its own and no place on the accessibility bus (a pop-up menu): the ids
# of the windows shown before it was asked for are given, and the first other one is waited for.
e2e_windows_now() { _e2e_windows '' | sort; }
_e2e_new_window() { comm -13 <(echo "$1") <(e2e_windows_now) | grep -m 1 .; }
e2e_wait_new_window() {
  e2e_wait_for "${2:-$E2E_TIMEOUT}" _e2e_new_window "$1" || e2e_fail "no new window appeared"
  _e2e_new_window "$1"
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


e2e_screenshot() {
  import -window root "$E2E_ARTIFACTS/$1.png" 2>/dev/null || true
}

e2e_geometry() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  echo "$X $Y $WIDTH $HEIGHT"
}

# The window's title as a regular expression that matches it whole.
e2e_title() {
  xdotool getwindowname "$1" | sed 's/[][\.*^$(){}?+|]/\\&/g'
}

# ---- Controls over the accessibility bus (atspi.py) ----

E2E_ATSPI="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/atspi.py"

# The system's Python: the accessibility binding is a Debian package.
e2e_a11y() {
  [[ -n "$SORVANE_PID" ]] || return 1
  /usr/bin/python3 "$E2E_ATSPI" "$SORVANE_PID" "$@"
}

e2e_has() { e2e_a11y exists "$1" "$2" "$3" 2>/dev/null; }
e2e_text() { e2e_a11y text "$1" "$2" "$3"; }
e2e_count() { e2e_a11y count "$1" "$2" "$3"; }
e2e_names() { e2e_a11y names "$1" "$2" "$3"; }
e2e_point() { e2e_a11y point "$1" "$2" "$3"; }
e2e_extents() { e2e_a11y extents "$1" "$2" "$3"; }
e2e_rows() { e2e_a11y rows "$1" "$2" "$3"; }

e2e_click_control() {
  local point
  e2e_wait_control "$1" "$2" "$3"
  point=$(e2e_point "$1" "$2" "$3") || e2e_fail "the $2 \"$3\" has no place on the screen"
  xdotool mousemove $point click 1
}
e2e_dump() { e2e_a11y dump "${1:-.*}"; }
# The cells follow the headers row by row, in reading order: row R's cell of column C is the
# (R * columns + C + 1)-th.
e2e_cell() {
  local headers column columns
  columns=$(e2e_count "$1" "table column header in $2" "re:.*") || return 1
  headers=$(e2e_names "$1" "table column header in $2" "re:.*") || return 1
  column=$(grep -n -x -F -- "$4" <<<"$headers" | head -n 1 | cut -d: -f1)
  [[ -n "$column" ]] || { echo "the table \"$2\" has no column \"$4\"" >&2; return 1; }
  echo "re:.*#$(( $3 * columns + column ))"
}
_e2e_has_focus() { e2e_a11y focused "$1" "$2" "$3" 2>/dev/null; }
# Tab in the window WID until the control has the keyboard focus (at most 150 presses), each Tab waited
# for until the focus has moved on; prints how many it took.
e2e_tab_to() {
  e2e_focus "$1"
  e2e_a11y tab-to "$(e2e_title "$1")" "$2" "$3" 150 || e2e_fail "Tab never reaches the $2 \"$3\""
}
e2e_focus_control() {
  e2e_wait_control "$1" "$2" "$3" "${4:-$E2E_TIMEOUT}"
  e2e_wait_for 5 _e2e_focus_and_check "$1" "$2" "$3" || e2e_fail "the $2 \"$3\" does not take the keyboard focus"
}
_e2e_focus_and_check() { _e2e_has_focus "$@" || { e2e_a11y focus "$@" 2>/dev/null; _e2e_has_focus "$@"; }; }
e2e_is_checked() { e2e_a11y checked "$1" "$2" "$3" 2>/dev/null; }
e2e_is_selected() { e2e_a11y selected "$1" "$2" "$3" 2>/dev/null; }
_e2e_is_enabled() { e2e_a11y enabled "$1" "$2" "$3" 2>/dev/null; }
_e2e_is_unchecked() { e2e_has "$@" && ! e2e_is_checked "$@"; }

e2e_wait_control() {
  e2e_wait_for "${4:-$E2E_TIMEOUT}" e2e_has "$1" "$2" "$3" || e2e_fail "no $2 named \"$3\" in a window titled /$1/"
}

e2e_wait_checked() {
  e2e_wait_for "${4:-$E2E_TIMEOUT}" e2e_is_checked "$1" "$2" "$3" || e2e_fail "the $2 \"$3\" is not checked"
}

# Opens the location row NAME of the window TITLE to show its items. A row that slides while the list
# takes a volume mounted or unmounted refuses its triangle with a beep until it is in place; a person
# clicks again, and so does this.
e2e_open_items() {
  local try
  for try in 1 2 3 4 5; do
    e2e_check "$1" "check box" "Items of $2"
    e2e_wait_for 5 e2e_is_checked "$1" "check box" "Items of $2" && return
    echo "the row \"$2\" refused to open: clicked again" >&2
  done
  e2e_fail "the row \"$2\" does not open"
}

e2e_press() {
  e2e_wait_for "${4:-$E2E_TIMEOUT}" _e2e_is_enabled "$1" "$2" "$3" ||
    e2e_fail "no enabled $2 named \"$3\" in a window titled /$1/"
  e2e_a11y press "$1" "$2" "$3" || e2e_fail "could not press the $2 \"$3\""
}

# A control whose action runs a modal window (a menu item that opens a panel): the accessibility bus
# answers the press only once that window is closed, so the answer is not waited for; the caller waits for
# the window itself.
e2e_press_opening_modal() {
  e2e_wait_for "${4:-$E2E_TIMEOUT}" _e2e_is_enabled "$1" "$2" "$3" ||
    e2e_fail "no enabled $2 named \"$3\" in a window titled /$1/"
  e2e_a11y press "$1" "$2" "$3" >/dev/null 2>&1 &
}

# A state change that a busy program has not shown yet is waited for, and asked again only when the
# control still shows the old state: never one toggle too many.
_e2e_set_checked() {
  local command=$1 test=$2; shift 2
  local attempt
  e2e_wait_for "${4:-$E2E_TIMEOUT}" _e2e_is_enabled "$1" "$2" "$3" ||
    e2e_fail "no enabled $2 named \"$3\" in a window titled /$1/"
  for attempt in 1 2 3; do
    "$test" "$1" "$2" "$3" && return 0
    e2e_a11y "$command" "$1" "$2" "$3" || true
    e2e_wait_for 3 "$test" "$1" "$2" "$3" && return 0
  done
  e2e_fail "could not $command the $2 \"$3\""
}
e2e_check() { _e2e_set_checked check e2e_is_checked "$@"; }
e2e_uncheck() { _e2e_set_checked uncheck _e2e_is_unchecked "$@"; }

e2e_select() {
  local attempt
  e2e_wait_control "$1" "$2" "$3" "${4:-$E2E_TIMEOUT}"
  for attempt in 1 2 3; do
    e2e_is_selected "$1" "$2" "$3" && return 0
    e2e_a11y select "$1" "$2" "$3" || true
    e2e_wait_for 3 e2e_is_selected "$1" "$2" "$3" && return 0
  done
  e2e_fail "could not select the $2 \"$3\""
}

# ---- The search and result windows, in window coordinates ----

# Screen points, one "x y" a line, as points of the window.
_e2e_to_window() {
  local x y width height
  read -r x y width height < <(e2e_geometry "$1")
  awk -v x="$x" -v y="$y" '{ print $1 - x, $2 - y }'
}

# Centres of the check boxes of the window (or inside CONTAINER), top to bottom.
_e2e_window_boxes() {
  local role="check box"
  [[ -n "${2:-}" ]] && role="check box in $2"
  e2e_a11y points "$(e2e_title "$1")" "$role" "re:.*" | sort -s -n -k2 | _e2e_to_window "$1"
}

e2e_boxes() {
  _e2e_window_boxes "$1" | awk -v l="$2" -v t="$3" -v r=$(($2 + $4)) -v b=$(($3 + $5)) \
    '$1 >= l && $1 < r && $2 >= t && $2 < b'
}

_e2e_screen_point() {
  local x y width height
  read -r x y width height < <(e2e_geometry "$1")
  echo "@$((x + $2)),$((y + $3))"
}

e2e_box_is_ticked() {
  e2e_is_checked "$(e2e_title "$1")" "check box" "$(_e2e_screen_point "$@")"
}

e2e_tick() {
  e2e_check "$(e2e_title "$1")" "check box" "$(_e2e_screen_point "$@")"
}

e2e_search_button() {
  e2e_point "$(e2e_title "$1")" "push button" "Search" | _e2e_to_window "$1"
}

_e2e_left_of() {
  local x y width height
  read -r x y width height < <(e2e_extents "$(e2e_title "$1")" "$2" "$3" 2>/dev/null) || return 1
  echo "$x 0" | _e2e_to_window "$1" | awk '{ print $1 }'
}
e2e_basic_left() { _e2e_left_of "$1" "filler" "Collections"; }
e2e_summary_left() { _e2e_left_of "$1" "text" "Summary"; }

e2e_criteria_boxes() { _e2e_window_boxes "$1" "Criteria"; }

# A location row's check box is named by the location and described as searching it.
E2E_LOCATION_CHECK="desc:Searches this location when ticked"
e2e_location_boxes() {
  e2e_a11y points "$(e2e_title "$1")" "check box" "$E2E_LOCATION_CHECK" | sort -s -n -k2 | _e2e_to_window "$1"
}
e2e_location_names() { e2e_names "$(e2e_title "$1")" "check box" "$E2E_LOCATION_CHECK"; }
e2e_location_rows() { e2e_count "$(e2e_title "$1")" "check box" "$E2E_LOCATION_CHECK"; }
e2e_location_rows_are() { [[ "$(e2e_location_rows "$1")" == "$2" ]]; }
e2e_location_rows_shown() { (( $(e2e_location_rows "$1") > 0 )); }

e2e_add_location() {
  local panel
  e2e_press "$(e2e_title "$1")" "push button" "Add"
  panel=$(e2e_wait_window '^Choose folders or smart folders to search$')
  e2e_type "$panel" "$2"
  e2e_key "$panel" Return
  e2e_wait_no_window '^Choose folders or smart folders to search$'
}

# A rubber band over the list's last row, scrolled into sight first: from the blank part of the row beside
# its name (no control takes that press, the list does) across to its icon, then "Remove". The band does
# not start below the rows: a list taller than its view has no room there.
e2e_remove_last_location() {
  local name
  name=$(e2e_location_names "$1" | tail -n 1)
  [[ -n "$name" ]] || e2e_fail "the location list has no row to remove"
  e2e_remove_location "$1" "$name"
}

# The same over the row of that name, wherever it is: the machine's volumes may come and go meanwhile.
e2e_remove_location() {
  local title name=$2 x y width height cx cy cw ch from_x from_y
  title=$(e2e_title "$1")
  read -r x y width height < <(e2e_extents "$title" "push button" "Select $name") ||
    e2e_fail "the icon of the row \"$name\" cannot be scrolled into sight"
  read -r cx cy cw ch < <(e2e_extents "$title" "check box" "$name")
  from_x=$((cx + cw + 40)) from_y=$((cy + ch / 2))
  xdotool mousemove "$from_x" "$from_y" mousedown 1 \
    mousemove $((from_x - 10)) "$from_y" mousemove $(((from_x + x) / 2)) $((y + height / 2)) \
    mousemove $((x + width / 2)) $((y + height / 2)) mouseup 1
  e2e_press "$title" "push button" "Remove"
}

e2e_choose_basket() {
  local title
  title=$(e2e_title "$1")
  e2e_wait_for 20 e2e_has "$title" "list item in Baskets" "re:.*#$(($2 + 1))" ||
    e2e_fail "the result window has no basket $2 rows under All Items"
  e2e_select "$title" "list item in Baskets" "re:.*#$(($2 + 1))"
}

# Closes the getting-started panel that opens over the list on a first start, if it opens.
e2e_close_getting_started() {
  e2e_wait_for 5 _e2e_has_window '^Getting Started$' || return 0
  e2e_press '^Getting Started$' "push button" "Close"
  e2e_wait_no_window '^Getting Started$'
}

# ---- Set-up and roads that scenarios share ----
#   e2e_prefs                      write Sorvane's preference file; the dict's entries come from stdin
#   $E2E_ADVANCED_QUIET            entries: advanced mode, no result tip, no question when a window closes
#   $E2E_SAME_CONTENT              entries: the last criteria used are same size and same content
#   e2e_copies_tree FOLDER         three pairs of copies (two texts, one binary) and a file without a copy
#   e2e_add_folder WID FOLDER      add a folder with the Add button and wait until "Added Folders" holds it
#                                  and its row (named by the folder) is shown in the location list
#   e2e_start_with_folder FOLDER   start Sorvane, wait for its search window (its id in $search) and add
#                                  the folder to it as e2e_add_folder does
#   e2e_search_folder NAME [TITLE] tick the location row NAME, press Search and print the id of the result
#                                  window (TITLE, default '^Duplicates')
#   e2e_list_rows TITLE            how many rows the found list of that window has; e2e_list_shows TITLE N
#   e2e_bands WID                  the shading down the result list's left edge (see bands.py)
#   e2e_drag_through "X Y" "X Y"... a real drag with the mouse: pressed at the first screen point, moved until
#                                  the drag has begun (its image shows), carried through the others in small
#                                  steps, released at the last, and waited for until it has ended
#   e2e_drag X1 Y1 X2 Y2           the same from one point to another
#   e2e_quit WID [T] [ENDED]       Ctrl+Q in the window, the question of unsaved found items answered Yes,
#                                  asked again when a quit was refused; waits until Sorvane has ended
#   e2e_strategy_to_copies         in the search window $search: Window > Strategy Assistant, then through
#                                  its first steps with Continue (any visible items of the same name, dates,
#                                  size and content, in the ticked locations) up to "Which copies go?"
#   e2e_strategy_search NAME       on the last step: name the strategy and search; prints the result window
#   e2e_copy_born_alike FROM TO    cp -p, the copy born in the same second as its original
#   e2e_keep_and_copies            folders ~/Keep and ~/Copies ($keep, $copies): two files of Keep copied
#                                  into Copies, and one of its own in Keep
#   e2e_search_keep_and_copies     start Sorvane, add both folders to its search window ($search), tick them
#   e2e_strategy_mark_copies       on "Which copies go?": mark "Copies" as the folder of the copies, Continue
#   e2e_show_path_column TITLE     View > Choose Columns…, the Path box, Done
#   e2e_path_of_row TITLE ROW      the Path cell's text of a row of the found list (from 0)
#   e2e_three_groups_of_two WID    whether the list shows three groups of two (dark, light, dark bands of
#                                  two rows each); what was seen is left in $E2E_DIR/bands.txt

E2E_ADVANCED_QUIET='<key>Is basic search</key><false/>
<key>Open Result Tip Panel</key><false/>
<key>Ask Close Window</key><false/>'
E2E_SAME_CONTENT='<key>Last Criteria Used</key><dict>
<key>isSize</key><true/><key>sizeStruct</key><dict><key>isSame</key><true/><key>isSameData</key><true/></dict>
<key>isContent</key><true/><key>contentStruct</key><dict><key>isData</key><true/></dict>
</dict>'

e2e_prefs() {
  mkdir -p "$XDG_CONFIG_HOME/Sorvane"
  {
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">'
    echo '<plist version="1.0"><dict>'
    cat
    echo '</dict></plist>'
  } >"$XDG_CONFIG_HOME/Sorvane/$SORVANE_DOMAIN.plist"
}

e2e_copies_tree() {
  local tree=$1
  mkdir -p "$tree/a" "$tree/b"
  printf 'first text\n' >"$tree/a/note.txt"; cp "$tree/a/note.txt" "$tree/b/note.txt"
  printf 'second, a longer text\n' >"$tree/a/letter.txt"; cp "$tree/a/letter.txt" "$tree/b/letter copy.txt"
  head -c 4096 /dev/urandom >"$tree/a/data.bin"; cp "$tree/a/data.bin" "$tree/b/data.bin"
  printf 'no copy of this one\n' >"$tree/alone.txt"
}

_e2e_folder_added() { [[ "$(e2e_pref 'Added Folders')" == *"$1'"* ]]; }
_e2e_location_row_shown() { e2e_location_names "$1" | grep -qxF -- "$2"; }
# The preference is written as the row is made; the row itself shows only once it has slid into the list
# (half a second, and longer on a busy machine): until then the last row shown is another location's.
e2e_add_folder() {
  e2e_add_location "$1" "$2"
  e2e_wait_for 10 _e2e_folder_added "$2" || e2e_fail "the folder was not added: \"Added Folders\" is \"$(e2e_pref 'Added Folders')\""
  e2e_wait_for 20 _e2e_location_row_shown "$1" "$(basename "$2")" ||
    e2e_fail "no row \"$(basename "$2")\" in the location list: $(e2e_location_names "$1" | paste -sd, -)"
}

e2e_start_with_folder() {
  e2e_start_app
  search=$(e2e_wait_window '^Search$' 30)
  e2e_add_folder "$search" "$1"
}

e2e_search_folder() {
  e2e_check '^Search$' "check box" "$1" >/dev/null
  e2e_press '^Search$' "push button" "Search" >/dev/null
  e2e_wait_window "${2:-^Duplicates}" 60
}

e2e_list_rows() { e2e_rows "$1" "tree" "Found items" 2>/dev/null; }
e2e_list_shows() { [[ "$(e2e_list_rows "$1")" == "$2" ]]; }

# The advanced mode, quiet, set to find same content; Sorvane started with FOLDER added, its row ticked and
# the search run. Sets $search and $result, the result window; rows and shows read its list.
e2e_search_same_content_in() {
  e2e_prefs <<PLIST
$E2E_ADVANCED_QUIET
<key>Open Getting Started Panel</key><false/>
$E2E_SAME_CONTENT
PLIST
  e2e_start_with_folder "$1"
  result=$(e2e_search_folder "$(basename "$1")")
}
rows() { e2e_list_rows '^Duplicates'; }
shows() { e2e_list_shows '^Duplicates' "$1"; }

e2e_bands() { python3 "$(dirname "${BASH_SOURCE[0]}")/bands.py" "$1"; }

e2e_three_groups_of_two() {
  local seen
  seen=$(e2e_bands "$1") || return 1
  echo "$seen" >"$E2E_DIR/bands.txt"
  [[ "$seen" =~ ^R1\ D([0-9]+)\ R1\ L([0-9]+)\ R1\ D([0-9]+)\ R1\ L ]] || return 1
  local d1=${BASH_REMATCH[1]} l=${BASH_REMATCH[2]} d2=${BASH_REMATCH[3]}
  # Each band is two rows of the same height, less the rule at its top.
  (( d1 == d2 && l == d1 && d1 >= 20 ))
}

# The drag's image is a window of its own while the drag lasts.
_e2e_dragging() { [[ -n "$(_e2e_new_window "$1")" ]]; }
_e2e_not_dragging() { ! _e2e_dragging "$1"; }
e2e_drag_through() {
  local x y to_x to_y step target shown
  read -r x y <<<"$1"; shift
  shown=$(e2e_windows_now)
  xdotool mousemove "$x" "$y" mousedown 1 mousemove $((x + 8)) $((y + 4)) sleep 0.2 mousemove $((x + 30)) $((y + 10))
  e2e_wait_for 10 _e2e_dragging "$shown" || { xdotool mouseup 1; e2e_fail "the drag from $x,$y did not begin"; }
  x=$((x + 30)) y=$((y + 10))
  for target in "$@"; do
    read -r to_x to_y <<<"$target"
    for step in 1 2 3 4 5; do
      xdotool mousemove $((x + (to_x - x) * step / 5)) $((y + (to_y - y) * step / 5)) sleep 0.1
    done
    xdotool sleep 0.3 mousemove $((to_x + 2)) "$to_y" sleep 0.3
    x=$to_x y=$to_y
  done
  xdotool mouseup 1
  e2e_wait_for 10 _e2e_not_dragging "$shown" || e2e_fail "the drag released at $x,$y did not end"
}
e2e_drag() { e2e_drag_through "$1 $2" "$3 $4"; }
# Drags the control NAME (of ROLE in the window TITLE) through the points given, as e2e_drag_through does.
# Its place is read again with the pointer resting on it, and the press is made only there: a row that
# was sliding when the pointer came stops, and a person aims again. A look that met a row taken away
# meanwhile (a volume unmounted) is made again.
e2e_drag_control() {
  local title=$1 role=$2 name=$3 try point
  shift 3
  for try in 1 2 3 4 5; do
    if ! point=$(e2e_point "$title" "$role" "$name"); then
      echo "the $role \"$name\" could not be placed: looked again" >&2
      sleep 0.5
      continue
    fi
    xdotool mousemove $point sleep 0.2
    if e2e_names "$title" "$role" "@${point/ /,}" 2>/dev/null | grep -qxF -- "$name"; then
      e2e_drag_through "$point" "$@"
      return
    fi
    echo "the $role \"$name\" was no longer at $point: aimed again" >&2
  done
  e2e_fail "the $role \"$name\" had no place on the screen or moved away from the pointer at each of five tries"
}

# Ctrl+Q in the window WID, then waits (T, default 20) until Sorvane has ended (or until the test ENDED,
# default _e2e_app_gone, holds). The question a result window asks before its found items go is answered
# Yes; a quit refused meanwhile (a save still ending beeps) is asked again while the window is there.
_e2e_asks() { e2e_has '.*' "push button" "Yes"; }
_e2e_ended_or_asks() { "$1" || _e2e_asks; }
e2e_quit() {
  local window=$1 ended=${3:-_e2e_app_gone}
  local deadline=$(( $(date +%s) + $(e2e_scaled "${2:-20}") ))
  e2e_key "$window" ctrl+q
  until e2e_wait_for 5 _e2e_ended_or_asks "$ended" && "$ended"; do
    (( $(date +%s) < deadline )) || e2e_fail "Sorvane ($SORVANE_PID) has not ended since Ctrl+Q"
    if _e2e_asks; then
      e2e_a11y press '.*' "push button" "Yes" >/dev/null 2>&1 || true
    elif xdotool getwindowname "$window" >/dev/null 2>&1; then
      e2e_key "$window" ctrl+q 2>/dev/null || true
    fi
  done
  [[ "$ended" != _e2e_app_gone ]] || e2e_wait_exit 5
}

e2e_strategy_to_copies() {
  e2e_focus "$search"                                                 # the menus act on the key window
  e2e_wait_focused "$search"
  e2e_press '^Search$' "menu item" "Window"
  e2e_press '^Search$' "menu item" "Strategy Assistant"
  e2e_wait_control '^Search$' "combo box in What do you want to compare?" "Any files and folders"
  xdotool key Escape                                                   # the menu pressed from afar stays open
  e2e_press '^Search$' "push button" "Continue"                       # any files and folders
  e2e_wait_control '^Search$' "combo box in Visible or invisible items?" "Visible items only"
  e2e_press '^Search$' "push button" "Continue"                       # visible ones
  e2e_press '^Search$' "radio button" "Same name, dates, size and content"
  e2e_press '^Search$' "push button" "Continue"
  e2e_wait_control '^Search$' "label" "Where to search?"
  e2e_press '^Search$' "push button" "Continue"                       # the ticked locations
  e2e_wait_control '^Search$' "label" "Which copies go?"
}

e2e_strategy_search() {
  e2e_focus_control '^Search$' "text" "Strategy name:" >/dev/null
  e2e_type "$search" "$1" >/dev/null
  e2e_press '^Search$' "push button" "Continue" >/dev/null            # search now
  e2e_wait_window '^Duplicates' 60
}

# From "Anything to keep inside them?" on: the assistant's remaining steps with Continue, then its search
# under the strategy name NAME. Sets $result.
e2e_strategy_continue_to_search() {
  e2e_press '^Search$' "push button" "Continue"
  e2e_wait_control '^Search$' "label" "Where must the original be?"
  e2e_press '^Search$' "push button" "Continue"
  e2e_wait_control '^Search$' "label" "Which items of each group?"
  e2e_press '^Search$' "push button" "Continue"
  result=$(e2e_strategy_search "$1")
}

# "Same date created" compares whole seconds, and a copy is born when it is made (cp cannot carry a birth
# time over): on a busy machine a copy may be born a second after its original. Both are made again until
# they were born in the same second.
e2e_copy_born_alike() {
  local from=$1 to=$2 try
  for try in 1 2 3 4 5 6 7 8 9 10; do
    cp -p "$from" "$to"
    [[ "$(stat -c %W "$from")" == "$(stat -c %W "$to")" ]] && return
    rm -f "$to"
    cp -p "$from" "$from.again" && mv "$from.again" "$from"
  done
  e2e_fail "no copy of $from was born in the same second as it"
}

e2e_keep_and_copies() {
  keep="$HOME/Keep"; copies="$HOME/Copies"
  mkdir -p "$keep" "$copies"
  printf 'a letter kept twice\n' >"$keep/letter.txt"; e2e_copy_born_alike "$keep/letter.txt" "$copies/letter.txt"
  head -c 3000 /dev/urandom >"$keep/photo.bin"; e2e_copy_born_alike "$keep/photo.bin" "$copies/photo.bin"
  printf 'only here\n' >"$keep/alone.txt"
}

e2e_search_keep_and_copies() {
  e2e_start_app
  search=$(e2e_wait_window '^Search$' 30)
  e2e_add_location "$search" "$keep"
  e2e_add_folder "$search" "$copies"
  e2e_check '^Search$' "check box" "Keep"
  e2e_check '^Search$' "check box" "Copies"
}

_e2e_copies_marked() { e2e_is_checked '^Search$' "table cell" "re:^Mark .*/Copies$"; }
e2e_strategy_mark_copies() {
  e2e_press '^Search$' "push button" "Continue"
  e2e_wait_control '^Search$' "table cell" "re:^Mark .*/Copies$"
  e2e_click_control '^Search$' "table cell" "re:^Mark .*/Copies$"      # the copies are in "Copies"
  e2e_wait_for 10 _e2e_copies_marked || e2e_fail "the row of \"Copies\" is not marked"
  e2e_press '^Search$' "push button" "Continue"
}

e2e_show_path_column() {
  e2e_press "$1" "menu item" "View"
  e2e_press "$1" "menu item" "Choose Columns…"
  e2e_wait_window '^Choose Columns$' 10 >/dev/null
  e2e_check '^Choose Columns$' "check box in File" "Path"
  e2e_press '^Choose Columns$' "push button" "Done"
  e2e_wait_control "$1" "table column header in Found items" "Path"
}

_e2e_path_cell_text() {
  local cell
  cell=$(e2e_cell "$1" "Found items" "$2" "Path") || return 1
  e2e_names "$1" "table cell in Found items" "re:.*" | sed -n "${cell##*#}p" | grep .
}
e2e_path_of_row() {
  e2e_cell "$1" "Found items" "$2" "Path" >/dev/null || e2e_fail "the list has no Path column"
  e2e_wait_for 10 _e2e_path_cell_text "$1" "$2" || e2e_fail "row $2 of the list shows no path"
  _e2e_path_cell_text "$1" "$2"
}

# A volume that stops answering (fuse/hangfs.c): two files of the same bytes, one.bin and two.bin, and
# lone.txt at the top of DIR; once e2e_hangfs_arm has run, every read of the two never answers, and
# with "e2e_hangfs_arm status" their status and opens neither. It is mounted as root through /dev/fuse; where either is missing the scenario is skipped.
E2E_HANGFS_PID=""
e2e_hangfs_mount() {
  local dir=$1
  [[ -x "${E2E_HANGFS:-}" ]] || { echo "SKIPPED: the test file system was not built (libfuse3-dev is missing)"; exit 77; }
  (( EUID == 0 )) || { echo "SKIPPED: mounting the test file system needs root"; exit 77; }
  [[ -c /dev/fuse && -r /dev/fuse && -w /dev/fuse ]] || { echo "SKIPPED: /dev/fuse is not usable here"; exit 77; }
  mkdir -p "$dir"
  "$E2E_HANGFS" "$dir" -f -o fsname=hangfs "--arm=$E2E_DIR/hangfs-armed" >"$E2E_DIR/hangfs.log" 2>&1 &
  E2E_HANGFS_PID=$!
  E2E_HANGFS_DIR=$dir
  # Should the program hang on it after all, the server goes before the scenario's time is up (and ctest's
  # timeout would cut it short with the volume still mounted): the waits then end and it fails as it should.
  local bound=$(( ${E2E_DEADLINE:-$(( $(date +%s) + 100 ))} - $(date +%s) - 20 ))
  (( bound > 20 )) || bound=20
  ( sleep "${E2E_HANGFS_BOUND:-$bound}"; kill -9 "$E2E_HANGFS_PID"; umount -l "$dir" ) >/dev/null 2>&1 &
  E2E_HANGFS_WATCH=$!
  _mounted() { [[ -f "$dir/lone.txt" ]]; }
  e2e_wait_for 10 _mounted || { echo "SKIPPED: the test file system did not mount: $(cat "$E2E_DIR/hangfs.log")"; exit 77; }
}
e2e_hangfs_arm() { echo "${1:-reads}" >"$E2E_DIR/hangfs-armed"; }
# The answers that never came are cut off (a killed server aborts its connection): a thread of the
# program that waited on them is let go by the kernel.
e2e_hangfs_stop() {
  [[ -n "$E2E_HANGFS_PID" ]] || return 0
  kill "$E2E_HANGFS_WATCH" 2>/dev/null || true
  kill -9 "$E2E_HANGFS_PID" 2>/dev/null || true
  wait "$E2E_HANGFS_PID" 2>/dev/null || true
  umount -l "$E2E_HANGFS_DIR" 2>/dev/null || true
  E2E_HANGFS_PID=""
}
# A volume that refuses the no-replace rename and hard links, as FAT, exFAT and NTFS through FUSE, sshfs
# and NFS do (tests/fuse/refusefs.c; other refusals as a third argument, see there), mounted at DIR over
# the host folder BACKING, where a scenario looks at what really happened. It is mounted as root through
# /dev/fuse; where either is missing the scenario is skipped.
E2E_REFUSEFS_PID=""
e2e_refusefs_mount() {
  local dir=$1 backing=$2 refusals=${3:-noreplace,link}
  [[ -x "${E2E_REFUSEFS:-}" ]] || { echo "SKIPPED: the test file system was not built (libfuse3-dev is missing)"; exit 77; }
  (( EUID == 0 )) || { echo "SKIPPED: mounting the test file system needs root"; exit 77; }
  [[ -c /dev/fuse && -r /dev/fuse && -w /dev/fuse ]] || { echo "SKIPPED: /dev/fuse is not usable here"; exit 77; }
  mkdir -p "$dir" "$backing"
  "$E2E_REFUSEFS" "$dir" -f -o fsname=refusefs "--backing=$backing" "--refuse=$refusals" >"$E2E_DIR/refusefs.log" 2>&1 &
  E2E_REFUSEFS_PID=$!
  E2E_REFUSEFS_DIR=$dir
  _refusefs_mounted() { mountpoint -q "$dir"; }
  e2e_wait_for 10 _refusefs_mounted || { echo "SKIPPED: the test file system did not mount: $(cat "$E2E_DIR/refusefs.log")"; exit 77; }
}
e2e_refusefs_stop() {
  [[ -n "$E2E_REFUSEFS_PID" ]] || return 0
  umount -l "$E2E_REFUSEFS_DIR" 2>/dev/null || true
  kill "$E2E_REFUSEFS_PID" 2>/dev/null || true
  wait "$E2E_REFUSEFS_PID" 2>/dev/null || true
  E2E_REFUSEFS_PID=""
}
# A result window of the two copies of a test file system mounted at DIR, whose status and opens then stop
# answering; its rows are selected with the arrow keys while a worker waits on the files' status, and the
# window must go on drawing and answering. Sets $result.
e2e_rows_selected_while_status_hangs() {
  e2e_hangfs_mount "$1"
  e2e_search_same_content_in "$1"
  e2e_wait_for 20 shows 2 || e2e_fail "the list shows $(rows) rows, not the two copies"

  e2e_hangfs_arm status
  e2e_focus_control '^Duplicates' "tree" "Found items"
  _stuck_on_item() { grep -q "status of /[a-z]*.bin never answers" "$E2E_DIR/hangfs.log"; }
  local key
  for key in Down Down Up Down Up; do
    e2e_key "$result" "$key"
    e2e_wait_for 1 _stuck_on_item || true
  done
  e2e_wait_for 10 _stuck_on_item || e2e_fail "nothing looked at the files: the window was never put to the test"
  # The rows are drawn again while the worker waits, and the window still answers.
  for key in Down Up Down; do
    e2e_key "$result" "$key"
  done
  shows 2 || e2e_fail "the window no longer answers over the accessibility bus"
  local name_cell
  name_cell=$(e2e_cell '^Duplicates' "Found items" 1 Name) || e2e_fail "the window no longer answers over the accessibility bus"
  e2e_is_selected '^Duplicates' "table cell in Found items" "$name_cell" || e2e_fail "Down did not select the second row"
}
# The program has ended as far as it can: its main thread is gone (a zombie), even while the kernel still
# holds a thread of it in a request of the test file system that will never be answered.
_e2e_main_thread_gone() {
  local state
  state=$(awk '{ print $3 }' "/proc/$SORVANE_PID/stat" 2>/dev/null) || return 0
  [[ -z "$state" || "$state" == Z || "$state" == X ]]
}
e2e_wait_ended_past_hung_volume() {
  e2e_wait_for "${1:-10}" _e2e_main_thread_gone ||
    e2e_fail "Sorvane ($SORVANE_PID) did not end: $(tr -d '\0' <"/proc/$SORVANE_PID/status" 2>/dev/null | grep -E '^(State|Threads)')"
  e2e_hangfs_stop
  e2e_wait_exit 10
}
