#!/usr/bin/env bash
# Workspace windows with the mouse: Rename Workspace takes the typed title,
# the toolbar and the File menu open workspaces, Close Workspace closes the
# one it was chosen from, the Window menu cascades and tiles the workspaces
# and cascades the image windows of one, a workspace window's close box
# closes its own workspace, and Exit ends the program.
source "$(dirname "$0")/lib.sh"

e2e_start_display
e2e_start_program
ws=$(e2e_wait_window "^Untitled Workspace")

# The rename dialog takes the keys at once.
e2e_menu "$ws" "File" "Rename Workspace"
dialog=$(e2e_wait_window "^Rename Workspace$")
e2e_until 'test "$(e2e_focused_window)" = "$dialog"' || e2e_fail "the Rename Workspace dialog has no focus"
e2e_keys ctrl+a
e2e_type "Cells day 1"
e2e_click_control "$dialog" RENAME "OK"
e2e_wait_no_window "^Rename Workspace$"
e2e_until bash -c "xdotool getwindowname $ws | grep -q '^Cells day 1 '" ||
    e2e_fail "the workspace is titled '$(e2e_window_title "$ws")'"

# Toolbar button 1: a new workspace.
e2e_click_toolbar "$ws" 1
e2e_until 'test "$(e2e_window_count "^Untitled Workspace")" -eq 1' || e2e_fail "no second workspace"
ws2=$(e2e_wait_window "^Untitled Workspace")

# Client areas of both workspace windows, "X Y W H" each.
places()
{
    local w
    for w in "$ws" "$ws2"; do
        e2e_geometry "$w"
        printf '%s %s %s %s\n' "$WX" "$WY" "$WW" "$WH"
    done
}

# Cascade: the n-th workspace 30 pixels lower and 3 further right than the
# one before; tile: side by side, each half the screen less the margins.
e2e_menu "$ws2" "Window" "Cascade Workspaces"
# "x,y " of each, or with sizes "x,y,w ".
corners() { places | awk '{ printf "%s,%s ", $1, $2 }'; }
corners_widths() { places | awk '{ printf "%s,%s,%s ", $1, $2, $3 }'; }
e2e_until 'test "$(corners)" = "3,30 6,60 "' ||
    e2e_fail "Cascade Workspaces placed them at $(places | tr '\n' ' ')"
e2e_menu "$ws2" "Window" "Tile Workspaces"
e2e_until 'test "$(corners_widths)" = "12,30,590 614,30,590 "' ||
    e2e_fail "Tile Workspaces placed them at $(places | tr '\n' ' ')"

# Two image windows in the first workspace, cascaded: the second one lies 30
# pixels lower and 3 further right than the first, and has the focus.
e2e_open_file "$ws" "$(e2e_make_ics first 160 140 2)"
e2e_open_file "$ws" "$(e2e_make_ics second 120 100 2)"
e2e_menu "$ws" "Window" "Cascade Images in Workspace"
cascaded()
{
    local a b
    read -r -a a <<<"$(e2e_image_title_box "$ws" inactive)"
    read -r -a b <<<"$(e2e_image_title_box "$ws" active)"
    ((${#a[@]} == 4 && ${#b[@]} == 4)) || return 1
    ((b[0] - a[0] == 3 && b[1] - a[1] == 30))
}
e2e_until cascaded || e2e_fail "Cascade Images in Workspace: inactive at $(e2e_image_title_box "$ws" inactive), active at $(e2e_image_title_box "$ws" active)"

# File > New Workspace, then Close Workspace on it: the other two stay.
e2e_menu "$ws2" "File" "New Workspace"
e2e_until 'test "$(e2e_window_count "^Untitled Workspace")" -eq 2' || e2e_fail "New Workspace opened no window"
ws3=$(e2e_windows "^Untitled Workspace" | grep -v "^$ws2$" | tail -n1)
e2e_menu "$ws3" "File" "Close Workspace"
e2e_until 'test "$(e2e_window_count "^Untitled Workspace")" -eq 1' || e2e_fail "Close Workspace left the window"
[ "$(e2e_window_count "^Cells day 1 ")" -eq 1 ] || e2e_fail "Close Workspace closed another workspace"

# The close box of a workspace window closes that workspace alone, without
# a question.
e2e_close_by_frame "$ws2"
e2e_until 'test "$(e2e_window_count "^Untitled Workspace")" -eq 0' || e2e_fail "the close box left its workspace"
(($(e2e_window_count "^Exit$") == 0)) || e2e_fail "the close box of one of two workspaces asked to exit"
[ "$(e2e_window_count "^Cells day 1 ")" -eq 1 ] || e2e_fail "the close box closed another workspace"

(($(e2e_window_count "^Error") == 0)) || e2e_fail "a command reported an error"

# File > Exit asks first; Yes ends the program.
e2e_menu "$ws" "File" "Exit"
e2e_dismiss "^Exit$"
e2e_wait_program_exit
e2e_log "ok"
