# The main road of a person who removes copies: a folder with copies is added to the locations and ticked,
# the basic mode's "Identical files" job (same content), found by its name, is chosen and Search pressed; in
# the result window the basket "All but one item of each duplicate group" is selected and its content moved
# to the Trash through the options sheet. The chosen files leave the folder, one file of each group stays,
# files as large as a group's but with other bytes stay (the job compares contents, not sizes alone),
# `trash-list` names each trashed file with its place, and the Restore window puts every one back byte for byte.
command -v trash-list >/dev/null || { echo "SKIPPED: trash-list is not installed"; exit 77; }
folder="$HOME/Photos"
mkdir -p "$folder/copies"
for i in 1 2 3; do
  head -c $((2000 + i * 100)) /dev/urandom >"$folder/orig$i.jpg"
  cp "$folder/orig$i.jpg" "$folder/copies/copy$i.jpg"
  # As large as the group's files, other bytes: a copy only for a search that compares sizes alone.
  head -c $((2000 + i * 100)) /dev/urandom >"$folder/lookalike$i.jpg"
done
cp "$folder/orig1.jpg" "$folder/copies/copy1b.jpg"
echo "the only one of its kind" >"$folder/alone.txt"
hashes() { (cd "$folder" && find . -type f -exec sha256sum {} + | sort -k2); }
hashes >"$E2E_DIR/before.txt"
# What trash-list says of this folder (it also looks at the Trash of every other volume).
trashed() { trash-list 2>/dev/null | awk -v f="$folder/" 'index($3, f) == 1 { print $3 }' | sort; }

# No welcome panel, and no ~/Documents row: the road starts at the search window.
rmdir "$HOME/Documents" 2>/dev/null || true
e2e_prefs <<'PLIST'
<key>Open Getting Started Panel</key><false/>
PLIST

# The search window, and the folder added with "Add" below the location list.
e2e_start_with_folder "$folder"
# "Other documents", a collection of the basic mode, opens; its job "Identical files" compares contents.
e2e_check '^Search$' "check box" "Other documents"
e2e_check '^Search$' "radio button" "Identical files"
# The folder's row, named by the folder, then Search.
result=$(e2e_search_folder "Photos")

# The basket, then the command that moves the shown list to the Trash, confirmed in its sheet.
e2e_choose_basket "$result" 2   # "All but one item of each duplicate group"
e2e_key "$result" ctrl+shift+BackSpace
e2e_press '.*' "push button" "Continue"
_four_trashed() { [[ $(trashed | grep -c .) == 4 ]]; }
e2e_wait_for 20 _four_trashed || e2e_fail "trash-list shows $(trashed | grep -c .) items of the folder, not 4: $(trashed | tr '\n' ' ')"
# Each trashed file is gone from its place, and each duplicate group keeps exactly one of its files.
for path in $(trashed); do [[ ! -e "$path" ]] || e2e_fail "$path is listed in the Trash and still in place"; done
left() { local n=0; for f in "$@"; do [[ -e "$folder/$f" ]] && n=$((n + 1)); done; echo $n; }
[[ $(left orig1.jpg copies/copy1.jpg copies/copy1b.jpg) == 1 ]] || e2e_fail "group of orig1.jpg: $(left orig1.jpg copies/copy1.jpg copies/copy1b.jpg) left"
[[ $(left orig2.jpg copies/copy2.jpg) == 1 ]] || e2e_fail "group of orig2.jpg does not keep one file"
[[ $(left orig3.jpg copies/copy3.jpg) == 1 ]] || e2e_fail "group of orig3.jpg does not keep one file"
[[ $(left lookalike1.jpg lookalike2.jpg lookalike3.jpg) == 3 ]] || e2e_fail "a file of the same size but other bytes was trashed"
[[ -e "$folder/alone.txt" ]] || e2e_fail "a file without copies was trashed"

# Window ▸ Restore Trashed Items…, tick the job's row, Restore.
e2e_key "$search" alt+w
xdotool key --clearmodifiers r
e2e_wait_window '^Restore Items from the Trash$' >/dev/null
# The job's box is the first cell of its row; a list's box takes a click (it has no accessibility action).
restore='^Restore Items from the Trash$'
e2e_click_control "$restore" "table cell" "re:.*#1"
e2e_wait_checked "$restore" "table cell" "re:.*#1"
e2e_press '^Restore Items from the Trash$' "push button" "Restore"
_all_back() { [[ -z "$(trashed)" ]] && hashes | cmp -s - "$E2E_DIR/before.txt"; }
e2e_wait_for 20 _all_back || { hashes | diff "$E2E_DIR/before.txt" - >&2; e2e_fail "the Restore window did not put everything back"; }
[[ -z "$(find "$XDG_DATA_HOME/Trash" -name '.Sorvane_*')" ]] || e2e_fail "a record was left after everything came back"

e2e_press '^Restore Items from the Trash$' "push button" "Close"
# The result window asks before it goes.
e2e_quit "$search"
