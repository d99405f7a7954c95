# A user without a mouse: Tab by Tab to the added folder's box, Space ticks it, Tab on to the Search
# button, Space presses it: a result window opens as with the mouse.
e2e_prefs <<PLIST
$E2E_ADVANCED_QUIET
$E2E_SAME_CONTENT
PLIST
tree="$HOME/Copies"
e2e_copies_tree "$tree"
e2e_start_with_folder "$tree"
! e2e_is_checked '^Search$' "check box" "Copies" || e2e_uncheck '^Search$' "check box" "Copies"

# Tab until the control has the focus; it fails after a round of the whole window without it.
tab_to() {
  local tabs
  tabs=$(e2e_tab_to "$search" "$1" "$2")
  echo "The $1 \"$2\" reached after $tabs Tab presses"
}
tab_to "check box" "Copies"
e2e_key "$search" space
e2e_wait_checked '^Search$' "check box" "Copies"
tab_to "push button" "Search"
e2e_key "$search" space
e2e_wait_window '^Duplicates' 60 >/dev/null || e2e_fail "Space on the Search button opened no result window"
e2e_key "$search" ctrl+q
e2e_wait_exit 20
