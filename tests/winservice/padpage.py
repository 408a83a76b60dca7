#!/usr/bin/env python3
"""A page of a few lines for the Wine tests: speaks the pad service's WebSocket as a browser
page does (masked frames, the key on /pad), with no browser.

padpage.py hello PORT KEY
    prints the hello's answer
padpage.py handover PORT KEY PEN OUT TRACE
    a page signs (its pen played through the pipe PEN, whose lines the service acknowledges in
    OUT), then goes without a close; the next page finds no ink, and TRACE holds the handover
    between them as the operator window's close hands the pad back
"""

import json
import os
import re
import socket
import struct
import sys
import time

WAIT_S = 20


class Page:
    def __init__(self, port, key):
        self.events = []
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=WAIT_S)
        self.sock.sendall((f"GET /pad?key={key} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                           f"Origin: http://127.0.0.1:{port}\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
                           "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            part = self.sock.recv(1)
            if not part:
                break
            head += part
        if not head.startswith(b"HTTP/1.1 101"):
            sys.exit(f"the upgrade was answered {head!r}")
        self.req = 0

    def _exactly(self, n):
        data = b""
        while len(data) < n:
            part = self.sock.recv(n - len(data))
            if not part:
                raise ConnectionError("the service closed the connection")
            data += part
        return data

    def send(self, message):
        payload, mask = json.dumps(message).encode(), os.urandom(4)
        length = len(payload)
        head = bytes([0x81, 0x80 | length]) if length < 126 else bytes([0x81, 0x80 | 126]) + struct.pack(">H", length)
        self.sock.sendall(head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))

    def receive(self):
        """The next text message, as a dict; events are kept aside."""
        while True:
            first, second = self._exactly(2)
            length = second & 0x7F
            if length == 126:
                length = struct.unpack(">H", self._exactly(2))[0]
            elif length == 127:
                length = struct.unpack(">Q", self._exactly(8))[0]
            data = self._exactly(length)
            if first & 0x0F == 8:
                raise ConnectionError(f"closed by the service: {data[2:].decode(errors='replace')}")
            if first & 0x0F == 1:
                message = json.loads(data)
                if "event" in message:
                    self.events.append(message["event"])
                    continue
                return message

    def hello(self):
        self.send({"hello": 1})
        answer = self.receive()
        self.rows = {row["name"]: row for row in answer.get("contract", [])}
        return answer

    def cross(self, name, kind, *values):
        row = self.rows[name]
        self.req += 1
        message = {"req": self.req, "kind": kind, "id": row["id"]}
        if values:
            message["args"] = [{kind_: value} for kind_, value in zip(row["args"], values)]
        self.send(message)
        answer = self.receive()
        if answer.get("req") != self.req or "refused" in answer or "failed" in answer:
            sys.exit(f"{name}: answered {answer}")
        return answer.get("result")

    def go(self):
        """Goes as a crashed page does: the connection ends, with no close."""
        self.sock.close()


def pen(fifo, out, lines, counted):
    with open(fifo, "w") as stream:
        stream.write("".join(line + "\n" for line in lines))
    want = counted + len(lines)
    until = time.monotonic() + WAIT_S
    while time.monotonic() < until:
        said = re.findall(r"^pen: (ok|error) (\d+)(.*)$", open(out).read(), re.M)
        if said and int(said[-1][1]) >= want:
            errors = [line for line in said if line[0] == "error"]
            if errors:
                sys.exit(f"pen lines refused: {errors}")
            return want
        time.sleep(0.02)
    sys.exit(f"waited {WAIT_S} s for pen: ok {want}")


def handover(port, key, fifo, out, trace):
    holder = Page(port, key)
    hello = holder.hello()
    holder.cross("ConfigureDisplay", "call", 0, 320, 240, 180, 120, 2050, 1520)
    holder.cross("SetSignatureWindow", "call", 1, 12, 60, 296, 80)
    holder.cross("AddKeyRegion", "call", 3, 1, 250, 155, 40, 20)
    holder.cross("PadActive", "put", 1)
    # A stroke, and a touch of key 3 that this page never asks about: a latch the handover drains.
    pen(fifo, out, ["down 30 100", "move 60 90", "up 90 110", "down 260 160", "up 260 160"], 0)
    signed = holder.cross("InkCount", "get")
    if not signed or signed.get("I2", 0) < 1:
        sys.exit(f"no ink after a stroke: InkCount {signed}")
    before = len(open(trace).read().splitlines())
    holder.go()

    # The pad is free once the service has seen the holder go.
    until = time.monotonic() + WAIT_S
    while True:
        following = Page(port, key)
        answer = following.hello()
        if answer.get("closing") != "busy":
            break
        if time.monotonic() > until:
            sys.exit(f"waited {WAIT_S} s for the pad to be free")
        time.sleep(0.05)
    ink = following.cross("InkCount", "get")
    if ink != {"I2": 0}:
        sys.exit(f"the next page found InkCount {ink}, not none")
    latch = following.cross("QueryKeyRegion", "call", 3)
    if latch != {"I2": 0}:
        sys.exit(f"the next page found key 3 latched ({latch}): the last customer's touch")
    release = ["put 28 I2:1", "call 105 I2:0 I2:0 I2:0 I2:320 I2:240", "put 60 I2:1", "put 28 I2:0"]
    drain = ["call 107 I2:0 -> I2:0", "call 107 I2:1 -> I2:0", "call 107 I2:2 -> I2:0", "call 107 I2:3 -> I2:1"]
    want = (release + release + ["call 67", "call 104 I2:1 I2:2 I2:0 I2:0 I2:320 I2:240 I4:7"] + drain
            + ["get 70 -> I2:0", "call 107 I2:3 -> I2:0"])
    until = time.monotonic() + WAIT_S
    while True:
        lines = open(trace).read().splitlines()[before:]
        if len(lines) >= len(want) or time.monotonic() > until:
            break
        time.sleep(0.02)
    if lines != want:
        sys.exit("the trace after the holder went:\n  " + "\n  ".join(lines) + "\nnot:\n  " + "\n  ".join(want))
    print(f"{hello['pad']} pad: signed ({signed}), the holder went, the next page found no ink; "
          f"the trace holds the handover ({len(want) - 1} lines)")


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "hello":
        page = Page(int(sys.argv[2]), sys.argv[3])
        print(json.dumps(page.hello(), separators=(",", ":")))
    elif len(sys.argv) == 7 and sys.argv[1] == "handover":
        handover(int(sys.argv[2]), sys.argv[3], *sys.argv[4:7])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
