#!/usr/bin/env bash
# The workspace toolbar with the mouse, every button the other scripts do
# not press: Open, Zoom Out, Overview, Save, Save All, Copy, Cut.
source "$(dirname "$0")/lib.sh"

e2e_start_display
e2e_start_program
ws=$(e2e_wait_window "^Untitled Workspace")

image_windows() { echo $(($(e2e_image_title_box "$ws" active | wc -l) + $(e2e_image_title_box "$ws" inactive | wc -l))); }

# Open (3): the file dialog, then the image window.
e2e_click_toolbar "$ws" 3
e2e_file_dialog "^Open Image" "$(e2e_make_ics ramp 200 160 3)"
e2e_until 'test -n "$(e2e_image_title_box "$ws" active)"' || e2e_fail "Open did not open the file"

# A button that must change what the workspace shows.
expect_change()
{
    local before
    before=$(e2e_window_shot "$ws")
    e2e_click_toolbar "$ws" "$1"
    e2e_until e2e_window_changed "$ws" "$before" 500 || e2e_fail "toolbar button $1 changed nothing"
}
expect_change 15   # Zoom Out
expect_change 12   # Overview

# Save (4) and Save All (5) ask for a file name.
for button in 4 5; do
    e2e_click_toolbar "$ws" "$button"
    e2e_wait_window "^Save Image$" >/dev/null
    e2e_keys Escape
    e2e_wait_no_window "^Save Image$"
done

# Copy (8) then Paste (9): a second image window, focused; Cut (7) takes
# it away and the first one has the focus again (not the overview, whose
# title bar looks the same). Windows are told apart by where their title
# bars are.
ramp_at=$(e2e_image_title_box "$ws" active | cut -d' ' -f1,2)
e2e_click_toolbar "$ws" 8
e2e_click_toolbar "$ws" 9
focused_at() { e2e_image_title_box "$ws" active | cut -d' ' -f1,2; }
pasted() { local at; at=$(focused_at); [ -n "$at" ] && [ "$at" != "$ramp_at" ]; }
e2e_until pasted || e2e_fail "Paste showed no new image window with the focus"
e2e_click_toolbar "$ws" 7
e2e_until 'test "$(focused_at)" = "$ramp_at"' ||
    e2e_fail "after Cut the title bar at ${ramp_at} has no focus (the focused one is at $(focused_at))"

# Overview (12) again takes the overview away: one image window is left.
e2e_click_toolbar "$ws" 12
e2e_until 'test "$(image_windows)" -eq 1' || e2e_fail "$(image_windows) image windows are left"

(($(e2e_window_count "^Error") == 0)) || e2e_fail "a command reported an error"
e2e_program_running || e2e_fail "the program ended"
e2e_log "ok"
