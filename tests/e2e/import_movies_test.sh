#!/usr/bin/env bash
# File > Import Legacy Data File with the mouse on movies: a small motion-JPEG
# movie whose header announces frames its file cannot hold is refused with a
# message and opens nothing, the program goes on, and a real movie then
# imports into a new image window.
source "$(dirname "$0")/lib.sh"

corpus="$KALMIO_SOURCE_DIR/fuzz/corpus/avi_import"
cp "$corpus/repro-avi_import-1-hollow-frames.bin" "$E2E_TMP/hollow.avi"
cp "$corpus/seed-bgr24.avi" "$E2E_TMP/small.avi"

e2e_start_display
e2e_start_program
ws=$(e2e_wait_window "^Untitled Workspace")

empty=$(e2e_window_shot "$ws")
e2e_import_file "$ws" "$E2E_TMP/hollow.avi"
e2e_dismiss "^Error$"
e2e_program_running || e2e_fail "the program ended on the refused movie"
e2e_window_changed "$ws" "$empty" 1000 && e2e_fail "the refused movie changed the workspace"

e2e_import_file "$ws" "$E2E_TMP/small.avi"
e2e_until e2e_window_changed "$ws" "$empty" 1000 ||
    e2e_fail "the movie after the refused one did not open an image window"
e2e_log "ok"
