#!/usr/bin/env bash
# Edit > Copy, Paste and Cut, and Scales > Save and Load Image Scales, with
# the mouse and the keyboard: Paste shows a new image window, Cut takes it
# away again, and the scales file written through the real file dialog
# loads back.
source "$(dirname "$0")/lib.sh"

e2e_start_display
e2e_start_program
ws=$(e2e_wait_window "^Untitled Workspace")
e2e_open_file "$ws" "$KALMIO_REALDATA_DIR/ics/chromo3d.ics"
e2e_dismiss "^Warning$"   # the file has no axis labels

one=$(e2e_window_shot "$ws")
e2e_menu "$ws" "Edit" "Copy"
e2e_menu "$ws" "Edit" "Paste"
e2e_until e2e_window_changed "$ws" "$one" 1000 || e2e_fail "Paste showed no new image window"

two=$(e2e_window_shot "$ws")
e2e_keys ctrl+x
e2e_until e2e_window_changed "$ws" "$two" 1000 || e2e_fail "Cut left the pasted window"

# Paste from the toolbar (position 9) brings it back.
three=$(e2e_window_shot "$ws")
e2e_click_toolbar "$ws" 9
e2e_until e2e_window_changed "$ws" "$three" 1000 || e2e_fail "the Paste button did nothing"

file="$E2E_TMP/scales.txt"
e2e_menu "$ws" "Scales" "Save Image Scales"
e2e_file_dialog "^Save Image Scales" "$file"
e2e_until test -s "$file" || e2e_fail "no scales file written"
[ "$(head -n 2 "$file")" = "$(printf 'Image Scales for Kalmio Multi-dimensional data\n2')" ] ||
    e2e_fail "scales file starts with: $(head -n 2 "$file")"

e2e_menu "$ws" "Scales" "Load Image Scales"
e2e_file_dialog "^Load Image Scales" "$file"
e2e_dismiss "^Information$"
e2e_log "ok"
