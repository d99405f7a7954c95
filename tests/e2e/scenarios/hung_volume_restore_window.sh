# The Restore window while a record names an item in the Trash of a volume that stops answering (the test
# file system, mounted as root when /dev/fuse is usable, else the scenario is skipped). One Trash job moved
# two files of the home folder into the home Trash and one into <volume>/Held/.Trash-<uid>, whose status
# now waits for good. Window ▸ Restore Trashed Items… opens the window with the job's row at once, the row
# says that the volume Held does not answer, Restore puts both files of the home folder back, Close
# closes the window and File ▸ Quit ends the program, past the look the kernel holds.
volume="$HOME/Hung"
e2e_hangfs_mount "$volume"
e2e_hangfs_arm held
folder="$HOME/Papers"
trash="$XDG_DATA_HOME/Trash"
mkdir -p "$folder" "$trash/files" "$trash/info"
for name in one.txt two.txt; do
  echo "the bytes of $name" >"$trash/files/$name"
  printf '[Trash Info]\nPath=%s\nDeletionDate=2026-12-01T10:00:00\n' "$folder/$name" >"$trash/info/$name.trashinfo"
done
# The job's record, as the Trash job writes it: one dictionary per item, in the order they went.
python3 - "$trash" "$folder" "$volume" "$(id -u)" <<'PY'
import os, plistlib, sys, time
trash, folder, volume, uid = sys.argv[1:]
def entry(new, old, device, inode, size, mtime_ns):
    return {"newPath": new, "oldPath": old, "wasCreatedAlias": False, "device": device, "inode": inode,
            "size": size, "modificationSeconds": mtime_ns // 10**9, "modificationNanoseconds": mtime_ns % 10**9,
            "isFolder": False}
def home(name):
    st = os.lstat(f"{trash}/files/{name}")
    return entry(f"{trash}/files/{name}", f"{folder}/{name}", st.st_dev, st.st_ino, st.st_size, st.st_mtime_ns)
# The item of Held is never looked at here: its volume does not answer.
held = entry(f"{volume}/Held/.Trash-{uid}/files/far.bin", f"{volume}/Held/far.bin", 99, 7, 4, 0)
with open(f"{trash}/.Sorvane_{time.time() - 978307200:.3f}", "wb") as record:
    plistlib.dump([home("one.txt"), held, home("two.txt")], record)
PY
e2e_prefs <<'PLIST'
<key>Open Getting Started Panel</key><false/>
PLIST

e2e_start_app
search=$(e2e_wait_window '^Search$' 30)
e2e_key "$search" alt+w
xdotool key --clearmodifiers r
restore='^Restore Items from the Trash$'
e2e_wait_window "$restore" 15 >/dev/null
e2e_wait_control "$restore" "table cell" "re:3 items moved to the Trash at .*" 10
_held_waited_for() { e2e_has "$restore" "table cell" "re:3 items moved to the Trash at .*; 1 item waits for the volume “Held” to answer"; }
e2e_wait_for 15 _held_waited_for || e2e_fail "the row does not say that Held does not answer: $(e2e_names "$restore" "table cell" "re:.*")"
grep -q "status of /Held never answers" "$E2E_DIR/hangfs.log" || e2e_fail "nothing asked the volume: the window was never put to the test"

e2e_click_control "$restore" "table cell" "re:.*#1"
e2e_wait_checked "$restore" "table cell" "re:.*#1"
e2e_press "$restore" "push button" "Restore"
_home_back() {
  [[ "$(cat "$folder/one.txt" 2>/dev/null)" == "the bytes of one.txt" && "$(cat "$folder/two.txt" 2>/dev/null)" == "the bytes of two.txt" ]]
}
e2e_wait_for 20 _home_back || e2e_fail "the files of the home folder did not come back: $(ls -A "$folder" "$trash/files" | tr '\n' ' ')"
[[ ! -e "$trash/info/one.txt.trashinfo" && ! -e "$trash/info/two.txt.trashinfo" ]] || e2e_fail "a .trashinfo of an item put back was left"
# The record keeps the entry of Held, and its row still says what the job moved.
e2e_wait_for 15 _held_waited_for || e2e_fail "after Restore the row reads: $(e2e_names "$restore" "table cell" "re:.*")"
[[ -n "$(find "$trash" -maxdepth 1 -name '.Sorvane_*')" ]] || e2e_fail "the record of the item that waits for Held was removed"

e2e_press "$restore" "push button" "Close"
e2e_wait_for 10 _e2e_has_no_window "$restore" || e2e_fail "Close did not close the Restore window"
e2e_key "$search" ctrl+q
e2e_wait_ended_past_hung_volume 15
