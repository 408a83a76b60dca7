#!/usr/bin/env bash
# x11prefix.sh start PREFIX [DLL...]: makes PREFIX afresh as a Wine prefix whose programs draw with
# Wine's X11 driver on the display DISPLAY names (which must be set), with no crash debugger, no
# Wine Mono or Gecko, no menu entries written into the home folder, and Qt's font folder in the
# prefix's environment (for the programs that run Qt offscreen); each DLL is registered with the
# regsvr32 of its bitness. Its wineserver is left running, warmed, started with no stream of the
# caller's open (Wine's services inherit them, and would hold CTest's pipes).
# x11prefix.sh stop PREFIX: stops that prefix's wineserver and no other, and removes the prefix
# (over a gigabyte as a WoW64 prefix); its log, PREFIX.log, stays.
set -euo pipefail
server=/usr/lib/wine/wineserver
wine_run=$(cd "$(dirname "$0")/../../cmake" && pwd -P)/wine-run
action=${1:-}
[ $# -ge 2 ] || { echo "usage: x11prefix.sh start PREFIX [DLL...] | stop PREFIX" >&2; exit 2; }
export WINEPREFIX=$2
shift 2
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winedbg.exe=d;winemenubuilder.exe=d;mscoree,mshtml="
log=$WINEPREFIX.log

stop_server() {
    if [ -d "$WINEPREFIX" ]; then "$server" -k 2>/dev/null || true; "$server" -w 2>/dev/null || true; fi
}

case "$action" in
start)
    [ -n "${DISPLAY:-}" ] || { echo "x11prefix.sh: set DISPLAY to the X display the prefix draws on" >&2; exit 2; }
    # A server left running by an interrupted run of this prefix holds it open.
    stop_server
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    : > "$log"
    "$server" -p </dev/null >>"$log" 2>&1
    "$wine_run" wineboot --init </dev/null >>"$log" 2>&1
    if [ -e /usr/lib/wine/wine ] && [ ! -d "$WINEPREFIX/drive_c/windows/syswow64" ]; then
        echo "x11prefix.sh: $WINEPREFIX cannot run 32-bit programs although wine32 is installed; see $log" >&2
        exit 1
    fi
    "$wine_run" reg add 'HKCU\Environment' /v QT_QPA_FONTDIR /d 'Z:\usr\share\fonts\truetype\liberation2' /f </dev/null >>"$log" 2>&1
    for dll in "$@"; do
        regsvr32=/usr/lib/wine/wine64
        case "$(file -b "$dll")" in PE32\ *) regsvr32=/usr/lib/wine/wine ;; esac
        if ! (cd "$(dirname "$dll")" && "$regsvr32" regsvr32 /s "$(basename "$dll")" </dev/null >>"$log" 2>&1); then
            echo "x11prefix.sh: registering $dll failed; see $log" >&2
            exit 1
        fi
    done
    # The desktop that wineboot started takes its driver when it starts: the server is restarted
    # (and warmed) to take this one.
    "$wine_run" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d x11 /f </dev/null >>"$log" 2>&1
    "$server" -k
    "$server" -w
    "$server" -p </dev/null >>"$log" 2>&1
    "$wine_run" wineboot </dev/null >>"$log" 2>&1
    ;;
stop)
    stop_server
    rm -rf "$WINEPREFIX"
    ;;
*)
    echo "usage: x11prefix.sh start PREFIX [DLL...] | stop PREFIX" >&2
    exit 2
    ;;
esac
