#!/usr/bin/env bash
# File > Import Legacy Data File with the mouse: the file typed into the
# import dialog opens in a new image window (a Bio-Rad PIC stack and an SDT
# image from real instruments); a file of another type is refused with a
# message and opens nothing.
source "$(dirname "$0")/lib.sh"

# Imports PATH through the menu and its file dialog.
import_file()
{
    local win=$1 path=$2
    e2e_menu "$win" "File" "Import Legacy Data File"
    e2e_file_dialog "^Import Data" "$path"
}

e2e_start_display
e2e_start_program
ws=$(e2e_wait_window "^Untitled Workspace")

# Another type: the message, and nothing opens.
echo "not an image" >"$E2E_TMP/notes.txt"
empty=$(e2e_window_shot "$ws")
import_file "$ws" "$E2E_TMP/notes.txt"
e2e_dismiss "^Error$"
e2e_window_changed "$ws" "$empty" 1000 && e2e_fail "a refused file changed the workspace"

# A 16-bit PIC stack: a new image window, shown focused.
import_file "$ws" "$KALMIO_REALDATA_DIR/pic/bioradvol.PIC"
e2e_until e2e_window_changed "$ws" "$empty" 1000 ||
    e2e_fail "the PIC stack did not open an image window"
focused=$(e2e_active_title_pixels "$ws")
((focused > 1000)) || e2e_fail "the PIC image window is not shown focused ($focused)"

# An SDT image: a second window, the picture changes again.
before=$(e2e_window_shot "$ws")
import_file "$ws" "$KALMIO_REALDATA_DIR/sdt/FLIM.sdt"
e2e_until e2e_window_changed "$ws" "$before" 1000 ||
    e2e_fail "the SDT file did not open an image window"
e2e_log "ok"
