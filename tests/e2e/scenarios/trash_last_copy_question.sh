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
e2e_prefs <<'PLIST'
<key>Open Getting Started Panel</key><false/><key>Open Result Tip Panel</key><false/>
<key>Write Log</key><false/><key>Security Trash</key><integer>1</integer>
PLIST

# The folder, the basic mode's "Identical files" job, the folder's row and Search.
e2e_start_with_folder "$folder"
e2e_check '^Search$' "check box" "Other documents"
e2e_check '^Search$' "radio button" "Identical files"
result=$(e2e_search_folder "Photos")
list='^Duplicates'
rows() { e2e_list_rows "$list"; }
shows() { e2e_list_shows "$list" "$1"; }
e2e_wait_for 20 shows 4 || e2e_fail "the list shows $(rows) rows, not the two groups of two"

# A row's cell in the Name column, and its name.
name_cell() { e2e_cell "$list" "Found items" "$1" "Name"; }
name_of_row() { e2e_text "$list" "table cell in Found items" "$(name_cell "$1")"; }
_question() { _e2e_has_window '^Sorvane$'; }
_no_question() { ! _e2e_has_window '^Sorvane$'; }
_sheet() { _e2e_has_window '^$'; }
_no_sheet() { ! _e2e_has_window '^$'; }
trash_selection() {
  xdotool key --clearmodifiers Delete
  e2e_wait_for 5 _sheet || e2e_fail "Delete brought no options sheet"
  e2e_press '.*' "push button" "Continue"
}
# Everything in the list selected, the keyboard on it: ctrl+a.
select_all() {
  e2e_focus "$result"
  e2e_focus_control "$list" "tree" "Found items"
  xdotool key --clearmodifiers ctrl+a
}

# 1. A whole group: its first row, then Shift and its last row; Delete; Continue. The first copy goes at
#    gathered, the second brings the question, on the progress sheet that comes up with it; the question
#    has the keyboard, and Return (Keep) answers it: one copy goes, the other stays.
# The first row's group: the first two rows, of one name.
first=$(name_of_row 0)
[[ "$(name_of_row 1)" == "$first" ]] || e2e_fail "the first two rows are not one group: $first, $(name_of_row 1)"
case "$first" in
  pic1.jpg) chosen=pic1.jpg other=pic2.jpg ;;
  pic2.jpg) chosen=pic2.jpg other=pic1.jpg ;;
  *) e2e_fail "the first row is \"$first\"" ;;
esac
e2e_select "$list" "table cell in Found items" "$(name_cell 0)"
e2e_focus "$result"
e2e_focus_control "$list" "tree" "Found items"
read -r shift_x shift_y < <(e2e_point "$list" "table cell in Found items" "$(name_cell 1)")
xdotool mousemove "$shift_x" "$shift_y" keydown shift click 1 keyup shift
e2e_wait_for 5 e2e_is_selected "$list" "table cell in Found items" "$(name_cell 1)" ||
  e2e_fail "Shift and a click did not add the group's second row to the selection"
e2e_is_selected "$list" "table cell in Found items" "$(name_cell 0)" || e2e_fail "the first row left the selection"
trash_selection
e2e_wait_for 15 _question || e2e_fail "no last-member question came"
question=$(_e2e_windows '^Sorvane$' | tail -n 1)
e2e_wait_for 10 _sheet || e2e_fail "no progress sheet under the question"
e2e_wait_focused "$question" 10
e2e_screenshot question_in_front
xdotool key --clearmodifiers Return
e2e_wait_for 15 _no_question || e2e_fail "the question took no key"
e2e_wait_for 15 _no_sheet || e2e_fail "the progress sheet stayed after the job"
[[ $(in_place $chosen copies/$chosen) == 1 ]] || e2e_fail "the group of $chosen keeps $(in_place $chosen copies/$chosen) files, not 1"
[[ $(in_place $other copies/$other) == 2 ]] || e2e_fail "the group of $other was touched"
nothing_lost

# 2. Everything left, Trash: the question comes again; the sheet's Stop ends the job and takes the
#    question away.
select_all
trash_selection
e2e_wait_for 15 _question || e2e_fail "no question in the second job"
e2e_wait_for 10 _sheet || e2e_fail "no progress sheet while the question waits"
e2e_press '.*' "push button" "Stop"
e2e_wait_for 15 _no_question || e2e_fail "Stop did not answer the question"
e2e_wait_for 15 _no_sheet || e2e_fail "Stop did not end the job"
nothing_lost
before_quit=$(in_place pic1.jpg copies/pic1.jpg pic2.jpg copies/pic2.jpg)

# 3. Again, and SIGTERM while the question waits: the program ends, cleanly, and what is left stays.
select_all
trash_selection
e2e_wait_for 15 _question || e2e_fail "no question in the third job"
kill -TERM "$SORVANE_PID"
e2e_wait_clean_exit 20
(( $(in_place pic1.jpg copies/pic1.jpg pic2.jpg copies/pic2.jpg) <= before_quit )) || e2e_fail "files came back?"
nothing_lost
