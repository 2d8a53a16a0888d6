#!/usr/bin/env bash
# Commands that the other scripts do not run, each once from the menu bar
# with the mouse while an image window has the focus: the overview window
# shows, Extract/Delete, Save File and the movie options open their dialogs.
source "$(dirname "$0")/lib.sh"

e2e_start_display
e2e_start_program
ws=$(e2e_wait_window "^Untitled Workspace")
e2e_open_file "$ws" "$(e2e_make_ics stack 160 140 4)"

# A command from the menu bar that must change what the workspace shows.
expect_change()
{
    local before
    before=$(e2e_window_shot "$ws")
    e2e_menu "$ws" "$@"
    e2e_until e2e_window_changed "$ws" "$before" 500 || e2e_fail "'$*' changed nothing on the screen"
}

expect_change "Options" "Display Overview Window"

e2e_menu "$ws" "Processing" "Extract/Delete data"
dialog=$(e2e_wait_window "^Extract/Delete Data$")
e2e_click_control "$dialog" EXTRACTOR "__Cancel"
e2e_wait_no_window "^Extract/Delete Data$"

e2e_menu "$ws" "File" "AVI Movie options"
dialog=$(e2e_wait_window "^Movie \(AVI\) Save Options$")
e2e_click_control "$dialog" AVI_OPTION "__OK"
e2e_wait_no_window "^Movie \(AVI\) Save Options$"

e2e_menu "$ws" "File" "Save File"
e2e_wait_window "^Save Image$" >/dev/null
e2e_keys Escape
e2e_wait_no_window "^Save Image$"

(($(e2e_window_count "^Error") == 0)) || e2e_fail "a command reported an error"
e2e_program_running || e2e_fail "the program ended"
e2e_log "ok"
