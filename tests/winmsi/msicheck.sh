#!/usr/bin/env bash
# msicheck.sh WORK X64_MSI X86_MSI X86_INPUTS SCENARIO TRACE REGISTRATIONS PROBE WM_CLOSE
# The two installers in one fresh WoW64 Wine prefix with nothing registered, as a user installs,
# upgrades and removes them with msiexec: the x64 package, then an older build of the x86 one
# beside it (made here from the x86 build's stage with a lower version), the x64 one removed, the
# x86 one upgraded to this version and an older one refused, the x86 one removed. At each step:
# the installed files are the staged ones; each installed package has its Start-menu shortcut
# naming its launcher and one uninstall entry with its version; its pickup-replay.exe acts out
# SCENARIO with TRACE, and keeps its record in a signature log that its pickup-log.exe verifies;
# the virtual pad's registration equals one that regsvr32 makes for the
# same bitnesses (the expected texts in REGISTRATIONS, the folders written <x64> and <x86>). The
# launcher makes the user's working folder and starts the demo there, passing its arguments on
# and ending with the demo's status. At the end the prefix's files and registry are as before,
# but for what Wine changes on any run (wine-own-changes.txt). X64_MSI's folder is the x64
# build, with its stage (msi-stage/) and vpad-registry.exe; PROBE is msi-probe.exe, WM_CLOSE
# wm-close.exe, both of the x86 build, whose vpad-registry.exe stands beside PROBE.
# Stops that prefix's wineserver, and no other, whatever happens.
set -euo pipefail
work=$1 msi64=$2 msi32=$3 inputs32=$4 scenario=$5 expected_trace=$6 registrations=$7 probe=$8 closer=$9
here=$(cd "$(dirname "$0")" && pwd)
prefixes=$here/../win/wineprefix.sh
run=$here/../../cmake/wine-run
state=$here/prefixstate.py
fail() { echo "msicheck: $*" >&2; exit 1; }

if [ ! -f "$msi64" ]; then
    # Matched by the test's SKIP_REGULAR_EXPRESSION: a skip, never a pass.
    echo "skipped: no x64 installer at $msi64 (build the windows preset's msi target first)"
    exit 0
fi
[ -f "$msi32" ] || fail "$msi32 is missing: build the msi target first"
build64=$(dirname "$msi64")
build32=$(dirname "$msi32")
version=$(basename "$msi32" .msi)               # pickup-demo-0.1-windows-x86
version=${version#pickup-demo-}
version=${version%-windows-*}
older=0.0.1

rm -rf "$work"
mkdir -p "$work/run" "$work/rebuild"
export WINEPREFIX=$work/prefix
trap '"$prefixes" stop "$WINEPREFIX" >/dev/null' EXIT
"$prefixes" start "$WINEPREFIX"

# An older build of the x86 package, from the stage the x86 one was made from.
cmake -DINPUTS="$inputs32" -DVERSION=$older -DOUTPUT="$work/pickup-demo-$older-windows-x86.msi" -DSTAGED=ON \
    -P "$here/../../deploy/makemsi.cmake" >"$work/older.log" 2>&1 || { cat "$work/older.log" >&2; fail "cannot make the older x86 package"; }
msi32_older=$work/pickup-demo-$older-windows-x86.msi

win() { local path; path=$(cd "$(dirname "$1")" && pwd)/$(basename "$1"); echo "Z:${path//\//\\}"; }
# The registry is written to the prefix's files when its server stops; the next program starts one.
snapshot() {
    "$prefixes" stop "$WINEPREFIX" >/dev/null
    python3 "$state" snapshot "$WINEPREFIX" "$work/$1.txt"
    # Started and warmed with no stream of ours open, as wineprefix.sh starts it.
    /usr/lib/wine/wineserver -p </dev/null >/dev/null 2>&1
    "$run" wineboot </dev/null >/dev/null 2>&1
}
# msiexec STEP ARG...: msiexec, silent, its log in WORK/STEP.log. An x86 package (its STEP named
# so) goes through the 32-bit msiexec: Wine's 64-bit one writes a 32-bit component's classes under
# Classes\Wow6432Node, a key Windows shares between the views; the 32-bit one writes them where
# Windows does, so the packages' shared registration stays one, counted by its component.
msiexec() {
    local what=$1 status=0 program=msiexec
    shift
    case "$what" in *x86*) program='C:\windows\syswow64\msiexec.exe' ;; esac
    "$run" "$program" "$@" /qn /l*v "$(win "$work/$what.log")" </dev/null >/dev/null 2>&1 || status=$?
    return $status
}

