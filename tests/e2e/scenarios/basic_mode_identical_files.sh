# In basic mode, a new user opens the "Other documents" collection with a real click, chooses its first job,
# "Identical files" (duplicates by content), and presses Search: the job ticks the Documents folder, and the
# search finds the copy there and opens a result window of duplicates.
printf 'quarterly report, final\n%.0s' {1..200} >"$HOME/Documents/report.txt"
mkdir -p "$HOME/Documents/old"
cp "$HOME/Documents/report.txt" "$HOME/Documents/old/report copy.txt"
echo "nothing like the others" >"$HOME/Documents/notes.txt"
[[ -x "${E2E_GRAB:-}" ]] || { echo "SKIPPED: E2E_GRAB is not set to the picture tool"; exit 77; }
e2e_start_app
window=$(e2e_wait_window '^Search$')
# The getting-started panel of a first start would stand in front of the window.
e2e_wait_for 10 _e2e_has_window '^Getting Started$' && xdotool windowunmap "$(_e2e_windows '^Getting Started$' | head -n 1)"

# A window tall enough for the opened box to show below its row without scrolling.
xdotool windowsize "$window" 1000 1000
tall() { [[ "$(xdotool getwindowgeometry "$window" | awk '/Geometry/ { print $2 }')" == 1000x1000 ]]; }
e2e_wait_for 10 tall || e2e_fail "the window could not be made taller"

shot() { "$E2E_GRAB" "$window" "$E2E_DIR/$1.ppm" "${@:2}" 2>/dev/null; }
same() { cmp -s "$E2E_DIR/$1.ppm" "$E2E_DIR/$2.ppm"; }
# pixels FILE: "x y r g b" for every pixel of a PPM file.
pixels() {
  python3 - "$1" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
fields, pos = [], 0
while len(fields) < 4:
    while data[pos:pos + 1].isspace():
        pos += 1
    if data[pos:pos + 1] == b"#":
        pos = data.index(b"\n", pos)
        continue
    end = pos
    while not data[end:end + 1].isspace():
        end += 1
    fields.append(data[pos:end])
    pos = end
pos += 1
width, height = int(fields[1]), int(fields[2])
for y in range(height):
    for x in range(width):
        i = pos + 3 * (y * width + x)
        print(x, y, data[i], data[i + 1], data[i + 2])
PY
}

# The basic area is the dark panel on the right: its left edge on the row of "Other documents" (the ninth
# collection, 406 points down) places the triangle.
closed_shot() { shot closed && [[ -s "$E2E_DIR/closed.ppm" ]]; }
e2e_wait_for 10 closed_shot || e2e_fail "no picture of the window"
width=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ { split($2, s, "x"); print s[1] }')
shot row 0 406 "$width" 1
left=$(pixels "$E2E_DIR/row.ppm" | awk '!found && $1 > 300 && $3 == 51 && $4 == 51 && $5 == 51 { print $1; found = 1 }')
[[ "$left" =~ ^[0-9]+$ ]] || e2e_fail "no basic-mode area in the window"
e2e_click "$window" $((left + 20)) 406
opened() { shot opened && ! same closed opened; }
e2e_wait_for 10 opened || e2e_fail "the collection did not open"

# The first job's radio button: the first tall run of white in the column of the buttons, under the row.
column() { shot column $((left + 46)) 420 1 300; }
settled() { column && cp "$E2E_DIR/column.ppm" "$E2E_DIR/column1.ppm" && e2e_wait_for 1 false; column && same column1 column; }
e2e_wait_for 10 settled || e2e_fail "the box did not stop moving"
button=$(pixels "$E2E_DIR/column.ppm" | awk 'found { next } $3 > 200 && $4 > 200 && $5 > 200 { if (++run == 8) { print 420 + $2 - 4; found = 1 } next } { run = 0 }')
[[ "$button" =~ ^[0-9]+$ ]] || e2e_fail "no job to choose in the open box"
cell() { shot "$1" $((left + 36)) $((button - 12)) 24 24; }
cell unticked
e2e_click "$window" $((left + 46)) "$button"
ticked() { cell ticked && ! same unticked ticked; }
e2e_wait_for 10 ticked || e2e_fail "the job was not chosen"

# Search, bottom right of the window: the copies are found and shown.
height=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ { split($2, s, "x"); print s[2] }')
e2e_click "$window" $((width - 51)) $((height - 20))
e2e_wait_window '^Duplicates' 20 >/dev/null
e2e_screenshot result
# Quitting asks first whether the found items may go; Return says yes.
e2e_key "$window" ctrl+q
e2e_wait_for 5 _e2e_app_gone || xdotool key --clearmodifiers Return
e2e_wait_exit
