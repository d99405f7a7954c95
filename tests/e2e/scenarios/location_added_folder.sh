# A folder chosen with the Add button under the location list becomes a row, and is kept in
# "Added Folders" (in the stored form, under /Volumes) after quit; the next start lists it again.
folder="$HOME/Pictures/Holiday"
mkdir -p "$folder"
e2e_start_app
search=$(e2e_wait_window '^Search$' 30)
e2e_click "$search" 29 592   # "Add", the first location button below the list
panel=$(e2e_wait_window '^Choose folders or smart folders to search$')
e2e_type "$panel" "$folder"
e2e_key "$panel" Return
e2e_wait_no_window '^Choose folders or smart folders to search$'
_added() { [[ "$(e2e_pref 'Added Folders')" == *"$folder'"* ]]; }
e2e_wait_for 10 _added || e2e_fail "\"Added Folders\" is \"$(e2e_pref 'Added Folders')\""
[[ "$(e2e_pref 'Added Folders')" == "['/Volumes/"* ]] || e2e_fail "not in the stored form: $(e2e_pref 'Added Folders')"
e2e_key "$search" ctrl+q
e2e_wait_exit
# Kept across the quit.
_added || e2e_fail "\"Added Folders\" lost at quit: \"$(e2e_pref 'Added Folders')\""