drive=$WINEPREFIX/drive_c
folder_of() { if [ "$1" = x64 ]; then echo 'Program Files'; else echo 'Program Files (x86)'; fi; }
bits_of() { if [ "$1" = x64 ]; then echo 64; else echo 32; fi; }
installed() { echo "$drive/$(folder_of "$1")/Brenlow Velnor pickup demo"; }
stage_of() { if [ "$1" = x64 ]; then echo "$build64/msi-stage"; else echo "$build32/msi-stage"; fi; }

# The uninstall entries of our packages, in both views, one a line: "NAME VERSION", or with
# FIELDS (value names) "NAME VERSION|FIELD=VALUE|...".
entries() {
    local fields=${1:-}
    for view in 64 32; do
        "$run" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s /reg:$view </dev/null 2>/dev/null | tr -d '\r' |
            awk -v fields="$fields" '
                function flush() { if (name != "") print name " " version extra; name = ""; version = ""; extra = "" }
                BEGIN { split(fields, wanted, " ") }
                /^HKEY_/ { flush() }
                /^    [^ ]/ {
                    field = $1; value = $0
                    sub(/^    [^ ]+ +REG_[A-Z_]+ */, "", value)
                    if (field == "DisplayName") name = value
                    if (field == "DisplayVersion") version = value
                    for (i in wanted) if (wanted[i] == field) extra = extra "|" field "=" value
                }
                END { flush() }'
    done | grep '^Brenlow Velnor pickup demo' | LC_ALL=C sort -u || true
}
expect_entries() {
    local actual
    actual=$(entries)
    [ "$actual" = "$1" ] || fail "$2: the uninstall entries are [$actual], not [$1]"
    echo "  uninstall entries: $(echo "$1" | paste -sd ';' | sed 's/;/; /g')"
}

