# A Trash job whose worker is stuck on a volume that stops answering (the test file system, mounted as
# root when /dev/fuse is usable, else the scenario is skipped). The two copies on it are found while it
# answers; then the status of both waits for good. The basket "All but one item of each duplicate group"
# goes to the Trash through its sheet: the progress sheet comes up with its worker stuck on the item,
# Stop answers and the sheet goes within seconds, the window still answers with both items in place, and
# a second Trash of the same item, stuck again, is ended by File ▸ Quit, which does not wait for either.
volume="$HOME/Hung"
e2e_hangfs_mount "$volume"
e2e_prefs <<PLIST
$E2E_ADVANCED_QUIET
<key>Open Getting Started Panel</key><false/>
$E2E_SAME_CONTENT
PLIST
e2e_start_with_folder "$volume"
result=$(e2e_search_folder "Hung")
e2e_wait_for 20 shows 2 || e2e_fail "the list shows $(rows) rows, not the two copies"
e2e_hangfs_arm status
stuck_on_item() { grep -q "status of /[a-z]*.bin never answers" "$E2E_DIR/hangfs.log"; }
trash_basket() {
  e2e_choose_basket "$result" 2   # "All but one item of each duplicate group": one of the two
  e2e_key "$result" ctrl+shift+BackSpace
  e2e_press '.*' "push button" "Continue"
  [[ "${1:-}" == again ]] || e2e_wait_for 15 stuck_on_item || e2e_fail "the job never asked the volume"
  e2e_wait_control '.*' "push button" "Stop" 15
}
trash_basket
e2e_press '.*' "push button" "Stop"
_sheet_gone() { ! e2e_has '.*' "push button" "Stop"; }
e2e_wait_for 10 _sheet_gone || e2e_fail "Stop did not end the stuck job"
grep -q "left to the end of the process" "$E2E_DIR/sorvane.log" || e2e_fail "the job ended without letting go of its worker"
e2e_choose_basket "$result" 0   # "All Items"
e2e_wait_for 10 shows 2 || e2e_fail "the window shows $(rows) rows, not both items still in place"

# Stuck again (behind the first worker, which the volume holds), and File ▸ Quit (Ctrl+Q in the search
# window) while the sheet is up.
trash_basket again
e2e_key "$search" ctrl+q
e2e_wait_ended_past_hung_volume 15
