#!/usr/bin/env bash
# Processing > Arithmetic with the mouse: the dialog opens from the menu
# bar, a click on OK combines the image with itself into a new image window
# and hides the dialog.
source "$(dirname "$0")/lib.sh"

e2e_start_display
e2e_start_program
ws=$(e2e_wait_window "^Untitled Workspace")
e2e_open_file "$ws" "$KALMIO_REALDATA_DIR/ics/chromo3d.ics"
e2e_dismiss "^Warning$"   # the file has no axis labels

before=$(e2e_window_shot "$ws")
e2e_menu "$ws" "Processing" "Arithmetic"
dialog=$(e2e_wait_window "^Arithmetic")
e2e_click_control "$dialog" ARITHMETIC "OK"
e2e_wait_no_window "^Arithmetic"
(($(e2e_window_count "^Error") == 0)) || e2e_fail "OK was refused"
e2e_until e2e_window_changed "$ws" "$before" 1000 ||
    e2e_fail "OK showed no new image window"
e2e_log "ok"
