#!/usr/bin/env bash
# Keys typed while a question is up answer the question and reach no window
# behind it: Page Up under "Exit / Are you sure?" leaves the image as it was,
# Escape says no (the program goes on), Return says yes (it ends).
source "$(dirname "$0")/lib.sh"

e2e_start_display
e2e_start_program
ws=$(e2e_wait_window "^Untitled Workspace")
e2e_open_file "$ws" "$(e2e_make_ics cells 160 140 2)"
e2e_until 'test -n "$(e2e_image_title_box "$ws" active)"' || e2e_fail "the image window has no focus"
before=$(e2e_window_shot "$ws")

e2e_menu "$ws" "File" "Exit"
question=$(e2e_wait_window "^Exit$")
e2e_until 'test "$(e2e_focused_window)" = "$question"' || e2e_fail "the question has no focus"
e2e_keys Page_Up Page_Up Escape
e2e_wait_no_window "^Exit$"
e2e_program_running || e2e_fail "Escape did not answer no"
e2e_until e2e_settled || e2e_fail "the program did not settle"   # what the question hid is drawn again
after=$(e2e_window_shot "$ws")
(($(e2e_pixels_differ "$before" "$after") == 0)) || e2e_fail "Page Up reached the image behind the question"

# The image window still has the keys: Page Up now zooms it.
e2e_keys Page_Up
e2e_until e2e_window_changed "$ws" "$after" 500 || e2e_fail "Page Up did not zoom the image"

e2e_menu "$ws" "File" "Exit"
question=$(e2e_wait_window "^Exit$")
e2e_until 'test "$(e2e_focused_window)" = "$question"' || e2e_fail "the question has no focus"
e2e_keys Return
e2e_wait_program_exit
e2e_log "ok"
