#!/usr/bin/env bash
# File > Save File onto an existing ICS file that the user may not write:
# after the dialog's question whether to replace it, the save is refused
# with an error and the file stays as it was, with nothing left beside it;
# a save to a new name in the same folder is written, and so is a save
# through a link to a file of another name. File modes mean
# nothing to root, so when the test runs as root the program runs as the
# unprivileged user nobody.
source "$(dirname "$0")/lib.sh"

run_as=()
if [ "$(id -u)" = 0 ]; then
    uid=$(id -u nobody 2>/dev/null || echo 65534)
    gid=$(id -g nobody 2>/dev/null || echo 65534)
    run_as=(setpriv --reuid="$uid" --regid="$gid" --clear-groups)
fi
as_user() { [ ${#run_as[@]} -eq 0 ] || chown "$uid:$gid" "$@"; }

chmod 755 "$E2E_TMP"
mkdir -p "$E2E_TMP/config" "$E2E_TMP/out"
as_user "$E2E_TMP/config" "$E2E_TMP/out"

e2e_start_display
# The program as e2e_start_program starts it, as the unprivileged user.
XDG_CONFIG_HOME="$E2E_TMP/config" "${run_as[@]}" "${KALMIO_BIN:?}" >"$E2E_TMP/program.log" 2>&1 &
E2E_PROGRAM_PID=$!
E2E_PIDS+=($E2E_PROGRAM_PID)
ws=$(e2e_wait_window "^Untitled Workspace")
e2e_open_file "$ws" "$(e2e_make_ics cell 120 90 3)"

target="$E2E_TMP/out/protected.ics"
printf 'old contents\n' >"$target"
as_user "$target"
chmod 0444 "$target"

two_dialogs() { (($(e2e_window_count "^Save Image$") >= 2)); }

# Types the path of an existing file into the save dialog and answers yes
# to the dialog's question whether to replace it.
save_over()
{
    local dialog
    dialog=$(e2e_wait_window "^Save Image$")
    e2e_type_path "$dialog" "$1" two_dialogs
    e2e_until 'test "$(e2e_focused_window)" != "$dialog"' || e2e_fail "the question has no focus"
    e2e_keys y
    e2e_wait_no_window "^Save Image$"
}

e2e_menu "$ws" "File" "Save File"
save_over "$target"
e2e_dismiss "^ICS File - GZIP Compression"
e2e_dismiss "^Error$"
[ "$(cat "$target")" = "old contents" ] || e2e_fail "the write-protected file was changed"
[ "$(stat -c %a "$target")" = 444 ] || e2e_fail "the file's mode became $(stat -c %a "$target")"
[ "$(ls -A "$E2E_TMP/out")" = "protected.ics" ] ||
    e2e_fail "the folder holds: $(ls -A "$E2E_TMP/out" | tr '\n' ' ')"

# The same user may write a new file there.
e2e_menu "$ws" "File" "Save File"
e2e_file_dialog "^Save Image$" "$E2E_TMP/out/fresh.ics"
e2e_dismiss "^ICS File - GZIP Compression"
e2e_until test -s "$E2E_TMP/out/fresh.ics" || e2e_fail "the new file was not written"
sizes=$(grep -a -m1 "^layout	sizes" "$E2E_TMP/out/fresh.ics" | cut -f3-)
[ "$sizes" = "8	120	90	3" ] || e2e_fail "fresh.ics holds sizes '$sizes'"
(($(e2e_window_count "^Error") == 0)) || e2e_fail "the second save reported an error"

# A save over the user's own link to a file not named .ics writes the ICS
# file into the file the link leads to, and the link stays a link.
printf 'run 42\n' >"$E2E_TMP/out/run-42"
ln -s run-42 "$E2E_TMP/out/latest.ics"
as_user "$E2E_TMP/out/run-42"
[ ${#run_as[@]} -eq 0 ] || chown -h "$uid:$gid" "$E2E_TMP/out/latest.ics"
e2e_menu "$ws" "File" "Save File"
save_over "$E2E_TMP/out/latest.ics"
e2e_dismiss "^ICS File - GZIP Compression"
e2e_until 'grep -aq "^layout	sizes	8	120	90	3" "$E2E_TMP/out/run-42"' ||
    e2e_fail "the file the link leads to holds: $(head -c 200 "$E2E_TMP/out/run-42")"
[ "$(readlink "$E2E_TMP/out/latest.ics")" = run-42 ] || e2e_fail "the link was replaced"
[ "$(ls -A "$E2E_TMP/out" | tr '\n' ' ')" = "fresh.ics latest.ics protected.ics run-42 " ] ||
    e2e_fail "the folder holds: $(ls -A "$E2E_TMP/out" | tr '\n' ' ')"
(($(e2e_window_count "^Error") == 0)) || e2e_fail "the save through the link reported an error"
e2e_program_running || e2e_fail "the program ended"
e2e_log "ok"
