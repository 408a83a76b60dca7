#!/usr/bin/env bash
# winservice.sh PAD SERVICE WORK (handshake | control | handover | unregistered | browser NODE TEST):
# starts SERVICE (pickup-padservice.exe) under Wine in $WINEPREFIX on PAD (simulated, or a
# registered ProgID), with --port 0 --pen-stdin and a trace, and reaches it from this Linux side,
# where the service cannot tell whose the connection is, so the per-user key from its start page
# is what lets a page in:
#   handshake      an upgrade without the key, or with a wrong one, is refused and says why; with
#                  it, it is taken, unless its origin is not allowed, it has none, or it came
#                  through a name made to point at loopback; the key is in none of the output
#   control        on a control that is not the virtual pad (PAD, the tests' double): the hello
#                  names it, and a played pen is refused in words
#   handover       a page signs and goes without a close: the next page finds no ink, and the
#                  trace holds the pad handed back as the operator window's close hands it back
#   unregistered   PAD is registered nowhere: the service does not start, status 1, and says so
#   browser        the browser test TEST (tests/web/NAME.test.mjs), run by NODE in its mode for
#                  a running service: the service's URL, its start page, the named pipe its
#                  --pen-stdin reads, its standard output, its trace, and the port of a page of
#                  another origin that it allows, and the kind of pad its hello names
# The service and everything it started in the prefix end with this script; the prefix's
# wineserver is the fixture's to stop. Status 77: the test skipped (it says why).
set -euo pipefail
pad=$1 service=$2 work=$3 mode=$4
here=$(cd "$(dirname "$0")" && pwd)
run=$here/../../cmake/wine-run
fail() { echo "winservice: $*" >&2; exit 1; }
[ -n "${WINEPREFIX:-}" ] || fail "set WINEPREFIX to the fixture's prefix"
[ -f "$service" ] || fail "$service is missing: build pickup-padservice"

rm -rf "$work"
mkdir -p "$work"
out=$work/stdout err=$work/stderr trace=$work/trace.txt pen=$work/pen
# There before the service starts: its output is written by a reader that starts beside it, and
# the wait below may read the file first.
: >"$out"
mkfifo "$pen"
# Held open for reading and writing, so the service's input never ends while a test writes
# its lines to the pipe one burst at a time.
exec 3<>"$pen"

# A port on loopback that nothing holds now, for the page of another origin.
page_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

args=(--port 0 --pen-stdin --trace "Z:$trace" --allow-origin "http://127.0.0.1:$page_port")
if [ "$pad" = simulated ]; then
    args+=(--no-pad-window)
else
    args+=(--pad "$pad")
fi
if [ "$mode" = unregistered ]; then
    status=0
    timeout 120 "$run" "$service" "${args[@]}" </dev/null >"$out" 2>"$err" || status=$?
    said=$(tr -d '\r' <"$err")
    wanted="pickup-padservice: cannot use the pad control \"$pad\": no such ProgID is registered"
    [ $status -eq 1 ] && [ "$said" = "$wanted" ] || fail "--pad $pad: status $status, saying [$said], not 1 saying [$wanted]"
    [ ! -s "$out" ] || fail "--pad $pad: the service said it listens: $(tr -d '\r' <"$out")"
    echo "--pad $pad: status 1, $said"
    exit 0
fi

# The virtual pad's pen samples 5 ms apart from 0, as the simulated pad's are with --pen-stdin.
# Wine writes lines with CR LF; the tests read them as the Linux service writes them.
PICKUPDEMO_SIMULATEDPAD_TESTCLOCK=1 "$run" "$service" "${args[@]}" <&3 2>"$err" > >(sed -u 's/\r$//' >"$out") &
service_pid=$!
stop() {
    kill "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
}
trap stop EXIT

listening=
for _ in $(seq 600); do
    listening=$(sed -n 's/^pickup-padservice: listening on \(http:[^ ]*\) (start page: \(.*\))$/\1 \2/p' "$out")
    [ -z "$listening" ] || break
    kill -0 "$service_pid" 2>/dev/null || fail "the service ended before it listened: $(tr -d '\r' <"$err")"
    sleep 0.1
