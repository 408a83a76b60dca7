#!/usr/bin/env bash
# pauses.sh PROBE SCREENGRAB VIEWCOMPARE REPLAY: a pickup on a real X display under openbox, with
# a session bus whose accessibility bus is enabled, through the prompt and the summary (the
# actions of pauses.txt, made with the keyboard and the pen). During each of the two pauses:
#   - a frame grabbed from the display shows that screen in the pad window (crisp, at a whole
#     scale) and in Penvox1 (averaged), as pickup-replay draws it;
#   - a screen reader's question for the pad's description, over AT-SPI, is answered within
#     100 ms with that screen;
#   - input waits for the handler: a tap on a check box during the prompt ticks it once the
#     prompt has restored the form; a click on Begin and the window manager's close during the
#     summary are never handled, and the program is gone within 0.5 s of the summary's end.
# The whole trace is replay's for pauses.txt, where the held tap comes right after the prompt;
# the ink, which a hand draws, stands by its size alone. With PICKUP_FRAMES_OUT set to a folder,
# the two frames are copied there (linux-prompt.png, linux-summary.png).
# Skipped (77) without Xvfb, xdotool, openbox, the session bus tools or Python's GObject
# bindings, except in CI.
set -euo pipefail
probe=$1
screengrab=$2
viewcompare=$3
replay=$4
here=$(cd "$(dirname "$0")" && pwd)
NAME=pauses
python=/usr/bin/python3

# On a session bus of its own, whose accessibility bus the desktop has enabled.
if [ -z "${PAUSES_SESSION:-}" ]; then
    source "$here/desktop.sh"
    need Xvfb xdotool openbox dbus-run-session gdbus
    "$python" -c 'from gi.repository import Gio' 2>/dev/null || skip "$python has no gi.repository.Gio (python3-gi)"
    mkdir -m 700 "$work/session"
    status=0
    XDG_RUNTIME_DIR="$work/session" PAUSES_SESSION=1 timeout 120 dbus-run-session -- bash "$0" "$@" || status=$?
    exit "$status"
fi
source "$here/desktop.sh"
gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
    --method org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled "<true>" >/dev/null ||
    skip "the session bus has no accessibility bus (at-spi2-core)"

