#!/bin/bash
# The asset generator where its files cannot be written whole: a full disk (a tmpfs of one page,
# in a private mount namespace) and a file-size limit. Each run must end with one message naming
# the file and the reason, exit status 1, the earlier files as they were, and no file of its own
# left behind, empty, cut or temporary. (Qt's save file failed this: it put an empty file in
# place and reported success when the disk filled up between its write and its commit.)
#
# usage: generatorfailures.sh ASSET_GENERATOR
# The full disk is skipped, saying why, where the machine allows no private mount namespace.
set -u

generator=$1
passed=0
failed=0

base=$(realpath "$(mktemp -d "${TMPDIR:-/tmp}/generatorfailures.XXXXXX")")
trap 'rm -rf "$base"' EXIT
# Qt warns on stderr when it has no runtime folder; the one message is all a failing run prints.
export XDG_RUNTIME_DIR="$base/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

problems=()
problem() { problems+=("$1"); }
end_case() {
    if [ ${#problems[@]} -eq 0 ]; then
        echo "PASS $1"
        passed=$((passed + 1))
    else
        printf '    problem: %s\n' "${problems[@]}"
        echo "FAIL $1"
        failed=$((failed + 1))
    fi
    problems=()
}

# Runs a command line with stderr to $base/err; sets status and shows what the run printed.
status=0
run() {
    timeout 120 "$@" 2> "$base/err"
    status=$?
    echo "    exit status: $status"
    sed 's/^/    stderr: /' "$base/err"
}

expect_failure() {
    [ "$status" -eq 1 ] || problem "exit status $status, expected 1"
    local wanted="asset-generator: $1"
    [ "$(cat "$base/err")" = "$wanted" ] && [ "$(wc -l < "$base/err")" -eq 1 ] ||
        problem "stderr is not the one line: $wanted"
}

# Every file and folder under a folder, hidden ones included, with each file's checksum.
tree_of() {
    (cd "$1" && find . -mindepth 1 \( -type d -printf '%p/\n' \) -o \( -type f -exec sha1sum {} + \) | sort)
}

mkdir "$base/reference"
if ! timeout 120 "$generator" "$base/reference" 2> "$base/err"; then
    echo "the reference run failed: $(cat "$base/err")"
    echo "0 passed, 1 failed"
    exit 1
fi

# A disk of one page: the first image, background.bmp, is larger.
w="$base/full-disk"
mkdir "$w" "$w.seen"
if unshare -r -m --propagation private true 2> /dev/null; then
    namespace=(unshare -r -m --propagation private)
    [ "$(id -u)" -eq 0 ] && namespace=(unshare -m --propagation private)
    echo "--- full disk"
    echo "    mechanism: ${namespace[*]}, a tmpfs of 4096 bytes"
    run "${namespace[@]}" bash -c '
        mount -t tmpfs -o size=4096 tmpfs "$1" || exit 99
        "$2" "$1"
        s=$?
        cp -a "$1/." "$3/"
        exit $s' _ "$w" "$generator" "$w.seen"
    expect_failure "cannot write $w/background.bmp: No space left on device"
    [ -z "$(ls -A "$w.seen")" ] || problem "the full disk holds: $(ls -A "$w.seen" | tr '\n' ' ')"
    end_case "full disk"
else
    echo "SKIP full disk: no private mount namespace that may mount a tmpfs here"
fi

# A file-size limit below background.bmp's size, over a folder holding the earlier files: the
# signal the limit raises is ignored, as the write then fails with EFBIG instead.
w="$base/file-size-limit"
cp -a "$base/reference" "$w"
echo "stale" > "$w/logo.bmp"
before=$(tree_of "$w")
echo "--- file-size limit"
echo "    mechanism: prlimit --fsize=1000, SIGXFSZ ignored, over an earlier run's files"
run bash -c 'trap "" XFSZ; exec prlimit --fsize=1000 "$1" "$2"' _ "$generator" "$w"
expect_failure "cannot write $w/background.bmp: File too large"
[ "$(tree_of "$w")" = "$before" ] || problem "the folder changed: $(diff <(echo "$before") <(tree_of "$w") | head -5 | tr '\n' ' ')"
end_case "file-size limit"

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
