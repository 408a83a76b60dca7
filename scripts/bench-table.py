#!/usr/bin/env python3
"""Turns the outputs that scripts/bench collected into one table and the goal checks.

bench-table.py RESULTS [BUILD-TYPE] [--partial]

RESULTS holds, for each Google Benchmark program, NAME.json (its --benchmark_format=json
stdout), NAME.err and NAME.status (its exit status), and startup.out/.err/.status for
startup-bench, muchink.* for bench/much-ink.py and padservice.* for
bench/padservice/padservice-bench.mjs (where it was run). --partial says the benchmarks ran with a filter, so a figure a goal needs may be
missing on purpose. Exit status 1 when a program failed or (without --partial) a figure is
missing.
"""

import json
import re
import sys
from pathlib import Path

# Goals: the handlers each under 1 ms of wall-clock time (what the customer waits through),
# Begin under 0.5 ms of wall-clock and 0.35 ms of CPU time, a pen move shown in the pad's own
# window at 4x under 50 us, start-up at most 5 % above a bare window with the same controls,
# offscreen and on an X display (Xvfb), judged on the median.
HANDLER_GOAL_NS = 1e6
BEGIN_WALL_GOAL_NS = 0.5e6
BEGIN_CPU_GOAL_NS = 0.35e6
BEGIN_WANTED = "wall < 0.5 ms, CPU < 0.35 ms"
PAD_WINDOW_MOVE = "BM_PenMoveDrawsInkAndRepaintsThePadWindow"
PAD_WINDOW_GOAL_NS = 50e3
HANDLER_ROWS = re.compile(r"^BM_(Begin|CheckKeys|TidyInk)")
BEGIN_ROWS = re.compile(r"^BM_Begin")
STARTUP_GOAL = 1.05
ROUND_TRIP = "BM_SignatureDataRoundTrip"
PEN_UPS = ("BM_PenUpWithInkHeld", "BM_PenUpWithInkHeldTraced")
# The signature log: a record's write at OK on tmpfs, and list and verify over 100,000 records.
PICKUP_LOG_GOALS = (("BM_PickupLogAppend/tmpfs", 2e6, "wall < 2 ms"),
                    ("BM_PickupLogList/100000", 0.3e9, "wall < 0.3 s"),
                    ("BM_PickupLogVerify/100000", 1e9, "wall < 1 s"))

# A pickup with about 100,000 ink points peaks at most this much above a short signature.
MUCH_INK_GOAL_MIB = 4.0
MUCH_INK_LINE = re.compile(r"^(much ink|short signature): (\d+) strokes? of (\d+) points, peak resident ([\d.]+) MiB, "
                           r"trace (\d+) bytes", re.M)
MUCH_INK_OVER = re.compile(r"peak resident over a short signature: ([+-][\d.]+) MiB")

# The pad service: one crossing from a page at most 1.5 times a bare WebSocket echo from the same
# page (median over median), and its peak resident size with a page connected and a signature of
# 100,000 points played at most 8 MiB over its resident size idle (the peak after the page read the
# signature back stands beside it, not judged).
PADSERVICE_RATIO_GOAL = 1.5
PADSERVICE_MEMORY_GOAL_MIB = 8.0
PADSERVICE_TIMES = re.compile(r"^padservice (crossing|echo floor): (.+?), (\d+) samples: median ([\d.]+) us, "
                              r"p99 ([\d.]+) us$", re.M)
PADSERVICE_RATIO = re.compile(r"^padservice crossing over the echo floor: median ([\d.]+), p99 ([\d.]+)$", re.M)
PADSERVICE_MEMORY = re.compile(r"^padservice memory (idle|with a page|after \d+ points|after the signature read): "
                               r"resident ([\d.]+) MiB, peak ([\d.]+) MiB, (?:heap in use ([\d.]+) MiB|heap not measured)",
                               re.M)
PADSERVICE_OVER = re.compile(r"^padservice memory, peak resident over idle: ([+-][\d.]+) MiB with the signature played, "
                             r"([+-][\d.]+) MiB after the page read it", re.M)

