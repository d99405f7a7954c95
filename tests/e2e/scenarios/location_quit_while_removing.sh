# Ctrl+Q pressed while a removed row is still fading out and the rows below close up: the program ends
# cleanly, and the folder is gone from "Added Folders". The quit is held until the removal has run its
# course rather than closing the window under it.
folder="$HOME/Pictures/Trip"
mkdir -p "$folder"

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

e2e_start_app
search=$(e2e_wait_window '^Search$' 30)
if e2e_wait_for 5 _e2e_has_window '^Getting Started$'; then
  panel=$(_e2e_windows '^Getting Started$' | tail -n 1)
  size=$(xdotool getwindowgeometry "$panel" | awk '/Geometry/ { print $2 }')
  e2e_click "$panel" $((${size%x*} - 52)) $((${size#*x} - 24))   # its "Close" button
  e2e_wait_no_window '^Getting Started$'
fi
e2e_wait_for 20 _rows_shown "$search" || e2e_fail "the location list shows no rows"
rows=$(_row_count "$search")
e2e_add_location "$search" "$folder"
e2e_wait_for 10 _added || e2e_fail "\"Added Folders\" is \"$(e2e_pref 'Added Folders')\""
e2e_wait_for 10 _rows_are "$search" $((rows + 1)) || e2e_fail "no new row: $(_row_count "$search") rows, $rows before"

# The new row is the last one: a rubber band over it, "Remove", and at once Ctrl+Q.
last=$(_list_lines "$search" | awk '{ print $NF }')
xdotool mousemove --window "$search" 300 $((list_y + last + 20)) mousedown 1 \
  mousemove --window "$search" 200 $((list_y + last + 5)) \
  mousemove --window "$search" 20 $((list_y + last - 25)) mouseup 1
e2e_click "$search" 84 $(($(e2e_geometry "$search" | awk '{ print $4 }') - 48))   # "Remove", right of "Add"
xdotool key --clearmodifiers ctrl+q
e2e_wait_clean_exit
! _added || e2e_fail "\"Added Folders\" still holds the removed folder: \"$(e2e_pref 'Added Folders')\""
