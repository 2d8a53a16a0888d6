#!/usr/bin/env bash
# Saving and exporting with the mouse: Save All Files asks for a name for
# each image window and writes each one's data; Export as AVI movie writes
# one frame per plane. After each dialog the image window has the focus
# again, so its commands stay at hand.
source "$(dirname "$0")/lib.sh"

e2e_start_display
e2e_start_program
ws=$(e2e_wait_window "^Untitled Workspace")
e2e_open_file "$ws" "$(e2e_make_ics one 160 140 4)"
e2e_open_file "$ws" "$(e2e_make_ics two 120 100 3)"

save_as() { e2e_file_dialog "^Save Image$" "$1"; }

image_focused() { test -n "$(e2e_image_title_box "$ws" active)"; }

e2e_menu "$ws" "File" "Save All Files"
save_as "$E2E_TMP/saved-one.ics"
e2e_dismiss "^ICS File - GZIP Compression"
save_as "$E2E_TMP/saved-two.ics"
e2e_dismiss "^ICS File - GZIP Compression"
for pair in "one 160 140 4" "two 120 100 3"; do
    read -r name w h d <<<"$pair"
    sizes=$(grep -a -m1 "^layout	sizes" "$E2E_TMP/saved-$name.ics" | cut -f3-)
    [ "$sizes" = "8	$w	$h	$d" ] || e2e_fail "saved-$name.ics holds sizes '$sizes'"
done
e2e_until image_focused || e2e_fail "no image window has the focus after Save All Files"

# The image window on top (two, 3 planes) as a movie.
e2e_menu "$ws" "File" "Export as AVI movie"
save_as "$E2E_TMP/two.avi"
e2e_until test -s "$E2E_TMP/two.avi" || e2e_fail "no movie was written"
e2e_wait_no_window "^Saving AVI Image$"
probe=$(ffprobe -v error -count_frames -select_streams v:0 \
    -show_entries stream=width,height,nb_read_frames -of csv=p=0 "$E2E_TMP/two.avi")
[ "$probe" = "120,100,3" ] || e2e_fail "the movie holds '$probe' (width, height, frames)"
e2e_until image_focused || e2e_fail "no image window has the focus after Export as AVI movie"

# The commands of the image window still run from the menu bar.
e2e_menu "$ws" "File" "View Image Information"
info=$(e2e_wait_window "^Image Information$")
e2e_click_control "$info" INFO "Close"
e2e_wait_no_window "^Image Information$"

(($(e2e_window_count "^Error") == 0)) || e2e_fail "a command reported an error"
e2e_program_running || e2e_fail "the program ended"
e2e_log "ok"
