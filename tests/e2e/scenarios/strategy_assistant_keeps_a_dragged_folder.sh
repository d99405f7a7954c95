# The strategy assistant's "Anything to keep inside them?" takes a folder dragged from the location list
# onto its location: a sub-folder of "Copies" dropped on "Copies" is kept, so the strategy basket holds
# only the copy outside it.
mkdir -p "$XDG_CONFIG_HOME/Sorvane"
cat >"$XDG_CONFIG_HOME/Sorvane/$SORVANE_DOMAIN.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>Is basic search</key><false/>
<key>Open Getting Started Panel</key><false/>
<key>Open Result Tip Panel</key><false/>
<key>Ask Close Window</key><false/>
</dict></plist>
PLIST
keep="$HOME/Keep"; copies="$HOME/Copies"
mkdir -p "$keep" "$copies"
printf 'a letter kept twice\n' >"$keep/letter.txt"; cp -p "$keep/letter.txt" "$copies/letter.txt"
head -c 3000 /dev/urandom >"$keep/photo.bin"; cp -p "$keep/photo.bin" "$copies/photo.bin"
printf 'only here\n' >"$keep/alone.txt"
mkdir -p "$copies/Kept"; mv "$copies/photo.bin" "$copies/Kept/photo.bin"

e2e_start_app
search=$(e2e_wait_window '^Search$' 30)
e2e_add_location "$search" "$keep"
e2e_add_location "$search" "$copies"
_added() { [[ "$(e2e_pref 'Added Folders')" == *"$copies'"* ]]; }
e2e_wait_for 10 _added || e2e_fail "\"Added Folders\" is \"$(e2e_pref 'Added Folders')\""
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
e2e_press '^Search$' "push button" "Continue"
e2e_wait_control '^Search$' "label" "Anything to keep inside them?"
e2e_press '^Search$' "check box" "Items of Copies"                # the location list shows the folder "Kept"
e2e_wait_control '^Search$' "table cell in Items of Copies" "Kept"
read -r from_x from_y < <(e2e_point '^Search$' "table cell in Items of Copies" "Kept")
read -r to_x to_y < <(e2e_point '^Search$' "table cell in Folders to keep" "Copies")
xdotool mousemove "$from_x" "$from_y" mousedown 1 \
  mousemove $((from_x + 8)) $((from_y + 4)) sleep 0.2 mousemove $((from_x + 30)) $((from_y + 10)) sleep 0.2 \
  mousemove $(((from_x + to_x) / 2)) $(((from_y + to_y) / 2)) sleep 0.2 \
  mousemove "$to_x" "$to_y" sleep 0.3 mousemove $((to_x + 2)) "$to_y" sleep 0.3 mouseup 1
_kept() { e2e_has '^Search$' "table cell in Folders to keep" "Kept"; }
e2e_wait_for 10 _kept || e2e_fail "\"Kept\" dropped on \"Copies\" is not among the folders to keep"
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
e2e_wait_for 20 shows 1 || e2e_fail "the strategy basket shows $(rows) rows, not the one copy outside \"Kept\""
e2e_key "$search" ctrl+q
e2e_wait_for 5 _e2e_app_gone || xdotool key --clearmodifiers Return
e2e_wait_exit 20
