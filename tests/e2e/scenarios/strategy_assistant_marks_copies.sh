# Window > Strategy Assistant leads through its steps with Continue: any items of the same name, dates,
# size and content, in two ticked folders, the copies being in "Copies". Its search opens a result window
# whose strategy basket, named on the last step, holds exactly the two copies in "Copies".
e2e_prefs <<PLIST
$E2E_ADVANCED_QUIET
<key>Open Getting Started Panel</key><false/>
PLIST
keep="$HOME/Keep"; copies="$HOME/Copies"
mkdir -p "$keep" "$copies"
printf 'a letter kept twice\n' >"$keep/letter.txt"; cp -p "$keep/letter.txt" "$copies/letter.txt"
head -c 3000 /dev/urandom >"$keep/photo.bin"; cp -p "$keep/photo.bin" "$copies/photo.bin"
printf 'only here\n' >"$keep/alone.txt"
printf 'only in the copies\n' >"$copies/other.txt"

e2e_start_app
search=$(e2e_wait_window '^Search$' 30)
e2e_add_location "$search" "$keep"
e2e_add_folder "$search" "$copies"
e2e_check '^Search$' "check box" "Keep"
e2e_check '^Search$' "check box" "Copies"

e2e_focus "$search"                                                 # the menus act on the key window
e2e_wait_focused "$search"
e2e_press '^Search$' "menu item" "Window"
e2e_press '^Search$' "menu item" "Strategy Assistant"
e2e_wait_control '^Search$' "combo box in What do you want to compare?" "Any files and folders"
xdotool key Escape                                                   # the menu pressed from afar stays open
e2e_press '^Search$' "push button" "Continue"                       # any files and folders
e2e_wait_control '^Search$' "combo box in Visible or invisible items?" "Visible items only"
e2e_press '^Search$' "push button" "Continue"                       # visible ones
e2e_press '^Search$' "radio button" "Same name, dates, size and content"
e2e_press '^Search$' "push button" "Continue"
e2e_wait_control '^Search$' "label" "Where to search?"
e2e_press '^Search$' "push button" "Continue"                       # the ticked folders
e2e_wait_control '^Search$' "label" "Which copies go?"
e2e_press '^Search$' "push button" "Continue"
e2e_wait_control '^Search$' "table cell" "re:^Mark .*/Copies$"
e2e_click_control '^Search$' "table cell" "re:^Mark .*/Copies$"      # the copies are in "Copies"
_marked() { e2e_is_checked '^Search$' "table cell" "re:^Mark .*/Copies$"; }
e2e_wait_for 10 _marked || e2e_fail "the row of \"Copies\" is not marked"
e2e_press '^Search$' "push button" "Continue"
e2e_wait_control '^Search$' "label" "Anything to keep inside them?"
e2e_press '^Search$' "push button" "Continue"
e2e_wait_control '^Search$' "label" "Where must the original be?"
e2e_press '^Search$' "push button" "Continue"
e2e_wait_control '^Search$' "label" "Which items of each group?"
e2e_press '^Search$' "push button" "Continue"
e2e_focus_control '^Search$' "text" "Strategy name:"
e2e_type "$search" "Copies to remove"
e2e_press '^Search$' "push button" "Continue"                       # search now

result=$(e2e_wait_window '^Duplicates' 60)
rows() { e2e_rows '^Duplicates' "tree" "Found items" 2>/dev/null; }
shows() { [[ "$(rows)" == "$1" ]]; }
e2e_wait_for 20 shows 4 || e2e_fail "all items: the list shows $(rows) rows, not the four duplicates"
e2e_select '^Duplicates' "list item in Baskets" "Copies to remove"
e2e_wait_for 20 shows 2 || e2e_fail "the strategy basket shows $(rows) rows, not the two copies"
e2e_press '^Duplicates' "menu item" "View"
e2e_press '^Duplicates' "menu item" "Choose Columns…"
e2e_wait_window '^Choose Columns$' 10 >/dev/null
e2e_check '^Choose Columns$' "check box in File" "Path"
e2e_press '^Choose Columns$' "push button" "Done"
e2e_wait_control '^Duplicates' "table column header in Found items" "Path"
for row in 0 1; do
  cell=$(e2e_cell '^Duplicates' "Found items" "$row" "Path") || e2e_fail "the list has no Path column"
  _path() { path=$(e2e_names '^Duplicates' "table cell in Found items" "re:.*" | sed -n "${cell##*#}p"); [[ -n "$path" ]]; }
  e2e_wait_for 10 _path || e2e_fail "row $row of the strategy basket shows no path"
  [[ "$path" == *"/Copies"* && "$path" != *"/Keep"* ]] || e2e_fail "row $row of the strategy basket is $path, not a copy"
done
e2e_key "$search" ctrl+q
e2e_wait_for 5 _e2e_app_gone || xdotool key --clearmodifiers Return
e2e_wait_exit 20
