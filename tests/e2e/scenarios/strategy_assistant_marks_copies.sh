# Window > Strategy Assistant leads through its steps with Continue: any items of the same name, dates,
# size and content, in two ticked folders, the copies being in "Copies". Its search opens a result window
# whose strategy basket, named on the last step, holds exactly the two copies in "Copies".
e2e_prefs <<PLIST
$E2E_ADVANCED_QUIET
<key>Open Getting Started Panel</key><false/>
PLIST
e2e_keep_and_copies
printf 'only in the copies\n' >"$copies/other.txt"

e2e_search_keep_and_copies

e2e_strategy_to_copies
e2e_strategy_mark_copies
e2e_wait_control '^Search$' "label" "Anything to keep inside them?"
e2e_strategy_continue_to_search "Copies to remove"
e2e_wait_for 20 shows 4 || e2e_fail "all items: the list shows $(rows) rows, not the four duplicates"
e2e_select '^Duplicates' "list item in Baskets" "Copies to remove"
e2e_wait_for 20 shows 2 || e2e_fail "the strategy basket shows $(rows) rows, not the two copies"
e2e_show_path_column '^Duplicates'
for row in 0 1; do
  path=$(e2e_path_of_row '^Duplicates' "$row")
  [[ "$path" == *"/Copies"* && "$path" != *"/Keep"* ]] || e2e_fail "row $row of the strategy basket is $path, not a copy"
done
e2e_quit "$search"
