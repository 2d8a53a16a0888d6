#!/usr/bin/env bash
# File > Import Legacy Data File with the mouse on movies: a movie of a still
# scene (640 x 480, 80 frames: 17 KB of file for 74 MB of pixels) that the
# memory available cannot hold (lowered to 48 MB through KALMIO_MEMAVAILABLE)
# is refused with the out-of-memory messages and opens nothing, the program
# goes on and a small movie then imports; with the machine's own memory the
# still-scene movie imports into a new image window, and so does a small
# MPEG-4 movie (160 x 120), every frame read.
source "$(dirname "$0")/lib.sh"

ffmpeg -v error -y -f lavfi \
    -i 'testsrc=size=640x480:rate=25,trim=end_frame=1,loop=loop=-1:size=1' \
    -frames:v 80 -c:v libx264 -pix_fmt yuv420p "$E2E_TMP/still.avi" ||
    e2e_fail "ffmpeg did not make the movie"
ffmpeg -v error -y -f lavfi -i 'testsrc=size=160x120:rate=10' -frames:v 10 -c:v mpeg4 \
    -pix_fmt yuv420p "$E2E_TMP/mpeg4.avi" || e2e_fail "ffmpeg did not make the MPEG-4 movie"
cp "$KALMIO_SOURCE_DIR/fuzz/corpus/avi_import/seed-bgr24.avi" "$E2E_TMP/small.avi"

e2e_start_display
KALMIO_MEMAVAILABLE=48M e2e_start_program
ws=$(e2e_wait_window "^Untitled Workspace")

empty=$(e2e_window_shot "$ws")
e2e_import_file "$ws" "$E2E_TMP/still.avi"
e2e_dismiss "^Memory Allocation Error$"
e2e_dismiss "^Error opening file$"
e2e_program_running || e2e_fail "the program ended on the movie too large for its memory"
e2e_window_changed "$ws" "$empty" 1000 && e2e_fail "the refused movie changed the workspace"

e2e_import_file "$ws" "$E2E_TMP/small.avi"
e2e_until e2e_window_changed "$ws" "$empty" 1000 ||
    e2e_fail "the movie after the refused one did not open an image window"

e2e_stop_program
e2e_start_program
ws=$(e2e_wait_window "^Untitled Workspace")
empty=$(e2e_window_shot "$ws")
e2e_import_file "$ws" "$E2E_TMP/still.avi"
e2e_until e2e_window_changed "$ws" "$empty" 1000 ||
    e2e_fail "the still-scene movie did not open an image window"
e2e_program_running || e2e_fail "the program ended on the still-scene movie"

before=$(e2e_window_shot "$ws")
e2e_import_file "$ws" "$E2E_TMP/mpeg4.avi"
e2e_until e2e_window_changed "$ws" "$before" 1000 ||
    e2e_fail "the MPEG-4 movie did not open an image window"
e2e_until e2e_settled || e2e_fail "the program did not settle after the MPEG-4 import"
(($(e2e_window_count "^Warning$") == 0)) || e2e_fail "frames of the MPEG-4 movie could not be read"
e2e_log "ok"
