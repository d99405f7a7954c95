# Ctrl+Q pressed while a removed row is still fading out and the rows below close up: the program ends
# cleanly, and the folder is gone from "Added Folders". The quit is held until the removal has run its
# course rather than closing the window under it.
folder="$HOME/Pictures/Trip"
mkdir -p "$folder"

_added() { [[ "$(e2e_pref 'Added Folders')" == *"$folder'"* ]]; }

e2e_start_app
search=$(e2e_wait_window '^Search$' 30)
e2e_close_getting_started
e2e_wait_for 20 e2e_location_rows_shown "$search" || e2e_fail "the location list shows no rows"
rows=$(e2e_location_rows "$search")
e2e_add_location "$search" "$folder"
e2e_wait_for 10 _added || e2e_fail "\"Added Folders\" is \"$(e2e_pref 'Added Folders')\""
e2e_wait_for 10 e2e_location_rows_are "$search" $((rows + 1)) || e2e_fail "no new row: $(e2e_location_rows "$search") rows, $rows before"

# The new row is the last one: a rubber band over it, "Remove", and at once Ctrl+Q.
e2e_remove_last_location "$search"
xdotool key --clearmodifiers ctrl+q
e2e_wait_clean_exit
! _added || e2e_fail "\"Added Folders\" still holds the removed folder: \"$(e2e_pref 'Added Folders')\""
