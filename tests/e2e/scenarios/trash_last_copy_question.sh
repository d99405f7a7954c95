# Trashing every copy of a group: the question "... is the last item of group N still in place" comes in
# front of the progress sheet and takes the keyboard (Return is Keep); the sheet's Stop ends a job whose
# question waits; and SIGTERM ends the program while a question waits. Nothing is lost on the way: every
# file is in its place or in the Trash.
folder="$HOME/Photos"
mkdir -p "$folder/copies"
for i in 1 2; do
  head -c $((3000 + i * 100)) /dev/urandom >"$folder/pic$i.jpg"
  cp "$folder/pic$i.jpg" "$folder/copies/pic$i.jpg"
done
contents() { find "$@" -type f -exec sha256sum {} + 2>/dev/null | awk '{ print $1 }' | sort -u; }
contents "$folder" >"$E2E_DIR/before.txt"
# Every content of the folder is still in the folder or in the Trash.
nothing_lost() {
  contents "$folder" "$XDG_DATA_HOME/Trash/files" >"$E2E_DIR/now.txt"
  comm -23 "$E2E_DIR/before.txt" "$E2E_DIR/now.txt" | grep -q . && e2e_fail "a file was lost: $(comm -23 "$E2E_DIR/before.txt" "$E2E_DIR/now.txt")"
  return 0
}
in_place() { local n=0; for f in "$@"; do [[ -e "$folder/$f" ]] && n=$((n + 1)); done; echo $n; }

rmdir "$HOME/Documents" 2>/dev/null || true
mkdir -p "$XDG_CONFIG_HOME/Sorvane"
cat >"$XDG_CONFIG_HOME/Sorvane/$SORVANE_DOMAIN.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>Open Getting Started Panel</key><false/><key>Open Result Tip Panel</key><false/>
<key>Write Log</key><false/><key>Security Trash</key><integer>1</integer></dict></plist>
PLIST
e2e_start_app
search=$(e2e_wait_window '^Search$' 30)
press() { xdotool mousemove --window "$1" "$2" "$3"; e2e_wait_for 1 false || true; xdotool mousedown 1 mouseup 1; }

# The folder, the basic mode's "Identical files" job, the folder's check box and Search.
e2e_add_location "$search" "$folder"
_added() { [[ "$(e2e_pref 'Added Folders')" == *"$folder'"* ]]; }
e2e_wait_for 10 _added || e2e_fail "the folder was not added: $(e2e_pref 'Added Folders')"
e2e_wait_for 10 e2e_basic_left "$search" || e2e_fail "no basic-mode area in the window"
left=$(e2e_basic_left "$search")
press "$search" $((left + 20)) 406
e2e_wait_for 1 false || true
press "$search" $((left + 47)) 519
_result() { _e2e_has_window '^Duplicates'; }
second_row() { e2e_location_boxes "$search" | sed -n 2p | grep .; }
e2e_wait_for 10 second_row || e2e_fail "the folder has no check box in the location list"
read -r box_x box_y < <(second_row)
read -r button_x button_y < <(e2e_search_button "$search")
for attempt in 1 2 3; do
  press "$search" "$box_x" "$box_y"
  press "$search" "$button_x" "$button_y"
  e2e_wait_for 10 _result && break
done
result=$(e2e_wait_window '^Duplicates' 60)
e2e_wait_for 20 _e2e_selected_row "$result" || e2e_fail "the result window shows no basket"

# The list, right of the basket column: its rows (18 pixels high) below the header, on the Name column.
E2E_ROWS_X=400
row_y() { echo $((48 + $1 * 18)); }

_question() { _e2e_has_window '^Sorvane$'; }
_no_question() { ! _e2e_has_window '^Sorvane$'; }
_sheet() { _e2e_has_window '^$'; }
_no_sheet() { ! _e2e_has_window '^$'; }
trash_selection() {
  xdotool key --clearmodifiers Delete
  e2e_wait_for 5 _sheet || e2e_fail "Delete brought no options sheet"
  e2e_wait_for 1 false || true
  xdotool key --clearmodifiers Return   # Continue, the sheet's default button
}

# 1. A whole group: its first row, then Shift and its last row; Delete; Continue. The first copy goes at
#    gathered, the second brings the question, on the progress sheet that comes up with it; the question
#    has the keyboard, and Return (Keep) answers it: one copy goes, the other stays.
e2e_click "$result" "$E2E_ROWS_X" "$(row_y 0)"
xdotool keydown shift; e2e_click "$result" "$E2E_ROWS_X" "$(row_y 1)"; xdotool keyup shift
trash_selection
e2e_wait_for 15 _question || e2e_fail "no last-member question came"
question=$(_e2e_windows '^Sorvane$' | tail -n 1)
e2e_wait_for 10 _sheet || e2e_fail "no progress sheet under the question"
e2e_wait_focused "$question" 10
e2e_screenshot question_in_front
xdotool key --clearmodifiers Return
e2e_wait_for 15 _no_question || e2e_fail "the question took no key"
e2e_wait_for 15 _no_sheet || e2e_fail "the progress sheet stayed after the job"
[[ $(in_place pic1.jpg copies/pic1.jpg) == 1 ]] || e2e_fail "group 1 keeps $(in_place pic1.jpg copies/pic1.jpg) files, not 1"
[[ $(in_place pic2.jpg copies/pic2.jpg) == 2 ]] || e2e_fail "group 2 was touched"
nothing_lost

# 2. Everything left, Trash: the question comes again; the sheet's Stop ends the job and takes the
#    question away.
e2e_click "$result" "$E2E_ROWS_X" "$(row_y 0)"
xdotool key --clearmodifiers ctrl+a
trash_selection
e2e_wait_for 15 _question || e2e_fail "no question in the second job"
e2e_wait_for 10 _sheet || e2e_fail "no progress sheet while the question waits"
sheet=$(_e2e_windows '^$' | tail -n 1)
read -r _ _ sheet_width sheet_height < <(e2e_geometry "$sheet")
e2e_click "$sheet" $((sheet_width - 60)) $((sheet_height - 30))   # Stop, at the sheet's lower right
e2e_wait_for 15 _no_question || e2e_fail "Stop did not answer the question"
e2e_wait_for 15 _no_sheet || e2e_fail "Stop did not end the job"
nothing_lost
before_quit=$(in_place pic1.jpg copies/pic1.jpg pic2.jpg copies/pic2.jpg)

# 3. Again, and SIGTERM while the question waits: the program ends, cleanly, and what is left stays.
e2e_click "$result" "$E2E_ROWS_X" "$(row_y 0)"
xdotool key --clearmodifiers ctrl+a
trash_selection
e2e_wait_for 15 _question || e2e_fail "no question in the third job"
kill -TERM "$SORVANE_PID"
e2e_wait_clean_exit 20
(( $(in_place pic1.jpg copies/pic1.jpg pic2.jpg copies/pic2.jpg) <= before_quit )) || e2e_fail "files came back?"
nothing_lost
