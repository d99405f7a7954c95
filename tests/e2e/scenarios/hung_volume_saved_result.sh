# A saved result of two files on a volume that stops answering (the test file system, mounted as root
# when /dev/fuse is usable, else the scenario is skipped): the two files are found and the result saved
# while the volume answers; then every read of them waits for good. The document opens, a row
# is selected (its kind by content, its preview and the drawer would read the file), and File ▸ Quit
# ends the program within seconds: the window never waits on the files, and the ending does not wait
# for a worker the kernel holds. Before that, a folder of the volume whose status never answers is added
# from the location's box ("Add as Location"): its row comes at once, from its name, and the window goes
# on answering while a worker waits on the folder.
volume="$HOME/Hung"
e2e_hangfs_mount "$volume"
e2e_prefs <<PLIST
$E2E_ADVANCED_QUIET
<key>Show Saved Info</key><false/>
$E2E_SAME_CONTENT
PLIST

e2e_start_with_folder "$volume"
result=$(e2e_search_folder "Hung")
e2e_wait_for 20 shows 2 || e2e_fail "the list shows $(rows) rows, not the two copies"

document="$HOME/On a hung volume.svli"
e2e_key "$result" ctrl+s
panel=$(e2e_wait_window '^Save the result as$' 15)
e2e_key "$panel" ctrl+a
e2e_type "$panel" "$document"
e2e_key "$panel" Return
_written() { [[ -s "$document" ]] && grep -q '<key>foundItems</key>' "$document"; }
e2e_wait_for 20 _written || e2e_fail "no saved result at $document"
e2e_quit "$search"

# From here on the two files are never read.
e2e_hangfs_arm reads
e2e_start_app "$document"
result=$(e2e_wait_window '^Duplicates$' 60)
e2e_wait_for 20 shows 2 || e2e_fail "the reopened window shows $(rows) rows, not the two copies"
name_cell=$(e2e_cell '^Duplicates' "Found items" 0 Name)
e2e_select '^Duplicates' "table cell in Found items" "$name_cell"
# Once a worker waits on a read of the files, the window still answers: the selection stays drawn, the
# list is read again, and File ▸ Quit is taken.
_stuck_on_read() { grep -q "read of /[a-z]*.bin never answers" "$E2E_DIR/hangfs.log"; }
e2e_wait_for 20 _stuck_on_read || e2e_fail "no worker read the hung files after the row was selected"
e2e_is_selected '^Duplicates' "table cell in Found items" "$name_cell" || e2e_fail "the row is no longer selected"
shows 2 || e2e_fail "the window no longer answers over the accessibility bus"

search=$(e2e_wait_window '^Search$' 30)
e2e_focus "$search"
e2e_wait_focused "$search"
e2e_press '^Search$' "check box" "Items of Hung"
e2e_wait_control '^Search$' "table cell in Items of Hung" "Held"
# From here on the status of the folder Held never answers.
e2e_hangfs_arm held
read -r held_x held_y < <(e2e_point '^Search$' "table cell in Items of Hung" "Held")
shown=$(e2e_windows_now)
xdotool mousemove "$held_x" "$held_y" click 1 click 3
# The line's menu: Exclude from Search, Add as Location, ...
e2e_wait_new_window "$shown" >/dev/null
xdotool key Down Down Return
_held_row_shown() { e2e_location_names "$search" | grep -qx "Held"; }
e2e_wait_for 10 _held_row_shown || e2e_fail "no row of Held in the location list: $(e2e_location_names "$search" | paste -sd, -)"
_stuck_on_held() { grep -q "status of /Held never answers" "$E2E_DIR/hangfs.log"; }
e2e_wait_for 10 _stuck_on_held || e2e_fail "nothing looked at Held: the window was never put to the test"
e2e_check '^Search$' "check box" "Held"
e2e_has '^Search$' "push button" "Search" || e2e_fail "the search window no longer answers over the accessibility bus"
e2e_key "$result" ctrl+q
e2e_wait_ended_past_hung_volume 15

