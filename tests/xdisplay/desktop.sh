# shellcheck shell=bash
# Sourced by the X display tests: the program (desktopprobe) on an Xvfb of the test's own, with
# or without a window manager, acted on from outside through the X server as a person would.
#   NAME: set by the test before sourcing; prefixes every message.
#   need TOOL...: skip when one is missing. skip WHY: exits 77 (skipped); in CI (CI=true), where
#     every tool is installed, fails instead.
#   desktop_start PROGRAM [openbox]: an Xvfb (one 1920 x 1080 screen), openbox when asked for, and
#     the program in $work/run, its stdout in $work/trace and its stderr in $work/notes; returns
#     once both windows are shown: when the probe has said where they are, or for another program
#     (pickup-demo), once both are mapped (their X ids then in $operator_window, $pad_window).
#     desktop_stop ends what desktop_start started.
#   noted WHAT: the rest of the probe's first "probe WHAT ..." line ("noted at ok" -> "X Y").
#   wait_line FILE REGEX [COUNT [SECONDS]]: until FILE has COUNT lines matching (default 1, 10 s).
#   now_ms: the wall clock in milliseconds, the probe's clock too.
#   tap X Y / stroke X Y X Y...: the pen on the pad window, as the mouse (root pixels).
#   focused: Qt's active window and focus widget, as the probe last said ("frmVelnorDemo cboName").
#   tab_to WIDGET: Tab until Qt says WIDGET of the operator window has the focus (8 Tabs at most).
#   wait_gone [SECONDS]: until the program has ended; sets $gone_ms to when it was seen gone.
source "$(dirname "${BASH_SOURCE[0]}")/../window/xvfb.sh"

fail() { echo "$NAME: $*" >&2; exit 1; }

# XDG_RUNTIME_DIR for whatever the test runs, the offscreen replay included.
mkdir -m 700 "$work/runtime"

skip() {
    [ "${CI:-}" = true ] && fail "$*, and CI must run this test"
    echo "$NAME: skipped, $*"
    exit 77
}

need() {
    for tool in "$@"; do
        command -v "$tool" >/dev/null || skip "$tool is missing"
    done
}

program_pid=
openbox_pid=
desktop_stop() {
    [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
    [ -z "$program_pid" ] || wait "$program_pid" 2>/dev/null || true
    [ -z "$openbox_pid" ] || kill "$openbox_pid" 2>/dev/null || true
    [ -z "$openbox_pid" ] || wait "$openbox_pid" 2>/dev/null || true
    program_pid=
    openbox_pid=
    xvfb_stop
}
trap 'desktop_stop; rm -rf "$work"' EXIT

now_ms() {
    local micro=${EPOCHREALTIME/[.,]/}
    echo $((micro / 1000))
}

wait_line() {
    local file=$1 regex=$2 count=${3:-1} seconds=${4:-10} i
    for ((i = 0; i < seconds * 50; i++)); do
        [ "$(grep -cE -- "$regex" "$file" 2>/dev/null)" -ge "$count" ] && return 0
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.02
    done
    [ "$(grep -cE -- "$regex" "$file" 2>/dev/null)" -ge "$count" ] && return 0
    fail "waited in vain for $count line(s) of ${file##*/} matching '$regex'"
}

noted() {
    sed -n "s/^probe $1 //p" "$work/notes" | head -n 1
}

# The environment of everything the test starts: nothing of the user's desktop, nothing written
# outside the test's folder. Set by desktop_start.
desktop_env=()

operator_window=
pad_window=
desktop_start() {
    local program=$1 manager=${2:-}
    mkdir -p "$work/run" "$work/config" "$work/cache" "$work/data"
    : > "$work/trace"
    : > "$work/notes"
    xvfb_start "$NAME" 1920x1080x24
    export DISPLAY=":$display"
    desktop_env=(env -u WAYLAND_DISPLAY -u SESSION_MANAGER DISPLAY=":$display" QT_QPA_PLATFORM=xcb
        XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
        XDG_DATA_HOME="$work/data")
    if [ "$manager" = openbox ]; then
        rm -f "$work/openbox-ready"
        "${desktop_env[@]}" openbox --sm-disable --startup "touch $work/openbox-ready" > "$work/openbox.log" 2>&1 &
        openbox_pid=$!
        local i
        for ((i = 0; i < 250; i++)); do [ -e "$work/openbox-ready" ] && break; sleep 0.02; done
        [ -e "$work/openbox-ready" ] || { cat "$work/openbox.log" >&2; fail "openbox did not start"; }
    fi
    (cd "$work/run" && exec "${desktop_env[@]}" "$program") > "$work/trace" 2> "$work/notes" &
    program_pid=$!
    if [ "${program##*/}" = desktopprobe ]; then
        wait_line "$work/notes" '^probe focus ' 1 20
        operator_window=$(noted "window operator")
        pad_window=$(noted "window pad")
        return
    fi
    local i
    for ((i = 0; i < 1000; i++)); do
        operator_window=$(xdotool search --onlyvisible --name '^Brenlow Velnor Demo$' 2>/dev/null | head -n 1 || true)
        pad_window=$(xdotool search --onlyvisible --name '^Velnor signature pad' 2>/dev/null | head -n 1 || true)
        [ -n "$operator_window" ] && [ -n "$pad_window" ] && return
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.02
    done
    cat "$work/notes" >&2
    fail "${program##*/} did not show both its windows"
}

tap() {
    xdotool mousemove "$1" "$2" click 1
}

stroke() {
    xdotool mousemove "$1" "$2" mousedown 1
    shift 2
    while [ $# -gt 2 ]; do
        xdotool mousemove "$1" "$2"
        shift 2
    done
    xdotool mousemove "$1" "$2" mouseup 1
}

focused() {
    sed -n 's/^probe focus //p' "$work/notes" | tail -n 1
}

tab_to() {
    local i changes
    for ((i = 0; i < 8; i++)); do
        [ "$(focused)" = "frmVelnorDemo $1" ] && return 0
        changes=$(grep -c '^probe focus ' "$work/notes")
        xdotool key Tab
        wait_line "$work/notes" '^probe focus ' $((changes + 1)) 5
    done
    [ "$(focused)" = "frmVelnorDemo $1" ] || fail "eight Tabs did not reach $1 (focus: $(focused))"
}

gone_ms=
wait_gone() {
    local seconds=${1:-10} i
    for ((i = 0; i < seconds * 200; i++)); do
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.005
    done
    gone_ms=$(now_ms)
    kill -0 "$program_pid" 2>/dev/null && fail "the program still runs ${seconds} s later"
    wait "$program_pid" || fail "the program ended with status $?"
    program_pid=
}
