# File > Save Result… (Ctrl+S) into a folder of a volume that stops answering (the test file system,
# mounted as root when /dev/fuse is usable, else the scenario is skipped): the status of its folder Held
# never answers. There is no file chooser portal on the scenario's bus, so the program's own panel is
# shown; the whole path into Held is typed there and Return pressed. The look at Held waits on a worker:
# the window goes on answering, the panel says that the folder does not answer, nothing is saved, and
# File ▸ Quit then ends the program within 10 s.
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

# From here on the status of the folder Held never answers.
e2e_hangfs_arm held
e2e_key "$result" ctrl+s
panel=$(e2e_wait_window '^Save the result as$' 15)
e2e_key "$panel" ctrl+a
e2e_type "$panel" "$volume/Held/Kept result.svli"
e2e_key "$panel" Return
_said_so() { e2e_has '.*' "label" "re:.*Held.* does not answer.*"; }
e2e_wait_for 15 _said_so || e2e_fail "no message that the folder Held does not answer"
_stuck_on_held() { grep -q "status of /Held never answers" "$E2E_DIR/hangfs.log"; }
e2e_wait_for 10 _stuck_on_held || e2e_fail "nothing looked at Held: the panel was never put to the test"
shows 2 || e2e_fail "the result window no longer answers over the accessibility bus"
e2e_has '.*' "push button" "Cancel" || e2e_fail "the save panel is gone"

# The message's OK, the panel's Cancel, then File ▸ Quit.
e2e_press '.*' "push button" "OK"
e2e_press '.*' "push button" "Cancel"
_panel_gone() { ! e2e_has '.*' "push button" "Cancel"; }
e2e_wait_for 10 _panel_gone || e2e_fail "the save panel stays after Cancel"
e2e_key "$result" ctrl+q
e2e_wait_ended_past_hung_volume 10
