#!/usr/bin/env python3
"""run-demo.py: pickup-demo.exe on the simulated pad, on Wine's X11 driver, on an Xvfb of the
test's own, in a Wine prefix of its own (made by x11prefix.sh, removed at the end), acted on as an
operator and a customer would, with xdotool through the X server. demoprobe.exe watches the
program's windows from another Windows process; the Linux build's screengrab grabs what the X
server shows; the Linux pickup-replay draws the frames expected of the pad's display.

Four runs of the program:
  pickup       the operator window is active from the start; a stroke and a tap on the pad window
               leave it so, and Tab Tab Tab Space then press Begin. OK without ink: the prompt is
               on the display (the pad window and Penvox1), the program answers the system, and a
               tap on a check box made during the prompt ticks it once the prompt is over. A
               stroke and OK: the summary is on the display, the program answers the system near
               the start and near the end of it and is never marked hung; a click on Begin and a
               close made during the summary are never handled: the program ends by itself when
               the summary has lasted its time.
  prompt-close the operator closes the window during the prompt: it takes effect once the prompt
               is over, and the program has ended within the bound after that.
  close        the operator closes the window mid-pickup, no pause running: the program has ended
               within the bound (with the timeline of what the operator saw meanwhile).
  vpad         on the virtual pad (--pad PickupDemo.SimulatedPad, registered in the prefix): the
               operator window is active from the start; a stroke and a tap on the control's own
               pad window leave it so, and Tab Tab Tab Space press Begin, whose form is then on
               that window and on the control's in-place view.
The display has a window manager (openbox), as every desktop has. Every figure is printed; every
failed check is named, and the status is then 1. Without Xvfb, openbox or xdotool the test is
skipped (77), except where CI=true, where that is a failure.
"""
import argparse
import os
import re
import select
import shutil
import subprocess
import sys
import time

# The bounds, in seconds.
CLOSE_BOUND = 0.5        # from the close (or the end of the pause it waited for) to the program's end
ANSWER_BOUND = 1.0       # a SendMessageTimeout(WM_NULL) during a pause
# The workflow's pauses, in seconds: the OK key's flash, then the prompt or the summary.
OK_FLASH = 0.5
PROMPT = 2.0
SUMMARY = 6.5
# A view shows a screen when, of the pixels where that screen and each of its rivals differ, at
# least this share are nearer that screen. The rivals are what the display would show had the step
# not happened (or not been seen): the screen before it.
SIDING = 0.7
# The screens of the pickup run, as pickup-replay draws them (NAME.png), each with its rivals.
SCREENS = {
    "begun": ["empty"],
    "pause-2": ["pause-1", "begun"],          # the prompt; before it, the form with OK inverted
    "ticked": ["restored", "pause-2"],        # Easy-Off Caps ticked after the prompt
    "pause-4": ["pause-3"],                   # the summary; before it, the signed form, OK inverted
}

# Display pixels the customer touches: the keys' centres, as pickup-replay's `tap ok` takes them.
OK_KEY = (270, 165)
EASY_OFF_CAPS = (19, 80)
INK = [(40, 200), (120, 212)]            # inside the signature box
BEFORE_BEGIN_STROKE = [(60, 120), (200, 130)]
BEFORE_BEGIN_TAP = (160, 40)
TABS_TO_BEGIN = 3                        # the name, the number and the insurer come first
SIMULATED_PAD = "PickupDemo.SimulatedPad"   # the virtual pad's ProgID
OPERATOR_TITLE = "Brenlow Velnor Demo"       # the operator window's, as the X server names it

failures = []


def say(text):
    print(text, flush=True)


def check(ok, what):
    say(("  ok    " if ok else "  FAIL  ") + what)
    if not ok:
        failures.append(what)
    return ok


def parse_rect(text):
    x, y, w, h = (int(v) for v in text.split(","))
    return x, y, w, h


