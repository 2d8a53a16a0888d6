#!/usr/bin/env bash
# Swapping dimensions with the mouse: choosing z in the "Across:" ring of a
# 160 x 140 x 4 image shows its 4 planes across (a picture 4 pixels wide),
# and choosing x again brings back the first picture pixel for pixel.
source "$(dirname "$0")/lib.sh"

e2e_start_display
e2e_start_program
ws=$(e2e_wait_window "^Untitled Workspace")
e2e_open_file "$ws" "$(e2e_make_ics ramp 160 140 4)"

read -r TX TY TW TH < <(e2e_image_title_box "$ws" active)
[ -n "${TH:-}" ] || e2e_fail "no focused image window"
# The picture area under the title bar, and the "Across:" ring under it
# (the window is laid out alike for every file of this size).
canvas() { e2e_rect_shot $((TW - 20)) 140 $((TX + 10)) $((TY + TH)); }
picture_width() { convert "$1" -trim -format "%w" info:; }
RX=$((TX + 90)) RY=$((TY + TH + 157))

# Picks the third entry of the "Across:" ring's list (its entries list the
# data's dimensions in their present order) and waits for a picture WIDTH
# pixels wide; prints the picture.
choose_across()
{
    local width=$1 now
    e2e_click_at "$RX" "$RY"
    e2e_until 'test -n "$(e2e_popup)"' || e2e_fail "the Across list did not open"
    e2e_click_at "$((RX - 12))" "$((RY + 46))"
    local deadline=$((SECONDS + E2E_TIMEOUT))
    while :; do
        now=$(canvas)
        [ "$(picture_width "$now")" = "$width" ] && break
        ((SECONDS < deadline)) || e2e_fail "the picture is $(picture_width "$now") wide, not $width"
        sleep 0.1
    done
    echo "$now"
}

first=$(canvas)
[ "$(picture_width "$first")" = 160 ] || e2e_fail "the picture is $(picture_width "$first") wide, not 160"
choose_across 4 >/dev/null        # x y z -> z y x: the 4 planes across
back=$(choose_across 160)         # z y x -> x y z
(($(e2e_pixels_differ "$first" "$back") == 0)) || e2e_fail "swapping back did not bring back the picture"
e2e_log "ok"
