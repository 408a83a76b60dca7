#!/usr/bin/env bash
# deploycheck.sh ZIP WORK SCENARIO TRACE [CLOSER]: unpacks the Windows zip into WORK, checks that
# it holds the programs and their runtime and no font, makes a fresh Wine prefix with nothing
# installed in it (only the offscreen platform's font folder set), and runs from the unpacked
# folder: pickup-replay.exe on SCENARIO, whose trace must equal TRACE, and, given the closer
# program, pickup-demo.exe, which must start and end with status 0 when its window is closed.
# Stops that prefix's wineserver, and no other, whatever happens.
set -euo pipefail
zip=$1 work=$2 scenario=$3 expected=$4 closer=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
prefixes=$here/../win/wineprefix.sh
run=$here/../../cmake/wine-run
fail() { echo "deploycheck: $*" >&2; exit 1; }

[ -f "$zip" ] || fail "$zip is missing: build it with cmake --build --preset windows --target deploy-zip"
rm -rf "$work"
mkdir -p "$work/unpacked" "$work/run"
(cd "$work/unpacked" && cmake -E tar xf "$zip") || fail "cannot unpack $zip"
folders=("$work"/unpacked/*/)
[ ${#folders[@]} -eq 1 ] || fail "the zip should hold one folder, not ${#folders[@]}"
folder=${folders[0]%/}

# The MinGW runtime unwinds with SEH on x64 and with DWARF-2 on x86.
case "$(basename "$zip")" in
    *-windows-x64.zip) unwinder=libgcc_s_seh-1.dll ;;
    *-windows-x86.zip) unwinder=libgcc_s_dw2-1.dll ;;
    *) fail "$zip is named for no bitness (-windows-x64.zip or -windows-x86.zip)" ;;
esac
expected_files="Qt6Core.dll
Qt6Gui.dll
Qt6Widgets.dll
$unwinder
libstdc++-6.dll
libwinpthread-1.dll
pickup-demo.exe
pickup-replay.exe
platforms/qoffscreen.dll
platforms/qwindows.dll
styles/qwindowsvistastyle.dll"
actual_files=$(cd "$folder" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
if [ "$actual_files" != "$expected_files" ]; then
    diff <(echo "$expected_files") <(echo "$actual_files") >&2 || true
    fail "the folder does not hold exactly the programs and their runtime"
fi
echo "folder: $(basename "$folder"), $(du -sk "$folder" | cut -f1) KiB in $(echo "$actual_files" | wc -l) files, zip $(( $(stat -c %s "$zip") / 1024 )) KiB"

export WINEPREFIX=$work/prefix
trap '"$prefixes" stop "$WINEPREFIX" >/dev/null' EXIT
"$prefixes" start "$WINEPREFIX"

cd "$work/run"
status=0
"$run" "$folder/pickup-replay.exe" "$scenario" --trace trace 2>replay.err || status=$?
[ $status -eq 0 ] || { cat replay.err >&2; fail "pickup-replay.exe exited with $status"; }
if ! cmp -s trace "$expected"; then
    diff -u "$expected" trace >&2 || true
    fail "pickup-replay.exe's trace differs from $expected"
fi
echo "pickup-replay.exe: trace of $(basename "$scenario") as expected"

if [ -n "$closer" ]; then
    status=0
    "$run" "$closer" --title "Brenlow Velnor Demo" "Z:$folder/pickup-demo.exe" 2>demo.err || status=$?
    [ $status -eq 0 ] || { cat demo.err >&2; fail "pickup-demo.exe did not start and close cleanly (status $status)"; }
    echo "pickup-demo.exe: started and closed, status 0"
fi
