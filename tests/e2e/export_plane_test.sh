#!/usr/bin/env bash
# File > Export Plane as 2D Image with the mouse and the keyboard: a BMP
# name writes the plane; an .ics name, which takes no plane, says so and
# leaves no file.
source "$(dirname "$0")/lib.sh"

e2e_start_display
e2e_start_program
ws=$(e2e_wait_window "^Untitled Workspace")
e2e_open_file "$ws" "$KALMIO_REALDATA_DIR/ics/chromo3d.ics"
e2e_dismiss "^Warning$"   # the file has no axis labels

image_focused() { (($(e2e_active_title_pixels "$ws") > 1000)); }

# Types a file name into the save dialog that the command opens, with the
# image window focused (its commands are dimmed otherwise).
export_as()
{
    e2e_click_in "$ws" 200 200     # the image window's picture
    e2e_until image_focused || e2e_fail "the image window did not take the focus"
    e2e_menu "$ws" "File" "Export Plane as 2D Image"
    e2e_file_dialog "^Save Image$" "$1"
}

export_as "$E2E_TMP/plane.bmp"
e2e_until test -s "$E2E_TMP/plane.bmp" || e2e_fail "no BMP file was written"
[ "$(head -c 2 "$E2E_TMP/plane.bmp")" = "BM" ] || e2e_fail "plane.bmp is no BMP file"

export_as "$E2E_TMP/plane.ics"
e2e_dismiss "^ICS File - GZIP Compression$"
e2e_dismiss "^Error$"
[ ! -e "$E2E_TMP/plane.ics" ] || e2e_fail "an .ics name left a file"
e2e_log "ok"
