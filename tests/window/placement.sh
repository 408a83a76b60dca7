#!/usr/bin/env bash
# placement.sh PROBE: the pad's window on a real X display, under an Xvfb of our own on a free
# display. With two screens (two X screens, which Qt shows as two) it opens on the one the
# operator window is not on; with one, beside the operator window without covering it.
set -euo pipefail
probe=$1
command -v Xvfb >/dev/null || { echo "placement: Xvfb is missing (Debian package xvfb)" >&2; exit 1; }

source "$(dirname "$0")/xvfb.sh"

# run SCREENS...: starts an Xvfb with these screens, runs the probe on it, stops the Xvfb.
run() {
    xvfb_start placement "$@"
    (cd "$work" && env -u WAYLAND_DISPLAY DISPLAY=":$display" QT_QPA_PLATFORM=xcb \
        XDG_RUNTIME_DIR="$work" timeout 60 "$probe") > "$work/out"
    xvfb_stop
    cat "$work/out"
}

fail() { echo "placement: $*" >&2; exit 1; }

two=$(run 1280x1024x24 1920x1080x24)
read -r _ count <<<"$(grep '^screens' <<<"$two")"
read -r _ op_screen _ <<<"$(grep '^operator' <<<"$two")"
read -r _ pad_screen _ _ _ scale <<<"$(grep '^pad' <<<"$two")"
[ "$count" = 2 ] || fail "Qt saw $count screens on a two-screen Xvfb"
[ "$op_screen" != "$pad_screen" ] || fail "with two screens the pad window opened on the operator's ($pad_screen)"
[ "$scale" = 3 ] || fail "on a 1920 x 1080 screen the pad window opened at ${scale}x, not 3x"
echo "two screens: operator on $op_screen, pad on $pad_screen at ${scale}x"

one=$(run 1920x1080x24)
read -r _ _ op_at op_size <<<"$(grep '^operator' <<<"$one")"
read -r _ _ pad_at pad_size _ scale <<<"$(grep '^pad' <<<"$one")"
IFS=, read -r ox oy <<<"$op_at"; IFS=x read -r ow oh <<<"$op_size"
IFS=, read -r px py <<<"$pad_at"; IFS=x read -r pw ph <<<"$pad_size"
if [ $((px)) -lt $((ox + ow)) ] && [ $((px + pw)) -gt $((ox)) ] && [ $((py)) -lt $((oy + oh)) ] && [ $((py + ph)) -gt $((oy)) ]; then
    fail "with one screen the pad window ($pad_at $pad_size) covers the operator window ($op_at $op_size)"
fi
echo "one screen: operator at $op_at $op_size, pad at $pad_at $pad_size, ${scale}x"