# checks ARCH: the package of that bitness, installed and working.
checks() {
    local arch=$1 bits folder link said
    bits=$(bits_of "$arch")
    folder=$(installed "$arch")
    [ -d "$folder" ] || fail "$arch: nothing installed in $folder"
    diff -r "$(stage_of "$arch")" "$folder" >&2 || fail "$arch: $folder does not hold exactly the staged files"
    echo "  $arch files: $(find "$folder" -type f | wc -l) in C:\\$(folder_of "$arch")\\Brenlow Velnor pickup demo, as staged"
    # Wine's msiexec puts a per-machine package's shortcuts in the user's Start menu; Windows in
    # the one of all users. Either way in a folder of the package's own.
    link=$(find "$drive/users" "$drive/ProgramData" -path "*/Start Menu/Programs/Brenlow Velnor pickup demo ($bits-bit)/Brenlow Velnor Demo.lnk" 2>/dev/null | head -n 1)
    [ -n "$link" ] || fail "$arch: no shortcut \"Brenlow Velnor Demo\" in a Start-menu folder \"Brenlow Velnor pickup demo ($bits-bit)\""
    said=$("$run" "$probe" shortcut "$(win "$link")" </dev/null | tr -d '\r') || fail "$arch: cannot read $link"
    local program_folder="C:\\$(folder_of "$arch")\\Brenlow Velnor pickup demo"
    [ "$said" = "target: $program_folder\\pickup-demo-menu.exe
arguments: 
working folder: $program_folder\\" ] || fail "$arch: the shortcut says [$said]"
    echo "  $arch shortcut: ${link#"$drive/"} -> $program_folder\\pickup-demo-menu.exe"
    (cd "$work/run" && rm -f trace && "$run" "$folder/pickup-replay.exe" "$(win "$scenario")" --trace trace 2>replay.err) || {
        cat "$work/run/replay.err" >&2; fail "$arch: the installed pickup-replay.exe failed"; }
    cmp -s "$work/run/trace" "$expected_trace" || { diff -u "$expected_trace" "$work/run/trace" >&2 || true
        fail "$arch: the installed pickup-replay.exe's trace differs from $expected_trace"; }
    echo "  $arch pickup-replay.exe: trace of $(basename "$scenario") as expected"
    # The signature log with the installed programs alone: their SQLite is inside them.
    (cd "$work/run" && rm -f pickups.sqlite && "$run" "$folder/pickup-replay.exe" "$(win "$scenario")" --pickup-log pickups.sqlite \
        >/dev/null 2>replay.err) || { cat "$work/run/replay.err" >&2; fail "$arch: the installed pickup-replay.exe --pickup-log failed"; }
    said=$(cd "$work/run" && "$run" "$folder/pickup-log.exe" --log pickups.sqlite verify </dev/null 2>log.err | tr -d '\r') || {
        cat "$work/run/log.err" >&2; fail "$arch: the installed pickup-log.exe verify failed"; }
    [ "$said" = "the chain holds: 1 record" ] || fail "$arch: the installed pickup-log.exe verify said [$said], not that the chain of 1 record holds"
    rm -f "$work/run/pickups.sqlite"
    echo "  $arch pickup-log.exe: the installed replay's record kept, $said"
    # The pad service with what the installer put beside it alone (Qt Network and Qt WebSockets).
    said=$(cd "$work/run" && "$run" "$folder/pickup-padservice.exe" --version </dev/null 2>service.err | tr -d '\r') || {
        cat "$work/run/service.err" >&2; fail "$arch: the installed pickup-padservice.exe --version failed"; }
    case "$said" in
        "pickup-padservice $version "*) echo "  $arch pickup-padservice.exe: $said" ;;
        *) fail "$arch: the installed pickup-padservice.exe --version said [$said], not pickup-padservice $version" ;;
    esac
}

# registration MOMENT EXPECTED...: the virtual pad's keys in both views and whether a client of
# each bitness creates it, as vpad-registry lists them, equal one of the EXPECTED texts.
registration() {
    local moment=$1 listing=$work/$1-registration.txt name
    shift
    {
        "$run" "$(dirname "$probe")/vpad-registry.exe" list </dev/null 2>&1
        "$run" "$(dirname "$probe")/vpad-registry.exe" create </dev/null 2>&1
        "$run" "$build64/vpad-registry.exe" create </dev/null 2>&1
    } | tr -d '\r' | sed -e 's|C:\\Program Files (x86)\\Brenlow Velnor pickup demo|<x86>|g' \
                         -e 's|C:\\Program Files\\Brenlow Velnor pickup demo|<x64>|g' >"$listing" || true
    for name in "$@"; do
        if cmp -s "$registrations/$name.txt" "$listing"; then
            echo "  registration: as regsvr32 leaves it ($name.txt)"
            return 0
        fi
    done
    diff -u "$registrations/$1.txt" "$listing" >&2 || true
    fail "$moment: the virtual pad's registration is none that regsvr32 makes ($*)"
}

snapshot before
echo "prefix: fresh, nothing installed; $(wc -l <"$work/before.txt") files, folders, keys and values"

