# Sourced by the window tests that need a real X display: an Xvfb of their own on a free display,
# in the folder $work, which they make, and which goes with the Xvfb when the script ends.
#   xvfb_start NAME SCREEN...: starts an Xvfb with these screens (WIDTHxHEIGHTxDEPTH) and sets
#     $display to its number once it is ready; NAME prefixes its failure message.
#   xvfb_stop: stops it.
work=$(mktemp -d)
xvfb=
display=
xvfb_stop() {
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    [ -z "$xvfb" ] || wait "$xvfb" 2>/dev/null || true
    xvfb=
    display=
}
trap 'xvfb_stop; rm -rf "$work"' EXIT
xvfb_start() {
    local name=$1 args=() i=0
    shift
    for geometry in "$@"; do args+=(-screen "$i" "$geometry"); i=$((i + 1)); done
    : > "$work/display"
    # -displayfd: Xvfb picks a free display itself and writes its number once it is ready.
    Xvfb -displayfd 3 -nolisten tcp -noreset "${args[@]}" 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb=$!
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; echo "$name: Xvfb did not start" >&2; exit 1; }
    display=$(cat "$work/display")
}
