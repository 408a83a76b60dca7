#!/bin/bash
# pickup-replay as real processes in one working folder, each rename(2) held back by strace so
# that another writer gets in between a value image's move into place and whatever follows it:
#  - two programs with different customers, several rounds: each pad must show its own values;
#  - a FIFO and a link to /dev/zero swapped in at the names just written: the run must neither
#    hang nor read them, and the pad still shows what was written.
# "Shows" is the pad display after Begin (`snapshot` to --frames), byte for byte the same as
# the same scenario's display run alone: the three value pictures are drawn there.
#
# usage: sharedfolder.sh PICKUP_REPLAY
# Exit status 77 (skipped) where strace is missing or may not trace here.
set -u

. "$(dirname "$0")/replayrun.sh"
require_strace

rounds=5
# rename(2) reaches the kernel as any of these, depending on the C library and architecture.
renames=rename,renameat,renameat2

base=$(realpath "$(mktemp -d "${TMPDIR:-/tmp}/sharedfolder.XXXXXX")")
trap 'rm -rf "$base"' EXIT
export XDG_RUNTIME_DIR="$base/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

cat > "$base/a.txt" <<'EOF'
begin name="Jane Doe" number=112233445 insurance="CBA Group"
snapshot after-begin
EOF
cat > "$base/b.txt" <<'EOF'
begin name="Dan Pellor" number=555555555 insurance="XYZ Insurance"
snapshot after-begin
EOF

failed=0
fail() {
    echo "    problem: $1"
    failed=$((failed + 1))
}

# pickup-replay SCENARIO with its renames delayed by DELAY (strace's delay_exit: after the
# rename is done, before the program goes on), frames to FRAMES; stderr to ERR. LeakSanitizer cannot work under ptrace; the runs not traced keep it.
delayed_run() {
    local delay=$1 scenario=$2 frames=$3 err=$4
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" timeout 60 strace -f --seccomp-bpf -qq -o /dev/null -e trace=$renames \
        -e inject=$renames:delay_exit="$delay" "$replay" "$scenario" --frames "$frames" 2> "$err"
}

# A run that went through: status 0, nothing on stderr.
check_run() {
    local what=$1 status=$2 err=$3
    [ "$status" -eq 0 ] || fail "$what exited with $status"
    [ -s "$err" ] && fail "$what printed: $(head -3 "$err" | tr '\n' ' ')"
    return 0
}

same_display() {
    cmp -s "$1/after-begin.png" "$base/ref-$2/after-begin.png"
}

# --- each scenario alone --------------------------------------------------------------------

for s in a b; do
    mkdir "$base/alone-$s"
    (cd "$base/alone-$s" && timeout 60 "$replay" "$base/$s.txt" --frames "$base/ref-$s") 2> "$base/err"
    check_run "the run of $s alone" $? "$base/err"
done
if [ $failed -ne 0 ] || cmp -s "$base/ref-a/after-begin.png" "$base/ref-b/after-begin.png"; then
    echo "FAIL: the reference displays of A and B are missing or cannot be told apart"
    exit 1
fi

# --- two programs, one folder ---------------------------------------------------------------

echo "--- two programs in one folder, renames delayed by 50 ms, $rounds rounds"
own=0
for round in $(seq "$rounds"); do
    w="$base/shared-$round"
    mkdir "$w"
    (cd "$w" && delayed_run 50000 "$base/a.txt" "$base/frames-$round-a" "$base/err-a") &
    pid_a=$!
    (cd "$w" && delayed_run 50000 "$base/b.txt" "$base/frames-$round-b" "$base/err-b") &
    pid_b=$!
    wait $pid_a
    status_a=$?
    wait $pid_b
    status_b=$?
    check_run "round $round, A" $status_a "$base/err-a"
    check_run "round $round, B" $status_b "$base/err-b"
    for s in a b; do
        if same_display "$base/frames-$round-$s" $s; then
            own=$((own + 1))
        else
            fail "round $round: the pad of $s showed other values than $s run alone"
        fi
    done
    ls -A "$w" | grep -q '\.tmp$' && fail "round $round left a temporary file: $(ls -A "$w" | tr '\n' ' ')"
done
echo "    $own of $((2 * rounds)) pads showed their own values"

# --- things swapped in at the names ---------------------------------------------------------

echo "--- a FIFO at PNums.BMP and a link to /dev/zero at Name.BMP, swapped in right after each move"
w="$base/swapped"
mkdir "$w"
# A second per rename: time enough to swap while the program waits.
(cd "$w" && delayed_run 1000000 "$base/a.txt" "$base/frames-swapped" "$base/err") &
pid=$!
# Waits (at most 30 s) for a name to appear, then puts the thing in its place in one rename.
swap_in() {
    local name=$1
    shift
    for _ in $(seq 600); do
        if [ -e "$w/$name" ]; then
            "$@" "$w/.swap" && mv -fT "$w/.swap" "$w/$name"
            return
        fi
        sleep 0.05
    done
    fail "$name did not appear"
}
swap_in PNums.BMP mkfifo
swap_in Name.BMP ln -s /dev/zero
wait $pid
check_run "the run with things swapped in" $? "$base/err"
same_display "$base/frames-swapped" a || fail "the pad showed other values than A run alone"
[ -p "$w/PNums.BMP" ] || fail "PNums.BMP is no longer the FIFO swapped in"
[ "$(readlink "$w/Name.BMP")" = /dev/zero ] || fail "Name.BMP is no longer the link swapped in"
cmp -s "$w/Insurance.BMP" "$base/alone-a/Insurance.BMP" || fail "Insurance.BMP differs from A's"

if [ $failed -eq 0 ]; then
    echo "PASS"
else
    echo "FAIL: $failed problems"
fi
[ $failed -eq 0 ]
