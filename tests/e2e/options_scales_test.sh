#!/usr/bin/env bash
# The commands of the Scales, Options, Edit and Help menus that the other
# scripts leave out, with the mouse: display scales copied from one image
# window to another and back, the bitmap cache switched off and on, the
# image window snapped back to its size, Cut from the menu, the guide handed
# to the desktop's document opener and the About box.
source "$(dirname "$0")/lib.sh"

# The desktop's programs, as this test sees them: the file manager cannot be
# reached and the document opener writes down what it was given.
mkdir -p "$E2E_TMP/bin"
printf '#!/bin/sh\nexit 1\n' >"$E2E_TMP/bin/dbus-send"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"%s/opened"\n' "$E2E_TMP" >"$E2E_TMP/bin/xdg-open"
chmod +x "$E2E_TMP/bin/dbus-send" "$E2E_TMP/bin/xdg-open"
export PATH="$E2E_TMP/bin:$PATH"

e2e_start_display
e2e_start_program
ws=$(e2e_wait_window "^Untitled Workspace")

# Two image windows; "wide" is wider, so that part of its title bar shows
# when "narrow" lies on top.
e2e_open_file "$ws" "$(e2e_make_ics narrow 160 140 2)"
e2e_open_file "$ws" "$(e2e_make_ics wide 440 100 2)"

# Clicks the title bar of the image window without the focus.
focus_other()
{
    local x y w h focused
    focused=$(e2e_image_title_box "$ws" active)
    read -r x y w h <<<"$(e2e_image_title_box "$ws" inactive)"
    [ -n "$x" ] || e2e_fail "no other image window to click"
    e2e_click_at $((x + w - 30)) $((y + h / 2))
    e2e_until 'test "$(e2e_image_title_box "$ws" active)" != "$focused"' ||
        e2e_fail "the image window at $x $y did not take the focus"
}

# "narrow" gets more contrast and its display range is copied to "wide",
# which changes. Copy All Scales keeps both ranges; after Reset on both,
# Apply All Scales gives them back, pixel for pixel.
focus_other                                  # "narrow"
e2e_menu "$ws" "Colour" "Contrast" "Contrast Up"
e2e_menu "$ws" "Scales" "Copy Image Scale"
focus_other                                  # "wide"
before=$(e2e_window_shot "$ws")
e2e_menu "$ws" "Scales" "Apply Image Scale"
e2e_until e2e_window_changed "$ws" "$before" 1000 || e2e_fail "Apply Image Scale changed nothing"

# The workspace shows exactly PICTURE.
shows() { local now; now=$(e2e_window_shot "$ws"); (($(e2e_pixels_differ "$1" "$now") == 0)); }
e2e_until e2e_settled || e2e_fail "the program did not settle"   # the new scale is drawn whole
copied=$(e2e_window_shot "$ws")
e2e_menu "$ws" "Scales" "Copy All Scales"
e2e_menu "$ws" "Colour" "Reset"
focus_other                                  # "narrow"
e2e_menu "$ws" "Colour" "Reset"
focus_other                                  # "wide"
e2e_until e2e_window_changed "$ws" "$copied" 1000 || e2e_fail "Reset changed nothing"
e2e_menu "$ws" "Scales" "Apply All Scales"
e2e_dismiss "^Information$"
e2e_until shows "$copied" || e2e_fail "Apply All Scales did not bring back the copied scales"

# Options: the cache check mark goes off and on again; the menu looks as
# it did at first.
options_menu()
{
    local shot popup
    e2e_click_menu_title "$ws" "Options"
    e2e_until 'test -n "$(e2e_popup)"' || e2e_fail "the Options menu did not open"
    popup=$(e2e_popup)
    e2e_until e2e_settled || e2e_fail "the program did not settle"   # the menu is drawn
    shot=$(e2e_window_shot "$popup")
    e2e_keys Escape
    e2e_until 'test -z "$(e2e_popup)"' || e2e_fail "the Options menu did not close"
    e2e_keys Escape
    echo "$shot"
}
cache_on=$(options_menu)
e2e_menu "$ws" "Options" "Cache Display Bitmaps"
cache_off=$(options_menu)
(($(e2e_pixels_differ "$cache_on" "$cache_off") > 10)) || e2e_fail "the cache check mark did not change"
e2e_menu "$ws" "Options" "Cache Display Bitmaps"
(($(e2e_pixels_differ "$cache_on" "$(options_menu)") == 0)) || e2e_fail "the cache check mark did not come back"

# Snap: an image window made narrower by its frame gets its own size back.
read -r x y width h <<<"$(e2e_image_title_box "$ws" active)"
right=$((x + width + 1))
xdotool mousemove --sync "$right" $((y + 120)) mousedown 1 \
    mousemove --sync $((right - 40)) $((y + 120)) mousemove --sync $((right - 80)) $((y + 120)) mouseup 1
narrower() { local b; read -r -a b <<<"$(e2e_image_title_box "$ws" active)"; ((${#b[@]} == 4 && b[2] < width - 40)); }
e2e_until narrower || e2e_fail "the image window's frame did not narrow it"
e2e_menu "$ws" "Options" "Snap Image Panel to Default Size"
focused_width() { e2e_image_title_box "$ws" active | cut -d' ' -f3; }
e2e_until 'test "$(focused_width)" = "$width"' ||
    e2e_fail "Snap left the window $(focused_width) wide, not $width"

# Edit > Cut from the menu: one image window is left, with the focus.
e2e_menu "$ws" "Edit" "Cut"
e2e_until 'test -z "$(e2e_image_title_box "$ws" inactive)"' || e2e_fail "Cut left two image windows"
e2e_until 'test -n "$(e2e_image_title_box "$ws" active)"' || e2e_fail "after Cut no image window has the focus"

# Help: the guide goes to the document opener; About shows.
e2e_menu "$ws" "Help" "#1"
e2e_until test -s "$E2E_TMP/opened" || e2e_fail "the guide was not handed to the document opener"
[[ "$(cat "$E2E_TMP/opened")" == */"Kalmio Guide.html" ]] ||
    e2e_fail "the document opener was given '$(cat "$E2E_TMP/opened")'"
e2e_menu "$ws" "Help" "#3"           # About, after the guide and a separator
e2e_dismiss "^About$"

(($(e2e_window_count "^Error") == 0)) || e2e_fail "a command reported an error"
e2e_program_running || e2e_fail "the program ended"
e2e_log "ok"
