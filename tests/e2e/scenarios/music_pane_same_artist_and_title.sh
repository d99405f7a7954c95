# A new user shows only the Music pane, ticks "Song name" and "Artist" (same song name, same artist),
# adds a folder of songs and searches: a result window titled "Duplicates" opens with exactly one group
# of two, the two songs whose tags hold the same title and artist.
mkdir -p "$XDG_CONFIG_HOME/Sorvane"
cat >"$XDG_CONFIG_HOME/Sorvane/$SORVANE_DOMAIN.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>Is basic search</key><false/>
<key>Open Result Tip Panel</key><false/>
<key>Ask Close Window</key><false/>
<key>Criteria Views</key><array>
<dict><key>Is Installed</key><false/><key>View Position</key><integer>0</integer><key>View Tag</key><integer>0</integer><key>Name</key><string>Common attributes</string></dict>
<dict><key>Is Installed</key><false/><key>View Position</key><integer>1</integer><key>View Tag</key><integer>1</integer><key>Name</key><string>Files and packages</string></dict>
<dict><key>Is Installed</key><false/><key>View Position</key><integer>2</integer><key>View Tag</key><integer>2</integer><key>Name</key><string>Miscellaneous</string></dict>
<dict><key>Is Installed</key><true/><key>View Position</key><integer>0</integer><key>View Tag</key><integer>3</integer><key>Name</key><string>Music</string></dict>
<dict><key>Is Installed</key><false/><key>View Position</key><integer>4</integer><key>View Tag</key><integer>4</integer><key>Name</key><string>Photo</string></dict>
<dict><key>Is Installed</key><false/><key>View Position</key><integer>5</integer><key>View Tag</key><integer>5</integer><key>Name</key><string>Special</string></dict>
</array>
</dict></plist>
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

# The window as a picture, read in window coordinates (libX11 through ctypes: no image tools needed).
grab() {
  python3 - "$1" <<'PY'
import ctypes, ctypes.util, sys
x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
x.XOpenDisplay.restype = ctypes.c_void_p
class Attributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("rest", ctypes.c_char * 256)]
class Image(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
                ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]
x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(Attributes)]
x.XGetImage.restype = ctypes.POINTER(Image)
x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                        ctypes.c_ulong, ctypes.c_int]
display = x.XOpenDisplay(None)
attributes = Attributes()
x.XGetWindowAttributes(display, int(sys.argv[1]), ctypes.byref(attributes))
image = x.XGetImage(display, int(sys.argv[1]), 0, 0, attributes.width, attributes.height, 0xFFFFFFFF, 2).contents
raw = ctypes.string_at(image.data, image.bytes_per_line * image.height)
# One line per row of pixels: the grey level (green channel) of each pixel, as hex.
for y in range(image.height):
    print(raw[y * image.bytes_per_line + 1: y * image.bytes_per_line + image.width * 4: 4].hex())
PY
}

e2e_start_app
search=$(e2e_wait_window '^Search$' 30)
# The Music pane alone: six rows, song name first, artist second (each row also has its options triangle).
music_rows() { e2e_names '^Search$' "check box in Criteria" "re:(?!Options of ).*" | tr '\n' ,; }
_six_rows() { [[ "$(music_rows)" == "Song name,Artist,Album,Genre,Year,Duration," ]]; }
e2e_wait_for 10 _six_rows || e2e_fail "the Music pane does not show its six rows: $(music_rows)"
e2e_check '^Search$' "check box in Criteria" "Song name"
e2e_check '^Search$' "check box in Criteria" "Artist"

e2e_add_location "$search" "$songs"
_added() { [[ "$(e2e_pref 'Added Folders')" == *"$songs'"* ]]; }
e2e_wait_for 10 _added || e2e_fail "\"Added Folders\" is \"$(e2e_pref 'Added Folders')\""
e2e_check '^Search$' "check box" "Songs"
e2e_press '^Search$' "push button" "Search"
result=$(e2e_wait_window '^Duplicates$' 60)

# Shading down the left edge of the list: one group is a rule, one dark band two rows high, the closing
# rule, and then only the light ground of the empty list below it.
bands() {
  grab "$result" | python3 -c '
import sys
rows = [bytes.fromhex(line.strip()) for line in sys.stdin]
dark, rule, light = 0xdb, 0xc7, 0xf5
# The list: the longest stretch of the dark shade on one row of pixels.
best = (0, 0, 0)
for y, row in enumerate(rows):
    run = 0
    for x, value in enumerate(row):
        run = run + 1 if value == dark else 0
        if run > best[0]:
            best = (run, x - run + 1, y)
run, left, top = best
if run < 200:
    sys.exit(1)
column = [row[left + 2] for row in rows]
while top > 0 and column[top - 1] in (dark, rule):
    top -= 1
runs = []
for value in column[top:]:
    if value not in (dark, rule, light):
        break
    if runs and runs[-1][0] == value:
        runs[-1][1] += 1
    else:
        runs.append([value, 1])
print(" ".join("%s%d" % ({dark: "D", rule: "R", light: "L"}[v], n) for v, n in runs))'
}
one_group() {
  local seen
  seen=$(bands) || return 1
  echo "$seen" >"$E2E_DIR/bands.txt"
  [[ "$seen" =~ ^R1\ D([0-9]+)\ R1(\ L[0-9]+)?$ ]] && (( ${BASH_REMATCH[1]} >= 20 ))
}
e2e_wait_for 20 one_group || e2e_fail "the result window does not show one group of two: $(cat "$E2E_DIR/bands.txt" 2>/dev/null)"
echo "Bands down the list: $(cat "$E2E_DIR/bands.txt")"
e2e_screenshot music_pane_result
e2e_key "$search" ctrl+q
e2e_wait_exit 20
