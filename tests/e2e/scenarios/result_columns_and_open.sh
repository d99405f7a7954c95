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
mkdir -p "$XDG_CONFIG_HOME/Sorvane"
cat >"$XDG_CONFIG_HOME/Sorvane/$SORVANE_DOMAIN.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>Is basic search</key><false/>
<key>Open Getting Started Panel</key><false/>
<key>Open Result Tip Panel</key><false/>
<key>Ask Close Window</key><false/>
<key>Last Criteria Used</key><dict>
<key>isSize</key><true/><key>sizeStruct</key><dict><key>isSame</key><true/><key>isSameData</key><true/></dict>
<key>isContent</key><true/><key>contentStruct</key><dict><key>isData</key><true/></dict>
</dict></dict></plist>
PLIST

e2e_start_app
search=$(e2e_wait_window '^Search$' 30)
e2e_add_location "$search" "$folder"
_added() { [[ "$(e2e_pref 'Added Folders')" == *"$folder'"* ]]; }
e2e_wait_for 10 _added || e2e_fail "the folder was not added: $(e2e_pref 'Added Folders')"
three_rows() { [[ $(e2e_location_boxes "$search" | grep -c .) == 3 ]]; }
e2e_wait_for 10 three_rows || e2e_fail "the location list does not show three rows"
read -r box_x box_y < <(e2e_location_boxes "$search" | tail -n 1)
read -r button_x button_y < <(e2e_search_button "$search")
_result() { _e2e_has_window '^Duplicates'; }
for attempt in 1 2 3; do
  e2e_click "$search" "$box_x" "$box_y"
  e2e_click "$search" "$button_x" "$button_y"
  e2e_wait_for 10 _result && break
done
result=$(e2e_wait_window '^Duplicates' 60)
# The list's rows: its check boxes right of the basket column.
row_boxes() {
  local x y width height
  read -r x y width height < <(e2e_geometry "$result")
  e2e_boxes "$result" 200 40 $((width - 200)) $((height - 80))
}
two_rows() { [[ $(row_boxes | grep -c .) -ge 2 ]]; }
e2e_wait_for 20 two_rows || e2e_fail "the list does not show the two copies"

# View > Choose Columns…: the first item of the View menu.
_chooser() { _e2e_has_window '^Choose Columns$'; }
for attempt in 1 2 3; do
  e2e_key "$result" alt+v
  sleep 0.5
  xdotool key --clearmodifiers Return
  e2e_wait_for 5 _chooser && break
done
chooser=$(e2e_wait_window '^Choose Columns$' 10)
sleep 0.5
# The chooser's left column of boxes, top to bottom: its group, location label, mark column, then label,
# kind, path.
read -r cx cy cwidth cheight < <(e2e_geometry "$chooser")
left_boxes=$(e2e_boxes "$chooser" 0 0 "$cwidth" "$cheight" | sort -n -k1 | awk 'NR == 1 { x = $1 } $1 <= x + 4' | sort -n -k2)
read -r path_x path_y < <(sed -n 6p <<<"$left_boxes")
[[ -n "$path_x" ]] || e2e_fail "no Path box in the chooser: $(tr '\n' , <<<"$left_boxes")"
e2e_click "$chooser" "$path_x" "$path_y"
sleep 0.3
e2e_key "$chooser" Return
_path_column() { e2e_pref 'List View Sessions' | grep -q "'Path'"; }
e2e_wait_for 10 _path_column || e2e_fail "the column session has no Path column: $(e2e_pref 'List View Sessions')"

# A double click on the first row opens it.
read -r row_x row_y < <(row_boxes | sort -n -k2 | head -n 1)
xdotool mousemove --window "$result" $((row_x + 120)) "$row_y" click --repeat 2 --delay 80 1
_opened() { grep -q "$folder/[ab]/one.txt" "$E2E_DIR/opened" 2>/dev/null; }
e2e_wait_for 10 _opened || e2e_fail "the double click opened nothing: $(cat "$E2E_DIR/opened" 2>/dev/null)"
e2e_screenshot result_with_path_column
e2e_key "$search" ctrl+q
e2e_wait_for 5 _e2e_app_gone || xdotool key --clearmodifiers Return
e2e_wait_exit 20
