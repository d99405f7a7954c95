# After a real search for same content in the real window, choosing the basket "All but one item of each
# duplicate group" in the result window's column (with the keyboard) makes the list show exactly the
# copies that go: here one of a pair and two of a group of three. The list's count line is read through
# the accessibility bus (AT-SPI), as a screen reader would; skipped where that bus cannot be had.
command -v gdbus >/dev/null || { echo "SKIPPED: gdbus is not installed"; exit 77; }
[[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]] || { echo "SKIPPED: no session bus"; exit 77; }
a11y=$(gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus --method org.a11y.Bus.GetAddress 2>/dev/null |
  sed -n "s/^('\(.*\)',)$/\1/p")
[[ -n "$a11y" ]] || { echo "SKIPPED: no accessibility bus"; exit 77; }

folder="$HOME/Dupes"
mkdir -p "$folder/a" "$folder/b"
printf 'same text, three copies\n' | tee "$folder/one.txt" "$folder/a/one.txt" "$folder/b/one.txt" >/dev/null
printf 'another text, two copies\n' | tee "$folder/two.txt" "$folder/b/two.txt" >/dev/null
printf 'unique\n' >"$folder/alone.txt"
mkdir -p "$XDG_CONFIG_HOME/Sorvane"
cat >"$XDG_CONFIG_HOME/Sorvane/$SORVANE_DOMAIN.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>Is basic search</key><false/></dict></plist>
PLIST
cat >"$E2E_DIR/same_content.svcri" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>criteria</key><dict>
<key>isSize</key><true/><key>sizeStruct</key><dict><key>isSame</key><true/><key>isSameData</key><true/></dict>
<key>isContent</key><true/><key>contentStruct</key><dict><key>isData</key><true/></dict>
</dict><key>version</key><integer>1</integer></dict></plist>
PLIST

# Our accessibility tree (AT-SPI over gdbus), walked without the cells of lists and tables:
#   a11y labels               the texts of every label outside the search window, one a line
#   a11y center ROLE NAME     screen position "x y" of the first element with that role and name
a11y() {
  python3 - "$a11y" "$SORVANE_PID" "$@" <<'PY'
import re, subprocess, sys
bus, pid, what = sys.argv[1], sys.argv[2], sys.argv[3]
def call(dest, path, iface, method, *args):
    out = subprocess.run(["gdbus", "call", "--address", bus, "--dest", dest, "--object-path", path,
                          "--method", iface + "." + method, *args], capture_output=True, text=True, timeout=10)
    return out.stdout if out.returncode == 0 else ""
def children(dest, path):
    return re.findall(r"\('([^']*)', (?:objectpath )?'([^']*)'\)",
                      call(dest, path, "org.a11y.atspi.Accessible", "GetChildren"))
def name(dest, path):
    m = re.search(r"<'(.*)'>", call(dest, path, "org.freedesktop.DBus.Properties", "Get",
                                    "org.a11y.atspi.Accessible", "Name"))
    return m.group(1) if m else ""
for dest, path in children("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"):
    owner = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                 "GetConnectionUnixProcessID", dest)
    if not re.search(r"\b%s\b" % pid, owner):
        continue
    stack = [(dest, path)]
    while stack:
        d, p = stack.pop()
        role = call(d, p, "org.a11y.atspi.Accessible", "GetRoleName").strip()[2:-3]
        if what == "labels" and role == "label":
            print(name(d, p))
        if what == "labels" and role == "frame" and name(d, p) == "Search":
            continue
        elif what == "center" and role == sys.argv[4] and name(d, p) == sys.argv[5]:
            x, y, w, h = map(int, re.findall(r"-?\d+", call(d, p, "org.a11y.atspi.Component", "GetExtents",
                                                             "uint32 0"))[:4])
            print(x + w // 2, y + h // 2)
            sys.exit(0)
        if role not in ("table", "tree table", "list", "tree", "menu bar", "combo box"):
            stack.extend(reversed(children(d, p)))
PY
}
labels() { a11y labels; }
shows() { labels | grep -x "$1" >/dev/null; }

unset NO_AT_BRIDGE
export QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
e2e_start_app "$E2E_DIR/same_content.svcri"
search=$(e2e_wait_window '^Search$' 30)
e2e_click "$search" 29 592   # "Add", the first location button below the list
panel=$(e2e_wait_window '^Choose folders or smart folders to search$')
e2e_type "$panel" "$folder"
e2e_key "$panel" Return
e2e_wait_no_window '^Choose folders or smart folders to search$'
# Tick the new location, then press Search.
found() { [[ -n "$(a11y center 'check box' Dupes)" ]]; }
e2e_wait_for 30 found || e2e_fail "the folder is not in the location list"
read -r x y < <(a11y center 'check box' Dupes)
xdotool mousemove "$x" "$y" click 1
read -r x y < <(a11y center 'push button' Search)
[[ -n "$x" ]] || e2e_fail "no Search button on the accessibility bus"
xdotool mousemove "$x" "$y" click 1
result=$(e2e_wait_window '^Duplicates' 60)
e2e_wait_for 40 shows "5 items" || e2e_fail "the result window does not list the five copies: $(labels | tr '\n' '|')"
# One folder searched: the column holds all items, then the two default baskets.
e2e_click "$result" 40 20
e2e_key "$result" Down Down
e2e_wait_for 40 shows "3 items" || e2e_fail "\"All but one\" does not show three items: $(labels | tr '\n' '|')"
e2e_key "$result" Up
e2e_wait_for 40 shows "2 items" || e2e_fail "\"An item of each\" does not show two items: $(labels | tr '\n' '|')"
e2e_key "$result" ctrl+q
e2e_wait_exit 30
