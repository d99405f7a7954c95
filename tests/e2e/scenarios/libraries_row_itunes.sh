# An iTunes library under the home, with two tracks whose files are copies of each other: the location
# list's libraries row (its last row here, below the disks) is opened with its triangle, its iTunes box
# ticked, and the Search button opens a result window titled "Duplicates".
music="$HOME/Music/iTunes/iTunes Music"
mkdir -p "$music/a" "$music/b"
head -c 3000 /dev/urandom >"$music/a/song.mp3"; cp "$music/a/song.mp3" "$music/b/song copy.mp3"
printf 'another song\n' >"$music/a/other.mp3"
url() { python3 -c 'import sys, urllib.parse; print("file://localhost" + urllib.parse.quote(sys.argv[1]))' "$1"; }
cat >"$HOME/Music/iTunes/iTunes Music Library.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>Tracks</key><dict>
<key>1</key><dict><key>Track ID</key><integer>1</integer><key>Name</key><string>Song</string><key>Track Type</key><string>File</string><key>Location</key><string>$(url "$music/a/song.mp3")</string></dict>
<key>2</key><dict><key>Track ID</key><integer>2</integer><key>Name</key><string>Song copy</string><key>Track Type</key><string>File</string><key>Location</key><string>$(url "$music/b/song copy.mp3")</string></dict>
<key>3</key><dict><key>Track ID</key><integer>3</integer><key>Name</key><string>Other</string><key>Track Type</key><string>File</string><key>Location</key><string>$(url "$music/a/other.mp3")</string></dict>
</dict></dict></plist>
XML
e2e_prefs <<PLIST
$E2E_ADVANCED_QUIET
<key>Show Applications Support</key><true/>
<key>Added Folders</key><array/>
$E2E_SAME_CONTENT
PLIST

e2e_start_app
e2e_wait_window '^Search$' 30 >/dev/null
# The row's main check box stays greyed until a library is ticked; the row's triangle opens its libraries.
e2e_check '^Search$' "check box" "Show the libraries"
e2e_check '^Search$' "check box" "Items of iTunes"
e2e_check '^Search$' "check box" "iTunes"
e2e_wait_checked '^Search$' "check box" "Application libraries" 10
e2e_press '^Search$' "push button" "Search"
e2e_wait_window '^Duplicates$' 60 >/dev/null
# The one group: the song and its copy, and not the other song of the library.
list='^Duplicates$'
rows() { e2e_rows "$list" "tree" "Found items" 2>/dev/null; }
shows() { [[ "$(rows)" == "$1" ]]; }
e2e_wait_for 20 shows 2 || e2e_fail "the list shows $(rows) rows, not the one group of two"
name_of_row() { e2e_text "$list" "table cell in Found items" "$(e2e_cell "$list" "Found items" "$1" "Name")"; }
names="$(name_of_row 0),$(name_of_row 1)"
[[ "$names" == "song.mp3,song copy.mp3" || "$names" == "song copy.mp3,song.mp3" ]] || e2e_fail "the group is $names"
_last_list() { [[ "$(e2e_pref 'Last List to Scan Used')" == *isiTunes* ]]; }
e2e_wait_for 10 _last_list || e2e_fail "\"Last List to Scan Used\" is \"$(e2e_pref 'Last List to Scan Used')\""
