# After a real search for same content, the user adds the Path column from View > Choose Columns… (the
# chooser's "Path" box, then Done): the general column session now holds "Path". A double click on a row
# opens that item with the desktop's opener, here a recorder put first on the PATH in place of xdg-open.
folder="$HOME/Dupes"
mkdir -p "$folder/a" "$folder/b"
printf 'same text, two copies\n' | tee "$folder/a/one.txt" "$folder/b/one.txt" >/dev/null
mkdir -p "$E2E_DIR/bin"
cat >"$E2E_DIR/bin/xdg-open" <<SH
#!/bin/sh
printf '%s\n' "\$@" >>"$E2E_DIR/opened"
SH
chmod +x "$E2E_DIR/bin/xdg-open"
export PATH="$E2E_DIR/bin:$PATH"
e2e_search_same_content_in "$folder"
list='^Duplicates'
e2e_wait_for 20 shows 2 || e2e_fail "the list shows $(rows) rows, not the two copies"

# View > Choose Columns…
e2e_press "$list" "menu item" "View"
e2e_press "$list" "menu item" "Choose Columns…"
chooser=$(e2e_wait_window '^Choose Columns$' 10)
e2e_check '^Choose Columns$' "check box in File" "Path"
e2e_press '^Choose Columns$' "push button" "Done"
_path_column() { e2e_pref 'List View Sessions' | grep -q "'Path'"; }
e2e_wait_for 10 _path_column || e2e_fail "the column session has no Path column: $(e2e_pref 'List View Sessions')"
e2e_wait_control "$list" "table column header in Found items" "Path"

# A double click on the first row's name opens it.
name_cell=$(e2e_cell "$list" "Found items" 0 "Name")
read -r row_x row_y < <(e2e_point "$list" "table cell in Found items" "$name_cell")
xdotool mousemove "$row_x" "$row_y" click --repeat 2 --delay 80 1
_opened() { grep -q "$folder/[ab]/one.txt" "$E2E_DIR/opened" 2>/dev/null; }
e2e_wait_for 10 _opened || e2e_fail "the double click opened nothing: $(cat "$E2E_DIR/opened" 2>/dev/null)"
e2e_screenshot result_with_path_column
e2e_quit "$search"