NS_PER = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
# One line a display: "offscreen", "on Xvfb"; Xvfb's says "skipped" where there is none.
STARTUP_LINE = re.compile(
    r"start-up to first paint (offscreen|on Xvfb), median of (\d+) interleaved runs: program ([\d.]+) ms, "
    r"bare window ([\d.]+) ms, ratio ([\d.]+), 95 % interval ([\d.]+) to ([\d.]+); pad window ([\d.]+) ms")
STARTUP_SKIPPED = re.compile(r"start-up to first paint on Xvfb: skipped")
STARTUP_DISPLAYS = (("offscreen", "start-up offscreen, program / bare window"),
                    ("on Xvfb", "start-up on Xvfb, program / bare window"))


def duration(ns):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= scale:
            return f"{significant(ns / scale)} {unit}"
    return f"{significant(ns)} ns"


def significant(value):
    if value >= 100:
        return f"{value:.0f}"
    if value >= 10:
        return f"{value:.1f}"
    return f"{value:.2f}"


def salvage(text):
    """The runs of a JSON report cut short by a crash: each run is written whole as it ends."""
    start = text.find('"benchmarks"')
    start = text.find("[", start) + 1 if start >= 0 else 0
    if start <= 0:
        return []
    decoder, runs, at = json.JSONDecoder(), [], start
    separator = re.compile(r"[\s,]*")
    while True:
        at = separator.match(text, at).end()
        try:
            run, at = decoder.raw_decode(text, at)
        except ValueError:
            return runs
        runs.append(run)


def tail(path, lines=12):
    if not path.exists():
        return ""
    return "\n".join(path.read_text(errors="replace").splitlines()[-lines:])


