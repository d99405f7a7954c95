# The iTunes library under the home is a link into a volume whose status and opens never answer, from
# before Sorvane starts (the test file system, mounted as root when /dev/fuse is usable, else the
# scenario is skipped). The libraries row's look at its libraries waits there for good, on its own
# thread: the search window is built with the row, a folder of copies is searched meanwhile, and Quit
# ends the program within seconds, past the thread the kernel holds.
volume="$HOME/Hung"
e2e_hangfs_mount "$volume"
mkdir -p "$HOME/Music/iTunes"
ln -s "$volume/one.bin" "$HOME/Music/iTunes/iTunes Music Library.xml"
tree="$HOME/Copies"
e2e_copies_tree "$tree"
e2e_prefs <<PLIST
$E2E_ADVANCED_QUIET
<key>Open Getting Started Panel</key><false/>
<key>Show Applications Support</key><true/>
<key>Added Folders</key><array/>
$E2E_SAME_CONTENT
PLIST

e2e_hangfs_arm status
e2e_start_with_folder "$tree"
stuck_on_library() { grep -q "status of /one.bin never answers" "$E2E_DIR/hangfs.log"; }
e2e_wait_for 20 stuck_on_library || e2e_fail "nothing looked at the library: the window was never put to the test"
e2e_has '^Search$' "check box" "Show the libraries" || e2e_fail "the search window shows no libraries row"
result=$(e2e_search_folder "Copies")
e2e_wait_for 20 shows 6 || e2e_fail "the list shows $(rows) rows, not the two groups of two copies"
e2e_quit "$search" 20 _e2e_main_thread_gone
e2e_wait_ended_past_hung_volume 15
