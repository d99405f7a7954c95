# In basic mode, a real click opens the "Other documents" collection and another chooses its first job,
# "Identical files" (duplicates by content): the box opens and the job's cell is ticked.
e2e_start_app
window=$(e2e_wait_window '^Search$')
command -v import >/dev/null && command -v compare >/dev/null || { e2e_key "$window" ctrl+q; e2e_wait_exit; exit 0; }
shot() { import -window "$window" "$E2E_DIR/$1.png" 2>/dev/null; }
differs() { shot "$2" && ! compare -metric AE "$E2E_DIR/$1.png" "$E2E_DIR/$2.png" null: 2>/dev/null; }
cell() { import -window "$window" -crop "24x24+$((left + 35))+507" "$E2E_DIR/$1.png" 2>/dev/null; }
cell_differs() { cell "$2" && ! compare -metric AE "$E2E_DIR/$1.png" "$E2E_DIR/$2.png" null: 2>/dev/null; }
e2e_wait_for 10 shot closed
# The basic area is the dark panel on the right: its left edge on the row of "Other documents" (the ninth
# collection, 406 points down) places the triangle and the first job of the box below it.
command -v convert >/dev/null || { e2e_key "$window" ctrl+q; e2e_wait_exit; exit 0; }
convert "$E2E_DIR/closed.png" -crop 2000x1+0+406 txt:"$E2E_DIR/row.txt"
left=$(awk -F'[,: ]+' '/#333333/ && $1 > 300 && !found { print $1; found = 1 }' "$E2E_DIR/row.txt")
[[ "$left" =~ ^[0-9]+$ ]] || e2e_fail "no basic-mode area in the window"
e2e_click "$window" $((left + 20)) 406
e2e_wait_for 10 differs closed opened || e2e_fail "the collection did not open"
# The box has stopped moving when two looks at the cell a moment apart agree.
settled() { cell settle1 && e2e_wait_for 1 false; cell settle2 && compare -metric AE "$E2E_DIR/settle1.png" "$E2E_DIR/settle2.png" null: 2>/dev/null; }
e2e_wait_for 10 settled || e2e_fail "the box did not stop moving"
cell unticked
e2e_click "$window" $((left + 47)) 519
e2e_wait_for 10 cell_differs unticked ticked || e2e_fail "the job was not chosen"
shot chosen
cp "$E2E_DIR/closed.png" "$E2E_DIR/chosen.png" "$E2E_ARTIFACTS/" 2>/dev/null || true
e2e_key "$window" ctrl+q
e2e_wait_exit
