# In basic mode, a new user opens the "Other documents" collection with its triangle, chooses its first job,
# "Identical files" (duplicates by content), and presses Search: the job ticks the Documents folder, and the
# search finds the copy there and opens a result window of duplicates.
printf 'quarterly report, final\n%.0s' {1..200} >"$HOME/Documents/report.txt"
mkdir -p "$HOME/Documents/old"
cp "$HOME/Documents/report.txt" "$HOME/Documents/old/report copy.txt"
echo "nothing like the others" >"$HOME/Documents/notes.txt"
e2e_start_app
window=$(e2e_wait_window '^Search$')
e2e_close_getting_started

e2e_check '^Search$' "check box" "Other documents"
e2e_check '^Search$' "radio button" "Identical files"
# The job hands its places to the location list: the Documents folder is ticked.
e2e_wait_checked '^Search$' "check box" "Documents"
e2e_press '^Search$' "push button" "Search"
e2e_wait_window '^Duplicates' 20 >/dev/null
e2e_screenshot result
# Quitting asks first whether the found items may go.
e2e_quit "$window"
