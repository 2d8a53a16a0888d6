#!/usr/bin/env bash
# Commands that need an image window, reached with the mouse: a click on
# the workspace window's menu bar or toolbar leaves the focus with the
# image window, so its commands stay enabled and run.
source "$(dirname "$0")/lib.sh"

e2e_start_display
e2e_start_program
ws=$(e2e_wait_window "^Untitled Workspace")
e2e_open_file "$ws" "$(e2e_make_ics stack 160 140 4)"

focused=$(e2e_active_title_pixels "$ws")
((focused > 1000)) || e2e_fail "the new image window is not shown focused ($focused)"

# Menu: the image window keeps its focus while the menu is used.
e2e_click_menu_title "$ws" "Processing"
e2e_until 'test -n "$(e2e_popup)"' || e2e_fail "the Processing menu did not open"
e2e_keys Escape
e2e_until 'test -z "$(e2e_popup)"' || e2e_fail "the Processing menu did not close"
e2e_until e2e_settled || e2e_fail "the program did not settle"
after=$(e2e_active_title_pixels "$ws")
((after == focused)) || e2e_fail "a click on the menu bar took the focus ($after of $focused)"

e2e_menu "$ws" "Processing" "Histogram"
hist=$(e2e_wait_window "^Histogram$")
e2e_click_control "$hist" HISTOGRAM "Close"
e2e_wait_no_window "^Histogram$"

# Toolbar: Histogram (position 11) with the image window focused.
e2e_click_in "$ws" 200 200     # the image window's picture
e2e_click_toolbar "$ws" 11
hist=$(e2e_wait_window "^Histogram$")
e2e_click_control "$hist" HISTOGRAM "Close"
e2e_wait_no_window "^Histogram$"

# Toolbar: Zoom In (position 14) changes the picture.
e2e_click_in "$ws" 200 200
before=$(e2e_window_shot "$ws")
e2e_click_toolbar "$ws" 14
e2e_until e2e_window_changed "$ws" "$before" 1000 ||
    e2e_fail "Zoom In on the toolbar did not change the picture"
e2e_log "ok"
