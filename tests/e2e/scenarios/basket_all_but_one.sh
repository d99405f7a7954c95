# After a real search for same content in the real window, the basket "All but one item of each duplicate
# group", chosen in the result window's column, makes the list show exactly the copies that may go: one of
# a pair and two of a group of three, three rows; "All Items" shows all five and "An item of each duplicate
# group" two. The rows are counted as the accessibility bus reads the list.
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
# The added folder's row, named by the folder, then Search.
e2e_check '^Search$' "check box" "Dupes"
e2e_press '^Search$' "push button" "Search"
result=$(e2e_wait_window '^Duplicates' 60)

# The rows of the found list, as the accessibility bus reads them.
rows() { e2e_rows '^Duplicates' "tree" "Found items" 2>/dev/null; }
shows() { [[ "$(rows)" == "$1" ]]; }
e2e_wait_for 20 shows 5 || e2e_fail "all items: the list shows $(rows) rows, not the five copies"
e2e_choose_basket "$result" 2   # "All but one item of each duplicate group"
e2e_wait_for 20 shows 3 || e2e_fail "\"All but one item of each duplicate group\" shows $(rows) rows, not 3"
e2e_select '^Duplicates' "list item in Baskets" "An item of each duplicate group"
e2e_wait_for 20 shows 2 || e2e_fail "\"An item of each duplicate group\" shows $(rows) rows, not 2"
e2e_select '^Duplicates' "list item in Baskets" "All but one item of each duplicate group"
e2e_wait_for 20 shows 3 || e2e_fail "back to \"All but one item of each duplicate group\": $(rows) rows, not 3"
e2e_key "$search" ctrl+q
e2e_wait_for 5 _e2e_app_gone || xdotool key --clearmodifiers Return
e2e_wait_exit 20
