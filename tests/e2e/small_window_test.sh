#!/usr/bin/env bash
# An image window dragged small: its canvas gets shorter than a scroll bar
# can be, and no scroll bar reaches over the controls below the canvas.
source "$(dirname "$0")/lib.sh"

BAR="#C0C0C0"      # the scroll bars' colour
FRAME="#A0A0A0"    # the border of an image window's frame
INSIDE=90          # the window's inside after the drag, in pixels

e2e_start_display
e2e_start_program
ws=$(e2e_wait_window "^Untitled Workspace")
# A workspace tall enough to show the whole image window.
xdotool windowsize "$ws" 600 700
tall() { e2e_geometry "$ws"; ((WH >= 690)); }
e2e_until tall || e2e_fail "the workspace window was not made taller"
e2e_open_file "$ws" "$(e2e_make_ics cells 700 300 3)"
e2e_until 'test -n "$(e2e_image_title_box "$ws" active)"' || e2e_fail "the image window did not open"

# Sets TX TY TW TH to the image window's title bar and BOTTOM to the last
# row of its frame (where the frame's left border ends), from one picture.
measure()
{
    local shot by bh
    shot=$(e2e_screenshot)
    e2e_geometry "$ws"
    read -r TX TY TW TH <<<"$(e2e_colour_box "$shot" "#305090" "$WX" "$WY" "$WW" "$WH")"
    [ -n "${TH:-}" ] || return 1
    read -r _ by _ bh <<<"$(e2e_colour_box "$shot" "$FRAME" $((TX - 3)) $((TY - 8)) 2 $((WY + WH - TY)))"
    [ -n "${bh:-}" ] || return 1
    BOTTOM=$((by + bh))
}

# Drags the bottom edge of the frame up until the inside is INSIDE pixels
# high (again, should the workspace have moved under the pointer).
small()
{
    measure || return 1
    ((BOTTOM == TY + TH + INSIDE + 3)) && return 0
    xdotool mousemove --sync $((TX + 20)) $((BOTTOM - 1)) mousedown 1 \
        mousemove --sync $((TX + 20)) $((BOTTOM - 40)) \
        mousemove --sync $((TX + 20)) $((TY + TH + INSIDE + 2)) mouseup 1
    return 1
}
e2e_until small || e2e_fail "the image window was not made smaller"

# Scroll-bar pixels of the window's inside: the horizontal bar is the
# lowest row of them that runs wide; under it (the controls), no column may
# hold a run of them as a vertical bar reaching down there would.
shot=$(e2e_screenshot)
under=$(convert "$shot" -crop "${TW}x${INSIDE}+${TX}+$((TY + TH))" +repage -fill black +opaque "$BAR" \
    -fill white -opaque "$BAR" -colorspace gray -depth 8 -compress none pgm:- |
    awk '{ for (i = 1; i <= NF; i++) if ($i !~ /^#/) v[n++] = $i }
         END {
             w = v[1]; h = v[2]; last = -1
             for (y = 0; y < h; y++) {
                 c = 0
                 for (x = 0; x < w; x++) if (v[4 + y * w + x] > 0) c++
                 if (c >= w / 2) last = y
             }
             if (last < 0) { print "no horizontal bar"; exit }
             columns = 0
             for (x = 0; x < w; x++) {
                 c = 0
                 for (y = last + 1; y < h; y++) if (v[4 + y * w + x] > 0) c++
                 if (c >= 10) columns++
             }
             print columns
         }')
[ "$under" = 0 ] || e2e_fail "a scroll bar $under pixels wide reaches under the horizontal bar"
e2e_log "ok"
