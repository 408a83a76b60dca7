# Sourced by the error-path scripts: takes PICKUP_REPLAY from their arguments into $replay (or
# prints the usage and exits 2); the replay chooses its platform itself. require_strace exits 77
# (skipped) where strace is missing or may not trace here.
if [ $# -ne 1 ] || [ ! -x "$1" ]; then
    echo "usage: $0 PICKUP_REPLAY" >&2
    exit 2
fi
replay=$(realpath "$1")

require_strace() {
    if ! command -v strace > /dev/null; then
        echo "SKIP: no strace here (Debian package strace)"
        exit 77
    fi
    if ! strace -f -qq -o /dev/null true 2> /dev/null; then
        echo "SKIP: strace may not trace processes here"
        exit 77
    fi
}