class Report:
    def __init__(self):
        self.rows = []          # program, benchmark, wall, cpu, iterations, fit, rms
        self.wall = {}          # benchmark name -> wall ns per iteration
        self.cpu = {}
        self.failures = []
        self.context = None
        self.startup = {}       # display -> (runs, program ms, bare ms, ratio, low, high, pad window ms)
        self.xvfb_skipped = False
        self.much_ink = None    # MiB over the short signature
        self.padservice_run = False
        self.padservice_ratio = None    # (median ratio, p99 ratio)
        self.padservice_memory = None   # MiB of peak resident over idle: the signature played, then read

    def fail(self, what, why, path=None):
        text = f"{what}: {why}"
        detail = tail(path) if path else ""
        if detail:
            text += "\n" + "\n".join("      " + line for line in detail.splitlines())
        self.failures.append(text)

    def add_program(self, stem, folder):
        name = stem.replace(".", "/")
        status = int((folder / f"{stem}.status").read_text().strip() or "1")
        text = (folder / f"{stem}.json").read_text(errors="replace")
        err = folder / f"{stem}.err"
        try:
            report = json.loads(text)
            runs = report.get("benchmarks", [])
            self.context = self.context or report.get("context")
            if not runs and status == 0:
                self.fail(name, "ran no benchmark", err)
        except ValueError:
            runs = salvage(text)
            if status == 0:
                self.fail(name, "exited with 0 but its output is not valid JSON", err)
        if status != 0:
            why = "stopped after 30 minutes" if status == 124 else f"exited with status {status}"
            self.fail(name, why + (f" after {len(runs)} results" if runs else " before any result"), err)
        self.add_runs(name, runs)

    def add_runs(self, program, runs):
        medians = {r["run_name"] for r in runs if r.get("aggregate_name") == "median"}
        fits = {}
        for run in runs:
            label = run.get("run_name", run["name"])
            if run.get("error_occurred"):
                self.rows.append([program, label, "ERROR", run.get("error_message", ""), "", "", ""])
                self.fail(f"{program} {label}", run.get("error_message", "reported an error"))
                continue
            kind = run.get("aggregate_name")
            if kind == "BigO":
                row = [program, f"{label} fit", "", "", "",
                       f"{duration(run['real_coefficient'] * NS_PER[run['time_unit']])} x {run['big_o']}", ""]
                fits[label] = row
                self.rows.append(row)
                continue
            if kind == "RMS":
                if label in fits:
                    fits[label][6] = f"{run['rms'] * 100:.1f} %"
                continue
            # With repetitions, the median stands for the runs; mean, stddev and cv are left out.
            if kind == "median" or (kind is None and label not in medians):
                scale = NS_PER[run["time_unit"]]
                wall, cpu = run["real_time"] * scale, run["cpu_time"] * scale
                self.wall[label], self.cpu[label] = wall, cpu
                shown = f"{label} (median of {run['repetitions']})" if kind else label
                iterations = "" if kind else str(run["iterations"])
                self.rows.append([program, shown, duration(wall), duration(cpu), iterations, "", ""])

    def add_much_ink(self, folder):
        if not (folder / "muchink.status").exists():
            return
        status = int((folder / "muchink.status").read_text().strip() or "1")
        out = (folder / "muchink.out").read_text(errors="replace") if (folder / "muchink.out").exists() else ""
        lines, over = MUCH_INK_LINE.findall(out), MUCH_INK_OVER.search(out)
        if status != 0 or len(lines) != 2 or not over:
            why = f"exited with status {status}" if status != 0 else "printed no figures"
            self.fail("bench/much-ink.py", why, folder / "muchink.err")
            return
        for name, strokes, points, mib, trace in lines:
            self.rows.append(["bench/much-ink.py", f"{name}: {strokes} x {points} points, peak resident",
                              f"{float(mib):.1f} MiB", "", f"trace {int(trace) / 1e6:.1f} MB", "", ""])
        self.much_ink = float(over[1])

    def add_padservice(self, folder):
        if not (folder / "padservice.status").exists():
            return
        self.padservice_run = True
        program = "bench/padservice"
        status = int((folder / "padservice.status").read_text().strip() or "1")
        out = (folder / "padservice.out").read_text(errors="replace") if (folder / "padservice.out").exists() else ""
        times, ratio = PADSERVICE_TIMES.findall(out), PADSERVICE_RATIO.search(out)
        memory, over = PADSERVICE_MEMORY.findall(out), PADSERVICE_OVER.search(out)
        for which, what, samples, median, p99 in times:
            for shown, us in (("median", median), ("99th percentile", p99)):
                self.rows.append([program, f"{which}: {what} ({shown})", duration(float(us) * 1e3), "",
                                  f"{samples} samples", "", ""])
        for when, resident, peak, heap in memory:
            self.rows.append([program, f"the service {when}: resident", f"{float(resident):.1f} MiB", "",
                              f"peak {float(peak):.1f} MiB", f"heap {float(heap):.1f} MiB" if heap else "", ""])
        if ratio:
            self.padservice_ratio = (float(ratio[1]), float(ratio[2]))
        if over:
            self.padservice_memory = (float(over[1]), float(over[2]))
        if status != 0 or not (times and ratio and memory and over):
            why = f"exited with status {status}" if status != 0 else "printed no figures"
            self.fail("bench/padservice/padservice-bench.mjs", why, folder / "padservice.err")

    def add_startup(self, folder):
        status = int((folder / "startup.status").read_text().strip() or "1")
        out = (folder / "startup.out").read_text(errors="replace") if (folder / "startup.out").exists() else ""
        matches = list(STARTUP_LINE.finditer(out))
        self.xvfb_skipped = bool(STARTUP_SKIPPED.search(out))
        if status != 0 or not matches:
            why = f"exited with status {status}" if status != 0 else "printed no figures"
            self.fail("startup-bench", why, folder / "startup.err")
        for match in matches:
            runs, program, bare, ratio, low, high, pad_window = (int(match[2]), *(float(match[i]) for i in range(3, 9)))
            where = match[1]
            self.startup[where] = (runs, program, bare, ratio, low, high, pad_window)
            for what, ms in ((f"start-up to first paint {where}: program", program),
                             (f"start-up to first paint {where}: bare window", bare),
                             (f"start-up to first paint {where}: pad window", pad_window)):
                self.rows.append(["startup-bench", f"{what} (median)", duration(ms * 1e6), "", f"{runs} runs", "", ""])


