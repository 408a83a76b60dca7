#!/bin/bash
# pickup-replay as a real process in working folders that cannot take the value images: a
# read-only folder (mounted read-only, or its write bits cleared), a full disk, a file-size
# limit, a directory in the way, and symbolic links in the way; and with a trace or frames that
# cannot be written (/dev/full, a full disk), or a trace that is a pipe. Each failing run must
# end with one message naming the file and the reason, exit status 1, no stray file, nothing it
# left earlier damaged and nothing more sent to the pad. Every run is checked against reference
# runs in an ordinary folder, so "unchanged" means byte for byte.
#
# usage: writefailures.sh PICKUP_REPLAY
# Cases that need a private mount namespace or another user are skipped, saying why, where the
# machine allows neither. Nothing stays mounted: each mount lives in a namespace that ends with
# its one run.
set -u

. "$(dirname "$0")/replayrun.sh"

passed=0
failed=0
nobody=65534

base=$(realpath "$(mktemp -d "${TMPDIR:-/tmp}/errorpaths.XXXXXX")")
# Another user walks through here in the read-only case.
chmod 755 "$base"
cleanup() {
    chmod -R u+rwx "$base" 2>/dev/null
    rm -rf "$base"
}
trap cleanup EXIT

# Qt warns on stderr when it has no runtime folder; give each user its own, so that the one
# message is all a failing run prints.
runtime_for() {
    local dir="$base/runtime-$1"
    if [ ! -d "$dir" ]; then
        mkdir "$dir" && chown "$1" "$dir" && chmod 700 "$dir"
    fi
    echo "$dir"
}
export XDG_RUNTIME_DIR=$(runtime_for "$(id -u)")

