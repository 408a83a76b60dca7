#!/usr/bin/env bash
# atspi.sh PROBE: Qt's AT-SPI bridge on a real X display (an Xvfb of our own) with a session bus
# of our own whose accessibility bus says it is enabled: the bridge goes active, and each change
# of the pad's screen reaches it once, from Penvox1 alone (described, then shown: what a screen
# reader speaks), never once an ink point; the pad's own window and its view say nothing.
# Skipped (status 77) where Xvfb, dbus-run-session or the accessibility bus is missing.
set -euo pipefail
probe=$1
for tool in Xvfb dbus-run-session gdbus; do
    command -v "$tool" >/dev/null || { echo "atspi: skipped, $tool is missing"; exit 77; }
done

source "$(dirname "$0")/xvfb.sh"
xvfb_start atspi 1920x1080x24
mkdir -m 700 "$work/runtime"

# The accessibility bus is started on demand by the session bus; a desktop enables it for the
# assistive tools that run, as this does.
status=0
(cd "$work" && env -u WAYLAND_DISPLAY -u QT_LINUX_ACCESSIBILITY_ALWAYS_ON DISPLAY=":$display" \
    QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime" timeout 60 dbus-run-session -- bash -c '
    gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
        --method org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled "<true>" >/dev/null 2>&1 || exit 77
    exec "$0"' "$probe") > "$work/out" 2> "$work/err" || status=$?
if [ "$status" = 77 ]; then echo "atspi: skipped, the session bus has no accessibility bus"; exit 77; fi
[ "$status" = 0 ] || { cat "$work/out" "$work/err" >&2; echo "atspi: the probe failed ($status)" >&2; exit 1; }
cat "$work/out"

fail() { echo "atspi: $*" >&2; exit 1; }
grep -qx 'bridge active' "$work/out" || fail "the AT-SPI bridge is not active with the accessibility bus enabled"
# Begin, the tick, the signature (learned at its pen-up), the summary, the blank pad: five
# screens, each described and shown by Penvox1 alone. Showing the windows raises events of their
# own before the pickup; only what the pad's objects say during it counts here.
expected=""
for screen in "Pickup form" "Pickup form" "Pickup form" "Prescription Number: 123456789" "Blank"; do
    expected+="described sim::PadView Penvox1: $screen"$'\n'
    expected+="shown sim::PadView Penvox1: $screen"$'\n'
done
got=$(sed -n '/^pickup$/,$p' "$work/out" | grep -E '^(described|shown) ')$'\n'
[ "$got" = "$expected" ] || fail "the pad's screens were not each said once by Penvox1 alone:"$'\n'"$got"
grep -qx 'ended 1' "$work/out" || fail "the pickup did not end"
echo "atspi: the bridge is active; five screens, each said once, by Penvox1 alone"
