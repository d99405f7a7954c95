# After a real search for same content in the real window, the basket "All but one item of each duplicate
# group", chosen in the result window's column, makes the list show exactly the copies that may go: one of
# a pair and two of a group of three, three rows; "All Items" shows all five and "An item of each duplicate
# group" two. The rows are counted from what the list draws: one check box per row.
folder="$HOME/Dupes"
mkdir -p "$folder/a" "$folder/b"
printf 'same text, three copies\n' | tee "$folder/one.txt" "$folder/a/one.txt" "$folder/b/one.txt" >/dev/null
printf 'another text, two copies\n' | tee "$folder/two.txt" "$folder/b/two.txt" >/dev/null
printf 'unique\n' >"$folder/alone.txt"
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
# The added folder is the last row of the location list: its check box, then Search.
three_rows() { [[ $(e2e_location_boxes "$search" | grep -c .) == 3 ]]; }
e2e_wait_for 10 three_rows || e2e_fail "the location list does not show three rows: $(e2e_location_boxes "$search" | tr '\n' ,)"
read -r box_x box_y < <(e2e_location_boxes "$search" | tail -n 1)
read -r button_x button_y < <(e2e_search_button "$search")
_result() { _e2e_has_window '^Duplicates'; }
for attempt in 1 2 3; do
  e2e_click "$search" "$box_x" "$box_y"
  e2e_click "$search" "$button_x" "$button_y"
  e2e_wait_for 10 _result && break
done
result=$(e2e_wait_window '^Duplicates' 60)

# The rows of the list: the check boxes right of the basket column, in the column that holds most of them.
rows() {
  local x y width height
  read -r x y width height < <(e2e_geometry "$result")
  e2e_boxes "$result" 200 40 $((width - 200)) $((height - 80)) |
    awk '{ n[$1]++ } END { best = 0; for (x in n) if (n[x] > best) best = n[x]; print best }'
}
shows() { [[ "$(rows)" == "$1" ]]; }
e2e_wait_for 20 shows 5 || e2e_fail "all items: the list shows $(rows) rows, not the five copies"
e2e_choose_basket "$result" 2   # "All but one item of each duplicate group"
e2e_wait_for 20 shows 3 || e2e_fail "\"All but one item of each duplicate group\" shows $(rows) rows, not 3"
e2e_key "$result" Up            # "An item of each duplicate group"
e2e_wait_for 20 shows 2 || e2e_fail "\"An item of each duplicate group\" shows $(rows) rows, not 2"
e2e_key "$result" Down
e2e_wait_for 20 shows 3 || e2e_fail "back to \"All but one item of each duplicate group\": $(rows) rows, not 3"
e2e_key "$search" ctrl+q
e2e_wait_for 5 _e2e_app_gone || xdotool key --clearmodifiers Return
e2e_wait_exit 20
