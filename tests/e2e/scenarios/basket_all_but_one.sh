# After a real search for same content in the real window, the basket "All but one item of each duplicate
# group", chosen in the result window's column, makes the list show exactly the copies that may go: one of
# a pair and two of a group of three, three rows; "All Items" shows all five and "An item of each duplicate
# group" two. The rows are counted as the accessibility bus reads the list.
folder="$HOME/Dupes"
mkdir -p "$folder/a" "$folder/b"
printf 'same text, three copies\n' | tee "$folder/one.txt" "$folder/a/one.txt" "$folder/b/one.txt" >/dev/null
printf 'another text, two copies\n' | tee "$folder/two.txt" "$folder/b/two.txt" >/dev/null
printf 'unique\n' >"$folder/alone.txt"
e2e_search_same_content_in "$folder"

e2e_wait_for 20 shows 5 || e2e_fail "all items: the list shows $(rows) rows, not the five copies"
e2e_choose_basket "$result" 2   # "All but one item of each duplicate group"
e2e_wait_for 20 shows 3 || e2e_fail "\"All but one item of each duplicate group\" shows $(rows) rows, not 3"
e2e_select '^Duplicates' "list item in Baskets" "An item of each duplicate group"
e2e_wait_for 20 shows 2 || e2e_fail "\"An item of each duplicate group\" shows $(rows) rows, not 2"
e2e_select '^Duplicates' "list item in Baskets" "All but one item of each duplicate group"
e2e_wait_for 20 shows 3 || e2e_fail "back to \"All but one item of each duplicate group\": $(rows) rows, not 3"
e2e_quit "$search"
