#!/usr/bin/env bash
# deploycheck.sh ZIP WORK SCENARIO TRACE [CLOSER]: unpacks the Windows zip into WORK, checks that
# it holds the programs, runtime and licence and no font, makes a fresh Wine prefix with nothing
# installed in it (only the offscreen platform's font folder set), and runs from the unpacked
# folder: pickup-replay.exe on SCENARIO, whose trace must equal TRACE, and, given the closer
# program, pickup-demo.exe, which must start and end with status 0 when its window is closed.
# The signature log from the folder alone (SQLite is linked into the programs): the signed
# SCENARIO through pickup-replay.exe --pickup-log keeps one record, which pickup-log.exe lists
# and whose chain it verifies.
# Where the build has the pad service (PICKUP_PADSERVICE=1, from CMake), the zip holds it with Qt
# Network and Qt WebSockets, and it answers from the folder alone.
# Then the programs' --version, which must name the zip's bitness, and a pad control
# registered where this bitness cannot load it (the other view, or a server file that is
# gone): both programs must end with status 1 and the message that says so, writing nothing;
# once the keys are removed, the registry is as it was and the programs as before.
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
    *-windows-x64.zip) unwinder=libgcc_s_seh-1.dll arch=x64 bits=64 other_arch=x86 other_bits=32 ;;
    *-windows-x86.zip) unwinder=libgcc_s_dw2-1.dll arch=x86 bits=32 other_arch=x64 other_bits=64 ;;
    *) fail "$zip is named for no bitness (-windows-x64.zip or -windows-x86.zip)" ;;
