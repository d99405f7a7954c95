# With one location ticked, the strategy assistant's "Which folders hold the copies?" takes a folder
# dragged from the location list: the copy inside the dropped "Imported" is the one the strategy basket
# holds.
e2e_prefs <<PLIST
$E2E_ADVANCED_QUIET
<key>Open Getting Started Panel</key><false/>
PLIST
photos="$HOME/Photos"
mkdir -p "$photos/Original" "$photos/Imported"
head -c 3000 /dev/urandom >"$photos/Original/photo.bin"; e2e_copy_born_alike "$photos/Original/photo.bin" "$photos/Imported/photo.bin"
printf 'only here\n' >"$photos/Original/alone.txt"

e2e_start_with_folder "$photos"
e2e_check '^Search$' "check box" "Photos"

e2e_strategy_to_copies
e2e_press '^Search$' "push button" "Continue"
e2e_wait_control '^Search$' "label" "Which folders hold the copies?"
e2e_open_items '^Search$' "Photos"                                  # the location list shows the folder "Imported"
e2e_wait_control '^Search$' "table cell in Items of Photos" "Imported"
read -r to_x to_y < <(e2e_point '^Search$' "list" "Folders holding the copies")
e2e_drag_control '^Search$' "table cell in Items of Photos" "Imported" "$to_x $to_y"
_dropped() { e2e_has '^Search$' "list item in Folders holding the copies" "$photos/Imported"; }
e2e_wait_for 10 _dropped ||
  e2e_fail "the folders holding the copies are \"$(e2e_names '^Search$' "list item in Folders holding the copies" "re:.*")\", not $photos/Imported"
e2e_press '^Search$' "push button" "Continue"
e2e_wait_control '^Search$' "label" "Which items of each group?"
e2e_press '^Search$' "push button" "Continue"
result=$(e2e_strategy_search "Imported copies")
e2e_wait_for 20 shows 2 || e2e_fail "all items: the list shows $(rows) rows, not the two duplicates"
e2e_select '^Duplicates' "list item in Baskets" "Imported copies"
e2e_wait_for 20 shows 1 || e2e_fail "the strategy basket shows $(rows) rows, not the one copy"
e2e_show_path_column '^Duplicates'
path=$(e2e_path_of_row '^Duplicates' 0)
[[ "$path" == *"/Imported"* ]] || e2e_fail "the strategy basket holds $path, not the copy in Imported"
e2e_quit "$search"
