#!/usr/bin/env bash
# File > Open ICS File with the mouse on files that the ICS library could
# not read without crashing (a sensor key with nothing after it; more sensor
# channels than it holds; a byte order that points outside the element): the
# reader says it cannot open each file, the program keeps running, and the
# next good file opens in an image window.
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

image_focused() { test -n "$(e2e_image_title_box "$ws" active)"; }
e2e_open_file "$ws" "$(e2e_make_ics good 120 90 3)"
e2e_until image_focused || e2e_fail "the good file did not open after the damaged one"
(($(e2e_window_count "^Error") == 0)) || e2e_fail "the good file reported an error"
e2e_log "ok"
