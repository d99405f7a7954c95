# A saved result of two files opened at start-up while the volume holding them stops answering to status
# and opens (the test file system, mounted as root when /dev/fuse is usable, else the scenario is
# skipped). The two files are found and the result saved while the volume answers; then Sorvane starts
# again with the document, and its readers wait on the files for good. The search window is built with
# the folder's row and answers while the document is read, and a termination signal ends the program
# within seconds, past the readers the kernel holds.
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

document="$HOME/Found on a volume that stops.svli"
e2e_key "$result" ctrl+s
panel=$(e2e_wait_window '^Save the result as$' 15)
e2e_key "$panel" ctrl+a
e2e_type "$panel" "$document"
e2e_key "$panel" Return
_written() { [[ -s "$document" ]] && grep -q '<key>foundItems</key>' "$document"; }
e2e_wait_for 20 _written || e2e_fail "no saved result at $document"
e2e_quit "$search"

# From here on the status and opens of the two files never answer.
e2e_hangfs_arm status
e2e_start_app "$document"
search=$(e2e_wait_window '^Search$' 30)
stuck_on_item() { grep -q "status of /[a-z]*.bin never answers" "$E2E_DIR/hangfs.log"; }
e2e_wait_for 20 stuck_on_item || e2e_fail "no reader asked the volume: the window was never put to the test"
e2e_wait_control '.*' "push button" "Stop" 30
_hung_row_shown() { e2e_location_names "$search" | grep -q "Hung"; }
e2e_wait_for 10 _hung_row_shown || e2e_fail "the search window lists no row of the folder: $(e2e_location_names "$search")"
e2e_has '^Search$' "push button" "Search" || e2e_fail "the search window no longer answers over the accessibility bus"
kill -TERM "$SORVANE_PID"
e2e_wait_ended_past_hung_volume 15
