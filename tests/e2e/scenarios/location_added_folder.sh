# A folder chosen with the Add button under the location list becomes a new row at the end of the
# list and is kept in "Added Folders" (in the stored form, under /Volumes) after quit. The next start
# lists it again; picked with a rubber band and removed, it leaves the list and "Added Folders".
folder="$HOME/Pictures/Holiday"
mkdir -p "$folder"

# The list as the window shows it: the rows' separator lines (grey 148), as rows from the list's top.
list_x=20 list_y=46 list_width=580 list_height=530
_list_lines() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  e2e_pixel_tool hlines $((X + list_x)) $((Y + list_y)) "$list_width" "$list_height" 148
}
_row_count() { wc -w <<<"$(_list_lines "$1")"; }
_rows_are() { [[ "$(_row_count "$1")" == "$2" ]]; }
_rows_shown() { (( $(_row_count "$1") > 0 )); }
_added() { [[ "$(e2e_pref 'Added Folders')" == *"$folder'"* ]]; }

# The getting-started panel opens over the list on a first start.
_close_getting_started() {
  local panel
  panel=$(_e2e_windows '^Getting Started$' | tail -n 1)
  [[ -z "$panel" ]] && return 0
  local size width height
  size=$(xdotool getwindowgeometry "$panel" | awk '/Geometry/ { print $2 }')
  width=${size%x*}; height=${size#*x}
  e2e_click "$panel" $((width - 52)) $((height - 24))   # its "Close" button, bottom right
  e2e_wait_no_window '^Getting Started$'
}

_start() {
  e2e_start_app
  search=$(e2e_wait_window '^Search$' 30)
  e2e_wait_for 5 _e2e_has_window '^Getting Started$' || true
  _close_getting_started
  e2e_wait_for 20 _rows_shown "$search" || e2e_fail "the location list shows no rows"
}

_start
rows=$(_row_count "$search")
e2e_add_location "$search" "$folder"
e2e_wait_for 10 _added || e2e_fail "\"Added Folders\" is \"$(e2e_pref 'Added Folders')\""
[[ "$(e2e_pref 'Added Folders')" == "['/Volumes/"* ]] || e2e_fail "not in the stored form: $(e2e_pref 'Added Folders')"
e2e_wait_for 10 _rows_are "$search" $((rows + 1)) || e2e_fail "no new row: $(_row_count "$search") rows, $rows before"
e2e_key "$search" ctrl+q
e2e_wait_exit
# Kept across the quit.
_added || e2e_fail "\"Added Folders\" lost at quit: \"$(e2e_pref 'Added Folders')\""

_start
e2e_wait_for 10 _rows_are "$search" $((rows + 1)) || e2e_fail "the added folder is not listed again"
# A rubber band from the empty list below the rows up over the last row (the added folder), then Remove.
last=$(_list_lines "$search" | awk '{ print $NF }')
xdotool mousemove --window "$search" 300 $((list_y + last + 20)) mousedown 1 \
  mousemove --window "$search" 200 $((list_y + last + 5)) \
  mousemove --window "$search" 20 $((list_y + last - 25)) mouseup 1
e2e_click "$search" 84 $(($(e2e_geometry "$search" | awk '{ print $4 }') - 48))   # "Remove", right of "Add"
e2e_wait_for 10 _rows_are "$search" "$rows" || e2e_fail "the row was not removed: $(_row_count "$search") rows"
! _added || e2e_fail "\"Added Folders\" still holds the removed folder: \"$(e2e_pref 'Added Folders')\""
[[ -z "$(e2e_pref 'Removed Disks')" || "$(e2e_pref 'Removed Disks')" == "[]" ]] ||
  e2e_fail "a disk was removed too: $(e2e_pref 'Removed Disks')"
e2e_key "$search" ctrl+q
e2e_wait_exit