def table(header, rows, right):
    widths = [max(len(str(r[i])) for r in [header] + rows) for i in range(len(header))]

    def line(cells):
        return "  ".join(str(c).rjust(w) if i in right else str(c).ljust(w)
                         for i, (c, w) in enumerate(zip(cells, widths))).rstrip()

    return "\n".join([line(header), line(["-" * w for w in widths])] + [line(r) for r in rows])


def goals(report, partial):
    rows, missing = [], []

    def growth(big, small, name=ROUND_TRIP):
        a, b = report.wall.get(f"{name}/{big}"), report.wall.get(f"{name}/{small}")
        what = f"{name} {big // 1000}k / {small // 1000}k"
        if a is None or b is None:
            missing.append(what)
            rows.append([what, "not measured", "", "", "about 10 is linear"])
            return
        ratio = a / b
        verdict = "linear" if 7 <= ratio <= 13 else ("worse than linear" if ratio > 13 else "better than linear")
        rows.append([what, f"{ratio:.2f}", "", verdict, "about 10 is linear"])

    growth(100_000, 10_000)
    growth(10_000, 1_000)
    # A pen-up re-reads and re-writes the whole ink held: it should grow with it, no worse.
    for name in PEN_UPS:
        growth(100_000, 10_000, name)

    handlers = [name for name in report.wall if HANDLER_ROWS.match(name)]
    for prefix in ("BM_Begin", "BM_CheckKeys", "BM_TidyInk"):
        if not any(name.startswith(prefix) for name in handlers):
            missing.append(prefix)
            rows.append([prefix, "not measured", "", "", BEGIN_WANTED if prefix == "BM_Begin" else "wall < 1 ms"])
    for name in handlers:
        wall, cpu = report.wall[name], report.cpu[name]
        if BEGIN_ROWS.match(name):
            missed = [what for what, ns, goal in (("wall", wall, BEGIN_WALL_GOAL_NS), ("CPU", cpu, BEGIN_CPU_GOAL_NS))
                      if ns >= goal]
            verdict = f"MISS ({', '.join(missed)})" if missed else "PASS"
            rows.append([name, duration(wall), duration(cpu), verdict, BEGIN_WANTED])
            continue
        rows.append([name, duration(wall), duration(cpu), "PASS" if wall < HANDLER_GOAL_NS else "MISS", "wall < 1 ms"])

    if PAD_WINDOW_MOVE in report.wall:
        wall, cpu = report.wall[PAD_WINDOW_MOVE], report.cpu[PAD_WINDOW_MOVE]
        rows.append([PAD_WINDOW_MOVE, duration(wall), duration(cpu),
                     "PASS" if wall < PAD_WINDOW_GOAL_NS else "MISS", "wall < 50 us"])
    else:
        missing.append(PAD_WINDOW_MOVE)
        rows.append([PAD_WINDOW_MOVE, "not measured", "", "", "wall < 50 us"])

    for name, goal_ns, wanted in PICKUP_LOG_GOALS:
        if name in report.wall:
            wall, cpu = report.wall[name], report.cpu[name]
            rows.append([name, duration(wall), duration(cpu), "PASS" if wall < goal_ns else "MISS", wanted])
        elif name.endswith("/tmpfs") and not Path("/dev/shm").is_dir():
            rows.append([name, "not measured (no tmpfs)", "", "", wanted])
        else:
            missing.append(name)
            rows.append([name, "not measured", "", "", wanted])

    for where, goal in STARTUP_DISPLAYS:
        wanted = f"<= {STARTUP_GOAL}"
        figures = report.startup.get(where)
        if figures is None:
            skipped = where == "on Xvfb" and report.xvfb_skipped
            if not skipped:
                missing.append(goal)
            rows.append([goal, "not measured (no Xvfb)" if skipped else "not measured", "", "", wanted])
            continue
        ratio, low, high = figures[3], figures[4], figures[5]
        verdict = "PASS" if ratio <= STARTUP_GOAL else "MISS"
        # The median decides; an interval on both sides of the goal says the verdict is not sure.
        if low <= STARTUP_GOAL < high:
            verdict += ", straddles"
        rows.append([goal, f"{ratio:.3f} ({low:.3f}-{high:.3f})", "", verdict, wanted])

    much_ink = "much ink, peak resident over a short signature"
    if report.much_ink is not None:
        rows.append([much_ink, f"{report.much_ink:+.1f} MiB", "",
                     "PASS" if report.much_ink <= MUCH_INK_GOAL_MIB else "MISS", f"<= +{MUCH_INK_GOAL_MIB:g} MiB"])
    else:
        missing.append(much_ink)
        rows.append([much_ink, "not measured", "", "", f"<= +{MUCH_INK_GOAL_MIB:g} MiB"])

    # Not run (scripts/bench did not call it): not measured, and nothing is missing.
    padservice_wanted = (("a crossing from a page over a bare WebSocket echo", f"<= {PADSERVICE_RATIO_GOAL:g} (median)"),
                         ("the pad service with a page and 100,000 ink points played, peak resident over idle",
                          f"<= +{PADSERVICE_MEMORY_GOAL_MIB:g} MiB"))
    figures = (None if report.padservice_ratio is None else
               (f"{report.padservice_ratio[0]:.2f} (p99 {report.padservice_ratio[1]:.2f})",
                report.padservice_ratio[0] <= PADSERVICE_RATIO_GOAL),
               None if report.padservice_memory is None else
               (f"{report.padservice_memory[0]:+.1f} MiB (after the read {report.padservice_memory[1]:+.1f})",
                report.padservice_memory[0] <= PADSERVICE_MEMORY_GOAL_MIB))
    for (goal, wanted), figure in zip(padservice_wanted, figures):
        if figure is not None:
            rows.append([goal, figure[0], "", "PASS" if figure[1] else "MISS", wanted])
        elif report.padservice_run:
            missing.append(goal)
            rows.append([goal, "not measured", "", "", wanted])
        else:
            rows.append([goal, "not measured (not run)", "", "", wanted])

    if missing and not partial:
        report.failures.append("figures the goals need are missing: " + ", ".join(missing))
    return table(["goal", "figure", "CPU", "result", "wanted"], rows, right={1, 2})


