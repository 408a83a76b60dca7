#!/usr/bin/env bash
# close.sh PROBE WMDELETE REPLAY: the operator closes the window mid-pickup, without a window
# manager (the close sent as one sends it) and under openbox (Alt+F4). After Begin, in no pause,
# the program is gone within 0.5 s of the close; during the prompt, the close waits for the
# handler, which restores the form, and the program is gone within 0.5 s of the prompt's end.
# Each trace is replay's for the same actions, the close right after the handler. (The close
# during the summary is pauses.sh's.) Skipped (77) without Xvfb, xdotool or openbox, except in CI.
set -euo pipefail
probe=$1
wmdelete=$2
replay=$3
NAME=close
source "$(dirname "$0")/desktop.sh"
need Xvfb xdotool openbox

# expected_trace NAME ACTION...: replay's trace of a scenario of these lines.
expected_trace() {
    local name=$1
    shift
    mkdir -p "$work/replay"
    printf '%s\n' "$@" > "$work/replay/$name.txt"
    (cd "$work/replay" && QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime" "$replay" "$name.txt" --trace "$name.trace") ||
        fail "pickup-replay could not act out $name.txt"
}
expected_trace close-after-begin "begin" "close"
expected_trace close-in-prompt "begin" "tap ok" "close"

close_window() {
    if [ -n "$manager" ]; then
        xdotool key alt+F4
    else
        "$wmdelete" "$(noted "window operator")"
    fi
}

same_trace() {
    diff "$work/replay/$1.trace" "$work/trace" > "$work/trace.diff" ||
        { cat "$work/trace.diff" >&2; fail "$2: the trace is not replay's (above: replay <, program >)"; }
}

begin() {
    read -r x y <<<"$(noted "at cmdStart")"
    tap "$x" "$y"
    wait_line "$work/trace" '^put 28 I2:1$'
}

run() {
    manager=$1
    local how=${manager:+Alt+F4 under $manager}
    how=${how:-the close sent with no window manager}

    desktop_start "$probe" $manager
    begin
    close_window
    local closed
    closed=$(now_ms)
    wait_gone 5
    echo "$how, after Begin: gone $((gone_ms - closed)) ms after the close"
    [ $((gone_ms - closed)) -le 500 ] || fail "$how after Begin: gone $((gone_ms - closed)) ms after the close, over 500 ms"
    same_trace close-after-begin "$how after Begin"
    desktop_stop

    desktop_start "$probe" $manager
    begin
    read -r x y <<<"$(noted "at ok")"
    tap "$x" "$y"
    wait_line "$work/notes" '^probe paused 2000 at '
    close_window
    closed=$(now_ms)
    wait_gone 10
    local prompt_end
    prompt_end=$(sed -n 's/^probe resumed at //p' "$work/notes" | sed -n 2p)
    [ -n "$prompt_end" ] || fail "$how during the prompt: the program ended before the prompt did"
    [ "$closed" -lt "$prompt_end" ] || fail "$how during the prompt: the close came after the prompt, not during it"
    echo "$how, during the prompt: gone $((gone_ms - prompt_end)) ms after the prompt's end ($((gone_ms - closed)) ms after the close)"
    [ $((gone_ms - prompt_end)) -le 500 ] ||
        fail "$how during the prompt: gone $((gone_ms - prompt_end)) ms after the prompt, over 500 ms"
    same_trace close-in-prompt "$how during the prompt"
    desktop_stop
}

run ""
run openbox
echo "close: the program ended at once, and during the prompt once the handler had returned"
