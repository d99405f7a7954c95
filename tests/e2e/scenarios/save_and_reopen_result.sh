# A search's result is kept with File > Save Result… (Ctrl+S in the result window), Sorvane quits, and
# `Sorvane FILE` opens the document again: a result window titled "Duplicates" shows the same three groups
# of two, as shaded bands (dark, light, dark) between rules, each two rows high.
mkdir -p "$XDG_CONFIG_HOME/Sorvane"
cat >"$XDG_CONFIG_HOME/Sorvane/$SORVANE_DOMAIN.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>Is basic search</key><false/>
<key>Open Result Tip Panel</key><false/>
<key>Ask Close Window</key><false/>
<key>Show Saved Info</key><false/>
<key>Last Criteria Used</key><dict>
<key>isSize</key><true/><key>sizeStruct</key><dict><key>isSame</key><true/><key>isSameData</key><true/></dict>
<key>isContent</key><true/><key>contentStruct</key><dict><key>isData</key><true/></dict>
</dict></dict></plist>
PLIST
tree="$HOME/Copies"
mkdir -p "$tree/a" "$tree/b"
printf 'first text\n' >"$tree/a/note.txt"; cp "$tree/a/note.txt" "$tree/b/note.txt"
printf 'second, a longer text\n' >"$tree/a/letter.txt"; cp "$tree/a/letter.txt" "$tree/b/letter copy.txt"
head -c 4096 /dev/urandom >"$tree/a/data.bin"; cp "$tree/a/data.bin" "$tree/b/data.bin"
printf 'no copy of this one\n' >"$tree/alone.txt"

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
e2e_add_location "$search" "$tree"
_added() { [[ "$(e2e_pref 'Added Folders')" == *"$tree'"* ]]; }
e2e_wait_for 10 _added || e2e_fail "\"Added Folders\" is \"$(e2e_pref 'Added Folders')\""
checkbox() { e2e_location_boxes "$search" | tail -n 1 | grep .; }
e2e_wait_for 10 checkbox || e2e_fail "no check box of the added folder"
read -r box_x box_y < <(checkbox)
e2e_tick "$search" "$box_x" "$box_y"
read -r button_x button_y < <(e2e_search_button "$search")
e2e_click "$search" "$button_x" "$button_y"
result=$(e2e_wait_window '^Duplicates$' 60)

# Shading down the left edge of the list: a rule (199), a band of a dark group (219), a rule, a light
# band (245), a rule, a dark band, and the closing rule under the last, dark group.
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
three_groups() {
  local seen
  seen=$(bands) || return 1
  echo "$seen" >"$E2E_DIR/bands.txt"
  [[ "$seen" =~ ^R1\ D([0-9]+)\ R1\ L([0-9]+)\ R1\ D([0-9]+)\ R1\ L ]] || return 1
  local d1=${BASH_REMATCH[1]} l=${BASH_REMATCH[2]} d2=${BASH_REMATCH[3]}
  # Each band is two rows of the same height, less the rule at its top.
  (( d1 == d2 && l == d1 && d1 >= 20 ))
}
e2e_wait_for 20 three_groups || e2e_fail "the result window does not show three groups of two: $(bands || true)"
before=$(cat "$E2E_DIR/bands.txt")

# Ctrl+S in the result window: the save panel, with the window's title as the proposed name.
document="$HOME/Kept result.svli"
e2e_key "$result" ctrl+s
panel=$(e2e_wait_window '^Save the result as$' 15)
e2e_key "$panel" ctrl+a
e2e_type "$panel" "$document"
e2e_key "$panel" Return
_written() { [[ -s "$document" ]] && grep -q '<key>foundItems</key>' "$document"; }
e2e_wait_for 20 _written || e2e_fail "no saved result at $document"
# The file is in place a moment before the result window hears that its save is over: a quit asked in
# between is refused with a beep, and the user presses Ctrl+Q again.
for _attempt in 1 2 3; do
  e2e_key "$search" ctrl+q
  e2e_wait_for 5 _e2e_app_gone && break
done
e2e_wait_exit 20

# The document opened from the command line: the same groups in a restored result window.
e2e_start_app "$document"
result=$(e2e_wait_window '^Duplicates$' 60)
e2e_wait_for 20 three_groups || e2e_fail "the restored window does not show three groups of two: $(bands || true)"
after=$(cat "$E2E_DIR/bands.txt")
[[ "$after" == "$before" ]] || e2e_fail "the restored window shows $after, the saved one showed $before"
echo "Bands down the saved and the restored list: $before / $after"
e2e_key "$result" ctrl+q
e2e_wait_exit 20
