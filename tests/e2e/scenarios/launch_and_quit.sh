# Sorvane starts with one search window and quits from its menu, leaving no process behind.
e2e_start_app
window=$(e2e_wait_window '^Search$')
# A fresh home shows the getting-started panel once; it comes up after the window and takes the keyboard.
getting_started=$(e2e_wait_window '^Getting Started$')
e2e_wait_focused "$getting_started"
[[ $(e2e_window_count '^Search') == 1 ]] || e2e_fail "more than one search window at launch"
e2e_key "$window" ctrl+q
e2e_wait_exit
