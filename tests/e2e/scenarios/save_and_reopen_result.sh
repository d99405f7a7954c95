# A search's result is kept with File > Save Result… (Ctrl+S in the result window), Sorvane quits, and
# `Sorvane FILE` opens the document again: a result window titled "Duplicates" shows the same three groups
# of two, as shaded bands (dark, light, dark) between rules, each two rows high.
e2e_prefs <<PLIST
$E2E_ADVANCED_QUIET
<key>Show Saved Info</key><false/>
$E2E_SAME_CONTENT
PLIST
tree="$HOME/Copies"
e2e_copies_tree "$tree"

e2e_start_with_folder "$tree"
# The added folder's row is named by it: its check box, then Search.
result=$(e2e_search_folder "Copies" '^Duplicates$')

# Shading down the left edge of the list: a rule (199), a band of a dark group (219), a rule, a light
# band (245), a rule, a dark band, and the closing rule under the last, dark group.
# A list still being laid out may show a scroll bar for a moment, and the empty band under the groups is
# shorter meanwhile: the saved window's shading counts once three readings in a row agree.
_groups_at_rest() {
  local first
  e2e_three_groups_of_two "$1" || return 1
  first=$(cat "$E2E_DIR/bands.txt")
  e2e_three_groups_of_two "$1" && [[ "$(cat "$E2E_DIR/bands.txt")" == "$first" ]] &&
    e2e_three_groups_of_two "$1" && [[ "$(cat "$E2E_DIR/bands.txt")" == "$first" ]]
}
e2e_wait_for 20 _groups_at_rest "$result" ||
  e2e_fail "the result window does not show three groups of two: $(e2e_bands "$result" || true)"
before=$(cat "$E2E_DIR/bands.txt")

# Ctrl+S in the result window: the save panel, with the window's title as the proposed name.
document="$HOME/Kept result.svli"
e2e_key "$result" ctrl+s
panel=$(e2e_wait_window '^Save the result as$' 15)
e2e_key "$panel" ctrl+a
e2e_type "$panel" "$document"
e2e_key "$panel" Return
_written() { [[ -s "$document" ]] && grep -q '<key>foundItems</key>' "$document"; }
e2e_wait_for 20 _written || e2e_fail "no saved result at $document"
# The file is in place a moment before the result window hears that its save is over: a quit asked in
# between is refused with a beep, and the user presses Ctrl+Q again.
e2e_quit "$search"

# The document opened from the command line: the same groups in a restored result window.
e2e_start_app "$document"
result=$(e2e_wait_window '^Duplicates$' 60)
e2e_wait_for 20 e2e_three_groups_of_two "$result" ||
  e2e_fail "the restored window does not show three groups of two: $(e2e_bands "$result" || true)"
_as_saved() { e2e_three_groups_of_two "$result" && [[ "$(cat "$E2E_DIR/bands.txt")" == "$before" ]]; }
e2e_wait_for 20 _as_saved ||
  e2e_fail "the restored window shows $(cat "$E2E_DIR/bands.txt"), the saved one showed $before"
after=$(cat "$E2E_DIR/bands.txt")
echo "Bands down the saved and the restored list: $before / $after"
e2e_key "$result" ctrl+q
e2e_wait_exit 20
