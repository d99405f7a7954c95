# With one location ticked, the strategy assistant's "Which folders hold the copies?" takes a folder
# dragged from the location list: the copy inside the dropped "Imported" is the one the strategy basket
# holds.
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
photos="$HOME/Photos"
mkdir -p "$photos/Original" "$photos/Imported"
head -c 3000 /dev/urandom >"$photos/Original/photo.bin"; cp -p "$photos/Original/photo.bin" "$photos/Imported/photo.bin"
printf 'only here\n' >"$photos/Original/alone.txt"

e2e_start_app
search=$(e2e_wait_window '^Search$' 30)
e2e_add_location "$search" "$photos"
_added() { [[ "$(e2e_pref 'Added Folders')" == *"$photos'"* ]]; }
e2e_wait_for 10 _added || e2e_fail "\"Added Folders\" is \"$(e2e_pref 'Added Folders')\""
e2e_check '^Search$' "check box" "Photos"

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
e2e_press '^Search$' "push button" "Continue"                       # the ticked folder
e2e_wait_control '^Search$' "label" "Which copies go?"
e2e_press '^Search$' "push button" "Continue"
e2e_wait_control '^Search$' "label" "Which folders hold the copies?"
e2e_press '^Search$' "check box" "Items of Photos"                # the location list shows the folder "Imported"
e2e_wait_control '^Search$' "table cell in Items of Photos" "Imported"
read -r from_x from_y < <(e2e_point '^Search$' "table cell in Items of Photos" "Imported")
read -r to_x to_y < <(e2e_point '^Search$' "list" "Folders holding the copies")
xdotool mousemove "$from_x" "$from_y" mousedown 1 \
  mousemove $((from_x + 8)) $((from_y + 4)) sleep 0.2 mousemove $((from_x + 30)) $((from_y + 10)) sleep 0.2 \
  mousemove $(((from_x + to_x) / 2)) $(((from_y + to_y) / 2)) sleep 0.2 \
  mousemove "$to_x" "$to_y" sleep 0.3 mousemove $((to_x + 2)) "$to_y" sleep 0.3 mouseup 1
_dropped() { e2e_has '^Search$' "list item in Folders holding the copies" "$photos/Imported"; }
e2e_wait_for 10 _dropped ||
  e2e_fail "the folders holding the copies are \"$(e2e_names '^Search$' "list item in Folders holding the copies" "re:.*")\", not $photos/Imported"
e2e_press '^Search$' "push button" "Continue"
e2e_wait_control '^Search$' "label" "Which items of each group?"
e2e_press '^Search$' "push button" "Continue"
e2e_focus_control '^Search$' "text" "Strategy name:"
e2e_type "$search" "Imported copies"
e2e_press '^Search$' "push button" "Continue"                       # search now

result=$(e2e_wait_window '^Duplicates' 60)
rows() { e2e_rows '^Duplicates' "tree" "Found items" 2>/dev/null; }
shows() { [[ "$(rows)" == "$1" ]]; }
e2e_wait_for 20 shows 2 || e2e_fail "all items: the list shows $(rows) rows, not the two duplicates"
e2e_select '^Duplicates' "list item in Baskets" "Imported copies"
e2e_wait_for 20 shows 1 || e2e_fail "the strategy basket shows $(rows) rows, not the one copy"
e2e_press '^Duplicates' "menu item" "View"
e2e_press '^Duplicates' "menu item" "Choose Columns…"
e2e_wait_window '^Choose Columns$' 10 >/dev/null
e2e_check '^Choose Columns$' "check box in File" "Path"
e2e_press '^Choose Columns$' "push button" "Done"
e2e_wait_control '^Duplicates' "table column header in Found items" "Path"
cell=$(e2e_cell '^Duplicates' "Found items" 0 "Path") || e2e_fail "the list has no Path column"
_path() { path=$(e2e_names '^Duplicates' "table cell in Found items" "re:.*" | sed -n "${cell##*#}p"); [[ -n "$path" ]]; }
e2e_wait_for 10 _path || e2e_fail "the strategy basket's row shows no path"
[[ "$path" == *"/Imported"* ]] || e2e_fail "the strategy basket holds $path, not the copy in Imported"
e2e_key "$search" ctrl+q
e2e_wait_for 5 _e2e_app_gone || xdotool key --clearmodifiers Return
e2e_wait_exit 20
