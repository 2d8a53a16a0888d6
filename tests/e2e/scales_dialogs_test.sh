#!/usr/bin/env bash
# Save and Load Image Scales start in the folder of the file opened last: a
# plain file name typed into either dialog names a file there.
source "$(dirname "$0")/lib.sh"

e2e_start_display
e2e_start_program
ws=$(e2e_wait_window "^Untitled Workspace")
mkdir -p "$E2E_TMP/images"
image=$(e2e_make_ics cells 120 90 2)
mv "$image" "${image%.ics}.ids" "$E2E_TMP/images/"
e2e_open_file "$ws" "$E2E_TMP/images/cells.ics"

e2e_menu "$ws" "Scales" "Save Image Scales"
e2e_file_dialog "^Save Image Scales" "plain"
e2e_until test -s "$E2E_TMP/images/plain.txt" || e2e_fail "no scales file written beside the image"
[ "$(head -n 2 "$E2E_TMP/images/plain.txt")" = "$(printf 'Image Scales for Kalmio Multi-dimensional data\n1')" ] ||
    e2e_fail "the scales file starts with: $(head -n 2 "$E2E_TMP/images/plain.txt")"

e2e_menu "$ws" "Scales" "Load Image Scales"
e2e_file_dialog "^Load Image Scales" "plain.txt"
info=$(e2e_wait_window "^Information$|^Error$")
[ "$(e2e_window_title "$info")" = "Information" ] || e2e_fail "loading the scales file failed"
e2e_dismiss "^Information$"
e2e_log "ok"
