# The strategy assistant's "Anything to keep inside them?" takes a folder dragged from the location list
# onto its location: a sub-folder of "Copies" dropped on "Copies" is kept, so the strategy basket holds
# only the copy outside it.
e2e_prefs <<PLIST
$E2E_ADVANCED_QUIET
<key>Open Getting Started Panel</key><false/>
PLIST
e2e_keep_and_copies
mkdir -p "$copies/Kept"; mv "$copies/photo.bin" "$copies/Kept/photo.bin"

e2e_search_keep_and_copies

e2e_strategy_to_copies
e2e_strategy_mark_copies
e2e_wait_control '^Search$' "label" "Anything to keep inside them?"
e2e_open_items '^Search$' "Copies"                                  # the location list shows the folder "Kept"
e2e_wait_control '^Search$' "table cell in Items of Copies" "Kept"
read -r to_x to_y < <(e2e_point '^Search$' "table cell in Folders to keep" "Copies")
e2e_drag_control '^Search$' "table cell in Items of Copies" "Kept" "$to_x $to_y"
_kept() { e2e_has '^Search$' "table cell in Folders to keep" "Kept"; }
e2e_wait_for 10 _kept || e2e_fail "\"Kept\" dropped on \"Copies\" is not among the folders to keep"
e2e_strategy_continue_to_search "Copies to remove"
e2e_wait_for 20 shows 4 || e2e_fail "all items: the list shows $(rows) rows, not the four duplicates"
e2e_select '^Duplicates' "list item in Baskets" "Copies to remove"
e2e_wait_for 20 shows 1 || e2e_fail "the strategy basket shows $(rows) rows, not the one copy outside \"Kept\""
e2e_quit "$search"