# What the program must show and send: replay's frames and trace of the same pickup.
mkdir "$work/replay"
(cd "$work/replay" && QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime" "$replay" "$here/pauses.txt" --trace expected.trace --frames frames) ||
    fail "pickup-replay could not act out pauses.txt"

desktop_start "$probe" openbox
read -r begin_x begin_y <<<"$(noted "at cmdStart")"
read -r pen_view <<<"$(noted "view Penvox1")"
read -r pad_view <<<"$(noted "view padWindowView")"
resumed() { grep -c '^probe resumed ' "$work/notes" || true; }
noted_ms() { sed -n "s/^probe $1 at //p" "$work/notes" | sed -n "${2}p"; }

# The values typed as an operator types them, and Begin pressed with the keyboard.
type_into() {
    tab_to "$1"
    xdotool key ctrl+a
    xdotool type --delay 5 "$2"
}
type_into cboName "Ada Quill"
type_into cboNumber 246813579
type_into cboInsurance "CBA Group"
tab_to cmdStart
xdotool key space
wait_line "$work/trace" '^put 28 I2:1$'

# The screen reader's way to the pad: the operator window's object that describes the customer.
coproc reader { exec "$python" "$here/padquery.py" desktopprobe "Brenlow Velnor Demo" "Ada Quill" 2>&1; }
read -r -t 20 -u "${reader[0]}" ready || fail "the accessibility tree did not answer"
[[ "$ready" == ready* ]] || fail "no pad in the accessibility tree: $ready"
echo "screen reader: ${ready#ready }"
# The question goes now; its answer is read by heard, once the frames are in.
ask() {
    echo "query $1" >&"${reader[1]}"
}
heard() {
    read -r -t 15 -u "${reader[0]}" answer || answer="unanswered (no reply in 15 s)"
    echo "$1: the screen reader's question: $answer"
}

# Frames until both views show EXPECTED, all grabbed while the pause lasts (the probe has not
# said it resumed by the time the grab is in).
grab_until_shown() {
    local what=$1 expected=$2 pauses=$3 grabs=0 pen pad
    while :; do
        grabs=$((grabs + 1))
        "$screengrab" "$work/$what.png"
        pen=$("$viewcompare" "$work/$what.png" $pen_view smooth "$expected" 2>&1) && pen_ok=1 || pen_ok=
        pad=$("$viewcompare" "$work/$what.png" $pad_view whole "$expected" 2>&1) && pad_ok=1 || pad_ok=
        [ "$(resumed)" -lt "$pauses" ] || fail "no frame during the $what showed it in both views ($grabs grabbed; last: Penvox1 $pen; pad window $pad)"
        [ -n "$pen_ok" ] && [ -n "$pad_ok" ] && break
    done
    echo "$what frame (grab $grabs): Penvox1 $pen; pad window $pad"
    [ -z "${PICKUP_FRAMES_OUT:-}" ] || cp "$work/$what.png" "$PICKUP_FRAMES_OUT/linux-$what.png"
}

# OK without ink: the OK flash, then the prompt.
read -r ok_x ok_y <<<"$(noted "at ok")"
read -r box_x box_y <<<"$(noted "at easy-off-caps")"
tap "$ok_x" "$ok_y"
wait_line "$work/notes" '^probe paused 2000 at '
tap "$box_x" "$box_y"
tapped=$(now_ms)
ask "Please Sign Before Continuing..."
grab_until_shown prompt "$work/replay/frames/pause-2.png" 2
heard prompt
wait_line "$work/notes" '^probe resumed ' 2 5
prompt_end=$(noted_ms resumed 2)
[ "$tapped" -lt "$prompt_end" ] || fail "the tap came after the prompt, not during it"
read -r _ took yes _ <<<"$answer"
[[ "$answer" == answered* ]] && [ "$yes" = yes ] || fail "the screen reader did not hear the prompt: $answer"
[ "$took" -le 100 ] || fail "the screen reader waited $took ms for the prompt, over 100 ms"

# The held tap ticks the box once the form is back: the pen-up of OK, then the tap's key.
wait_line "$work/trace" '^call 104 I2:0 I2:3 I2:11 I2:74 ' 1 5
read -r sign_x sign_y <<<"$(noted "at signature")"
stroke $((sign_x - 90)) "$sign_y" $((sign_x - 30)) $((sign_y + 6)) $((sign_x + 30)) $((sign_y - 6)) $((sign_x + 90)) "$sign_y"
tap "$ok_x" "$ok_y"
wait_line "$work/notes" '^probe paused 6500 at '
ask "Thank You For Signing!"
tap "$begin_x" "$begin_y"
grab_until_shown summary "$work/replay/frames/pause-4.png" 4
heard summary
xdotool key alt+F4
closed=$(now_ms)
wait_gone 10
summary_end=$(noted_ms resumed 4)
[ -n "$summary_end" ] || fail "the program ended before its summary did"
[ "$closed" -lt "$summary_end" ] || fail "the close came after the summary, not during it"
echo "summary: Begin clicked and the window closed during it; the program was gone $((gone_ms - summary_end)) ms after it"
read -r _ took yes _ <<<"$answer"
[[ "$answer" == answered* ]] && [ "$yes" = yes ] || fail "the screen reader did not hear the summary: $answer"
[ "$took" -le 100 ] || fail "the screen reader waited $took ms for the summary, over 100 ms"
[ $((gone_ms - summary_end)) -le 500 ] || fail "the program was gone $((gone_ms - summary_end)) ms after the summary, over 500 ms"

# The ink is the hand's: its text and its count stand by their kind alone.
ink() { sed -E 's/S:"velnor-ink 1\\nink [1-9][^"]*"/S:<ink>/; s/^get 70 -> I2:[1-9][0-9]*$/get 70 -> I2:<points>/' "$1"; }
diff <(ink "$work/replay/expected.trace") <(ink "$work/trace") > "$work/trace.diff" ||
    { cat "$work/trace.diff" >&2; fail "the program's trace is not replay's for pauses.txt (above: replay <, program >)"; }
echo "pauses: both screens shown in both views, answered at once, input held until each handler returned"
