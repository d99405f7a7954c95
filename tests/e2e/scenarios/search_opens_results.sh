# A folder with copies, added with the Add button and ticked, is searched with the Search button for items of
# the same size and content: a result window titled "Duplicates" opens and lists three groups of two, which
# it shows as shaded bands (dark, light, dark) between rules, each two rows high.
e2e_prefs <<PLIST
$E2E_ADVANCED_QUIET
$E2E_SAME_CONTENT
PLIST
tree="$HOME/Copies"
e2e_copies_tree "$tree"

e2e_start_with_folder "$tree"
# The added folder's row is named by it: its check box, then Search.
result=$(e2e_search_folder "Copies" '^Duplicates$')

# Shading down the left edge of the list: a rule (199), a band of a dark group (219), a rule, a light
# band (245), a rule, a dark band, and the closing rule under the last, dark group.
e2e_wait_for 20 e2e_three_groups_of_two "$result" ||
  e2e_fail "the result window does not show three groups of two: $(e2e_bands "$result" || true)"
echo "Bands down the list: $(cat "$E2E_DIR/bands.txt")"
e2e_key "$search" ctrl+q
e2e_wait_exit 20
