#!/usr/bin/env bash
# orca.sh DEMO [TRANSCRIPT]: a whole pickup on the simulated pad as a blind operator hears it.
# Debian's Orca runs headless on an Xvfb of our own, with a session bus and an accessibility bus
# of our own, under openbox, its speech written to a file as it speaks; xdotool plays the
# operator (Begin, by the mouse) and the customer (taps and strokes on the pad's own window,
# through the X pointer). Orca's focus speech of the operator's controls is allowed; every pad
# screen must be spoken exactly once, in order, as pickup.expected has them. The whole transcript
# goes to TRANSCRIPT when given. Skipped (77) where orca, openbox or xdotool is not installed,
# except in CI, where that is a failure.
set -euo pipefail
demo=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
transcript_out=${2:-}
here=$(cd "$(dirname "$0")" && pwd)

missing=()
for tool in Xvfb dbus-daemon orca openbox xdotool flock; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
[ -x /usr/libexec/at-spi-bus-launcher ] || missing+=(at-spi-bus-launcher)
if [ ${#missing[@]} -gt 0 ]; then
    if [ "${CI:-}" = true ]; then
        echo "orca: missing in CI: ${missing[*]} (Debian packages orca, openbox, xdotool, xvfb)" >&2
        exit 1
    fi
    echo "orca: skipped, missing: ${missing[*]}"
    exit 77
fi

fail() {
    echo "orca: $*" >&2
    if [ -s "${speech:-/dev/null}" ]; then echo "--- what Orca said:" >&2; cat "$speech" >&2; fi
    exit 1
}

# Orca refuses to start beside another of the same user: one at a time, across test runs too.
exec 9>"${TMPDIR:-/tmp}/pickup-demo-orca-$(id -u).lock"
flock -w 600 9 || fail "another Orca test held the lock for 10 minutes"

source "$here/../window/xvfb.sh"
pids=()
stop_all() {
    # Orca first, by the signal it stops on; the rest of ours after it. The accessibility bus and
    # its registry go with the session bus that started them.
    if [ -n "${orca_pid:-}" ] && kill -0 "$orca_pid" 2>/dev/null; then
        kill -TERM "$orca_pid" 2>/dev/null || true
        for _ in $(seq 50); do kill -0 "$orca_pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$orca_pid" 2>/dev/null || true
    fi
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    xvfb_stop
    rm -rf "$work"
}
trap stop_all EXIT

# wait_for SECONDS WHAT COMMAND...: runs COMMAND every 0.1 s until it succeeds.
wait_for() {
    local seconds=$1 what=$2
    shift 2
    local tries=$((seconds * 10))
    for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.1; done
    fail "$what did not happen within $seconds s"
}

# Every folder a program of this desktop writes to is the test's own.
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export XDG_CACHE_HOME="$work/cache" XDG_STATE_HOME="$work/state"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" "$work/prefs" "$work/demo"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset WAYLAND_DISPLAY QT_LINUX_ACCESSIBILITY_ALWAYS_ON QT_ACCESSIBILITY AT_SPI_BUS_ADDRESS SESSION_MANAGER

xvfb_start orca 1920x1080x24
export DISPLAY=":$display"

dbus-daemon --session --nofork --address="unix:path=$XDG_RUNTIME_DIR/bus" --print-address=3 \
    3>"$work/bus-address" 2>"$work/dbus.log" &
pids+=($!)
wait_for 10 "the session bus" test -s "$work/bus-address"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"

# Without a window manager Orca speaks nothing until the first change of focus.
openbox --sm-disable --startup "touch $work/wm-ready" >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for 10 "openbox's start" test -e "$work/wm-ready"

# Each utterance a line in the file as it is spoken. SIGTERM stops Orca at once: its own handler
# is Python's, which runs only once an accessibility event wakes the interpreter.
speech="$work/speech.log"
: >"$speech"
cat >"$work/prefs/orca-customizations.py" <<PY
import logging
import signal

from gi.repository import GLib


class _Flushed(logging.FileHandler):
    def emit(self, record):
        super().emit(record)
        self.flush()


_handler = _Flushed("$speech")
_handler.setFormatter(logging.Formatter("%(message)s"))
logging.getLogger("speech").addHandler(_handler)


def _stop():
    from orca import orca
    orca.shutdownOnSignal(signal.SIGTERM, None)
    return GLib.SOURCE_REMOVE


def _listen():
    # Installed from the main loop, after Orca's own handler, which it replaces.
    GLib.unix_signal_add(GLib.PRIORITY_HIGH, signal.SIGTERM, _stop)
    return GLib.SOURCE_REMOVE


GLib.idle_add(_listen)
PY

if pgrep -u "$(id -u)" -x orca >/dev/null; then
    wait_for 60 "the end of this user's other Orca (one runs at a time)" bash -c "! pgrep -u $(id -u) -x orca >/dev/null"
fi
orca -u "$work/prefs" >"$work/orca.out" 2>&1 &
orca_pid=$!
wait_for 20 "Orca's start (\"Screen reader on.\")" grep -q "^SPEECH OUTPUT: 'Screen reader on.'" "$speech"

(cd "$work/demo" && exec env QT_QPA_PLATFORM=xcb "$demo") >"$work/demo.out" 2>&1 &
demo_pid=$!
pids+=($demo_pid)
window_of() { xdotool search --name "$1" 2>/dev/null | head -n 1; }
shown() { [ -n "$(window_of "$1")" ]; }
wait_for 20 "the operator window" shown '^Brenlow Velnor Demo$'
wait_for 20 "the pad's window" shown '^Velnor signature pad \(simulated\)$'
operator=$(window_of '^Brenlow Velnor Demo$')
padwindow=$(window_of '^Velnor signature pad \(simulated\)$')
# Orca has found the program once it speaks the operator's focused box.
wait_for 20 "Orca's speech of the operator window" grep -q "editable combo box" "$speech"

# The utterances, one a line, line breaks inside one written as " | ".
utterances() {
    awk '/^SPEECH OUTPUT: '\''/ { if (n++) print u; u = substr($0, 17); next } { u = u " | " $0 }
         END { if (n) print u }' "$speech" | sed "s/'\$//"
}
# The pad's screens as spoken: what follows each "notification Signature pad.".
screens() { utterances | awk 'said { print; said = 0; next } $0 == "notification Signature pad." { said = 1 }'; }
spoken() { [ "$(screens | wc -l)" -ge "$1" ]; }

# A display pixel of the pad, where the pad window shows it: the largest whole scale, centred.
eval "$(xdotool getwindowgeometry --shell "$padwindow")"
scale=$((WIDTH / 320 < HEIGHT / 240 ? WIDTH / 320 : HEIGHT / 240))
left=$(((WIDTH - 320 * scale) / 2))
top=$(((HEIGHT - 240 * scale) / 2))
at() { echo "$((left + $1 * scale + scale / 2)) $((top + $2 * scale + scale / 2))"; }
tap() {
    read -r x y <<<"$(at "$1" "$2")"
    xdotool mousemove --window "$padwindow" "$x" "$y" click 1
}
stroke() {
    local moves=()
    read -r x y <<<"$(at "$1" "$2")"
    moves+=(mousemove --window "$padwindow" "$x" "$y" mousedown 1)
    shift 2
    while [ $# -ge 2 ]; do
        read -r x y <<<"$(at "$1" "$2")"
        moves+=(mousemove --window "$padwindow" "$x" "$y")
        shift 2
    done
    xdotool "${moves[@]}" mouseup 1
}
# The centres of the pad's keys (PadScreenLayout::kKeyRects) and a signature across the box.
easy_off_caps="19 80" decline_counseling="19 110" clear="50 165" ok="270 165"
signature=(30 200 60 205 90 198 120 206 150 199 180 204 210 200)

# Begin, by the mouse at the button's centre (the form's geometry of cmdStart).
xdotool mousemove --window "$operator" 404 132 click 1
wait_for 20 "the form after Begin" spoken 1
tap $easy_off_caps
wait_for 20 "the tick" spoken 2
tap $ok
wait_for 20 "the prompt and the form after it" spoken 4
stroke "${signature[@]}"
wait_for 20 "the signature" spoken 5
tap $clear
wait_for 20 "the cleared box" spoken 6
stroke "${signature[@]}"
wait_for 20 "the signature again" spoken 7
tap $decline_counseling
wait_for 20 "the second tick" spoken 8
tap $ok
wait_for 20 "the summary" spoken 9
# The summary stays 6.5 s; then the pad goes blank and the program ends at once.
demo_status=0
for _ in $(seq 200); do kill -0 "$demo_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$demo_pid" 2>/dev/null && fail "the program did not end within 20 s of the summary"
wait "$demo_pid" || demo_status=$?
[ "$demo_status" = 0 ] || { cat "$work/demo.out" >&2; fail "the program ended with status $demo_status"; }

kill -TERM "$orca_pid"
wait_for 10 "Orca's end on SIGTERM" bash -c "! kill -0 $orca_pid 2>/dev/null"
wait "$orca_pid" 2>/dev/null || true
orca_pid=

[ -z "$transcript_out" ] || utterances >"$transcript_out"
echo "--- what Orca said:"
utterances

# The blank pad comes as the program ends at once: Orca may find the program gone before it
# reads the pad, so that last screen may go unsaid; said, it is said once, last.
got=$(screens | sed '${/^Blank$/d}')
expected=$(grep -v '^#' "$here/pickup.expected")
[ "$got" = "$expected" ] || fail "the pad's screens were not each spoken once, in order:"$'\n'"$(diff <(echo "$expected") <(echo "$got"))"
# Nowhere else: no screen spoken by another way, nor twice.
others=$(utterances | awk 'said { said = 0; next } $0 == "notification Signature pad." { said = 1; next } { print }')
if grep -E "Pickup form|Signature box|Please Sign|Thank You" <<<"$others"; then
    fail "a pad screen was spoken outside its notification"
fi
echo "orca: $(screens | wc -l) pad screens spoken, each once, in order"
