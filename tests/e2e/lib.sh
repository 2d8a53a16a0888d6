# Shell library for end-to-end tests: the real program on a private X
# server with a window manager, driven only by real pointer clicks and key
# presses (xdotool). Source it from a test script; see README.md.
#
# Environment (set by ctest, see tests/CMakeLists.txt):
#   KALMIO_BIN          the program
#   KALMIO_SOURCE_DIR   the source tree (menu layout is read from app/ui)
#   KALMIO_REALDATA_DIR real sample files
#   E2E_ARTIFACTS       where screenshots of a failing test are kept
#   E2E_SLOWDOWN        how many times slower the program's build runs (the
#                       sanitizer build's); every wait's limit is scaled by it

set -euo pipefail

E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/kalmio-e2e.XXXXXX")
E2E_PIDS=()          # processes this test started, stopped in reverse order
E2E_PROGRAM_PID=""
E2E_NAME=$(basename "$0" .sh)
E2E_UIR="${KALMIO_SOURCE_DIR:?}/app/ui/Kalmio_ui.uir"
# Seconds any single wait may take: a limit for a program that does not
# come, never a pace; passing runs wait only as long as the program takes,
# also on a loaded machine with the slowest build.
E2E_TIMEOUT="${E2E_TIMEOUT:-$((40 * ${E2E_SLOWDOWN:-1}))}"

e2e_log() { printf '[%s] %s\n' "$E2E_NAME" "$*" >&2; }

# Failing keeps a screenshot of the whole screen for the reader.
e2e_fail()
{
    e2e_log "FAIL: $*"
    if [ -n "${DISPLAY:-}" ]; then
        local dir="${E2E_ARTIFACTS:-${TMPDIR:-/tmp}/kalmio-e2e-artifacts}"
        mkdir -p "$dir"
        import -window root "$dir/$E2E_NAME-failure.png" 2>/dev/null &&
            e2e_log "screen at failure: $dir/$E2E_NAME-failure.png"
    fi
    exit 1
}

