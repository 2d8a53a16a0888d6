#!/usr/bin/env bash
# The Colour menu and its submenus with the mouse, on a grey 8-bit image:
# each colour table paints the picture in its colours, contrast and
# brightness change it, and both Resets bring back the first picture pixel
# for pixel.
source "$(dirname "$0")/lib.sh"

e2e_start_display
e2e_start_program
ws=$(e2e_wait_window "^Untitled Workspace")
e2e_open_file "$ws" "$(e2e_make_ics ramp 160 140 4)"

# The image window's picture area: under its title bar, as wide as the
# window and as high as the picture.
read -r TX TY TW TH < <(e2e_image_title_box "$ws" active)
[ -n "${TH:-}" ] || e2e_fail "no focused image window"
canvas() { e2e_rect_shot $((TW - 20)) 130 $((TX + 10)) $((TY + TH + 4)); }

# Runs a Colour command and waits until the picture differs from BEFORE;
# prints the new picture.
colour_command()
{
    local before=$1 now
    shift
    e2e_menu "$ws" "Colour" "$@"
    local deadline=$((SECONDS + E2E_TIMEOUT))
    while :; do
        now=$(canvas)
        (($(e2e_pixels_differ "$before" "$now") > 500)) && break
        ((SECONDS < deadline)) || e2e_fail "Colour > $* did not change the picture"
        sleep 0.1
    done
    echo "$now"
}

first=$(canvas)
read -r grey red green blue other < <(e2e_pixel_kinds "$first")
((red + green + blue + other == 0)) || e2e_fail "the image does not open in grey ($red $green $blue $other)"

# kinds WANTED PICTURE: the lit pixels of the picture are all of one kind.
expect_only()
{
    local wanted=$1 file=$2 counts
    read -r grey red green blue other < <(e2e_pixel_kinds "$file")
    counts="red $red, green $green, blue $blue, other $other"
    case $wanted in
        red) ((red > 5000 && green + blue + other == 0)) ;;
        green) ((green > 5000 && red + blue + other == 0)) ;;
        blue) ((blue > 5000 && red + green + other == 0)) ;;
        colours) ((other > 5000)) ;;
    esac || e2e_fail "expected $wanted pixels only: $counts"
}

now=$(colour_command "$first" "Apply" "Red")
expect_only red "$now"
now=$(colour_command "$now" "Apply" "Green")
expect_only green "$now"
now=$(colour_command "$now" "Apply" "Blue")
expect_only blue "$now"
now=$(colour_command "$now" "Apply" "Rainbow")
expect_only colours "$now"
now=$(colour_command "$now" "Apply" "Reset")
(($(e2e_pixels_differ "$first" "$now") == 0)) || e2e_fail "Apply > Reset did not bring back the picture"

now=$(colour_command "$first" "Contrast" "Contrast Up")
now=$(colour_command "$now" "Brightness" "Brightness Down")
now=$(colour_command "$now" "Apply" "Seismic")
expect_only colours "$now"
now=$(colour_command "$now" "Reset")
(($(e2e_pixels_differ "$first" "$now") == 0)) || e2e_fail "Colour > Reset did not bring back the picture"

(($(e2e_window_count "^Error") == 0)) || e2e_fail "a command reported an error"
e2e_program_running || e2e_fail "the program ended"
e2e_log "ok"
