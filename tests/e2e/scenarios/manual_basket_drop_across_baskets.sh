# A found row dragged by hand from the list enters the basket column over "All Items", goes down across
# the smart baskets and is dropped on a manual basket: the manual basket holds it. A second row, carried
# over the manual basket and released over a smart basket, goes nowhere.
folder="$HOME/Dupes"
mkdir -p "$folder/a" "$folder/b"
printf 'same text\n' | tee "$folder/a/one.txt" "$folder/b/one.txt" >/dev/null
printf 'other text\n' | tee "$folder/a/two.txt" "$folder/b/two.txt" >/dev/null
e2e_search_same_content_in "$folder"
e2e_wait_for 20 shows 4 || e2e_fail "all items: the list shows $(rows) rows, not the four copies"

e2e_click_control '^Duplicates' "push button" "+"                   # a manual basket, its name proposed
e2e_wait_control '^Duplicates' "list item in Baskets" "re:.*#4"
e2e_key "$result" Return                                             # the proposed name taken
e2e_wait_control '^Duplicates' "list item in Baskets" "Basket 1"

point() { e2e_point '^Duplicates' "$1" "$2"; }
row_point() { point "table cell in Found items" "$(e2e_cell '^Duplicates' "Found items" "$1" Name)"; }
all_items=$(point "list item in Baskets" "All Items")
smart=$(point "list item in Baskets" "All but one item of each duplicate group")
manual=$(point "list item in Baskets" "Basket 1")

e2e_drag_through "$(row_point 0)" "$all_items" "$smart" "$manual"
_holds_one() { e2e_has '^Duplicates' "list item in Baskets" "desc:1 item, 10 bytes"; }
e2e_wait_for 10 _holds_one || e2e_fail "\"Basket 1\" does not hold the row dropped on it after crossing other baskets"

e2e_drag_through "$(row_point 2)" "$all_items" "$manual" "$smart"
e2e_select '^Duplicates' "list item in Baskets" "Basket 1"
e2e_wait_for 20 shows 1 || e2e_fail "\"Basket 1\" shows $(rows) rows, not the one dropped on it"
e2e_select '^Duplicates' "list item in Baskets" "All but one item of each duplicate group"
e2e_wait_for 20 shows 2 || e2e_fail "the smart basket shows $(rows) rows after a release over it, not its two"
e2e_quit "$search"