done
[ -n "$listening" ] || fail "the service did not say it listens within 60 s: $(tr -d '\r' <"$err")"
url=${listening%% *}
start_page=$("$run" winepath -u "${listening#* }" 2>/dev/null | tr -d '\r')
[ -f "$start_page" ] || fail "the start page ${listening#* } ($start_page) is not there"
port=${url##*:}
port=${port%/}
echo "service: $url on $pad, start page $start_page"

case "$mode" in
handshake)
    key=$(sed -n 's/.*#key=\([0-9a-f]*\).*/\1/p' "$start_page" | head -n 1)
    [ -n "$key" ] || fail "the start page holds no key"
    wrong_key=$(tr 0-9a-f 1-9a-f0 <<<"$key")
    own="http://127.0.0.1:$port"
    # upgrade HOST ORIGIN QUERY: the answer to an upgrade to /pad (no Origin header where ORIGIN
    # is -), over IPv6 where HOST is [::1]: its head, and a refusal's body, read until the
    # service closes or 5 s pass.
    upgrade() {
        python3 - "$port" "$@" <<'PY'
import socket, sys
port, host, origin, query = sys.argv[1:5]
address = "::1" if host.startswith("[::1]") else "127.0.0.1"
lines = [f"GET /pad{query} HTTP/1.1", f"Host: {host}", "Connection: Upgrade", "Upgrade: websocket",
         "Sec-WebSocket-Version: 13", "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ=="]
if origin != "-":
    lines.append(f"Origin: {origin}")
with socket.create_connection((address, int(port)), timeout=5) as s:
    s.sendall(("\r\n".join(lines) + "\r\n\r\n").encode())
    answer = b""
    try:
        while not (answer.startswith(b"HTTP/1.1 101") and b"\r\n\r\n" in answer):
            part = s.recv(4096)
            if not part:
                break
            answer += part
    except socket.timeout:
        pass
print(answer.decode(errors="replace").replace("\r", ""))
PY
    }
    # Each row: what, Host, Origin, query, the status line, words the refusal must hold.
    rows=(
        "no key|127.0.0.1:$port|$own||403 Forbidden|cannot tell whose connection this is"
        "a wrong key|127.0.0.1:$port|$own|?key=$wrong_key|403 Forbidden|the key shown is not this service's"
        "the key|127.0.0.1:$port|$own|?key=$key|101 Switching Protocols|"
        "the key, by localhost|localhost:$port|http://localhost:$port|?key=$key|101 Switching Protocols|"
        "the key, over IPv6|[::1]:$port|http://[::1]:$port|?key=$key|101 Switching Protocols|"
        "the key, from the allowed origin|127.0.0.1:$port|http://127.0.0.1:$page_port|?key=$key|101 Switching Protocols|"
        "the key, from an origin not allowed|127.0.0.1:$port|http://127.0.0.1:1|?key=$key|403 Forbidden|not on the allow-list"
        "the key, with no Origin|127.0.0.1:$port|-|?key=$key|403 Forbidden|Origin"
        "the key, by a name made to point at loopback|rebind.test:$port|http://rebind.test:$port|?key=$key|403 Forbidden|not this service's own address"
    )
    # ::1 where this machine has it, as the service binds it only there.
    ipv6=yes
    python3 -c 'import socket; socket.socket(socket.AF_INET6).bind(("::1", 0))' 2>/dev/null || ipv6=no
    for row in "${rows[@]}"; do
        IFS='|' read -r what host origin query status words <<<"$row"
        if [ "$ipv6" = no ] && [ "${host#\[::1\]}" != "$host" ]; then
            echo "$what: skipped, this machine has no ::1"
            continue
        fi
        said=$(upgrade "$host" "$origin" "$query")
        [ "$(head -n 1 <<<"$said")" = "HTTP/1.1 $status" ] || fail "$what: answered [$(head -n 1 <<<"$said")], not $status: $said"
        [ -z "$words" ] || grep -qi -- "$words" <<<"$said" || fail "$what: the refusal does not say [$words]: $said"
        echo "$what: $status${words:+, $(tail -n 1 <<<"$said")}"
    done
    # The key is in no line the service wrote.
    ! grep -q "$key" "$out" "$err" || fail "the key is in the service's output"
    ;;
control)
    key=$(sed -n 's/.*#key=\([0-9a-f]*\).*/\1/p' "$start_page" | head -n 1)
    hello=$(python3 "$here/padpage.py" hello "$port" "$key") || fail "no hello from the service on $pad"
    grep -q "\"pad\":\"control\",\"progId\":\"$pad\"" <<<"$hello" || fail "the hello does not name the control $pad: ${hello:0:300}"
    echo "hello: ${hello:0:120}..."
    echo 'down 10 10' >&3
    said=
    for _ in $(seq 200); do
        said=$(grep '^pen: ' "$out" || true)
        [ -z "$said" ] || break
        sleep 0.1
    done
    wanted="pen: error 1: cannot use the pad control \"$pad\": a real pad's pen is the customer's; only the virtual pad takes one"
    [ "$said" = "$wanted" ] || fail "a pen line on $pad: said [$said], not [$wanted]"
    echo "$said"
    ;;
handover)
    key=$(sed -n 's/.*#key=\([0-9a-f]*\).*/\1/p' "$start_page" | head -n 1)
    python3 "$here/padpage.py" handover "$port" "$key" "$pen" "$out" "$trace" ||
        fail "the handover on $pad; the service's standard error: $(tr -d '\r' <"$err" | tail -n 20)"
    ;;
browser)
    node=$5 test=$6
    status=0
    case "$pad" in
        simulated) kind=simulated ;;
        PickupDemo.SimulatedPad) kind=virtual ;;
        *) kind=control ;;
    esac
    "$node" "$test" --service-url "$url" --key-file "$start_page" --pen-input "$pen" --service-output "$out" \
        --trace-file "$trace" --page-port "$page_port" --pad "$kind" || status=$?
    if [ $status -ne 0 ] && [ $status -ne 77 ]; then
        echo "--- the service's standard error:" >&2
        tr -d '\r' <"$err" | tail -n 40 >&2
    fi
    exit $status
    ;;
*)
    fail "unknown mode '$mode' (handshake, control, handover, unregistered or browser)"
    ;;
esac
