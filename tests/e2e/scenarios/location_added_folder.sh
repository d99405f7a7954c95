# A folder chosen with the Add button under the location list becomes a new row at the end of the
# list and is kept in "Added Folders" (in the stored form, under /Volumes) after quit. The next start
# lists it again; picked with a rubber band and removed, it leaves the list and "Added Folders".
folder="$HOME/Pictures/Holiday"
mkdir -p "$folder"

_added() { [[ "$(e2e_pref 'Added Folders')" == *"$folder'"* ]]; }
# Judged by the rows' names, not their count: a stick may be plugged in or pulled out meanwhile.
_listed_last() { [[ "$(e2e_location_names "$search" | tail -n 1)" == "Holiday" ]]; }
_listed() { e2e_location_names "$search" | grep -qx "Holiday"; }

_start() {
  e2e_start_app
  search=$(e2e_wait_window '^Search$' 30)
  e2e_close_getting_started
  e2e_wait_for 20 e2e_location_rows_shown "$search" || e2e_fail "the location list shows no rows"
}

_start
e2e_add_location "$search" "$folder"
e2e_wait_for 10 _added || e2e_fail "\"Added Folders\" is \"$(e2e_pref 'Added Folders')\""
[[ "$(e2e_pref 'Added Folders')" == "['/Volumes/"* ]] || e2e_fail "not in the stored form: $(e2e_pref 'Added Folders')"
e2e_wait_for 10 _listed_last || e2e_fail "no new last row: $(e2e_location_names "$search" | paste -sd, -)"
e2e_key "$search" ctrl+q
e2e_wait_exit
# Kept across the quit.
_added || e2e_fail "\"Added Folders\" lost at quit: \"$(e2e_pref 'Added Folders')\""

_start
e2e_wait_for 10 _listed_last || e2e_fail "the added folder is not listed again: $(e2e_location_names "$search" | paste -sd, -)"
# A rubber band over the last row (the added folder), then Remove.
e2e_remove_location "$search" "Holiday"
e2e_wait_for 10 eval '! _listed' || e2e_fail "the row was not removed: $(e2e_location_names "$search" | paste -sd, -)"
! _added || e2e_fail "\"Added Folders\" still holds the removed folder: \"$(e2e_pref 'Added Folders')\""
[[ -z "$(e2e_pref 'Removed Disks')" || "$(e2e_pref 'Removed Disks')" == "[]" ]] ||
  e2e_fail "a disk was removed too: $(e2e_pref 'Removed Disks')"
e2e_key "$search" ctrl+q
e2e_wait_exit
