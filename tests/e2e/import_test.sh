#!/usr/bin/env bash
# File > Import Legacy Data File with the mouse: the file typed into the
# import dialog opens in a new image window (a Bio-Rad PIC stack and an SDT
# image from real instruments); a file of another type, or a text file
# named as an SDT or PIC file, is refused with a message and opens nothing.
source "$(dirname "$0")/lib.sh"

e2e_start_display
e2e_start_program
ws=$(e2e_wait_window "^Untitled Workspace")

# Another type: the message, and nothing opens.
echo "not an image" >"$E2E_TMP/notes.txt"
empty=$(e2e_window_shot "$ws")
e2e_import_file "$ws" "$E2E_TMP/notes.txt"
e2e_dismiss "^Error$"
e2e_window_changed "$ws" "$empty" 1000 && e2e_fail "a refused file changed the workspace"

# Text files named as SDT and PIC files: each says it cannot be imported,
# nothing opens, and the program goes on (the next import still works).
printf 'Measurement notes, 3 May\nnothing was measured today: the laser was off.\n%.0s' 1 2 3 \
    >"$E2E_TMP/notes.sdt"
cp "$E2E_TMP/notes.sdt" "$E2E_TMP/notes.pic"
for file in notes.sdt notes.pic; do
    e2e_import_file "$ws" "$E2E_TMP/$file"
    e2e_dismiss "^Error$"
    (($(e2e_window_count "^(Error|Warning|Memory Allocation Error|Error opening file)$") == 0)) ||
        e2e_fail "$file: more than one message"
    e2e_program_running || e2e_fail "$file: the program ended"
    e2e_window_changed "$ws" "$empty" 1000 && e2e_fail "$file: a refused file changed the workspace"
done

# A 16-bit PIC stack: a new image window, shown focused.
e2e_import_file "$ws" "$KALMIO_REALDATA_DIR/pic/bioradvol.PIC"
e2e_until e2e_window_changed "$ws" "$empty" 1000 ||
    e2e_fail "the PIC stack did not open an image window"
focused=$(e2e_active_title_pixels "$ws")
((focused > 1000)) || e2e_fail "the PIC image window is not shown focused ($focused)"

# An SDT image: a second window, the picture changes again.
before=$(e2e_window_shot "$ws")
e2e_import_file "$ws" "$KALMIO_REALDATA_DIR/sdt/FLIM.sdt"
e2e_until e2e_window_changed "$ws" "$before" 1000 ||
    e2e_fail "the SDT file did not open an image window"
e2e_log "ok"
