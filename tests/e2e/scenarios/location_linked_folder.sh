# A folder chosen through a link with the Add button is listed and kept as the folder the link leads to,
# so that removing its row lasts after quit. A link kept in "Added Folders" by an earlier version is kept
# as its folder at the next start, and its removal lasts too.
target="$HOME/Real Docs"
link="$HOME/Docs Link"
mkdir -p "$target"
ln -s "$target" "$link"

_holds() { [[ "$(e2e_pref 'Added Folders')" == *"$1'"* ]]; }
_listed() { e2e_location_names "$search" | grep -qx "Real Docs"; }

_start() {
  e2e_start_app
  search=$(e2e_wait_window '^Search$' 30)
  e2e_close_getting_started
  e2e_wait_for 20 e2e_location_rows_shown "$search" || e2e_fail "the location list shows no rows"
}

# The mounted volumes, to tell whether the machine's volumes changed between two looks at the list.
_mounts() { findmnt -rn -o TARGET | sort; }
# The other rows than the folder's, as they were: the same names while no volume came or went, else (a stick
# plugged in or pulled out meanwhile) at least no disk removed with the folder.
_others_are() {
  local now
  now=$(e2e_location_names "$search" | grep -vx "Real Docs" | sort)
  [[ "$now" == "$1" ]] && return 0
  [[ "$(_mounts)" != "$2" ]] && [[ -z "$(e2e_pref 'Removed Disks')" || "$(e2e_pref 'Removed Disks')" == "[]" ]]
}

_remove_and_restart() {
  e2e_wait_for 10 _listed || e2e_fail "no row for the folder: $(e2e_location_names "$search" | tr '\n' ',')"
  [[ "$(e2e_location_names "$search" | tail -n 1)" == "Real Docs" ]] || e2e_fail "not the last row"
  local mounts others
  mounts=$(_mounts)
  others=$(e2e_location_names "$search" | grep -vx "Real Docs" | sort)
  e2e_remove_location "$search" "Real Docs"
  e2e_wait_for 10 eval '! _listed' || e2e_fail "the row was not removed"
  ! _holds "$target" && ! _holds "$link" || e2e_fail "\"Added Folders\" still holds it: $(e2e_pref 'Added Folders')"
  e2e_key "$search" ctrl+q
  e2e_wait_exit
  _start
  # The list is whole again: the other rows, without the folder.
  e2e_wait_for 20 _others_are "$others" "$mounts" ||
    e2e_fail "the location list shows $(e2e_location_names "$search" | paste -sd, -), not the others: $(paste -sd, - <<<"$others")"
  ! _listed || e2e_fail "the removed folder came back at the next start"
  e2e_key "$search" ctrl+q
  e2e_wait_exit
}

_start
e2e_add_location "$search" "$link"
e2e_wait_for 10 _holds "$target" || e2e_fail "\"Added Folders\" is \"$(e2e_pref 'Added Folders')\""
! _holds "$link" || e2e_fail "the link is kept, not its folder: $(e2e_pref 'Added Folders')"
_remove_and_restart

# "Added Folders" as an earlier version left it: the link itself.
python3 - "$XDG_CONFIG_HOME/Sorvane/$SORVANE_DOMAIN.plist" "$link" <<'PY'
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    prefs = plistlib.load(f)
prefs["Added Folders"] = [sys.argv[2]]
with open(sys.argv[1], "wb") as f:
    plistlib.dump(prefs, f, fmt=plistlib.FMT_XML)
PY
_start
e2e_wait_for 10 _holds "$target" || e2e_fail "the stored link was not kept as its folder: $(e2e_pref 'Added Folders')"
_remove_and_restart
