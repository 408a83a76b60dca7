#!/usr/bin/env bash
# wineprefix.sh start PREFIX [DLLDIR [VIRTUALPAD]]: makes a fresh headless Wine prefix for the
# Windows tests, starts its wineserver and, given DLLDIR, registers the pad control double
# (DLLDIR/penvoxdouble.dll) in it, machine-wide, and given VIRTUALPAD (the path of
# pickup-simulatedpad.dll) the virtual pad too, with the regsvr32 of the DLL's bitness; without
# them the prefix has nothing of ours. wineprefix.sh stop PREFIX: stops that prefix's wineserver
# and no other.
# wineprefix.sh run PREFIX PROGRAM [ARG...]: runs PROGRAM with cmake/wine-run in PREFIX, first
# making the prefix when there is none and starting its server when none runs.
# Nothing outside PREFIX (and PREFIX.log beside it) is touched; nothing is fetched.
set -euo pipefail
wine=/usr/lib/wine/wine64
server=/usr/lib/wine/wineserver
action=$1
export WINEPREFIX=$2

if [ "$action" = run ]; then
    shift 2
    wine_run=$(dirname "$0")/../../cmake/wine-run
    # CTest lists a test program's cases when it starts, before the fixture has made the prefix
    # (or after it stopped the server), from a pipe it reads to the end: a server and services
    # started by the program itself would hold that pipe open. So a server is started here,
    # with nothing of ours open, when none runs (this one ends itself 10 s after its last
    # program, as nothing stops it), and warmed before the program runs. Where the fixture's
    # server runs, this wineserver finds it and ends at once.
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        "$0" start "$WINEPREFIX" >/dev/null
        "$server" -k
        "$server" -w
    fi
    if "$server" -p10 </dev/null >/dev/null 2>&1; then
        "$wine_run" wineboot </dev/null >/dev/null 2>&1
    fi
    exec "$wine_run" "$@"
fi

export WINEDEBUG=-all
# No crash debugger (a crash ends the program at once); no Wine Mono or Gecko installers; no
# menu entries or file associations written into the home folder by Wine's menu builder.
export WINEDLLOVERRIDES="winedbg.exe=d;winemenubuilder.exe=d;mscoree,mshtml="

case "$action" in
start)
    dlls=${3:-}
    virtual_pad=${4:-}
    log="$WINEPREFIX.log"
    # A server left running by an interrupted run of this prefix holds it open.
    if [ -d "$WINEPREFIX" ]; then "$server" -k 2>/dev/null || true; fi
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    : > "$log"
    # Wine's services inherit the standard streams of whoever starts them: never CTest's pipes.
    "$server" -p </dev/null >>"$log" 2>&1
    "$wine" wineboot --init </dev/null >>"$log" 2>&1
    # With wine32 installed the prefix is WoW64 and runs programs of both bitnesses; made
    # without it, it never will, so the 32-bit tests say so rather than fail one by one.
    if [ -e /usr/lib/wine/wine ] && [ ! -d "$WINEPREFIX/drive_c/windows/syswow64" ]; then
        echo "wineprefix.sh: $WINEPREFIX cannot run 32-bit programs although wine32 is installed; see $log" >&2
        exit 1
    fi
    # Windows exist, nothing is drawn: no display is needed. The desktop that wineboot started
    # knows no driver yet, so this prefix's server is restarted (and warmed) to take it.
    "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >>"$log" 2>&1
    # Qt's offscreen platform on Windows reads fonts from the folder QT_QPA_FONTDIR names: the
    # Liberation fonts that fontconfig gives the Linux build. Wine passes no QT_ variable of
    # the caller's environment on, so the prefix's own environment holds it.
    "$wine" reg add 'HKCU\Environment' /v QT_QPA_FONTDIR /d 'Z:\usr\share\fonts\truetype\liberation2' /f </dev/null >>"$log" 2>&1
    "$server" -k
    "$server" -w
    "$server" -p </dev/null >>"$log" 2>&1
    "$wine" wineboot </dev/null >>"$log" 2>&1
    if [ -z "$dlls" ]; then
        echo "prefix $WINEPREFIX ready, nothing registered"
        exit 0
    fi
    # register PROGID DLL: DLL registered with the regsvr32 of its bitness, from its own folder
    # (where the DLLs it loads stand), and PROGID found registered to it afterwards. The ProgID
    # is shared by both views of the registry; the class key with the server is in the view of
    # the server's bitness.
    register() {
        local progid=$1 dll=$2 view=/reg:64 regsvr32=$wine
        case "$(file -b "$dll")" in PE32\ *) view=/reg:32 regsvr32=/usr/lib/wine/wine ;; esac
        if ! (cd "$(dirname "$dll")" && "$regsvr32" regsvr32 /s "$(basename "$dll")" </dev/null >>"$log" 2>&1); then
            echo "wineprefix.sh: registering $(basename "$dll") failed; see $log" >&2
            return 1
        fi
        local clsid
        clsid=$("$wine" reg query "HKLM\\Software\\Classes\\$progid\\CLSID" </dev/null 2>>"$log" |
                sed -n 's/.*REG_SZ[[:space:]]*\({[-0-9A-Fa-f]*}\).*/\1/p' | head -n 1)
        if [ -z "$clsid" ] ||
           ! "$wine" reg query "HKLM\\Software\\Classes\\CLSID\\$clsid\\InprocServer32" "$view" </dev/null >>"$log" 2>&1; then
            echo "wineprefix.sh: $progid is not registered after regsvr32 (${view#/reg:}-bit view); see $log" >&2
            return 1
        fi
    }
    register PENVOXLib.Penvox "$dlls/penvoxdouble.dll" || exit 1
    if [ -z "$virtual_pad" ]; then
        echo "prefix $WINEPREFIX ready, PENVOXLib.Penvox registered"
        exit 0
    fi
    register PickupDemo.SimulatedPad "$virtual_pad" || exit 1
    echo "prefix $WINEPREFIX ready, PENVOXLib.Penvox and PickupDemo.SimulatedPad registered"
    ;;
stop)
    if [ -d "$WINEPREFIX" ]; then "$server" -k 2>/dev/null || true; fi
    echo "wineserver of $WINEPREFIX stopped"
    ;;
*)
    echo "usage: wineprefix.sh start PREFIX [DLLDIR [VIRTUALPAD]] | stop PREFIX | run PREFIX PROGRAM [ARG...]" >&2
    exit 2
    ;;
esac
