# The main road of a person who removes copies: a folder with copies is added to the locations and ticked,
# the basic mode's "Identical files" job (same content) is chosen and Search pressed; in the result window the
# basket "All but one item of each duplicate group" is selected and its content moved to the Trash through
# the options sheet. The chosen files leave the folder, one file of each group stays, `trash-list` names each
# trashed file with its place, and the Restore window puts every one back byte for byte.
command -v trash-list >/dev/null || { echo "SKIPPED: trash-list is not installed"; exit 77; }
folder="$HOME/Photos"
mkdir -p "$folder/copies"
for i in 1 2 3; do
  head -c $((2000 + i * 100)) /dev/urandom >"$folder/orig$i.jpg"
  cp "$folder/orig$i.jpg" "$folder/copies/copy$i.jpg"
done
cp "$folder/orig1.jpg" "$folder/copies/copy1b.jpg"
echo "the only one of its kind" >"$folder/alone.txt"
hashes() { (cd "$folder" && find . -type f -exec sha256sum {} + | sort -k2); }
hashes >"$E2E_DIR/before.txt"
# What trash-list says of this folder (it also looks at the Trash of every other volume).
trashed() { trash-list 2>/dev/null | awk -v f="$folder/" 'index($3, f) == 1 { print $3 }' | sort; }

# No welcome panel, and no ~/Documents row: the road starts at the search window, the folder in the second row.
rmdir "$HOME/Documents" 2>/dev/null || true
mkdir -p "$XDG_CONFIG_HOME/Sorvane"
cat >"$XDG_CONFIG_HOME/Sorvane/$SORVANE_DOMAIN.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>Open Getting Started Panel</key><false/></dict></plist>
PLIST
e2e_start_app
search=$(e2e_wait_window '^Search$' 30)
press() { xdotool mousemove --window "$1" "$2" "$3"; e2e_wait_for 1 false || true; xdotool mousedown 1 mouseup 1; }

# The folder: "Add" below the location list, then its row's check box.
e2e_add_location "$search" "$folder"
_added() { [[ "$(e2e_pref 'Added Folders')" == *"$folder'"* ]]; }
e2e_wait_for 10 _added || e2e_fail "the folder was not added: $(e2e_pref 'Added Folders')"
# "Other documents", the ninth collection of the basic mode, opens; its first job is "Identical files".
e2e_wait_for 10 e2e_basic_left "$search" || e2e_fail "no basic-mode area in the window"
left=$(e2e_basic_left "$search")
press "$search" $((left + 20)) 406
e2e_wait_for 1 false || true
press "$search" $((left + 47)) 519
# The folder's row is the second, under the disk; its check box, then Search. A click soon after the folder
# was added may not reach the new row (the search then says that no location is ticked): clicked again.
_result() { _e2e_has_window '^Duplicates'; }
second_row() { e2e_location_boxes "$search" | sed -n 2p | grep .; }
e2e_wait_for 10 second_row || e2e_fail "the folder has no check box in the location list: $(e2e_location_boxes "$search")"
read -r box_x box_y < <(second_row)
read -r button_x button_y < <(e2e_search_button "$search")
for attempt in 1 2 3; do
  press "$search" "$box_x" "$box_y"
  press "$search" "$button_x" "$button_y"
  e2e_wait_for 10 _result && break
done
result=$(e2e_wait_window '^Duplicates' 60)

# The basket, then the command that moves the shown list to the Trash, confirmed in its sheet.
e2e_choose_basket "$result" 2   # "All but one item of each duplicate group"
e2e_key "$result" ctrl+shift+BackSpace
# The sheet, window-modal and untitled, takes the keys: Continue is its default button.
e2e_wait_for 1 false || true
xdotool key --clearmodifiers Return
_four_trashed() { [[ $(trashed | grep -c .) == 4 ]]; }
e2e_wait_for 20 _four_trashed || e2e_fail "trash-list shows $(trashed | grep -c .) items of the folder, not 4"
# Each trashed file is gone from its place, and each duplicate group keeps exactly one of its files.
for path in $(trashed); do [[ ! -e "$path" ]] || e2e_fail "$path is listed in the Trash and still in place"; done
left() { local n=0; for f in "$@"; do [[ -e "$folder/$f" ]] && n=$((n + 1)); done; echo $n; }
[[ $(left orig1.jpg copies/copy1.jpg copies/copy1b.jpg) == 1 ]] || e2e_fail "group of orig1.jpg: $(left orig1.jpg copies/copy1.jpg copies/copy1b.jpg) left"
[[ $(left orig2.jpg copies/copy2.jpg) == 1 ]] || e2e_fail "group of orig2.jpg does not keep one file"
[[ $(left orig3.jpg copies/copy3.jpg) == 1 ]] || e2e_fail "group of orig3.jpg does not keep one file"
[[ -e "$folder/alone.txt" ]] || e2e_fail "a file without copies was trashed"

# Window ▸ Restore Trashed Items…, tick the job's row, Restore.
e2e_key "$search" alt+w
xdotool key --clearmodifiers r
restore=$(e2e_wait_window '^Restore Items from the Trash$')
press "$restore" 26 55
press "$restore" 423 272
_all_back() { [[ -z "$(trashed)" ]] && hashes | cmp -s - "$E2E_DIR/before.txt"; }
e2e_wait_for 20 _all_back || { hashes | diff "$E2E_DIR/before.txt" - >&2; e2e_fail "the Restore window did not put everything back"; }
[[ -z "$(find "$XDG_DATA_HOME/Trash" -name '.Sorvane_*')" ]] || e2e_fail "a record was left after everything came back"

press "$restore" 290 272   # Close
e2e_key "$search" ctrl+q
# The result window asks before it goes; Yes is the default button.
e2e_wait_for 1 false || true
xdotool key --clearmodifiers Return
e2e_wait_exit