def expected_scenario():
    """The scenario whose frames are those the pickup run must show, pen actions and all."""
    def points(stroke):
        return " ".join(f"{x},{y}" for x, y in stroke)
    return "\n".join([
        "# Written by tests/winx11/run-demo.py: what its pickup run does, for the frames expected of it.",
        f"stroke {points(BEFORE_BEGIN_STROKE)}      # before Begin: the pad takes no pen yet",
        f"tap {BEFORE_BEGIN_TAP[0]} {BEFORE_BEGIN_TAP[1]}",
        "snapshot empty",
        "begin",
        "snapshot begun",
        f"tap {OK_KEY[0]} {OK_KEY[1]}                          # pause-1 the flash, pause-2 the prompt",
        "snapshot restored",
        f"tap {EASY_OFF_CAPS[0]} {EASY_OFF_CAPS[1]}                            # made during the prompt, handled after it",
        "snapshot ticked",
        f"stroke {points(INK)}",
        f"tap {OK_KEY[0]} {OK_KEY[1]}                          # pause-3 the flash, pause-4 the summary",
        "",
    ])


class Session:
    """The Xvfb, the prefix, the probe: what every run of the program shares."""

    def __init__(self, args):
        self.args = args
        self.work = args.work
        self.xvfb = None
        self.window_manager = None
        self.probe = None
        self.prefix_made = False
        self.env = dict(os.environ)
        self.grabs = 0
        self.program = None

    # --- the display and the prefix ---
    def start(self):
        read_end, write_end = os.pipe()
        with self.log("xvfb.log") as log:
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-noreset", "-screen", "0", "1920x1080x24"],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log)
        os.close(write_end)
        ready, _, _ = select.select([read_end], [], [], 10)
        number = os.read(read_end, 64).decode().strip() if ready else ""
        os.close(read_end)
        if not number:
            raise RuntimeError("Xvfb did not start; see " + os.path.join(self.work, "xvfb.log"))
        runtime = os.path.join(self.work, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        self.env.update({
            "DISPLAY": ":" + number,
            "WINEPREFIX": self.args.prefix,
            "XDG_RUNTIME_DIR": runtime,
            "WINEDEBUG": "-all",
        })
        self.start_window_manager()
        say(f"winx11: display :{number} with openbox, prefix {self.args.prefix}")
        started = time.monotonic()
        # The virtual pad, for the vpad run: without --pad the program never takes it.
        made = subprocess.run([self.args.prefix_script, "start", self.args.prefix, self.args.simulatedpad],
                              env=self.env, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=180)
        self.prefix_made = True
        if made.returncode != 0:
            raise RuntimeError("the prefix could not be made: " + made.stderr.strip())
        say(f"winx11: prefix made in {time.monotonic() - started:.1f} s")
        # Appended to, as the test's own notes go there too.
        with self.log("probe.log", "a") as log:
            self.probe = subprocess.Popen(
                [self.args.wine_run, self.args.probe, "--penvox", self.args.penvox],
                env=self.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log, text=True, bufsize=1)

    def start_window_manager(self):
        # Every desktop has one. Without one, Wine's X11 driver waits 2 s before it hides each
        # window, for a window manager to say it took the window when it was shown (WM_STATE,
        # in wait_for_withdrawn_state): a close would take 4 s, both windows frozen meanwhile.
        # Its folders are the test's own; it says when it is ready by running a command.
        env = dict(self.env)
        for kind in ("CONFIG", "CACHE", "DATA", "STATE"):
            folder = os.path.join(self.work, "xdg-" + kind.lower())
            os.makedirs(folder, exist_ok=True)
            env[f"XDG_{kind}_HOME"] = folder
        ready = os.path.join(self.work, "openbox-ready")
        with self.log("openbox.log") as log:
            self.window_manager = subprocess.Popen(
                ["openbox", "--sm-disable", "--startup", "touch " + ready], env=env, stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=log)
        deadline = time.monotonic() + 10
        while not os.path.exists(ready):
            if self.window_manager.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("openbox did not start; see " + os.path.join(self.work, "openbox.log"))
            time.sleep(0.05)

    def stop(self):
        self.end_program()
        if self.probe:
            try:
                self.probe.stdin.close()
                self.probe.wait(timeout=10)
            except (OSError, subprocess.TimeoutExpired):
                self.probe.kill()
                self.probe.wait()
        if self.prefix_made:
            subprocess.run([self.args.prefix_script, "stop", self.args.prefix], env=self.env,
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        if self.window_manager and self.window_manager.poll() is None:
            self.window_manager.terminate()
            self.window_manager.wait(timeout=10)
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait(timeout=10)

    # --- the probe ---
    def ask(self, command, timeout=30):
        self.probe.stdin.write(command + "\n")
        self.probe.stdin.flush()
        ready, _, _ = select.select([self.probe.stdout], [], [], timeout)
        line = self.probe.stdout.readline().strip() if ready else ""
        if not line:
            raise RuntimeError(f"demoprobe did not answer '{command}' in {timeout} s")
        if line.startswith("error "):
            raise RuntimeError(f"demoprobe, asked '{command}': {line[6:]}")
        return line

    @staticmethod
    def fields(answer):
        return dict(re.findall(r"(\w+)=(\S+)", answer))

    def note(self, text):
        with self.log("probe.log", "a") as log:
            log.write(f"run-demo: {text}\n")

    # --- the X server's side ---
    def log(self, name, mode="w"):
        return open(os.path.join(self.work, name), mode)

    def xdotool(self, *words):
        subprocess.run(["xdotool", *words], env=self.env, check=True, timeout=20,
                       stdin=subprocess.DEVNULL, capture_output=True)

    def x_focus(self):
        done = subprocess.run(["xdotool", "getwindowfocus", "getwindowname"], env=self.env, timeout=20,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True)
        return done.stdout.strip() if done.returncode == 0 else "(none)"

    def grab(self, path):
        subprocess.run([self.args.screengrab, path], env=self.env, check=True, timeout=20,
                       stdin=subprocess.DEVNULL, capture_output=True)

    def frame(self, screen, save=None):
        """How each view on the display now compares with SCREEN (a name of SCREENS): the pixels
        that differ from it, and the shares that side with it against each of its rivals."""
        self.grabs += 1
        path = os.path.join(self.work, f"grab-{self.grabs}.png")
        self.grab(path)
        frames = [self.expected(screen)] + [self.expected(rival) for rival in SCREENS[screen]]
        answer = self.fields(self.ask(f"frame Z:{path} " + (f"Z:{save}" if save else "-")
                                      + "".join(f" Z:{frame}" for frame in frames)))
        os.remove(path)
        result = {}
        for view in ("pad", "penvox"):
            words = answer[view].split(",")
            if words[0] == "off-screen":
                raise RuntimeError(f"the {view} view is not on the display")
            shares = [None if word == "same" else float(word) for word in words[1:]]
            result[view] = (words[0], dict(zip(SCREENS[screen], shares)))
        return result

    @staticmethod
    def matches(result):
        return all(share is not None and share >= SIDING for _, shares in result.values() for share in shares.values())

    @staticmethod
    def shown(result):
        return "; ".join(f"{view}: {differing} pixels differ, nearer on "
                         + ", ".join("-" if share is None else f"{share:.1%}" + f" against {rival}"
                                     for rival, share in shares.items())
                         for view, (differing, shares) in result.items())

    def wait_for_frame(self, screen, deadline, save):
        """Grabs until both views show SCREEN or DEADLINE (monotonic) passes: when it was first
        seen (None if never) and the last comparison."""
        while True:
            result = self.frame(screen, save)
            if self.matches(result):
                return time.monotonic(), result
            if time.monotonic() >= deadline:
                return None, result

    # --- the pen, the mouse and the keys on the X display ---
    def place_windows(self):
        """Where the windows are now: the window manager may have moved them."""
        answer = self.fields(self.ask("rects"))
        self.operator = parse_rect(answer["operator"])
        self.pad = parse_rect(answer["pad"])

    def pad_point(self, pixel):
        self.place_windows()
        x, y, w, h = self.pad
        scale = max(1, min(w // 320, h // 240))
        left = (w - 320 * scale) // 2
        top = (h - 240 * scale) // 2
        return x + left + pixel[0] * scale + scale // 2, y + top + pixel[1] * scale + scale // 2

    def tap(self, pixel):
        px, py = self.pad_point(pixel)
        self.xdotool("mousemove", str(px), str(py), "mousedown", "1", "mouseup", "1")

    def stroke(self, pixels):
        words = []
        first = self.pad_point(pixels[0])
        words += ["mousemove", str(first[0]), str(first[1]), "mousedown", "1"]
        for pixel in pixels[1:]:
            px, py = self.pad_point(pixel)
            words += ["mousemove", str(px), str(py)]
        words += ["mouseup", "1"]
        self.xdotool(*words)

    def click_begin(self):
        self.place_windows()
        ox, oy, _, _ = self.operator
        bx, by, bw, bh = parse_rect(self.args.begin)
        self.xdotool("mousemove", str(ox + bx + bw // 2), str(oy + by + bh // 2), "click", "1")

    # --- one run of the program ---
    def launch(self, name, *options):
        # A run that stopped half-way leaves its program running: its windows would be found
        # again.
        self.end_program()
        folder = os.path.join(self.work, name)
        os.makedirs(folder)
        env = dict(self.env)
        # Wine's own word on what it waits for (its FIXME lines, timed), for the close's evidence.
        env["WINEDEBUG"] = "-all,+timestamp,fixme+event,fixme+win"
        with self.log(os.path.join(name, "stdout.log")) as out, self.log(os.path.join(name, "stderr.log")) as err:
            self.program = subprocess.Popen([self.args.wine_run, self.args.demo, *options], cwd=folder, env=env,
                                            stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        self.folder = folder
        self.note(f"run {name}")
        self.ask("windows 30000", timeout=40)
        # Answered once the thread that showed the pad window is back in its message loop.
        self.ask("ping 5000", timeout=10)

    def finish(self, name):
        try:
            self.program.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.program.kill()
            self.program.wait()
            check(False, f"{name}: the program was still running at the end of its run, and was ended")

    def wine_waits(self):
        """Wine's X11 driver's waits for a window manager, as its log gives them."""
        with open(os.path.join(self.folder, "stderr.log"), errors="replace") as log:
            return [line.strip() for line in log if "wait timed out" in line]

    def begun(self, name, started, within=10):
        seen, result = self.wait_for_frame("begun", started + within,
                                           os.path.join(self.folder, "begun.png"))
        return check(seen is not None, f"{name}: Begin shows the form with the values on the pad ({self.shown(result)})")

    def expected(self, frame):
        return os.path.join(self.work, "expected", frame + ".png")

    def ping_check(self, name, when):
        answer = self.fields(self.ask(f"ping {int(ANSWER_BOUND * 1000)}", timeout=10))
        answered = answer["answered"] == "1"
        ms = float(answer["ms"])
        hung = answer["hung"] == "1"
        check(answered and ms < ANSWER_BOUND * 1000,
              f"{name}: SendMessageTimeout(WM_NULL) {when} "
              + (f"answered in {ms:.1f} ms" if answered else f"gave no answer ({ms:.0f} ms)")
              + f" (bound {ANSWER_BOUND * 1000:.0f} ms)")
        check(not hung, f"{name}: IsHungAppWindow {when} is {'true' if hung else 'false'}")

    def keyboard_through_pen(self, name):
        """The operator window has the keyboard from the start, and keeps it through a stroke and a
        tap on the pad window: Tab x3 and Space then press Begin. Whether Begin was pressed."""
        # The window manager gives the X focus once it has put the windows up, which may be after
        # Wine has made the operator window the foreground one: keys typed before go nowhere.
        deadline = time.monotonic() + 3
        while True:
            fg = self.fields(self.ask("foreground"))
            x_focus = self.x_focus()
            if (fg["window"] == "operator" and x_focus == OPERATOR_TITLE) or time.monotonic() > deadline:
                break
            time.sleep(0.05)
        check(fg["window"] == "operator",
              f"{name}: after start the foreground window is the {fg['window']} window "
              f"(its thread's active window: {fg['active']}; X focus: {x_focus})")

        # The pen on the pad window, then the operator's keys.
        self.stroke(BEFORE_BEGIN_STROKE)
        self.tap(BEFORE_BEGIN_TAP)
        self.xdotool("key", *(["Tab"] * TABS_TO_BEGIN), "space")
        keyed = self.begun(name + ": after a stroke and a tap on the pad window, Tab x3 and Space", time.monotonic(), 5)
        # The pen has been handled by now: the keys came after it, or the wait has passed.
        fg = self.fields(self.ask("foreground"))
        check(fg["window"] == "operator",
              f"{name}: after the pen on the pad window the foreground window is the {fg['window']} window "
              f"(active: {fg['active']}; X focus: {self.x_focus()})")
        return keyed

    def run_pickup(self):
        name = "pickup"
        say("winx11: run 'pickup'")
        self.launch(name)
        keyed = self.keyboard_through_pen(name)
        if not keyed:
            # The rest of the run still says what it can: Begin pressed with the mouse.
            self.click_begin()
            if not self.begun(name + ": a click on Begin", time.monotonic()):
                return

        # OK without ink: the prompt; a tap on Easy-Off Caps made during it.
        self.tap(OK_KEY)
        ok = time.monotonic()
        self.wait_until(ok + OK_FLASH + 0.2)
        self.tap(EASY_OFF_CAPS)
        tapped = time.monotonic() - ok
        self.ping_check(name, f"{time.monotonic() - ok:.1f} s into the prompt's handler")
        seen, result = self.wait_for_frame("pause-2", ok + OK_FLASH + PROMPT - 0.2,
                                           os.path.join(self.folder, "prompt.png"))
        check(seen is not None,
              f"{name}: the prompt is on the display during the prompt "
              + (f"(seen {seen - ok:.2f} s after OK)" if seen else f"(never seen; last grab: {self.shown(result)})"))
        check(tapped < OK_FLASH + PROMPT - 0.2, f"{name}: the tap was made during the prompt ({tapped:.2f} s after OK)")
        seen, result = self.wait_for_frame("ticked", ok + OK_FLASH + PROMPT + 3,
                                           os.path.join(self.folder, "ticked.png"))
        check(seen is not None and seen > ok + OK_FLASH + PROMPT,
              f"{name}: the tap made during the prompt ticks Easy-Off Caps once it is over "
              + (f"(seen {seen - ok:.2f} s after OK)" if seen else f"(never seen; {self.shown(result)})"))

        # The tap that ticked the box reached the pad window; the keyboard stays the operator's.
        fg = self.fields(self.ask("foreground"))
        check(fg["window"] == "operator",
              f"{name}: after the tick on the pad window the foreground window is the {fg['window']} window "
              f"(active: {fg['active']}; X focus: {self.x_focus()})")

        # A stroke and OK: the summary; a click on Begin and a close made during it.
        self.stroke(INK)
        self.tap(OK_KEY)
        ok = time.monotonic()
        self.wait_until(ok + OK_FLASH + 0.3)
        self.ping_check(name, f"{time.monotonic() - ok:.1f} s into the summary's handler")
        seen, result = self.wait_for_frame("pause-4", ok + OK_FLASH + 2.0,
                                           os.path.join(self.folder, "summary.png"))
        check(seen is not None,
              f"{name}: the summary is on the display during the summary "
              + (f"(seen {seen - ok:.2f} s after OK)" if seen else f"(never seen; last grab: {self.shown(result)})"))
        self.wait_until(ok + OK_FLASH + 2.0)
        self.click_begin()
        self.ask("close")
        self.wait_until(ok + OK_FLASH + 5.3)
        self.ping_check(name, f"{time.monotonic() - ok:.1f} s into the summary's handler")
        result = self.frame("pause-4", os.path.join(self.folder, "summary-late.png"))
        late = time.monotonic() - ok
        check(self.matches(result) and late < OK_FLASH + SUMMARY,
              f"{name}: {late:.2f} s after OK, after a click on Begin and a close, the display still shows the summary "
              f"({self.shown(result)})")
        end = self.fields(self.ask("end 10000", timeout=20))
        ended = time.monotonic() - ok
        check(end["ended"] == "1" and end["status"] == "0",
              f"{name}: the program ends by itself with status {end['status']}, the click and the close never handled")
        lower = OK_FLASH + SUMMARY
        check(lower <= ended <= lower + CLOSE_BOUND,
              f"{name}: it ended {ended:.2f} s after OK, {ended - lower:+.2f} s from the summary's end (bound {CLOSE_BOUND} s)")
        self.finish(name)

    def run_prompt_close(self):
        name = "prompt-close"
        say("winx11: run 'prompt-close'")
        self.launch(name)
        self.click_begin()
        if not self.begun(name, time.monotonic()):
            return
        self.tap(OK_KEY)
        ok = time.monotonic()
        self.wait_until(ok + OK_FLASH + 0.5)
        self.ask("close")
        closed = time.monotonic() - ok
        end = self.fields(self.ask("end 15000", timeout=25))
        ended = time.monotonic() - ok
        pause_end = OK_FLASH + PROMPT
        check(end["ended"] == "1" and end["status"] == "0",
              f"{name}: the close made {closed:.2f} s after OK (during the prompt) ends the program, status {end['status']}")
        check(pause_end <= ended <= pause_end + CLOSE_BOUND,
              f"{name}: it ended {ended:.2f} s after OK, {ended - pause_end:+.2f} s from the prompt's end (bound {CLOSE_BOUND} s)"
              + self.waits_said())
        self.finish(name)

    def run_close(self):
        name = "close"
        say("winx11: run 'close'")
        self.launch(name)
        self.click_begin()
        if not self.begun(name, time.monotonic()):
            return
        self.stroke(INK)
        self.ask("ping 5000", timeout=10)
        self.ask("close")
        end = self.fields(self.ask("end 15000", timeout=25))
        took = float(end["close"]) / 1000
        check(end["ended"] == "1" and end["status"] == "0",
              f"{name}: the close mid-pickup ends the program, status {end['status']}")
        check(took <= CLOSE_BOUND, f"{name}: it ended {took:.2f} s after the close (bound {CLOSE_BOUND} s)" + self.waits_said())
        self.finish(name)

    def run_vpad(self):
        # The control's own pad window, which the host does not draw: its title is the simulated
        # pad's, so the probe finds it as it finds that one.
        name = "vpad"
        say("winx11: run 'vpad'")
        self.launch(name, "--pad", SIMULATED_PAD)
        self.keyboard_through_pen(name)
        self.ask("close")
        end = self.fields(self.ask("end 15000", timeout=25))
        check(end["ended"] == "1" and end["status"] == "0",
              f"{name}: the close ends the program, status {end['status']}")
        self.finish(name)

    def waits_said(self):
        waits = self.wine_waits()
        if not waits:
            return ""
        return "; Wine's X11 driver waited for a window manager that never answered: " + " | ".join(waits)

    def end_program(self):
        if self.program and self.program.poll() is None:
            self.program.kill()
            self.program.wait()

    @staticmethod
    def wait_until(moment):
        # A point in the pause's time line where the next action belongs, not a wait for a state.
        delay = moment - time.monotonic()
        if delay > 0:
            time.sleep(delay)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    for option in ("wine-run", "prefix-script", "prefix", "demo", "probe", "replay", "screengrab", "penvox", "begin", "work",
                   "simulatedpad"):
        parser.add_argument("--" + option, required=True)
    args = parser.parse_args()
    in_ci = os.environ.get("CI") == "true"
    missing = [tool for tool in ("Xvfb", "openbox", "xdotool") if not shutil.which(tool)]
    if missing:
        say("winx11: " + ", ".join(missing) + " missing (Debian: xvfb, openbox, xdotool): "
            + ("a failure in CI" if in_ci else "skipped"))
        return 1 if in_ci else 77
    for what, path in (("the Linux build's pickup-replay", args.replay), ("the Linux build's screengrab", args.screengrab)):
        if not path or not os.path.exists(path):
            say(f"winx11: {what} (\"{path}\") is missing: build the Linux release preset first "
                "(or name another Linux build with PICKUP_LINUX_BUILD when configuring)")
            return 1
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)

    # The frames expected of the pickup run, from the Linux replay of the same actions.
    expected = os.path.join(args.work, "expected")
    scenario = os.path.join(args.work, "pickup.txt")
    with open(scenario, "w") as out:
        out.write(expected_scenario())
    drawn = subprocess.run([args.replay, scenario, "--frames", expected], capture_output=True, text=True, timeout=60)
    if drawn.returncode != 0:
        say("winx11: pickup-replay could not draw the expected frames: " + drawn.stderr.strip())
        return 1

    session = Session(args)
    started = time.monotonic()
    try:
        session.start()
        session.run_pickup()
        session.run_prompt_close()
        session.run_close()
        session.run_vpad()
    except (RuntimeError, subprocess.SubprocessError, OSError, KeyError, ValueError) as failure:
        failures.append(str(failure))
        say("winx11: FAIL  " + str(failure))
    finally:
        session.stop()
    say(f"winx11: {time.monotonic() - started:.1f} s in all; frames and logs in {args.work}")
    if failures:
        say(f"winx11: {len(failures)} check(s) failed")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
