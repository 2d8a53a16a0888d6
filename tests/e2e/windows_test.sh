#!/usr/bin/env bash
# Windows as a user meets them: the first workspace window's frame on the
# screen; two files opened and closed in both orders (Close File and the
# window's close box), the one left over still fully working.
source "$(dirname "$0")/lib.sh"

e2e_start_display
e2e_start_program
ws=$(e2e_wait_window "^Untitled Workspace")

# The whole frame, title bar included, is on the screen.
e2e_until bash -c "xprop -id $ws _NET_FRAME_EXTENTS | grep -q =" || e2e_fail "the window has no frame"
e2e_frame_geometry "$ws"
((FY >= 0 && FX >= 0 && FY < WY)) || e2e_fail "frame at ($FX, $FY) is not on the screen"

open_image()
{
    e2e_open_file "$ws" "$(e2e_make_ics "$1" "$2" "$3" 2)"
    e2e_until 'test -n "$(e2e_image_title_box "$ws" active)"' || e2e_fail "$1 did not open focused"
}

# Exactly one image window is shown, with or without the focus.
one_image_shown()
{
    local active inactive
    active=$(e2e_image_title_box "$ws" active)
    inactive=$(e2e_image_title_box "$ws" inactive)
    if [ -n "$active" ]; then [ -z "$inactive" ]; else [ -n "$inactive" ]; fi
}

# Clicks the title bar of the image window without the focus.
focus_other_image()
{
    local x y w h
    read -r x y w h <<<"$(e2e_image_title_box "$ws" inactive)"
    [ -n "$x" ] || e2e_fail "no other image window to click"
    e2e_click_at $((x + 30)) $((y + h / 2))
    e2e_until 'test -z "$(e2e_image_title_box "$ws" inactive)"' ||
        e2e_fail "the other image window did not take the focus"
}

# The image window left over takes commands: zoom changes its picture,
# its information opens, and no error shows.
works_on()
{
    local before
    before=$(e2e_window_shot "$ws")
    e2e_menu "$ws" "Zoom" "$1"
    e2e_until e2e_window_changed "$ws" "$before" 500 || e2e_fail "$1 did nothing"
    e2e_menu "$ws" "File" "View Image Information"
    local info
    info=$(e2e_wait_window "^Image Information$")
    e2e_click_control "$info" INFO "Close"
    e2e_wait_no_window "^Image Information$"
    (($(e2e_window_count "^Error") == 0)) || e2e_fail "an error message is shown"
}

# Closing the first of two: the second one is left.
open_image first 160 140
open_image second 175 105
focus_other_image
e2e_menu "$ws" "File" "Close File"
e2e_until one_image_shown || e2e_fail "Close File did not leave one window"
[ -n "$(e2e_image_title_box "$ws" active)" ] || focus_other_image
works_on "Zoom In"

# Closing the second of two, by keys: the first one is left.
open_image third 160 140
e2e_keys ctrl+w
e2e_until one_image_shown || e2e_fail "Ctrl+W did not leave one window"
[ -n "$(e2e_image_title_box "$ws" active)" ] || focus_other_image
works_on "Zoom out"

# The close box of the window left over closes it too.
read -r x y w h <<<"$(e2e_image_title_box "$ws" active)"
e2e_click_at $((x + w - 10)) $((y + h / 2))
e2e_until 'test -z "$(e2e_image_title_box "$ws" active)$(e2e_image_title_box "$ws" inactive)"' ||
    e2e_fail "the close box did not close the window"
e2e_program_running || e2e_fail "the program ended"
e2e_log "ok"
