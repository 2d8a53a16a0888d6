#!/usr/bin/env bash
# File > Open ICS File with the mouse on files that the ICS library could
# not read without crashing (a sensor key with nothing after it; more sensor
# channels than it holds; a byte order that points outside the element;
# compress data that name a code they never defined): the reader says it
# cannot open each file, the program keeps running, and the next good file
# opens in an image window, as does a good file of compress data over the
# size the reader reads at once.
source "$(dirname "$0")/lib.sh"

e2e_start_display
e2e_start_program
ws=$(e2e_wait_window "^Untitled Workspace")

# name, header lines after the first three
damaged=(
  "sensor-key" 'layout\ts_states\n'
  "channels" 'sensor\ts_params\tChannels\t100000\n'
  "byteorder" 'layout\tparameters\t3\nlayout\torder\tbits\tx\ty\nlayout\tsizes\t8\t2\t2\nrepresentation\tformat\tinteger\nrepresentation\tsign\tunsigned\nrepresentation\tbyte_order\t100000000\nend\nAAAA'
)
for ((i = 0; i < ${#damaged[@]}; i += 2)); do
  bad="$E2E_TMP/${damaged[i]}.ics"
  printf '\t\nics_version\t2.0\nfilename\tx\n%b' "${damaged[i + 1]}" >"$bad"
  e2e_open_file "$ws" "$bad"
  e2e_dismiss "^Error$"
  e2e_program_running || e2e_fail "the program ended on the damaged header ${damaged[i]}"
  (($(e2e_window_count "^Error") == 0)) || e2e_fail "more than one message for ${damaged[i]}"
done

# The compress data three times over, after the damaged headers: freed
# memory of earlier reads is there to be followed.
# Each read says "Error reading image data.", and then the workspace that
# there was an error loading the file and that it could not be loaded: three
# messages, one after the other.
dismiss_one()
{
  local win
  win=$(e2e_wait_window "^Error$")
  e2e_until 'test "$(e2e_focused_window)" = "$win"' || e2e_fail "the message has no focus"
  e2e_keys Return
  e2e_until '! e2e_viewable "$win"' || e2e_fail "the message stayed"
}
hostile="$KALMIO_REALDATA_DIR/../hostile/ics-10-compress"
cp "$hostile.ics" "$hostile.ids.Z" "$E2E_TMP/"
for _ in 1 2 3; do
  e2e_open_file "$ws" "$E2E_TMP/ics-10-compress.ics"
  dismiss_one
  dismiss_one
  dismiss_one
  e2e_wait_no_window "^Error$"
  e2e_program_running || e2e_fail "the program ended on compress data with an undefined code"
done

image_focused() { test -n "$(e2e_image_title_box "$ws" active)"; }
e2e_open_file "$ws" "$(e2e_make_ics good 120 90 3)"
e2e_until image_focused || e2e_fail "the good file did not open after the damaged one"
(($(e2e_window_count "^Error") == 0)) || e2e_fail "the good file reported an error"

# 6 MB of compress data (.ids.Z beside a version 1 header).
packed=$(e2e_make_ics packed 1024 1024 6)
compress -b 16 -f "${packed%.ics}.ids" || e2e_fail "compress failed"
# Its image window, opened over the good file's, takes the active title.
before=$(e2e_image_title_box "$ws" active)
e2e_open_file "$ws" "$packed"
opened() { local now; now=$(e2e_image_title_box "$ws" active); test -n "$now" && test "$now" != "$before"; }
e2e_until opened || e2e_fail "the compress file did not open"
(($(e2e_window_count "^Error") == 0)) || e2e_fail "the compress file reported an error"
e2e_log "ok"
