#!/bin/bash
# pickup-replay killed (SIGKILL, nothing of ours runs) while Begin writes a value image, held
# there by strace: killed before the file has a name, it leaves nothing; killed right before the
# move into place, it leaves its one temporary file, which the next Begin in that folder removes
# once it is older than a minute, and not before.
#
# usage: killedwrite.sh PICKUP_REPLAY
# Exit status 77 (skipped) where strace is missing or may not trace here.
set -u

. "$(dirname "$0")/replayrun.sh"
require_strace

base=$(realpath "$(mktemp -d "${TMPDIR:-/tmp}/killedwrite.XXXXXX")")
trap 'rm -rf "$base"' EXIT
export XDG_RUNTIME_DIR="$base/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

cat > "$base/a.txt" <<'EOF'
begin name="Jane Doe" number=112233445 insurance="CBA Group"
EOF
value_files="Insurance.BMP Name.BMP PNums.BMP"

failed=0
fail() {
    echo "    problem: $1"
    failed=$((failed + 1))
}

entries() {
    ls -A "$1" | sort | tr '\n' ' '
}

mkdir "$base/alone"
(cd "$base/alone" && timeout 60 "$replay" "$base/a.txt") || {
    echo "FAIL: the run alone did not go through"
    exit 1
}

# Starts pickup-replay in folder $1 with the system calls $2 held for a minute on entry; its
# process id lands in $base/pid (bash hands its own on to the program by exec).
pid=""
strace_pid=""
start_held() {
    rm -f "$base/pid"
    # LeakSanitizer cannot work under ptrace, and a killed program reaches no leak check anyway.
    (cd "$1" && ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" exec timeout 120 strace -f --seccomp-bpf -qq -o /dev/null -e trace="$2" \
        -e inject="$2":delay_enter=60000000 \
        bash -c 'echo $$ > "$1"; exec "$2" "$3"' _ "$base/pid" "$replay" "$base/a.txt") &
    strace_pid=$!
}

# Waits (at most 30 s) until the command succeeds.
wait_for() {
    for _ in $(seq 600); do
        "$@" && return 0
        sleep 0.05
    done
    return 1
}

# The program first, so that it runs no further; then its strace, which would otherwise keep
# the dying program stopped until the delay it was holding ran out.
kill_held() {
    if [ -s "$base/pid" ]; then
        local p tracer
        p=$(cat "$base/pid")
        tracer=$(awk '/^TracerPid:/ { print $2 }' "/proc/$p/status" 2> /dev/null)
        kill -KILL "$p"
        [ -n "$tracer" ] && [ "$tracer" != 0 ] && kill -KILL "$tracer"
    fi
    wait "$strace_pid" 2> /dev/null
}

# The held program has a file open that has no name in folder $1.
holds_unnamed() {
    [ -s "$base/pid" ] || return 1
    local p
    p=$(cat "$base/pid")
    ls -l "/proc/$p/fd" 2> /dev/null | grep -qF -- "-> $1/#"
}

echo "--- killed while the file has no name yet (linkat held)"
w="$base/unnamed"
mkdir "$w"
start_held "$w" linkat
if wait_for holds_unnamed "$w"; then
    kill_held
    [ -z "$(entries "$w")" ] || fail "the folder holds: $(entries "$w")"
else
    fail "the program never held an unnamed file in $w"
    kill_held
fi

echo "--- killed right before the move into place (rename held)"
w="$base/named"
mkdir "$w"
start_held "$w" rename,renameat,renameat2
leftover_named() {
    compgen -G "$w/.PNums.BMP.*.tmp" > /dev/null
}
if wait_for leftover_named; then
    kill_held
    left=$(entries "$w")
    echo "    left: $left"
    if ! [[ "$left" =~ ^\.PNums\.BMP\.[0-9a-f]{16}\.tmp\ $ ]]; then
        fail "the folder holds: $left; expected one temporary PNums.BMP"
    else
        leftover="$w/${left% }"
        cmp -s "$leftover" "$base/alone/PNums.BMP" || fail "the leftover is not the whole PNums.BMP"
        # A younger one, maybe another program's being written now, stays.
        young="$w/.Name.BMP.0123456789abcdef.tmp"
        cp "$leftover" "$young"
        touch -d '2 minutes ago' "$leftover"
        (cd "$w" && timeout 60 "$replay" "$base/a.txt") 2> "$base/err"
        status=$?
        [ $status -eq 0 ] && [ ! -s "$base/err" ] || fail "the next run exited with $status: $(cat "$base/err")"
        [ "$(entries "$w")" = "$(printf '%s\n' $value_files "$(basename "$young")" | sort | tr '\n' ' ')" ] ||
            fail "after the next Begin the folder holds: $(entries "$w")"
        for f in $value_files; do
            cmp -s "$w/$f" "$base/alone/$f" || fail "$f differs from the run alone"
        done
    fi
else
    fail "no temporary PNums.BMP appeared"
    kill_held
fi

if [ $failed -eq 0 ]; then
    echo "PASS"
else
    echo "FAIL: $failed problems"
fi
[ $failed -eq 0 ]