echo "install x64 ($version):"
msiexec install-x64 /i "$(win "$msi64")" || fail "msiexec /i $(basename "$msi64") ended with $?"
checks x64
expect_entries "Brenlow Velnor pickup demo (64-bit) $version"
# The licence linked, no modify or repair (there are no dialogs for them).
licence='C:\Program Files\Brenlow Velnor pickup demo\LICENSE.txt'
said=$(entries "HelpLink ReadMe NoModify NoRepair Publisher")
[ "$said" = "Brenlow Velnor pickup demo (64-bit) $version|HelpLink=$licence|NoModify=0x1|NoRepair=0x1|Publisher=Velnor pickup demo developers|ReadMe=$licence" ] ||
    fail "the x64 uninstall entry says [$said]"
echo "  x64 uninstall entry: the licence linked (HelpLink, ReadMe), NoModify, NoRepair, the publisher"
# The entry's icon: msiexec keeps the package's product icon in its cache and names it there.
icon=$("$run" reg query 'HKLM\Software\Classes\Installer\Products' /s </dev/null | tr -d '\r' |
       sed -n 's/^ *ProductIcon *REG_SZ *//p')
icon_file=$drive/$(echo "${icon#C:\\}" | tr '\\' /)
[ -n "$icon" ] && cmp -s "$icon_file" "$here/../../assets/pickup-demo.ico" ||
    fail "the x64 product's icon is [$icon], not the program's icon"
echo "  x64 product icon: $icon, the program's icon"
registration install-x64 x64-alone

# The launcher from the Start menu: the user's working folder made, the demo started there.
user=$(id -un)
local_data="$drive/users/$user/AppData/Local"
[ ! -e "$local_data/PickupDemo" ] || fail "$local_data/PickupDemo is there before the launcher ran"
x64_folder=$(installed x64)
"$run" "$x64_folder/pickup-demo-menu.exe" </dev/null >"$work/launcher.out" 2>&1 &
launcher=$!
status=0
"$run" "$probe" close "Brenlow Velnor Demo" </dev/null || status=$?
[ $status -eq 0 ] || { kill $launcher 2>/dev/null || true; fail "the launcher's demo showed no window \"Brenlow Velnor Demo\""; }
status=0
wait $launcher || status=$?
[ $status -eq 0 ] || { cat "$work/launcher.out" >&2; fail "the launcher ended with $status once the demo was closed"; }
[ -d "$local_data/PickupDemo" ] || fail "the launcher made no $local_data/PickupDemo"
[ -z "$(ls -A "$local_data/PickupDemo")" ] || fail "the demo closed at once wrote $(ls -A "$local_data/PickupDemo")"
echo "  launcher: made %LOCALAPPDATA%\\PickupDemo, started pickup-demo.exe, closed it, status 0"

echo "install x86 ($older) beside it:"
msiexec install-x86-older /i "$(win "$msi32_older")" || fail "msiexec /i $(basename "$msi32_older") ended with $?"
checks x86
checks x64
expect_entries "Brenlow Velnor pickup demo (32-bit) $older
Brenlow Velnor pickup demo (64-bit) $version"
registration both both-x64-first both-x86-first

# The launcher's own contract, on a copy of the installed one: the demo's stand-in shows where it
# was started and with what; with no demo beside it, the launcher says so and ends with 1.
copy=$work/launcher-copy
mkdir -p "$copy"
cp "$(installed x86)"/pickup-demo-menu.exe "$(installed x86)"/lib*.dll "$copy/"
status=0
"$run" "$closer" --title "Brenlow Velnor Demo" "$(win "$copy/pickup-demo-menu.exe")" </dev/null >/dev/null 2>"$work/alone.err" || status=$?
said=$(tr -d '\r' <"$work/alone.err" | grep '^pickup-demo-menu: ' || true)
wanted="pickup-demo-menu: cannot start \"$(win "$copy")\\pickup-demo.exe\": "
[ $status -eq 1 ] && [ "${said#"$wanted"}" != "$said" ] ||
    fail "the launcher without the demo ended with $status saying [$(cat "$work/alone.err")], not 1 saying [$wanted...]"
