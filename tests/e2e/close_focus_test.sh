#!/usr/bin/env bash
# Close File with three image windows: the last window left is the current
# one and lies in front, whatever window the closed one was; a command then
# acts on it.
source "$(dirname "$0")/lib.sh"

e2e_start_display
e2e_start_program
ws=$(e2e_wait_window "^Untitled Workspace")
for name in first second third; do
    e2e_open_file "$ws" "$(e2e_make_ics "$name" 200 120 2)"
done
# Cascaded, each window lies 30 pixels lower than the one before, the
# third in front with the focus.
e2e_menu "$ws" "Window" "Cascade Images in Workspace"
cascaded()
{
    local a b
    read -r -a a <<<"$(e2e_image_title_box "$ws" active)"
    read -r -a b <<<"$(e2e_image_title_box "$ws" inactive)"
    ((${#a[@]} == 4 && ${#b[@]} == 4 && a[1] - b[1] == 60))
}
e2e_until cascaded || e2e_fail "the windows were not cascaded"
read -r _ y3 w3 _ <<<"$(e2e_image_title_box "$ws" active)"

# The first window's title bar (the top one, 60 pixels above the third's)
# takes the focus and brings it to the front.
e2e_geometry "$ws"
e2e_click_at $((WX + 40)) $((y3 - 60 + 5))
focused_top() { e2e_image_title_box "$ws" active | awk '{ print $2 }'; }
e2e_until 'test "$(focused_top)" = $((y3 - 60))' ||
    e2e_fail "the first window did not take the focus"

e2e_menu "$ws" "File" "Close File"
# The third window has the focus again, in front: its whole title bar shows
# in the focused colour.
front()
{
    local box
    read -r -a box <<<"$(e2e_image_title_box "$ws" active)"
    ((${#box[@]} == 4 && box[1] == y3 && box[2] == w3))
}
e2e_until front || e2e_fail "focused title bar at $(e2e_image_title_box "$ws" active), not the third window's at y $y3"

# Zoom In widens the third window, and no other.
e2e_keys Page_Up
zoomed()
{
    local box
    read -r -a box <<<"$(e2e_image_title_box "$ws" active)"
    ((${#box[@]} == 4 && box[1] == y3 && box[2] > w3))
}
e2e_until zoomed || e2e_fail "Zoom In did not act on the third window: $(e2e_image_title_box "$ws" active)"
e2e_log "ok"
