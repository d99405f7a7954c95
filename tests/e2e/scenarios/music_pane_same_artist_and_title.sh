# A new user shows only the Music pane, ticks "Song name" and "Artist" (same song name, same artist),
# adds a folder of songs and searches: a result window titled "Duplicates" opens with exactly one group
# of two, the two songs whose tags hold the same title and artist.
e2e_prefs <<PLIST
$E2E_ADVANCED_QUIET
<key>Criteria Views</key><array>
<dict><key>Is Installed</key><false/><key>View Position</key><integer>0</integer><key>View Tag</key><integer>0</integer><key>Name</key><string>Common attributes</string></dict>
<dict><key>Is Installed</key><false/><key>View Position</key><integer>1</integer><key>View Tag</key><integer>1</integer><key>Name</key><string>Files and packages</string></dict>
<dict><key>Is Installed</key><false/><key>View Position</key><integer>2</integer><key>View Tag</key><integer>2</integer><key>Name</key><string>Miscellaneous</string></dict>
<dict><key>Is Installed</key><true/><key>View Position</key><integer>0</integer><key>View Tag</key><integer>3</integer><key>Name</key><string>Music</string></dict>
<dict><key>Is Installed</key><false/><key>View Position</key><integer>4</integer><key>View Tag</key><integer>4</integer><key>Name</key><string>Photo</string></dict>
<dict><key>Is Installed</key><false/><key>View Position</key><integer>5</integer><key>View Tag</key><integer>5</integer><key>Name</key><string>Special</string></dict>
</array>
PLIST
songs="$HOME/Songs"
mkdir -p "$songs/album" "$songs/live"
# Tagged MP3 files: an ID3 version 2.3 tag with title, artist and album, then silent MPEG audio frames.
python3 - "$songs" <<'PY'
import os, struct, sys
def frame(fid, text):
    data = b"\0" + text.encode("latin-1")
    return fid.encode() + struct.pack(">I", len(data)) + b"\0\0" + data
def song(path, title, artist, album, frames):
    body = frame("TIT2", title) + frame("TPE1", artist) + frame("TALB", album) + b"\0" * 8
    size = len(body)
    synchsafe = bytes([(size >> 21) & 0x7F, (size >> 14) & 0x7F, (size >> 7) & 0x7F, size & 0x7F])
    audio = (bytes.fromhex("fffb9000") + b"\0" * 413) * frames
    with open(path, "wb") as f:
        f.write(b"ID3\x03\x00\x00" + synchsafe + body + audio)
root = sys.argv[1]
song(os.path.join(root, "album/blue moon.mp3"), "Blue Moon", "The Band", "First", 12)
song(os.path.join(root, "live/track 4.mp3"), "Blue Moon", "The Band", "Live", 20)
song(os.path.join(root, "album/cover.mp3"), "Blue Moon", "Other Band", "First", 12)
song(os.path.join(root, "album/red sun.mp3"), "Red Sun", "The Band", "First", 12)
PY
printf 'Blue Moon by The Band\n' >"$songs/notes.txt"

e2e_start_app
search=$(e2e_wait_window '^Search$' 30)
# The Music pane alone: six rows, song name first, artist second (each row also has its options triangle).
music_rows() { e2e_names '^Search$' "check box in Criteria" "re:(?!Options of ).*" | tr '\n' ,; }
_six_rows() { [[ "$(music_rows)" == "Song name,Artist,Album,Genre,Year,Duration," ]]; }
e2e_wait_for 10 _six_rows || e2e_fail "the Music pane does not show its six rows: $(music_rows)"
e2e_check '^Search$' "check box in Criteria" "Song name"
e2e_check '^Search$' "check box in Criteria" "Artist"

e2e_add_folder "$search" "$songs"
result=$(e2e_search_folder "Songs" '^Duplicates$')

# Shading down the left edge of the list: one group is a rule, one dark band two rows high, the closing
# rule, and then only the light ground of the empty list below it.
one_group() {
  local seen
  seen=$(e2e_bands "$result") || return 1
  echo "$seen" >"$E2E_DIR/bands.txt"
  [[ "$seen" =~ ^R1\ D([0-9]+)\ R1(\ L[0-9]+)?$ ]] && (( ${BASH_REMATCH[1]} >= 20 ))
}
e2e_wait_for 20 one_group || e2e_fail "the result window does not show one group of two: $(cat "$E2E_DIR/bands.txt" 2>/dev/null)"
echo "Bands down the list: $(cat "$E2E_DIR/bands.txt")"
e2e_screenshot music_pane_result
e2e_key "$search" ctrl+q
e2e_wait_exit 20