cat > "$base/a.txt" <<'EOF'
begin name="Jane Doe" number=112233445 insurance="CBA Group"
EOF
cat > "$base/b.txt" <<'EOF'
begin name="Dan Pellor" number=555555555 insurance="XYZ Insurance"
EOF
cat "$base/a.txt" "$base/b.txt" > "$base/ab.txt"
# A whole signed pickup: two pauses, so two frames.
cat > "$base/signed.txt" <<'EOF'
begin name="Jane Doe" number=112233445 insurance="CBA Group"
tap easy-off-caps
stroke 30,200 40,190 55,205 70,195 90,200
tap ok
EOF
# A trace of several pages, one step at a time.
for i in $(seq 24); do cat "$base/ab.txt"; done > "$base/long.txt"
# Start-up only: a snapshot sends nothing to the pad.
echo "snapshot started" > "$base/startup.txt"
chmod 644 "$base"/*.txt

value_files="Insurance.BMP Name.BMP PNums.BMP"

# --- one case's bookkeeping -------------------------------------------------------------------

case_name=""
case_problems=()

begin_case() {
    case_name=$1
    case_problems=()
    echo "--- $case_name"
    echo "    mechanism: $2"
}

problem() {
    case_problems+=("$1")
}

end_case() {
    if [ ${#case_problems[@]} -eq 0 ]; then
        echo "PASS $case_name"
        passed=$((passed + 1))
    else
        for p in "${case_problems[@]}"; do
            echo "    problem: $p"
        done
        echo "FAIL $case_name"
        failed=$((failed + 1))
    fi
}

skip_case() {
    echo "--- $1"
    echo "SKIP $1: $2"
}

# Runs a command line with stderr to $base/err; sets status and shows what the run printed.
status=0
run() {
    timeout 120 "$@" 2> "$base/err"
    status=$?
    echo "    exit status: $status"
    if [ -s "$base/err" ]; then
        sed 's/^/    stderr: /' "$base/err"
    else
        echo "    stderr: (nothing)"
    fi
}

expect_status() {
    [ "$status" -eq "$1" ] || problem "exit status $status, expected $1"
}

# stderr is exactly this one line.
expect_message() {
    local wanted="pickup-replay: $1"
    [ "$(cat "$base/err")" = "$wanted" ] && [ "$(wc -l < "$base/err")" -eq 1 ] ||
        problem "stderr is not the one line: $wanted"
}

expect_quiet() {
    [ -s "$base/err" ] && problem "stderr is not empty"
}

# The folder holds exactly these names, hidden ones included: a temporary file shows here.
expect_entries() {
    local folder=$1
    shift
    local seen wanted
    seen=$(ls -A "$folder" | sort | tr '\n' ' ')
    wanted=$([ $# -eq 0 ] || printf '%s\n' "$@" | sort | tr '\n' ' ')
    [ "$seen" = "$wanted" ] || problem "the folder holds: $seen; expected: $wanted"
}

expect_same() {
    if [ -L "$1" ] || [ ! -f "$1" ]; then
        problem "$(basename "$1") is no regular file"
    elif ! cmp -s "$1" "$2"; then
        problem "$(basename "$1") differs from $2"
    fi
}

# The trace, file for file: what the pad was sent.
expect_trace() {
    cmp -s "$1" "$2" || problem "the pad was sent other calls than $(basename "$2"): $(diff "$2" "$1" | head -5 | tr '\n' ' ')"
}

expect_unmounted() {
    if grep -qF " $1 " /proc/self/mountinfo; then
        problem "$1 is still mounted"
        umount "$1" 2>/dev/null
    fi
}

snapshot_files() {
    mkdir -p "$2"
    for f in $value_files; do
        cp -p "$1/$f" "$2/$f"
    done
}

# A first run of scenario A, the earlier files the failing run must leave as they are.
prepare() {
    local folder=$1
    mkdir -p "$folder"
    (cd "$folder" && timeout 120 "$replay" "$base/a.txt") 2> "$base/err"
    local s=$?
    if [ $s -ne 0 ]; then
        problem "the first run of A exited with $s: $(cat "$base/err")"
        return 1
    fi
    snapshot_files "$folder" "$folder.before"
}

# --- reference runs in an ordinary folder ---------------------------------------------------

reference_ok=1
for scenario in a b ab startup signed long; do
    mkdir "$base/ref-$scenario"
    frames=()
    [ $scenario = startup ] && frames=(--frames "$base/frames")
    [ $scenario = signed ] && frames=(--frames "$base/ref-signed.frames")
    (cd "$base/ref-$scenario" && timeout 120 "$replay" "$base/$scenario.txt" --trace "$base/ref-$scenario.trace" "${frames[@]}") 2> "$base/err"
    s=$?
    if [ $s -ne 0 ] || [ -s "$base/err" ]; then
        echo "reference run $scenario exited with $s: $(cat "$base/err")"
        reference_ok=0
    fi
done
for f in $value_files; do
    if cmp -s "$base/ref-a/$f" "$base/ref-b/$f"; then
        echo "reference runs A and B made the same $f: the checks below could not tell them apart"
        reference_ok=0
    fi
done
if [ $reference_ok -ne 1 ]; then
    echo "0 passed, 1 failed"
    exit 1
fi
file_size() { stat -c %s "$1"; }
echo "reference sizes: PNums.BMP $(file_size "$base/ref-a/PNums.BMP"), Name.BMP $(file_size "$base/ref-a/Name.BMP"), Insurance.BMP $(file_size "$base/ref-a/Insurance.BMP") bytes"

# --- what this machine allows ---------------------------------------------------------------

# A private mount namespace: as root directly, otherwise inside a user namespace.
namespace=()
namespace_how=""
if [ "$(id -u)" -eq 0 ] && unshare -m --propagation private true 2> /dev/null; then
    namespace=(unshare -m --propagation private)
    namespace_how="unshare -m --propagation private"
elif unshare -r -m --propagation private true 2> /dev/null; then
    namespace=(unshare -r -m --propagation private)
    namespace_how="unshare -r -m --propagation private (a user namespace)"
fi

can_in_namespace() {
    [ ${#namespace[@]} -gt 0 ] || return 1
    mkdir -p "$base/probe"
    "${namespace[@]}" bash -c "$1" _ "$base/probe" > /dev/null 2>&1
    local s=$?
    rmdir "$base/probe"
    return $s
}

# --- the cases ------------------------------------------------------------------------------

# A folder mounted read-only: nobody, root included, may create a file in it.
w="$base/read-only-mount"
if can_in_namespace 'mount --bind -o ro "$1" "$1" && ! touch "$1/x"'; then
    begin_case "read-only working folder, mounted read-only" "$namespace_how, mount --bind -o ro"
    if prepare "$w"; then
        # Into the folder only after the mount, or the run would stand on the writable one.
        run "${namespace[@]}" bash -c 'mount --bind -o ro "$1" "$1" && cd "$1" && exec "$2" "$3" --trace "$4"' \
            _ "$w" "$replay" "$base/b.txt" "$base/read-only-mount.trace"
        expect_status 1
        expect_message "cannot write value image \"$w/PNums.BMP\": Read-only file system"
        expect_entries "$w" $value_files
        for f in $value_files; do expect_same "$w/$f" "$w.before/$f"; done
        expect_trace "$base/read-only-mount.trace" "$base/ref-startup.trace"
        expect_unmounted "$w"
    fi
    end_case
else
    skip_case "read-only working folder, mounted read-only" "no private mount namespace with bind mounts here"
fi

# The user's own folder with its write bits cleared. Root ignores them, so as root the user is
# an unprivileged one, who owns the folder and made the earlier files.
w="$base/read-only-mode"
as_user=()
user_how="chmod 0555 on the user's own folder"
if [ "$(id -u)" -eq 0 ]; then
    as_user=(setpriv --reuid=$nobody --regid=$nobody --clear-groups env XDG_RUNTIME_DIR="$(runtime_for $nobody)")
    user_how="setpriv --reuid=$nobody --regid=$nobody --clear-groups, chmod 0555 on that user's folder"
fi
if [ ${#as_user[@]} -gt 0 ] && ! "${as_user[@]}" test -x "$replay" -a -r "$base/a.txt" 2> /dev/null; then
    skip_case "read-only working folder, write bits cleared" "user $nobody cannot run $replay from here"
else
    begin_case "read-only working folder, write bits cleared" "$user_how"
    mkdir "$w" "$base/traces"
    if [ ${#as_user[@]} -gt 0 ]; then chown $nobody "$w" "$base/traces"; fi
    (cd "$w" && timeout 120 "${as_user[@]}" "$replay" "$base/a.txt") 2> "$base/err" ||
        problem "the first run of A failed: $(cat "$base/err")"
    snapshot_files "$w" "$w.before" 2> /dev/null
    chmod 0555 "$w"
    run bash -c 'cd "$1" && exec "${@:3}" "$2" "$1/../b.txt" --trace "$1/../traces/read-only-mode.trace"' \
        _ "$w" "$replay" "${as_user[@]}"
    chmod 0755 "$w"
    expect_status 1
    expect_message "cannot write value image \"$w/PNums.BMP\": Permission denied"
    expect_entries "$w" $value_files
    for f in $value_files; do expect_same "$w/$f" "$w.before/$f"; done
    expect_trace "$base/traces/read-only-mode.trace" "$base/ref-startup.trace"
    end_case
fi

# A disk that the first Begin fills to the last page: one run, Begin A then Begin B. The tmpfs
# and what stood on it end with the namespace, so the run's folder is copied out before then.
w="$base/full-disk"
page=$(getconf PAGESIZE)
disk=0
for f in $value_files; do
    disk=$((disk + ($(file_size "$base/ref-a/$f") + page - 1) / page * page))
done
if can_in_namespace 'mount -t tmpfs -o size=4096 tmpfs "$1" && umount "$1"'; then
    begin_case "full disk" "$namespace_how, a tmpfs of $disk bytes: the three files of A to the last page"
    mkdir "$w" "$w.seen"
    run "${namespace[@]}" bash -c '
        mount -t tmpfs -o size="$2" tmpfs "$1" || exit 99
        cd "$1" || exit 99
        "$3" "$4" --trace "$5"
        s=$?
        stat -f -c %f . > "$6/../full-disk.free"
        cp -a . "$6/"
        exit $s' _ "$w" "$disk" "$replay" "$base/ab.txt" "$base/full-disk.trace" "$w.seen"
    expect_status 1
    expect_message "cannot write value image \"$w/PNums.BMP\": No space left on device"
    [ "$(cat "$base/full-disk.free" 2> /dev/null)" = 0 ] || problem "the disk was not full after A"
    expect_entries "$w.seen" $value_files
    for f in $value_files; do expect_same "$w.seen/$f" "$base/ref-a/$f"; done
    # Begin B sent the pad nothing: the run's calls are those of A alone.
    expect_trace "$base/full-disk.trace" "$base/ref-a.trace"
    expect_entries "$w"
    expect_unmounted "$w"
    end_case
else
    skip_case "full disk" "no private mount namespace that may mount a tmpfs here"
fi

# A file-size limit that PNums.BMP fits under and Name.BMP does not: Name.BMP fails partway. The
# signal the limit raises is ignored, as the write then fails with EFBIG instead.
w="$base/file-size-limit"
limit=$(file_size "$base/ref-b/PNums.BMP")
if ! command -v prlimit > /dev/null; then
    skip_case "file-size limit" "no prlimit here"
elif [ "$limit" -ge "$(file_size "$base/ref-b/Name.BMP")" ]; then
    skip_case "file-size limit" "PNums.BMP is not smaller than Name.BMP"
else
    begin_case "file-size limit" "prlimit --fsize=$limit (the size of PNums.BMP), SIGXFSZ ignored"
    if prepare "$w"; then
        run bash -c 'trap "" XFSZ; cd "$1" && exec prlimit --fsize="$2" "$3" "$4" --trace "$5"' \
            _ "$w" "$limit" "$replay" "$base/b.txt" "$base/file-size-limit.trace"
        expect_status 1
        expect_message "cannot write value image \"$w/Name.BMP\": File too large"
        expect_entries "$w" $value_files
        # PNums.BMP was whole before Name.BMP was tried; the two after it are A's.
        expect_same "$w/PNums.BMP" "$base/ref-b/PNums.BMP"
        expect_same "$w/Name.BMP" "$w.before/Name.BMP"
        expect_same "$w/Insurance.BMP" "$w.before/Insurance.BMP"
        expect_trace "$base/file-size-limit.trace" "$base/ref-startup.trace"
    fi
    end_case
fi

# A directory, not empty, where Name.BMP goes.
w="$base/directory"
begin_case "Name.BMP is a directory" "mkdir Name.BMP (holding one file) after a run of A"
if prepare "$w"; then
    rm "$w/Name.BMP"
    mkdir "$w/Name.BMP"
    echo "kept" > "$w/Name.BMP/inside.txt"
    run bash -c 'cd "$1" && exec "$2" "$3" --trace "$4"' _ "$w" "$replay" "$base/b.txt" "$base/directory.trace"
    expect_status 1
    expect_message "cannot write value image \"$w/Name.BMP\": Is a directory"
    expect_entries "$w" $value_files
    expect_same "$w/PNums.BMP" "$base/ref-b/PNums.BMP"
    expect_entries "$w/Name.BMP" inside.txt
    [ "$(cat "$w/Name.BMP/inside.txt")" = kept ] || problem "the directory's file changed"
    expect_same "$w/Insurance.BMP" "$w.before/Insurance.BMP"
    expect_trace "$base/directory.trace" "$base/ref-startup.trace"
fi
end_case

# Symbolic links where the files go: one to a bitmap kept outside the folder, one to an outside
# name that does not exist. Both are replaced; nothing is written through either. This run
# succeeds, so it ends with status 0 and prints nothing.
w="$base/links"
begin_case "symbolic links at PNums.BMP and Name.BMP" "ln -s to files outside the folder after a run of A"
if prepare "$w"; then
    mkdir "$base/outside"
    cp "$base/ref-a/PNums.BMP" "$base/outside/kept.BMP"
    cp "$base/outside/kept.BMP" "$base/outside/kept.before"
    ln -sf "$base/outside/kept.BMP" "$w/PNums.BMP"
    ln -sf "$base/outside/absent.BMP" "$w/Name.BMP"
    run bash -c 'cd "$1" && exec "$2" "$3" --trace "$4"' _ "$w" "$replay" "$base/b.txt" "$base/links.trace"
    expect_status 0
    expect_quiet
    expect_entries "$w" $value_files
    for f in $value_files; do expect_same "$w/$f" "$base/ref-b/$f"; done
    expect_entries "$base/outside" kept.BMP kept.before
    cmp -s "$base/outside/kept.BMP" "$base/outside/kept.before" || problem "the link's target was written"
    expect_trace "$base/links.trace" "$base/ref-b.trace"
fi
end_case

# --- the trace and the frames ----------------------------------------------------------------

# The trace's start as far as it got: what was written before the failure stays.
expect_trace_start() {
    local size
    size=$(file_size "$1")
    if [ "$size" -eq 0 ] || [ "$size" -ge "$(file_size "$2")" ]; then
        problem "the trace holds $size bytes: not the start of $(basename "$2") ($(file_size "$2") bytes)"
    elif ! cmp -s -n "$size" "$1" "$2"; then
        problem "the trace is not the start of $(basename "$2")"
    fi
}

# Every write of the trace fails there; the values went to the folder whole before it was tried.
w="$base/dev-full"
begin_case "trace to /dev/full" "--trace /dev/full, where every write fails with ENOSPC"
mkdir "$w"
run bash -c 'cd "$1" && exec "$2" "$3" --trace /dev/full' _ "$w" "$replay" "$base/signed.txt"
expect_status 1
expect_message 'cannot write trace "/dev/full": No space left on device'
expect_entries "$w" $value_files
for f in $value_files; do expect_same "$w/$f" "$base/ref-signed/$f"; done
end_case

# A disk with one page left for a trace of several: the trace stops where the disk did. The
# run's own folder is elsewhere, and the tmpfs is copied out before its namespace ends.
w="$base/full-disk-trace"
size=$((4 * page))
if [ "$(file_size "$base/ref-long.trace")" -le "$page" ]; then
    skip_case "trace on a full disk" "the long scenario's trace fits in one page"
elif can_in_namespace 'mount -t tmpfs -o size=4096 tmpfs "$1" && umount "$1"'; then
    begin_case "trace on a full disk" "$namespace_how, a tmpfs of $size bytes with all but one page taken"
    mkdir "$w" "$w.seen" "$w.run"
    run "${namespace[@]}" bash -c '
        mount -t tmpfs -o size="$2" tmpfs "$1" || exit 99
        head -c "$3" /dev/zero > "$1/filler" || exit 99
        (cd "$4" && exec "$5" "$6" --trace "$1/trace")
        s=$?
        cp -a "$1/." "$7/"
        exit $s' _ "$w" "$size" $((size - page)) "$w.run" "$replay" "$base/long.txt" "$w.seen"
    expect_status 1
    expect_message "cannot write trace \"$w/trace\": No space left on device"
    expect_entries "$w.seen" filler trace
    [ -f "$w.seen/trace" ] && expect_trace_start "$w.seen/trace" "$base/ref-long.trace"
    expect_unmounted "$w"
    end_case
else
    skip_case "trace on a full disk" "no private mount namespace that may mount a tmpfs here"
fi

# Room for the first frame alone: the second fails and is not left under its name, empty or
# cut, nor as a temporary file; the trace, elsewhere, stops at that pause.
w="$base/full-disk-frames"
first_pages=$((($(file_size "$base/ref-signed.frames/pause-1.png") + page - 1) / page))
if [ ! -f "$base/ref-signed.frames/pause-2.png" ] || [ "$first_pages" -ge 4 ]; then
    skip_case "frames on a full disk" "the signed pickup does not make two frames of which the first fits in 3 pages"
elif can_in_namespace 'mount -t tmpfs -o size=4096 tmpfs "$1" && umount "$1"'; then
    begin_case "frames on a full disk" "$namespace_how, a tmpfs of $size bytes with room for pause-1.png alone"
    mkdir "$w" "$w.seen" "$w.run"
    run "${namespace[@]}" bash -c '
        mount -t tmpfs -o size="$2" tmpfs "$1" || exit 99
        head -c "$3" /dev/zero > "$1/filler" || exit 99
        (cd "$4" && exec "$5" "$6" --frames "$1" --trace "$4/trace")
        s=$?
        cp -a "$1/." "$7/"
        exit $s' _ "$w" "$size" $((size - first_pages * page)) "$w.run" "$replay" "$base/signed.txt" "$w.seen"
    expect_status 1
    expect_message "cannot write frame \"$w/pause-2.png\": No space left on device"
    expect_entries "$w.seen" filler pause-1.png
    expect_same "$w.seen/pause-1.png" "$base/ref-signed.frames/pause-1.png"
    if [ -f "$w.run/trace" ]; then
        expect_trace_start "$w.run/trace" "$base/ref-signed.trace"
        tail -n 1 "$w.run/trace" | grep -q '^pause ' || problem "the trace does not stop at the pause"
    else
        problem "no trace"
    fi
    expect_unmounted "$w"
    end_case
else
    skip_case "frames on a full disk" "no private mount namespace that may mount a tmpfs here"
fi

# A log may be a pipe: it is written to, never replaced.
w="$base/pipes"
begin_case "trace to a pipe and to a FIFO" "--trace /dev/stdout | cat; --trace FIFO, with cat reading it"
mkdir "$w"
run bash -c 'cd "$1" && "$2" "$3" --trace /dev/stdout | cat > "$4"; exit "${PIPESTATUS[0]}"' \
    _ "$w" "$replay" "$base/signed.txt" "$base/pipe.trace"
expect_status 0
expect_quiet
expect_trace "$base/pipe.trace" "$base/ref-signed.trace"
mkfifo "$w/fifo"
timeout 120 cat "$w/fifo" > "$base/fifo.trace" &
reader=$!
run bash -c 'cd "$1" && exec "$2" "$3" --trace "$4"' _ "$w" "$replay" "$base/signed.txt" "$w/fifo"
wait $reader || problem "the FIFO's reader ended with $?"
expect_status 0
expect_quiet
expect_trace "$base/fifo.trace" "$base/ref-signed.trace"
[ -p "$w/fifo" ] || problem "the FIFO was replaced"
end_case

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
