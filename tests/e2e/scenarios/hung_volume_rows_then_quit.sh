# A result window of two files on a volume that stops answering while the window is open (the test file
# system, mounted as root when /dev/fuse is usable, else the scenario is skipped): the two copies are found
# while the volume answers, then their status and opens wait for good. The rows are selected with the
# arrow keys, so that the list is drawn again while a worker waits on the files' status: the window goes
# on drawing and answering, and Sorvane ▸ Quit Sorvane ends the program within 10 s.
volume="$HOME/Hung"
e2e_hangfs_mount "$volume"
e2e_search_same_content_in "$volume"
e2e_wait_for 20 shows 2 || e2e_fail "the list shows $(rows) rows, not the two copies"

# From here on the status and opens of the two files never answer.
e2e_hangfs_arm status
e2e_focus_control '^Duplicates' "tree" "Found items"
_stuck_on_item() { grep -q "status of /[a-z]*.bin never answers" "$E2E_DIR/hangfs.log"; }
for _key in Down Down Up Down Up; do
  e2e_key "$result" "$_key"
  e2e_wait_for 1 _stuck_on_item || true
done
e2e_wait_for 10 _stuck_on_item || e2e_fail "nothing looked at the files: the window was never put to the test"
# The rows are drawn again while the worker waits, and the window still answers.
for _key in Down Up Down; do
  e2e_key "$result" "$_key"
done
shows 2 || e2e_fail "the window no longer answers over the accessibility bus"
name_cell=$(e2e_cell '^Duplicates' "Found items" 1 Name) || e2e_fail "the window no longer answers over the accessibility bus"
e2e_is_selected '^Duplicates' "table cell in Found items" "$name_cell" || e2e_fail "Down did not select the second row"

e2e_press '^Duplicates' "menu item" "Sorvane"
e2e_press '^Duplicates' "menu item" "Quit Sorvane"
e2e_wait_ended_past_hung_volume 10
