#!/usr/bin/env bash
# focus.sh DEMO PROBE WMDELETE: the pad's window never takes the operator's keyboard, without a
# window manager and with one (openbox). pickup-demo's operator window has the keyboard once both
# windows are shown, and without a window manager keeps it through a click on the pad window
# (which Qt would otherwise activate itself). On the probe (the same program, with its trace), a
# stroke and a tap on the pad window, before Begin and after it, leave the operator window
# active with its focus where it was, so that Tab moves to Begin and Space presses it; the pad
# window closed by the customer and shown again by Begin takes nothing either; and the pen still
# works on the pad window. Skipped (77) without Xvfb, xdotool or openbox, except in CI.
set -euo pipefail
demo=$1
probe=$2
wmdelete=$3
NAME=focus
source "$(dirname "$0")/desktop.sh"
need Xvfb xdotool openbox

begins() { grep -cx 'put 28 I2:1' "$work/trace" || true; }   # PadActive 1: once a Begin

# The X server's keyboard focus and, under a window manager, its active window; on the probe,
# Qt's own active window and focus widget too.
where() {
    local focus active qt=""
    focus=$(xdotool getwindowfocus 2>/dev/null || echo none)
    active=$( [ -z "$manager" ] || xdotool getactivewindow 2>/dev/null || echo none)
    [ "$(basename "$program")" != desktopprobe ] || qt=" qt=[$(focused)]"
    echo "focus=$focus${manager:+ active=$active}$qt"
}

# expect_operator WHEN [WIDGET]: the operator window has the keyboard, and on the probe, WIDGET
# in it has Qt's focus.
expect_operator() {
    local when=$1 widget=${2:-} state
    state=$(where)
    echo "  $when: $state"
    [[ "$state" == "focus=$operator_window "* || "$state" == "focus=$operator_window" ]] ||
        fail "$when, the keyboard is not the operator window's ($operator_window; pad window $pad_window): $state"
    [ -z "$manager" ] || [[ "$state" == *" active=$operator_window"* ]] ||
        fail "$when, the window manager's active window is not the operator window: $state"
    [ -z "$widget" ] || [[ "$state" == *"qt=[frmVelnorDemo $widget]" ]] ||
        fail "$when, Qt's active window and focus are not the operator window's $widget: $state"
}

# The same, once the program has had its start: the window manager, or the program itself where
# there is none, gives the keyboard as the windows open (2 s at most).
expect_operator_from_start() {
    local i
    for ((i = 0; i < 100; i++)); do
        [[ "$(where)" == "focus=$operator_window"* && ( -z "$manager" || "$(where)" == *" active=$operator_window"* ) ]] &&
            [[ "$(basename "$program")" != desktopprobe || "$(focused)" == "frmVelnorDemo "* ]] && break
        sleep 0.02
    done
    expect_operator "at start" "$@"
}

press_begin() {
    local before
    before=$(begins)
    xdotool key space
    wait_line "$work/trace" '^put 28 I2:1$' $((before + 1)) 5
}

# A stroke in the signature box, then a tap on the first box; with "handled", waits until the pad
# has raised their events (the stroke's pen-up, the tap's key and pen-up): the pen reached it.
pen_on_pad() {
    local events sx sy bx by
    events=$(grep -c '^event ' "$work/trace" || true)
    read -r sx sy <<<"$(noted "at signature")"
    stroke $((sx - 60)) "$sy" $((sx - 20)) $((sy + 6)) $((sx + 20)) $((sy - 6)) $((sx + 60)) "$sy"
    read -r bx by <<<"$(noted "at easy-off-caps")"
    tap "$bx" "$by"
    [ "${1:-}" != handled ] || wait_line "$work/trace" '^event 1[01]$' $((events + 3)) 5
}

pad_shown() { xdotool search --onlyvisible --name '^Velnor signature pad' >/dev/null 2>&1; }

# until_pad shown|hidden: waits (5 s at most) for the pad window to be mapped or not.
until_pad() {
    local i
    for ((i = 0; i < 250; i++)); do
        if pad_shown; then [ "$1" = shown ] && return 0; else [ "$1" = hidden ] && return 0; fi
        sleep 0.02
    done
    fail "the pad window was not $1 within 5 s"
}

on_demo() {
    manager=$1
    program=$demo
    desktop_start "$program" $manager
    echo "pickup-demo, ${manager:-no window manager}: operator window $operator_window, pad window $pad_window"
    expect_operator_from_start
    if [ -z "$manager" ]; then
        # Near the pad window's top left corner: on the display, away from every key. The
        # program takes its X events in order: once the pad window has hidden on a close sent
        # after the click, the click has been handled. (A window manager would hand the focus
        # on as the window hides: there the probe's Tab after the pen tells.)
        xdotool mousemove --window "$pad_window" 40 40 click 1
        "$wmdelete" "$pad_window"
        until_pad hidden
        expect_operator "after a click on the pad window"
    fi
    desktop_stop
}

on_probe() {
    manager=$1
    program=$probe
    desktop_start "$program" $manager
    echo "probe, ${manager:-no window manager}: operator window $operator_window, pad window $pad_window"
    expect_operator_from_start cboName

    pen_on_pad
    tab_to cmdStart
    expect_operator "after a stroke and a tap before Begin, then Tabs" cmdStart
    press_begin

    pen_on_pad handled
    grep -q '^call 104 I2:0 I2:3 I2:11 I2:74 ' "$work/trace" || fail "the tap on the pad window ticked no box"
    expect_operator "after a stroke and a tap after Begin" cmdStart
    press_begin

    # Closed by the customer, shown again by the next Begin, without activating.
    "$wmdelete" "$pad_window"
    until_pad hidden
    press_begin
    until_pad shown
    expect_operator "when Begin showed the closed pad window again" cmdStart
    pen_on_pad handled
    expect_operator "then after a stroke and a tap on it" cmdStart
    press_begin
    desktop_stop
}

for manager in "" openbox; do
    on_demo "$manager"
    on_probe "$manager"
done
echo "focus: the operator window kept the keyboard throughout, with and without a window manager"
