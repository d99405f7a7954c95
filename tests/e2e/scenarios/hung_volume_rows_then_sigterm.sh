# A result window of two files on a volume that stops answering while the window is open (the test file
# system, mounted as root when /dev/fuse is usable, else the scenario is skipped): the two copies are found
# while the volume answers, then their status and opens wait for good. The rows are selected with the
# arrow keys, so that the list is drawn again while a worker waits on the files' status: the window goes
# on drawing and answering, and a termination signal ends the program within 10 s.
e2e_rows_selected_while_status_hangs "$HOME/Hung"

kill -TERM "$SORVANE_PID"
e2e_wait_ended_past_hung_volume 10