esac
package=$(basename "$zip" .zip)                  # pickup-demo-0.1-windows-x64
version=${package#pickup-demo-}
version=${version%-windows-*}
other_package=${package%-windows-*}-windows-$other_arch
programs="pickup-demo pickup-replay"
expected_files="LICENSE.txt
Qt6Core.dll
Qt6Gui.dll
Qt6Widgets.dll
$unwinder
libstdc++-6.dll
libwinpthread-1.dll
pickup-demo-menu.exe
pickup-demo.exe
pickup-log.exe
pickup-replay.exe
pickup-simulatedpad.dll
platforms/qoffscreen.dll
platforms/qwindows.dll
styles/qwindowsvistastyle.dll"
if [ "${PICKUP_PADSERVICE:-0}" = 1 ]; then
    programs="$programs pickup-padservice"
    expected_files=$(printf '%s\nQt6Network.dll\nQt6WebSockets.dll\npickup-padservice.exe\n' "$expected_files" | LC_ALL=C sort)
fi
actual_files=$(cd "$folder" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
if [ "$actual_files" != "$expected_files" ]; then
    diff <(echo "$expected_files") <(echo "$actual_files") >&2 || true
    fail "the folder does not hold exactly the programs, their runtime and licence"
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

status=0
"$run" "$folder/pickup-replay.exe" "$scenario" --pickup-log pickups.sqlite 2>replay.err >/dev/null || status=$?
[ $status -eq 0 ] && [ -s pickups.sqlite ] ||
    { cat replay.err >&2; fail "pickup-replay.exe --pickup-log exited with $status, leaving $(ls -A | tr '\n' ' ')"; }
status=0
said=$("$run" "$folder/pickup-log.exe" --log pickups.sqlite list --tsv </dev/null 2>log.err | tr -d '\r') || status=$?
[ $status -eq 0 ] && [ "$(printf '%s\n' "$said" | grep -c .)" -eq 2 ] ||
    fail "pickup-log.exe list said [$said] [$(tr -d '\r' <log.err)] (status $status), not its header and one record"
status=0
said=$("$run" "$folder/pickup-log.exe" --log pickups.sqlite verify </dev/null 2>log.err | tr -d '\r') || status=$?
[ $status -eq 0 ] && [ "$said" = "the chain holds: 1 record" ] ||
    fail "pickup-log.exe verify said [$said] [$(tr -d '\r' <log.err)] (status $status), not that the chain of 1 record holds"
rm -f pickups.sqlite
echo "pickup-log.exe: the record of pickup-replay.exe --pickup-log listed, $said"

if [ -n "$closer" ]; then
    status=0
    "$run" "$closer" --title "Brenlow Velnor Demo" "Z:$folder/pickup-demo.exe" 2>demo.err || status=$?
    [ $status -eq 0 ] || { cat demo.err >&2; fail "pickup-demo.exe did not start and close cleanly (status $status)"; }
    echo "pickup-demo.exe: started and closed, status 0"
fi

for program in $programs; do
    wanted="$program $version for Windows $arch ($bits-bit)"
    status=0
    said=$("$run" "$folder/$program.exe" --version </dev/null 2>"$work/version.err" | tr -d '\r') || status=$?
    [ $status -eq 0 ] && [ "$said" = "$wanted" ] ||
        fail "$program.exe --version said [$said] (status $status), not [$wanted]"
    echo "$program.exe --version: $said"
done

# The service from the folder alone: it listens, and serves its web client on loopback.
if [ "${PICKUP_PADSERVICE:-0}" = 1 ]; then
    "$run" "$folder/pickup-padservice.exe" --port 0 --no-pad-window </dev/null >service.out 2>service.err &
    service_pid=$!
    url=
    for _ in $(seq 600); do
        url=$(tr -d '\r' <service.out | sed -n 's/^pickup-padservice: listening on \(http:[^ ]*\) .*/\1/p')
        [ -z "$url" ] && kill -0 "$service_pid" 2>/dev/null || break
        sleep 0.1
    done
    served=$(curl -s --max-time 20 -o /dev/null -w '%{http_code}' "${url}padclient.js" || true)
    kill "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
    [ -n "$url" ] && [ "$served" = 200 ] ||
        fail "pickup-padservice.exe did not serve its web client (listening on [$url], answered [$served]): $(tr -d '\r' <service.err)"
    echo "pickup-padservice.exe: listening on $url, padclient.js served"
fi

# PENVOXLib.Penvox registered as an installer of the other bitness leaves it: the ProgID where
# both views share it (the 64-bit view), the class key with its server in one view only. The
# CLSID is one of ours, for this check alone. A registration this build cannot load is said,
# never replaced by the simulated pad.
progid=PENVOXLib.Penvox
clsid='{6D1B7C40-2F4E-4A8B-9C35-1E0A7D5B3F10}'
classes='HKLM\Software\Classes'
reg() { "$run" reg "$@" </dev/null >>"$work/reg.log" 2>&1; }
program_files() { if [ "$1" = 64 ]; then echo 'C:\Program Files'; else echo 'C:\Program Files (x86)'; fi; }
# The machine's classes in both views, as reg exports them.
snapshot() {
    for view in 32 64; do
        reg export "$classes" "Z:$work/$1-$view.reg" /reg:$view /y || fail "cannot export $classes (/reg:$view)"
    done
}
# refused ROW WHAT MESSAGE: pickup-replay.exe --pad com and pickup-demo.exe, each in an empty
# folder of its own (named for ROW), end with status 1 saying MESSAGE, and leave it empty.
printf 'begin\npump 10\n' >"$work/com.txt"
refused() {
    local row=$1 what=$2 message=$3 dir status said
    dir=$work/$row-replay
    mkdir "$dir"
    status=0
    (cd "$dir" && "$run" "$folder/pickup-replay.exe" "Z:$work/com.txt" --pad com --trace trace) 2>"$dir.err" || status=$?
    said=$(tr -d '\r' <"$dir.err")
    [ $status -eq 1 ] && [ "$said" = "pickup-replay: $message" ] ||
        fail "$what: pickup-replay.exe --pad com exited with $status, saying [$said], not 1 saying [pickup-replay: $message]"
    [ -z "$(ls -A "$dir")" ] || fail "$what: pickup-replay.exe --pad com wrote $(ls -A "$dir" | tr '\n' ' ')"
    echo "pickup-replay.exe --pad com, $what: status 1, stderr: $said"
    [ -n "$closer" ] || return 0
    dir=$work/$row-demo
    mkdir "$dir"
    status=0
    # The message box of the failure bears the window's title; the closer closes it.
    (cd "$dir" && "$run" "$closer" --title "Brenlow Velnor Demo" "Z:$folder/pickup-demo.exe") 2>"$dir.err" || status=$?
    said=$(tr -d '\r' <"$dir.err" | grep '^pickup-demo: ' || true)
    [ $status -eq 1 ] && [ "$said" = "pickup-demo: $message" ] ||
        fail "$what: pickup-demo.exe exited with $status, saying [$(tr -d '\r' <"$dir.err")], not 1 saying [pickup-demo: $message]"
    [ -z "$(ls -A "$dir")" ] || fail "$what: pickup-demo.exe wrote $(ls -A "$dir" | tr '\n' ' ')"
    echo "pickup-demo.exe, $what: status 1, stderr and message box: $said"
}
named="cannot use the pad control \"$progid\""
other_only="it is registered for $other_bits-bit programs only, and this program is $bits-bit"
use_other="use the $other_bits-bit package, $other_package, instead"

snapshot before
reg add "$classes\\$progid\\CLSID" /ve /d "$clsid" /f /reg:64 || fail "cannot register $progid"
# A file every Windows has in the system folder of either bitness.
reg add "$classes\\CLSID\\$clsid\\InprocServer32" /ve /d 'C:\windows\system32\oleaut32.dll' /f /reg:$other_bits ||
    fail "cannot register $clsid in the $other_bits-bit view"
if reg query "$classes\\CLSID\\$clsid" /reg:$bits; then fail "$clsid is in the $bits-bit view too"; fi
refused other-view "registered for $other_bits-bit programs" "$named: $other_only; $use_other"

gone="$(program_files $other_bits)\PickupTests\pad.ocx"
reg add "$classes\\CLSID\\$clsid\\InprocServer32" /ve /d "$gone" /f /reg:$other_bits || fail "cannot point $clsid elsewhere"
refused other-view-stale "registered for $other_bits-bit programs, server gone" \
    "$named: $other_only; that registration is stale: the in-process server it names, \"$gone\", is not there (reinstall the pad's software), and then $use_other"

reg delete "$classes\\CLSID\\$clsid" /f /reg:$other_bits || fail "cannot remove $clsid from the $other_bits-bit view"
gone="$(program_files $bits)\PickupTests\pad.ocx"
reg add "$classes\\CLSID\\$clsid\\InprocServer32" /ve /d "$gone" /f /reg:$bits || fail "cannot register $clsid in the $bits-bit view"
refused own-view-stale "registered for $bits-bit programs, server gone" \
    "$named: its registration is stale: the in-process server it names, \"$gone\", is not there (reinstall the pad's software)"

reg add "$classes\\CLSID\\$clsid\\InprocServer32" /ve /d 'C:\windows\system32\oleaut32.dll' /f /reg:$other_bits ||
    fail "cannot register $clsid in the $other_bits-bit view"
refused own-view-stale-other-whole "registered for both, this bitness's server gone" \
    "$named: its registration is stale: the in-process server it names, \"$gone\", is not there (reinstall the pad's software); its registration for $other_bits-bit programs is whole: the $other_bits-bit package, $other_package, works with it"

reg delete "$classes\\CLSID\\$clsid" /f /reg:$other_bits || fail "cannot remove $clsid from the $other_bits-bit view"
reg delete "$classes\\CLSID\\$clsid" /f /reg:$bits || fail "cannot remove $clsid from the $bits-bit view"
reg delete "$classes\\$progid" /f /reg:64 || fail "cannot remove $progid"
snapshot after
for part in 32 64; do
    cmp -s "$work/before-$part.reg" "$work/after-$part.reg" ||
        { diff "$work/before-$part.reg" "$work/after-$part.reg" | head -20 >&2; fail "$classes (/reg:$part) is not as it was"; }
done
echo "registry: as it was before $progid was registered"
status=0
"$run" "$folder/pickup-replay.exe" "$scenario" --trace trace-again 2>replay.err || status=$?
[ $status -eq 0 ] && cmp -s trace-again "$expected" || fail "pickup-replay.exe no longer acts out $(basename "$scenario") as before (status $status)"
if [ -n "$closer" ]; then
    status=0
    "$run" "$closer" --title "Brenlow Velnor Demo" "Z:$folder/pickup-demo.exe" 2>demo.err || status=$?
    [ $status -eq 0 ] || { cat demo.err >&2; fail "pickup-demo.exe no longer starts and closes cleanly (status $status)"; }
fi
echo "pickup-replay.exe and pickup-demo.exe: on the simulated pad again"
