# Copies on a volume that refuses the no-replace rename and hard links, as FAT, exFAT and NTFS through
# FUSE, sshfs and NFS do (the test file system, mounted as root when /dev/fuse is usable, else the
# scenario is skipped). A same-content search finds the two pairs on it; one copy goes to the volume's
# own Trash (with its .trashinfo) and Window ▸ Restore puts it back; the other is moved into a folder of
# the volume and Edit ▸ Undo brings it back. After each step the host folder behind the volume shows what
# really happened: nothing replaced, nothing left behind.
volume="$HOME/Shared"
backing="$E2E_DIR/shared-backing"
e2e_refusefs_mount "$volume" "$backing"
trash=".Trash-$(id -u)"
mkdir -p "$volume/Photos/copies" "$volume/Kept"
head -c 3000 /dev/urandom >"$volume/Photos/a.jpg"
cp "$volume/Photos/a.jpg" "$volume/Photos/copies/a.jpg"
head -c 4000 /dev/urandom >"$volume/Photos/b.jpg"
cp "$volume/Photos/b.jpg" "$volume/Photos/copies/b.jpg"
# Files of no pair that hold the names the move meets in Kept.
echo "kept a" >"$volume/Kept/a.jpg"
echo "kept b." >"$volume/Kept/b.jpg"
# The bytes of the pairs' folder and of Kept, as the host folder behind the volume holds them.
hashes() { (cd "$backing" && find Photos Kept -type f -exec sha256sum {} + | sort -k2); }
kept() { (cd "$backing/Kept" && find . -type f | sort); }
hashes >"$E2E_DIR/before.txt"
in_trash() { (cd "$backing" && find "$trash/files" -type f 2>/dev/null | sort); }
infos() { (cd "$backing" && find "$trash/info" -type f 2>/dev/null | sort); }
# The copies the search left in place, of the four.
left() { local n=0 f; for f in a.jpg copies/a.jpg b.jpg copies/b.jpg; do [[ -e "$backing/Photos/$f" ]] && n=$((n + 1)); done; echo $n; }

e2e_search_same_content_in "$volume"
e2e_wait_for 20 shows 4 || e2e_fail "the list shows $(rows) rows, not the two pairs"

# The copies the basket "All but one item of each duplicate group" shows; the first goes to the Trash
# (Ctrl+BackSpace on the selected row), confirmed in its sheet.
e2e_choose_basket "$result" 2
e2e_wait_for 20 shows 2 || e2e_fail "the basket shows $(rows) rows, not one copy of each pair"
e2e_select '^Duplicates' "table cell in Found items" "$(e2e_cell '^Duplicates' "Found items" 0 Name)"
e2e_key "$result" ctrl+BackSpace
e2e_press '.*' "push button" "Continue"
_one_trashed() { [[ $(in_trash | grep -c .) == 1 && $(left) == 3 ]]; }
e2e_wait_for 20 _one_trashed || e2e_fail "the volume's Trash holds $(in_trash | tr '\n' ' ') with $(left) of 4 files in place"
gone=$(in_trash)
gone=${gone#"$trash/files/"}
[[ $(infos) == "$trash/info/$gone.trashinfo" ]] || e2e_fail "the Trash's info files are $(infos | tr '\n' ' '), not $gone.trashinfo alone"
grep -qx "Path=Photos/\(copies/\)\?$gone" "$backing/$trash/info/$gone.trashinfo" ||
  e2e_fail "the .trashinfo does not name the trashed file: $(cat "$backing/$trash/info/$gone.trashinfo")"
[[ -z "$(find "$backing" -name '.sorvane-*')" ]] || e2e_fail "temporary files were left: $(find "$backing" -name '.sorvane-*')"

# Window ▸ Restore Trashed Items…, tick the job's row, Restore.
e2e_press '^Duplicates' "menu item" "Window"
e2e_press '.*' "menu item" "Restore Trashed Items…"
restore='^Restore Items from the Trash$'
e2e_wait_window "$restore" >/dev/null
e2e_click_control "$restore" "table cell" "re:.*#1"
e2e_wait_checked "$restore" "table cell" "re:.*#1"
e2e_press "$restore" "push button" "Restore"
_all_back() { [[ -z "$(in_trash)" && -z "$(infos)" ]] && hashes | cmp -s - "$E2E_DIR/before.txt"; }
e2e_wait_for 20 _all_back || { hashes | diff "$E2E_DIR/before.txt" - >&2; e2e_fail "the Restore window did not put the copy back: Trash $(in_trash | tr '\n' ' ')"; }
[[ -z "$(find "$XDG_DATA_HOME/Trash" -name '.Sorvane_*')" ]] || e2e_fail "a record was left after everything came back"
e2e_press "$restore" "push button" "Close"

# Result ▸ Move or Copy Basket Content… into the folder Kept of the volume, chosen in the program's own
# panel with its path typed.
e2e_focus "$result"
e2e_press '^Duplicates' "menu item" "Result"
e2e_press_opening_modal '.*' "menu item" "Move or Copy Basket Content…"
panel=$(e2e_wait_window '^Choose the folder to move the items into$')
e2e_type "$panel" "$volume/Kept"
e2e_key "$panel" Return
e2e_wait_no_window '^Choose the folder to move the items into$'
# The options sheet: a taken name gets a free one.
e2e_check '.*' "check box" "Give a free name to an item whose name is taken"
e2e_press '.*' "push button" "Continue"
_moved() { [[ $(left) == 3 && $(kept | grep -c .) == 3 ]]; }
e2e_wait_for 20 _moved || e2e_fail "Kept holds $(kept | paste -sd,) with $(left) of 4 files in place"
for name in a b; do
  [[ ! -e "$backing/Kept/$name  1.jpg" ]] && continue
  moved="$name  1.jpg"
  cmp -s "$backing/Kept/$moved" "$backing/Photos/$name.jpg" || cmp -s "$backing/Kept/$moved" "$backing/Photos/copies/$name.jpg" ||
    e2e_fail "the moved copy $moved does not hold its pair's bytes"
done
[[ -n "${moved:-}" ]] || e2e_fail "the moved copy did not get a free name in Kept: $(kept | paste -sd,)"
grep -qx "kept a" "$backing/Kept/a.jpg" && grep -qx "kept b." "$backing/Kept/b.jpg" || e2e_fail "a file in Kept was replaced"
[[ -z "$(find "$backing" -name '.sorvane-*')" ]] || e2e_fail "temporary files were left: $(find "$backing" -name '.sorvane-*')"

# Edit ▸ Undo (Ctrl+Z in the result window) puts it back under its old name.
e2e_key "$result" ctrl+z
_undone() { hashes | cmp -s - "$E2E_DIR/before.txt"; }
e2e_wait_for 20 _undone || { hashes | diff "$E2E_DIR/before.txt" - >&2; e2e_fail "Undo did not put the moved copy back"; }
[[ -z "$(in_trash)" && -z "$(find "$backing" -name '.sorvane-*')" ]] || e2e_fail "something was left behind: $(find "$backing" -name '.*')"

e2e_quit "$search"
