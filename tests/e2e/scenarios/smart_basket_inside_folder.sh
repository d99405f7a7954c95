# After a real search for same content, File > New Smart Basket… of the result window opens the editor
# sheet; the Location rule "inside" a folder typed into its path field (with its sub-folders) makes a
# basket "Smart Basket 1" that is selected and shows exactly the copies inside that folder. Its content is
# moved to the Trash: the copies leave the folder, their originals stay, `trash-list` names each; the
# basket is saved in the "Baskets" preference; the Restore window puts every file back byte for byte.
command -v trash-list >/dev/null || { echo "SKIPPED: trash-list is not installed"; exit 77; }
folder="$HOME/Dupes"
mkdir -p "$folder/old/deeper" "$folder/new"
head -c 3000 /dev/urandom >"$folder/new/a.bin"
cp "$folder/new/a.bin" "$folder/old/a.bin"
head -c 4000 /dev/urandom >"$folder/new/b.bin"
cp "$folder/new/b.bin" "$folder/old/deeper/b.bin"
head -c 5000 /dev/urandom >"$folder/new/c.bin"
cp "$folder/new/c.bin" "$folder/new/c copy.bin"
printf 'alone\n' >"$folder/old/alone.txt"
hashes() { (cd "$folder" && find . -type f -exec sha256sum {} + | sort -k2); }
hashes >"$E2E_DIR/before.txt"
trashed() { trash-list 2>/dev/null | awk -v f="$folder/" 'index($3, f) == 1 { print $3 }' | sort; }

e2e_search_same_content_in "$folder"
e2e_wait_for 20 shows 6 || e2e_fail "all items: the list shows $(rows) rows, not the six copies"

# File > New Smart Basket…
e2e_key "$result" alt+f
e2e_press '.*' "menu item" "New Smart Basket…"
e2e_wait_control '.*' "push button" "Create"
e2e_check '.*' "check box" "Location"
e2e_check '.*' "check box" "and its sub-folders"
e2e_focus_control '.*' "text" "Folder path"
xdotool type --delay 20 "$folder/old"
e2e_press '.*' "push button" "Add the folder"
e2e_wait_control '.*' "list item in Chosen folders" "$folder/old"
e2e_press '.*' "push button" "Create"
_saved() { [[ "$(e2e_pref 'Baskets')" == *"Smart Basket 1"* ]]; }
e2e_wait_for 10 _saved || e2e_fail "the basket was not saved: $(e2e_pref 'Baskets')"
e2e_wait_control '^Duplicates' "list item in Baskets" "Smart Basket 1"
e2e_wait_for 10 e2e_is_selected '^Duplicates' "list item in Baskets" "Smart Basket 1" ||
  e2e_fail "the new basket is not selected"
e2e_wait_for 20 shows 2 || e2e_fail "\"Smart Basket 1\" shows $(rows) rows, not the two copies inside old"

# Its content to the Trash.
e2e_key "$result" ctrl+shift+BackSpace
e2e_press '.*' "push button" "Continue"
_two_trashed() { [[ $(trashed | grep -c .) == 2 ]]; }
e2e_wait_for 20 _two_trashed || e2e_fail "trash-list shows $(trashed | grep -c .) items of the folder, not 2: $(trashed | tr '\n' ' ')"
[[ "$(trashed | tr '\n' ' ')" == "$folder/old/a.bin $folder/old/deeper/b.bin " ]] ||
  e2e_fail "trashed: $(trashed | tr '\n' ' ')"
for f in old/a.bin old/deeper/b.bin; do [[ ! -e "$folder/$f" ]] || e2e_fail "$f is still in place"; done
for f in new/a.bin new/b.bin new/c.bin "new/c copy.bin" old/alone.txt; do
  [[ -e "$folder/$f" ]] || e2e_fail "$f, outside the basket, was trashed"
done
# The basket, evaluated again, is empty, and no alert reports the trashed files as gone since the search.
e2e_wait_for 20 shows 0 || e2e_fail "after the Trash, \"Smart Basket 1\" shows $(rows) rows"
! e2e_has '.*' "label" "re:.*cannot be found.*" || e2e_fail "an alert reports the trashed files as not found"

# Window > Restore Trashed Items…, the job's row ticked, Restore.
e2e_press '^Duplicates' "menu item" "Window"
e2e_press '.*' "menu item" "Restore Trashed Items…"
restore='^Restore Items from the Trash$'
e2e_wait_window "$restore" >/dev/null
# The job's box is the first cell of its row; a list's box takes a click.
e2e_click_control "$restore" "table cell" "re:.*#1"
e2e_wait_checked "$restore" "table cell" "re:.*#1"
e2e_press "$restore" "push button" "Restore"
_all_back() { [[ -z "$(trashed)" ]] && hashes | cmp -s - "$E2E_DIR/before.txt"; }
e2e_wait_for 20 _all_back || { hashes | diff "$E2E_DIR/before.txt" - >&2; e2e_fail "the Restore window did not put everything back"; }

e2e_press "$restore" "push button" "Close"
e2e_quit "$search"
