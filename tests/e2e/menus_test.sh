#!/usr/bin/env bash
# Every menu of a workspace window opened with the mouse: with an image
# window focused, every command that needs one is drawn enabled (Paste
# only with something copied); with the workspace window focused, those
# commands are dimmed.
source "$(dirname "$0")/lib.sh"

# The rows of the open menu as letters: E an enabled item (black text),
# D a dimmed one (grey text), S a separator.
menu_rows()
{
    local popup shot
    popup=$(e2e_popup)
    e2e_geometry "$popup"
    shot=$(e2e_screenshot)
    convert "$shot" -crop "$((WW - 8))x$((WH - 6))+$((WX + 4))+$((WY + 3))" +repage \
        -colorspace gray -depth 8 -compress none pgm:- |
        awk '{ for (i = 1; i <= NF; i++) v[n++] = $i }
             END {
                 w = v[1]; h = v[2]; k = 4
                 for (r = 0; r < h; r++) {
                     m[r] = 255
                     for (c = 0; c < w; c++) { if (v[k] < m[r]) m[r] = v[k]; k++ }
                 }
                 start = -1
                 for (r = 0; r <= h; r++) {
                     ink = r < h && m[r] < 225
                     if (ink && start < 0) { start = r; dark = 255 }
                     if (ink && m[r] < dark) dark = m[r]
                     if (!ink && start >= 0 && (r - last > 2 || r == h)) {
                         printf "%s", (last - start <= 2 ? "S" : dark < 100 ? "E" : "D")
                         start = -1
                     }
                     if (ink) last = r
                 }
             }'
}

# Opens a menu, compares its rows with what is expected, closes it.
expect_menu()
{
    local title=$1 expected=$2 rows
    e2e_click_menu_title "$ws" "$title"
    e2e_until 'test -n "$(e2e_popup)"' || e2e_fail "menu '$title' did not open"
    # A menu still being drawn is looked at again.
    e2e_until 'rows=$(menu_rows); [ "$rows" = "$expected" ]' || true
    e2e_keys Escape
    e2e_until 'test -z "$(e2e_popup)"' || e2e_fail "menu '$title' did not close"
    e2e_keys Escape   # the menu bar lets the keyboard go
    [ "$rows" = "$expected" ] || e2e_fail "menu '$title' shows $rows, expected $expected"
}

e2e_start_display
e2e_start_program
ws=$(e2e_wait_window "^Untitled Workspace")
e2e_open_file "$ws" "$(e2e_make_ics stack 160 140 4)"

expect_menu "File" "EEESEEEEESESEEESE"
expect_menu "Edit" "EED"
expect_menu "Zoom" "EE"
expect_menu "Processing" "EEE"
expect_menu "Colour" "EEESE"
expect_menu "Options" "EESE"

# The workspace window's own background takes the focus.
e2e_geometry "$ws"
e2e_click_in "$ws" $((WW - 40)) $((WH - 40))
e2e_until 'test -z "$(e2e_image_title_box "$ws" active)"' || e2e_fail "the image window kept the focus"
expect_menu "File" "EEESEEDDDSDSDDESE"
expect_menu "Edit" "DDD"
expect_menu "Zoom" "DD"
expect_menu "Processing" "DDD"
expect_menu "Colour" "DDDSE"
expect_menu "Options" "DESE"
e2e_log "ok"