def machine(context, build_type):
    if not context:
        return f"build {build_type or 'unknown'}"
    parts = [f"{context.get('host_name', '?')}: {context.get('num_cpus', '?')} CPUs at {context.get('mhz_per_cpu', '?')} MHz"]
    if context.get("cpu_scaling_enabled"):
        parts.append("CPU frequency scaling ON (figures are noisier)")
    if context.get("load_avg"):
        parts.append("load " + " ".join(f"{x:.2f}" for x in context["load_avg"]))
    parts.append(f"build {build_type or 'unknown'}")
    parts.append(f"Google Benchmark library {context.get('library_build_type', '?')}")
    return ", ".join(parts) + f"; {context.get('date', '')}"


def main(argv):
    args = [a for a in argv[1:] if a != "--partial"]
    partial = "--partial" in argv[1:]
    if not args:
        print(__doc__, file=sys.stderr)
        return 2
    folder = Path(args[0])
    build_type = args[1] if len(args) > 1 else ""

    report = Report()
    if (folder / "none-found").exists():
        report.failures.append("no Google Benchmark program was found")
    for status in sorted(folder.glob("*.status")):
        if status.stem not in ("startup", "muchink", "padservice"):
            report.add_program(status.stem, folder)
    report.add_startup(folder)
    report.add_much_ink(folder)
    report.add_padservice(folder)

    print(machine(report.context, build_type))
    print()
    print(table(["program", "benchmark", "wall", "CPU", "iterations", "fit", "RMS"], report.rows, right={2, 3, 4, 5, 6}))
    print()
    print(goals(report, partial))
    if report.failures:
        print()
        print("FAILED:")
        for failure in report.failures:
            print("  " + failure)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
