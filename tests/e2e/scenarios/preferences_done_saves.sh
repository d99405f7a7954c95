# Preferences opens from its menu shortcut; a setting changed in the window is in the preference file after Done.
e2e_start_app
search=$(e2e_wait_window '^Search$')
# A fresh home shows the getting-started panel once; it comes up after the window and takes the keyboard.
getting_started=$(e2e_wait_window '^Getting Started$')
e2e_wait_focused "$getting_started"
[[ -z "$(e2e_pref 'Write Log')" ]] || e2e_fail "a fresh home already holds \"Write Log\""
e2e_key "$search" ctrl+comma
e2e_wait_window '^Preferences$' >/dev/null
e2e_uncheck '^Preferences$' "check box" "Keep a log of moved and trashed items"
e2e_press '^Preferences$' "push button" "Done"
e2e_wait_no_window '^Preferences$'
e2e_wait_pref 'Write Log' false
e2e_key "$search" ctrl+q
e2e_wait_exit
