#!/usr/bin/env python3
"""Peak resident size of a pickup with much ink against the same pickup with a short signature.

much-ink.py PICKUP-REPLAY [--runs N] [--keep DIR]

Generates two scenarios that differ only in their signature: 340 strokes of 300 points (about
100,000 ink points) and one stroke of 300 points. Each is acted out by pickup-replay with
--trace, the whole text written (its default), the trace read from a pipe and counted (its
bytes and SHA-256, so two builds can be seen to write the same trace). The peak resident size is
the child's own ru_maxrss (wait4). Runs alternate, N of each (default 3); the medians are printed:

  much ink: 340 strokes of 300 points, peak resident 31.2 MiB, trace 656123456 bytes, sha256 ...
  short signature: 1 stroke of 300 points, peak resident 29.1 MiB, trace 12345 bytes, sha256 ...
  much ink, peak resident over a short signature: +2.1 MiB (median of 3 runs each, 18.2 s)

Exit status 1 when a replay fails, 2 for a usage error.
"""

import argparse
import hashlib
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

STROKES, POINTS = 340, 300
CHUNK = 1 << 20


def scenario(strokes):
    """A signed pickup whose signature is `strokes` strokes of POINTS points each, every point
    inside the signature window and each one apart from the one before."""
    lines = ['begin name="Jane Doe" number=112233445 insurance="CBA Group"', "tap easy-off-caps"]
    for s in range(strokes):
        points = (f"{20 + i % 280},{185 + (s * 7 + i) % 40}" for i in range(POINTS))
        lines.append("stroke " + " ".join(points))
    lines.append("tap ok")
    return "\n".join(lines) + "\n"


def replay(program, path, workdir):
    """Acts out one scenario; its peak resident size in KiB, the trace's size and SHA-256."""
    digest, size = hashlib.sha256(), 0
    with subprocess.Popen([program, str(path), "--trace", "/dev/stdout"], cwd=workdir,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE) as child:
        while chunk := child.stdout.read(CHUNK):
            size += len(chunk)
            digest.update(chunk)
        err = child.stderr.read()
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.stderr.write(err.decode(errors="replace"))
        raise SystemExit(f"much-ink: {path.name} failed with status {child.returncode}")
    return usage.ru_maxrss, size, digest.hexdigest()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("program", help="the pickup-replay to measure")
    parser.add_argument("--runs", type=int, default=3, help="runs of each scenario (default 3)")
    parser.add_argument("--keep", help="leave the two scenarios in this folder")
    args = parser.parse_args()
    if args.runs < 1:
        parser.error("--runs needs at least 1")

    program = str(Path(args.program).resolve())
    started = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="much-ink.") as scratch:
        folder = Path(args.keep or scratch)
        folder.mkdir(parents=True, exist_ok=True)
        cases = [("much ink", STROKES), ("short signature", 1)]
        paths = {}
        for name, strokes in cases:
            paths[name] = folder / f"{name.replace(' ', '-')}.txt"
            paths[name].write_text(scenario(strokes))
        peaks = {name: [] for name, _ in cases}
        traces = {}
        for _ in range(args.runs):
            for name, _ in cases:
                peak, size, sha = replay(program, paths[name], scratch)
                peaks[name].append(peak)
                traces[name] = (size, sha)
        medians = {name: statistics.median(values) / 1024 for name, values in peaks.items()}
        for name, strokes in cases:
            size, sha = traces[name]
            stroke_word = "stroke" if strokes == 1 else "strokes"
            print(f"{name}: {strokes} {stroke_word} of {POINTS} points, peak resident {medians[name]:.1f} MiB, "
                  f"trace {size} bytes, sha256 {sha}")
        over = medians["much ink"] - medians["short signature"]
        print(f"much ink, peak resident over a short signature: {over:+.1f} MiB "
              f"(median of {args.runs} runs each, {time.monotonic() - started:.1f} s)")


if __name__ == "__main__":
    main()