echo "  launcher without the demo: status 1, message box and stderr: $said"
cp "$probe" "$copy/pickup-demo.exe"
status=0
"$run" "$copy/pickup-demo-menu.exe" stand-in "$(win "$work/stand-in.txt")" "two words" 'a "quoted" one' </dev/null || status=$?
windows_local='C:\users\'"$user"'\AppData\Local\PickupDemo'
[ $status -eq 7 ] || fail "the launcher ended with $status, not the demo's 7"
said=$(cat "$work/stand-in.txt" 2>/dev/null || true)
[ "$said" = "folder: $windows_local
argument: two words
argument: a \"quoted\" one" ] || fail "the demo's stand-in was started so: [$said]"
echo "  launcher: the demo started in $windows_local with the arguments as given, its status 7 passed on"

echo "remove x64:"
msiexec remove-x64 /x "$(win "$msi64")" || fail "msiexec /x $(basename "$msi64") ended with $?"
[ ! -e "$(installed x64)" ] || fail "$(installed x64) is still there"
checks x86
expect_entries "Brenlow Velnor pickup demo (32-bit) $older"
registration remove-x64 x86-alone x86-only

echo "upgrade x86 ($older -> $version):"
msiexec upgrade-x86 /i "$(win "$msi32")" || fail "msiexec /i $(basename "$msi32") over $older ended with $?"
checks x86
expect_entries "Brenlow Velnor pickup demo (32-bit) $version"
registration upgrade-x86 x86-alone x86-only
status=0
msiexec downgrade-x86 /i "$(win "$msi32_older")" || status=$?
refusal="A newer version of Brenlow Velnor pickup demo (32-bit) is already installed."
# 1603 (the install failed), as a Unix status; the message is the package's launch condition,
# which a silent install shows nobody, so the package's table says it.
[ $status -eq $((1603 % 256)) ] || fail "an older x86 package over $version: msiexec ended with $status, not 1603"
grep -q '^Property(S): WIX_DOWNGRADE_DETECTED = {' "$work/downgrade-x86.log" ||
    fail "an older x86 package over $version failed (status $status), but not as a downgrade; see $work/downgrade-x86.log"
msiinfo export "$msi32_older" LaunchCondition | tr -d '\r' | grep -qxF "NOT WIX_DOWNGRADE_DETECTED	$refusal" ||
    fail "$(basename "$msi32_older") does not refuse a downgrade saying [$refusal]"
expect_entries "Brenlow Velnor pickup demo (32-bit) $version"
echo "  older x86 over it: refused (1603, a downgrade): $refusal"
# A rebuild of the installed version is the same product (its code follows from the version):
# whatever the installer makes of it, it never becomes a second entry.
cmake -DINPUTS="$inputs32" -DOUTPUT="$work/rebuild/$(basename "$msi32")" -DSTAGED=ON \
    -P "$here/../../deploy/makemsi.cmake" >"$work/rebuild.log" 2>&1 || { cat "$work/rebuild.log" >&2; fail "cannot rebuild the x86 package"; }
status=0
msiexec rebuild-x86 /i "$(win "$work/rebuild/$(basename "$msi32")")" || status=$?
expect_entries "Brenlow Velnor pickup demo (32-bit) $version"
checks x86
echo "  a rebuild of $version over it: msiexec status $status, one entry"

echo "remove x86:"
msiexec remove-x86 /x "$(win "$msi32")" || fail "msiexec /x $(basename "$msi32") ended with $?"
expect_entries ""
registration remove-x86 none
snapshot after
python3 "$state" compare "$work/before.txt" "$work/after.txt" "$here/wine-own-changes.txt" ||
    fail "the prefix is not as it was before the first install"
echo "prefix: as before, but for what is left out above"