e2e_cleanup()
{
    local i
    for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do
        kill "${E2E_PIDS[i]}" 2>/dev/null || true
        wait "${E2E_PIDS[i]}" 2>/dev/null || true
    done
    rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT

# Polls until a condition holds, at most E2E_TIMEOUT seconds. One argument
# is a condition in shell text, evaluated anew at every poll, so that what
# the screen shows is looked at again each time (quote it in single quotes:
# e2e_until 'test -n "$(e2e_popup)"'); more arguments are a command run as
# given (e2e_until e2e_wm_running).
e2e_until()
{
    local e2e_deadline_=$((SECONDS + E2E_TIMEOUT))
    while :; do
        if (($# == 1)); then
            eval "$1" && return 0
        else
            "$@" && return 0
        fi
        if ((SECONDS >= e2e_deadline_)); then
            return 1
        fi
        sleep 0.1
    done
}

# ---------------------------------------------------------------------------
# Display

# A private X server (1280x1024, 24 bits) and openbox on it.
e2e_start_display()
{
    local fdfile="$E2E_TMP/display"
    exec 9>"$fdfile"
    Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$E2E_TMP/xvfb.log" 2>&1 &
    E2E_PIDS+=($!)
    exec 9>&-
    e2e_until test -s "$fdfile" || e2e_fail "Xvfb did not start"
    export DISPLAY=":$(head -n1 "$fdfile")"
    XDG_CONFIG_HOME="$E2E_TMP/wm" openbox >"$E2E_TMP/openbox.log" 2>&1 &
    E2E_PIDS+=($!)
    # openbox owns the window-manager selection once it runs.
    e2e_until e2e_wm_running || e2e_fail "openbox did not start"
}

e2e_wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }

# ---------------------------------------------------------------------------
# The program

# Starts the program with a configuration folder of its own and waits for
# its first workspace window.
e2e_start_program()
{
    mkdir -p "$E2E_TMP/config"
    XDG_CONFIG_HOME="$E2E_TMP/config" "${KALMIO_BIN:?}" >"$E2E_TMP/program.log" 2>&1 &
    E2E_PROGRAM_PID=$!
    E2E_PIDS+=($E2E_PROGRAM_PID)
    e2e_wait_window "Untitled Workspace" >/dev/null
}

# Stops the program if it still runs.
e2e_stop_program()
{
    [ -n "$E2E_PROGRAM_PID" ] || return 0
    kill "$E2E_PROGRAM_PID" 2>/dev/null || true
    wait "$E2E_PROGRAM_PID" 2>/dev/null || true
    E2E_PROGRAM_PID=""
}

# Waits until the program has ended by itself; fails after the timeout.
e2e_wait_program_exit()
{
    e2e_until bash -c "! kill -0 $E2E_PROGRAM_PID 2>/dev/null" || e2e_fail "the program did not end"
    wait "$E2E_PROGRAM_PID" 2>/dev/null || true
    E2E_PROGRAM_PID=""
}

e2e_program_running() { kill -0 "$E2E_PROGRAM_PID" 2>/dev/null; }

# ---------------------------------------------------------------------------
# Windows

# Ids of visible windows whose title matches an extended regular expression.
e2e_windows() { xdotool search --onlyvisible --name "$1" 2>/dev/null || true; }

e2e_window_count() { e2e_windows "$1" | wc -l; }

# Waits for a visible window whose title matches; prints its id.
e2e_wait_window()
{
    local id=""
    e2e_until bash -c "xdotool search --onlyvisible --name '$1' >/dev/null 2>&1" ||
        e2e_fail "no window titled '$1'"
    id=$(e2e_windows "$1" | tail -n1)
    echo "$id"
}

# Waits until no visible window's title matches.
e2e_wait_no_window()
{
    e2e_until bash -c "! xdotool search --onlyvisible --name '$1' >/dev/null 2>&1" ||
        e2e_fail "a window titled '$1' is still shown"
}

e2e_window_title() { xdotool getwindowname "$1"; }

# Whether a window (by id) still exists and is shown.
e2e_viewable() { [[ "$(xwininfo -id "$1" 2>/dev/null)" == *IsViewable* ]]; }

# Sets WX WY WW WH to a window's client area on the screen.
e2e_geometry()
{
    local info
    info=$(xwininfo -id "$1")
    WX=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
    WY=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
    WW=$(awk '/Width:/ {print $2}' <<<"$info")
    WH=$(awk '/Height:/ {print $2}' <<<"$info")
}

# Sets FX FY FW FH to a window's frame as the window manager draws it.
e2e_frame_geometry()
{
    local extents left right top bottom
    e2e_geometry "$1"
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ' ')
    IFS=, read -r left right top bottom <<<"${extents:-0,0,0,0}"
    FX=$((WX - left))
    FY=$((WY - top))
    FW=$((WW + left + right))
    FH=$((WH + top + bottom))
}

# The id of the window that has the keyboard focus.
e2e_focused_window() { xdotool getwindowfocus; }

# ---------------------------------------------------------------------------
# Input

e2e_click_at()
{
    xdotool mousemove --sync "$1" "$2"
    xdotool click 1
}

# Clicks at (x, y) relative to a window's client area.
e2e_click_in()
{
    e2e_geometry "$1"
    e2e_click_at $((WX + $2)) $((WY + $3))
}

# Key presses, in xdotool's names ("ctrl+w", "Return", "Page_Up").
e2e_keys() { xdotool key --delay 60 "$@"; }

e2e_type() { xdotool type --delay 20 "$1"; }

# ---------------------------------------------------------------------------
# Pictures

# A screenshot of the whole screen into a file (PNG); prints the file name.
e2e_screenshot()
{
    local file="${1:-$(mktemp "$E2E_TMP/shot.XXXXXX").png}"
    import -window root "$file"
    echo "$file"
}

# A screenshot of a rectangle of the screen, W H X Y [file]; prints the
# file name.
e2e_rect_shot()
{
    local full
    full=$(e2e_screenshot)
    local file="${5:-$(mktemp "$E2E_TMP/rect.XXXXXX").png}"
    convert "$full" -crop "${1}x${2}+${3}+${4}" +repage "$file"
    rm -f "$full"
    echo "$file"
}

# A screenshot of a window's client area; prints the file name.
e2e_window_shot()
{
    e2e_geometry "$1"
    e2e_rect_shot "$WW" "$WH" "$WX" "$WY" "${2:-}"
}

# Number of pixels that differ between two pictures of the same size.
e2e_pixels_differ()
{
    compare -metric AE "$1" "$2" null: 2>&1 | awk '{print int($1)}'
}

# Whether a window's client area now differs from an earlier picture of it
# in more than N pixels (poll it with e2e_until).
e2e_window_changed()
{
    local now
    now=$(e2e_window_shot "$1")
    (($(e2e_pixels_differ "$2" "$now") > $3))
}

# Runs of "ink" along one axis of a rectangle of a picture: prints one line
# "start end" (0-based, inclusive, relative to the rectangle) per run of
# columns (axis x) or rows (axis y) holding a pixel darker than the
# threshold; runs closer than the gap are joined.
e2e_ink_runs()
{
    local file=$1 axis=$2 x=$3 y=$4 w=$5 h=$6 threshold=$7 gap=$8
    convert "$file" -crop "${w}x${h}+${x}+${y}" +repage -colorspace gray -depth 8 \
        -compress none pgm:- |
        awk -v axis="$axis" -v thr="$threshold" -v gap="$gap" '
            BEGIN { n = 0 }
            { for (i = 1; i <= NF; i++) if ($i !~ /^#/) v[n++] = $i }
            END {
                w = v[1]; h = v[2]; k = 4
                len = axis == "x" ? w : h
                for (i = 0; i < len; i++) ink[i] = 0
                for (r = 0; r < h; r++)
                    for (c = 0; c < w; c++) {
                        if (v[k] < thr) ink[axis == "x" ? c : r] = 1
                        k++
                    }
                start = -1
                for (i = 0; i < len; i++) {
                    if (!ink[i]) continue
                    if (start >= 0 && i - end <= gap) { end = i; continue }
                    if (start >= 0) print start, end
                    start = i; end = i
                }
                if (start >= 0) print start, end
            }'
}

# ---------------------------------------------------------------------------
# Menus, found on the screen and clicked like a user does

# Entries of one menu of the workspace menu bar as the resource file lists
# them: "I text" for an item or submenu, "S" for a separator. With a second
# argument, the entries of that submenu of the menu.
e2e_menu_entries()
{
    awk -v menu="$1" -v sub_="${2:-}" '
        function text(line) { match(line, /"[^"]*"/); t = substr(line, RSTART + 1, RLENGTH - 2)
                              gsub(/__/, "", t); return t }
        /^menubar MAINMENU / { inbar = 1; next }
        /^[^ ]/ { inbar = 0 }
        !inbar { next }
        /^  menu / { inmenu = text($0) == menu; insub = 0; next }
        !inmenu || $1 == "end" { next }
        /^    / && !/^      / {
            insub = ($1 == "submenu" && sub_ != "" && text($0) == sub_)
            if (sub_ == "") print ($1 == "separator" ? "S" : "I " text($0))
            next
        }
        /^      / && insub { print ($1 == "separator" ? "S" : "I " text($0)) }
    ' "$E2E_UIR"
}

# Titles of the menu bar, in order.
e2e_menu_titles()
{
    awk '/^menubar MAINMENU / { inbar = 1; next } /^[^ ]/ { inbar = 0 }
         inbar && /^  menu / { match($0, /"[^"]*"/); print substr($0, RSTART + 1, RLENGTH - 2) }' "$E2E_UIR"
}

# The program's popup (menu) window that appeared last; empty when none.
e2e_popup()
{
    local w
    for w in $(xdotool search --onlyvisible --classname kalmio 2>/dev/null); do
        if xwininfo -id "$w" | grep -q "Override Redirect State: yes"; then
            e2e_geometry "$w"
            if ((WW > 20 && WH > 20)); then
                echo "$w"
            fi
        fi
    done | tail -n1
}

# Index (1-based) of a text among entries; separators count.
e2e_entry_index()
{
    local wanted=$1 i=0 kind rest
    while IFS= read -r line; do
        i=$((i + 1))
        if [ "$line" = "I $wanted" ]; then
            echo "$i"
            return 0
        fi
    done
    return 1
}

# Reads the rows of a popup menu on the screen: sets E2E_ROWS to their
# kinds ("I" item, "S" separator) and E2E_ROW_Y to the screen row of entry
# INDEX (empty when there is none); true when the kinds begin with EXPECTED.
e2e_read_popup_rows()
{
    local popup=$1 index=$2 expected=$3 shot runs a b row=0
    e2e_geometry "$popup" 2>/dev/null || return 1
    local px=$WX py=$WY pw=$WW ph=$WH
    shot=$(e2e_screenshot)
    # Text, dimmed text and separator lines are all darker than the menu.
    runs=$(e2e_ink_runs "$shot" y $((px + 4)) $((py + 3)) $((pw - 8)) $((ph - 6)) 225 2)
    E2E_ROWS="" E2E_ROW_Y=""
    while read -r a b; do
        [ -n "$a" ] || continue
        row=$((row + 1))
        if ((b - a <= 2)); then E2E_ROWS+="S"; else E2E_ROWS+="I"; fi
        if ((row == index)); then E2E_ROW_Y=$(((a + b) / 2 + py + 3)); fi
    done <<<"$runs"
    [[ "$E2E_ROWS" == "$expected"* ]]
}

# Opens a popup menu already on the screen at entry N (1-based, separators
# counted) by clicking it; the rows of the popup are found on the screen and
# their kinds must match the resource's entries (items may follow for lists
# the program appends, as the Window and Help menus have). A popup still
# being drawn is looked at again.
e2e_click_popup_entry()
{
    local popup=$1 index=$2 entries=$3 expected
    expected=$(awk '{printf "%s", $1}' <<<"$entries")
    e2e_until e2e_read_popup_rows "$popup" "$index" "$expected" ||
        e2e_fail "menu rows on screen ($E2E_ROWS) do not match the menu ($expected)"
    [ -n "$E2E_ROW_Y" ] || e2e_fail "menu has no entry $index"
    e2e_geometry "$popup"
    e2e_click_at $((WX + WW / 3)) "$E2E_ROW_Y"
}

# Clicks a command by its menu path, as a user does: the title in the menu
# bar of a workspace window, then the item (and the submenu item):
#   e2e_menu WINDOW "File" "Open ICS File"
#   e2e_menu WINDOW "Colour" "Apply" "Red"
#   e2e_menu WINDOW "Window" "#7"     (entry 7, for appended items)
e2e_menu()
{
    local win=$1 title=$2 item=$3 subitem=${4:-}
    e2e_click_menu_title "$win" "$title"
    local popup
    e2e_until 'test -n "$(e2e_popup)"' || e2e_fail "menu '$title' did not open"
    popup=$(e2e_popup)
    local entries index
    entries=$(e2e_menu_entries "$title")
    if [[ "$item" == "#"* ]]; then
        index=${item#\#}
    else
        index=$(e2e_entry_index "$item" <<<"$entries") || e2e_fail "no item '$item' in '$title'"
    fi
    if [ -z "$subitem" ]; then
        e2e_click_popup_entry "$popup" "$index" "$entries"
        return 0
    fi
    e2e_click_popup_entry "$popup" "$index" "$entries"
    local sub
    e2e_until 'test "$(e2e_popup)" != "$popup"' || e2e_fail "submenu '$item' did not open"
    sub=$(e2e_popup)
    entries=$(e2e_menu_entries "$title" "$item")
    index=$(e2e_entry_index "$subitem" <<<"$entries") || e2e_fail "no item '$subitem' in '$item'"
    e2e_click_popup_entry "$sub" "$index" "$entries"
}

# Reads a workspace window's menu bar on the screen: sets E2E_RUNS to the
# columns of its titles, one "start end" line each; true when it shows them
# all.
e2e_read_menu_bar()
{
    local shot
    e2e_geometry "$1"
    shot=$(e2e_screenshot)
    E2E_RUNS=$(e2e_ink_runs "$shot" x $((WX + 2)) $((WY + 5)) $((WW - 4)) 12 110 7)
    [ "$(wc -l <<<"$E2E_RUNS")" -eq "$(e2e_menu_titles | wc -l)" ]
}

# Clicks a title of a workspace window's menu bar (once the bar is drawn).
e2e_click_menu_title()
{
    local win=$1 title=$2 index
    index=$(e2e_menu_titles | awk -v t="$title" '$0 == t { print NR; exit }')
    [ -n "$index" ] || e2e_fail "no menu '$title'"
    e2e_until e2e_read_menu_bar "$win" ||
        e2e_fail "the menu bar on screen does not show $(e2e_menu_titles | wc -l) menus"
    local a b
    read -r a b < <(sed -n "${index}p" <<<"$E2E_RUNS")
    e2e_geometry "$win"
    e2e_click_at $((WX + 2 + (a + b) / 2)) $((WY + 11))
}

# ---------------------------------------------------------------------------
# Toolbar

# The workspace toolbar's positions (the program counts separators) that
# hold buttons, left to right.
E2E_TOOLBAR_BUTTONS=(1 3 4 5 7 8 9 11 12 14 15)

# Clicks toolbar button N of a workspace window (1-based, separators
# counted, as the program numbers them).
# Reads a workspace window's toolbar on the screen: sets E2E_RUNS to the
# columns of its buttons, one "start end" line each; true when it shows
# them all.
e2e_read_toolbar()
{
    local shot
    e2e_geometry "$1"
    # No button may show the pointer's hover frame in the picture.
    xdotool mousemove --sync $((WX + WW - 20)) $((WY + 35))
    shot=$(e2e_screenshot)
    # The icons stand out from the bar's background (the separators barely
    # do); the bar sits right under the menu bar.
    E2E_RUNS=$(e2e_ink_runs "$shot" x $((WX + 2)) $((WY + 26)) $((WW / 2)) 18 200 3)
    [ "$(wc -l <<<"$E2E_RUNS")" -eq ${#E2E_TOOLBAR_BUTTONS[@]} ]
}

e2e_click_toolbar()
{
    local win=$1 position=$2
    e2e_until e2e_read_toolbar "$win" ||
        e2e_fail "the toolbar on screen does not show ${#E2E_TOOLBAR_BUTTONS[@]} buttons"
    e2e_geometry "$win"
    local n=0 a b
    while read -r a b; do
        if [ "${E2E_TOOLBAR_BUTTONS[n]}" = "$position" ]; then
            e2e_click_at $((WX + 2 + (a + b) / 2)) $((WY + 35))
            return 0
        fi
        n=$((n + 1))
    done <<<"$E2E_RUNS"
    e2e_fail "toolbar has no button at position $position"
}

# ---------------------------------------------------------------------------
# Files

# CPU time (clock ticks) the X server, the window manager and the program
# have used so far.
e2e_cpu_ticks()
{
    local pid
    for pid in "${E2E_PIDS[@]}"; do
        # The fields after the command name, whose brackets may hold spaces.
        sed 's/^.*) //' "/proc/$pid/stat" 2>/dev/null || true
    done | awk '{ t += $12 + $13 } END { print t + 0 }'
}

# Whether the X server, the window manager and the program have handled
# all they were given: together they use next to no CPU time (a blinking
# text cursor costs a little) for half a second. A process that is slowed
# down by a loaded machine still uses CPU time while it works.
e2e_settled()
{
    local before
    before=$(e2e_cpu_ticks)
    sleep 0.5
    (($(e2e_cpu_ticks) - before <= 3))
}

# Types a full path into the dialog DIALOG (a window id) once it has the
# focus, presses Return, and waits until the condition TAKEN holds (shell
# text, as e2e_until takes it). A file dialog still listing its folder may
# drop keys typed into it: when it still shows with the focus once
# everything has settled, the path is typed again. It is never typed again
# while the program may still be busy with the keys, which would then reach
# the window behind the dialog.
e2e_type_path()
{
    local dialog=$1 path=$2 taken=$3 attempt
    for attempt in 1 2 3; do
        e2e_until 'test "$(e2e_focused_window)" = "$dialog"' || e2e_fail "the dialog has no focus"
        e2e_keys ctrl+a
        e2e_type "$path"
        e2e_keys Return
        e2e_until 'eval "$taken" || { e2e_settled && test "$(e2e_focused_window)" = "$dialog"; }' ||
            e2e_fail "the dialog neither took '$path' nor settled"
        if eval "$taken"; then
            return 0
        fi
        e2e_log "the dialog kept the window open; typing the path again"
    done
    e2e_fail "the dialog did not take '$path'"
}

# Types a full path into a file dialog titled TITLE (an extended regular
# expression) once it shows and has the focus (on a busy machine it shows
# before it gets it; its file name box has the focus then), takes it and
# waits until the dialog is gone and the program has settled: what it does
# with the file (an image window, a message) is then on the screen.
e2e_file_dialog()
{
    local title=$1 path=$2 dialog
    dialog=$(e2e_wait_window "$title")
    e2e_type_path "$dialog" "$path" '! e2e_viewable "$dialog"'
    e2e_until e2e_settled || e2e_fail "the program did not settle after the dialog '$title'"
}

# Opens an ICS file through File > Open ICS File, typing its full path into
# the file dialog.
e2e_open_file()
{
    e2e_menu "$1" "File" "Open ICS File"
    e2e_file_dialog "^Open Image" "$2"
}

# Imports a file through File > Import Legacy Data File: e2e_import_file WINDOW PATH
e2e_import_file()
{
    e2e_menu "$1" "File" "Import Legacy Data File"
    e2e_file_dialog "^Import Data" "$2"
}

# Answers a message window by pressing Return (its default button) once it
# shows; waits until it is gone.
e2e_dismiss()
{
    local win
    win=$(e2e_wait_window "$1")
    e2e_until 'test "$(e2e_focused_window)" = "$win"' || e2e_fail "window '$1' has no focus"
    e2e_keys Return
    e2e_wait_no_window "$1"
}

# Closes a top-level window with the close button of its frame, as a user
# does (the window manager asks the program to close it).
e2e_close_by_frame()
{
    e2e_frame_geometry "$1"
    local top=$((WY - FY))
    e2e_click_at $((FX + FW - top / 2 - 2)) $((FY + top / 2))
}

# Number of pixels of one exact colour ("#305090") in a rectangle of a
# picture.
e2e_colour_count()
{
    local file=$1 colour=$2 x=$3 y=$4 w=$5 h=$6
    convert "$file" -crop "${w}x${h}+${x}+${y}" +repage -fill black +opaque "$colour" \
        -fill white -opaque "$colour" -colorspace gray -format "%[fx:round(mean*w*h)]" info:
}

# The title bar of the image window that has the focus is drawn in this
# colour, an image window without it in grey.
E2E_ACTIVE_TITLE="#305090"

# Number of pixels of active image-window title bar inside a workspace
# window (a focused image window shows some thousands).
e2e_active_title_pixels()
{
    local shot
    shot=$(e2e_screenshot)
    e2e_geometry "$1"
    e2e_colour_count "$shot" "$E2E_ACTIVE_TITLE" "$WX" "$WY" "$WW" "$WH"
}

# Clicks a control of a top-level window by the control's place in the
# resource files: e2e_click_control WINDOW PANEL_CONSTANT "Label".
e2e_click_control()
{
    local win=$1 panel=$2 label=$3 at
    at=$(awk -v panel="$panel" -v label="$label" '
        /^panel / { inpanel = $2 == panel; next }
        inpanel && /^  control / { incontrol = 1; found = 0; next }
        inpanel && incontrol && /^    label / { found = index($0, "\"" label "\"") > 0 }
        inpanel && incontrol && found && /^    top / {
            for (i = 1; i < NF; i++) g[$i] = $(i + 1)
            print g["left"] + int(g["width"] / 2), g["top"] + int(g["height"] / 2); exit
        }
        /^  end/ { incontrol = 0 }' "$KALMIO_SOURCE_DIR"/app/ui/*.uir)
    [ -n "$at" ] || e2e_fail "no control '$label' on $panel"
    e2e_click_in "$win" $at
}

# Bounding box "X Y W H" (on the screen) of the pixels of one exact colour
# in a rectangle of a picture; nothing when there is none.
e2e_colour_box()
{
    local file=$1 colour=$2 x=$3 y=$4 w=$5 h=$6 box
    box=$(convert "$file" -crop "${w}x${h}+${x}+${y}" +repage -fill black +opaque "$colour" \
        -fill white -opaque "$colour" -colorspace gray -format "%@" info: 2>/dev/null)
    [[ "$box" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 0
    local bw=${BASH_REMATCH[1]} bh=${BASH_REMATCH[2]} bx=${BASH_REMATCH[3]} by=${BASH_REMATCH[4]}
    ((bw > 1 && bh > 1)) || return 0
    echo $((x + bx)) $((y + by)) "$bw" "$bh"
}

E2E_INACTIVE_TITLE="#808088"

# Title bar of an image window inside a workspace window, "X Y W H" on the
# screen: the focused one (active) or the visible part of the others
# (inactive); nothing when there is none.
e2e_image_title_box()
{
    local shot colour=$E2E_ACTIVE_TITLE
    [ "$2" = active ] || colour=$E2E_INACTIVE_TITLE
    shot=$(e2e_screenshot)
    e2e_geometry "$1"
    e2e_colour_box "$shot" "$colour" "$WX" "$WY" "$WW" "$WH"
}

# Writes a small ICS 1.0 file pair (8-bit, sizes W H [D]) with a smooth
# pattern into the test's folder; prints the .ics path.
e2e_make_ics()
{
    local name=$1 w=$2 h=$3 d=${4:-1}
    local base="$E2E_TMP/$name"
    {
        printf '\t\n'
        printf 'ics_version\t1.0\n'
        printf 'filename\t%s\n' "$name"
        printf 'layout\tparameters\t4\n'
        printf 'layout\torder\tbits\tx\ty\tz\n'
        printf 'layout\tsizes\t8\t%d\t%d\t%d\n' "$w" "$h" "$d"
        printf 'layout\tcoordinates\tvideo\n'
        printf 'layout\tsignificant_bits\t8\n'
        printf 'representation\tformat\tinteger\n'
        printf 'representation\tsign\tunsigned\n'
        printf 'representation\tcompression\tuncompressed\n'
        printf 'representation\tbyte_order\t1\n'
        printf 'history\tLabels\tx y z\n'
    } >"$base.ics"
    perl -e 'my ($w, $h, $d) = @ARGV;
             for my $z (0 .. $d - 1) { for my $y (0 .. $h - 1) { for my $x (0 .. $w - 1) {
                 print chr(int(($x * 255) / $w + ($y * 64) / $h + $z * 40) % 256) } } }' \
        "$w" "$h" "$d" >"$base.ids"
    echo "$base.ics"
}

# Pixels of a picture by kind, as "grey red green blue other": grey where
# the three channels are equal, red (green, blue) where only that channel is
# lit; black counts as grey.
e2e_pixel_kinds()
{
    convert "$1" -depth 8 -compress none ppm:- |
        awk '{ for (i = 1; i <= NF; i++) if ($i !~ /^#/) v[n++] = $i }
             END {
                 for (k = 4; k + 2 < n; k += 3) {
                     r = v[k]; g = v[k + 1]; b = v[k + 2]
                     if (r == g && g == b) grey++
                     else if (g == 0 && b == 0) red++
                     else if (r == 0 && b == 0) green++
                     else if (r == 0 && g == 0) blue++
                     else other++
                 }
                 print grey + 0, red + 0, green + 0, blue + 0, other + 0
             }'
}
