#!/usr/bin/env python3
"""Window host figures under a virtual X server (a benchmark, not a test), medians of several runs:

1. Start-up: from starting iskarn-window to the splash shown in its window.
2. Idle CPU of the host and the program together (utime + stime from /proc/<pid>/stat) while
   they wait for a key at the splash, the menu and the game's turn prompt. Bar: under 1 % of a core.
3. Key latency: from a key pressed (XTest) to the window's changed picture (read back with
   XGetImage), for a line of the legend scrolled (Down/Up) and a step of the hero (PgDn/Home).
4. The window's weight beside xterm running the same programs in the same X server, runs
   alternating: start to the first picture seen from outside (a read of the whole window that is
   no longer black), CPU per step of the hero in the whole process tree (every thread of every
   process, from schedstat), and the peak memory (VmHWM) of the window's own process. Goals: CPU per
   step at most twice xterm's, peak memory at most 32 MB, the first picture within 150 ms.
   Skipped, saying so, where xterm is not installed.

Usage: ISKARN_BIN=build/bin bench/window_bench.py [runs [idle-seconds]]
"""

import os
import shutil
import subprocess
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests"))
import window_harness as w  # noqa: E402

TIMEOUT = 30.0
# After the last key: long enough for the game's redraw after a step and its prompt.
SETTLE_SECONDS = 2.0
KEY_SAMPLES = 10
WEIGHT_STEPS = 20
STEP_PAUSE = 0.3  # the picture still this long after a key: what follows it is counted too
XTERM = shutil.which("xterm")
XTERM_TITLE = "iskarn-bench-xterm"


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")  # utime, stime


class Region:
    """A band of picture rows (1-based cell rows first..last) of the window, read as raw bytes."""

    def __init__(self, x, window, first_row, last_row, size):
        self.x, self.window = x, window
        vx, vy, vw, vh = w.viewport(*size)
        self.top = vy + (first_row - 1) * vh // 25
        self.height = max(1, (last_row - first_row + 1) * vh // 25)
        self.left, self.width = vx, vw

    def read(self):
        return self.x.raw(self.window, self.left, self.top, self.width, self.height)

    def wait_change(self, before, what):
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            now = self.read()
            if now is not None and now != before:
                return now
        raise SystemExit("timed out waiting for %s" % what)


def one_run(display, idle_seconds):
    disk = tempfile.mkdtemp(prefix="iskarn-window-bench-")
    figures = {}
    x = w.X11(display.name)
    host = None
    try:
        for name in ("IS01.TXT", "IS02.TXT"):
            shutil.copy(os.path.join(w.h.SOURCE, "data", name), disk)
        open(os.path.join(disk, "ISKARN90.LOG"), "wb").close()
        start = time.monotonic()
        host = w.Host(display.name, disk)
        size = (1440, 1080)
        window = None
        # SDL may make and drop a window of the same name on its way: the one that shows the
        # splash (the first row of the title's letters, cyan) is the host's.
        while time.monotonic() - start < TIMEOUT:
            window = x.find_window(w.TITLE)
            band = Region(x, window, 6, 6, size).read() if window else None
            if band and any(p & 0xFFFFFF == 0x55FFFF for p in memoryview(band).cast("I")):
                break
        else:
            raise SystemExit("no splash: %s" % host.finish_output())
        figures["start-up to the splash"] = (time.monotonic() - start) * 1000
        host.window = window
        program = host.program_pid()

        def idle(where):
            # Whatever the last key set off has settled; the figure is what waiting costs.
            time.sleep(SETTLE_SECONDS)
            used = (cpu_seconds(host.process.pid), cpu_seconds(program))
            began = time.monotonic()
            time.sleep(idle_seconds)
            elapsed = time.monotonic() - began
            host_share = 100 * (cpu_seconds(host.process.pid) - used[0]) / elapsed
            program_share = 100 * (cpu_seconds(program) - used[1]) / elapsed
            figures["idle cpu at " + where] = host_share + program_share
            figures["  of it the host's, at " + where] = host_share

        def press(key, region, what):
            before = region.read()
            t0 = time.monotonic()
            x.key(key)
            region.wait_change(before, what)
            return (time.monotonic() - t0) * 1000

        host.xdotool("windowfocus", "--sync", window)
        idle("the splash")
        whole = Region(x, window, 1, 25, size)
        press("Return", whole, "the menu")
        idle("the menu")
        press("a", whole, "the legend")
        text = Region(x, window, 2, 20, size)
        figures["latency, a line of the legend"] = [
            press(key, text, "the legend to scroll") for key in ["Down", "Up"] * (KEY_SAMPLES // 2)]
        press("Escape", whole, "the menu")
        press("c", whole, "the name field")
        for key in ["b", "r", "a", "n"]:
            x.key(key)
        press("d", whole, "the name typed")
        press("Return", whole, "the character types")
        press("4", whole, "the sound question")
        press("n", whole, "the land")
        hero = Region(x, window, 12, 14, size)
        press("Next", hero, "a step onto the path")
        idle("the turn prompt")
        figures["latency, a step of the hero"] = [
            press(key, hero, "the hero to move") for key in ["Next", "Home"] * (KEY_SAMPLES // 2)]
        press("Escape", whole, "the menu after the game")
        x.key("Escape")
        host.wait(TIMEOUT)
    finally:
        if host:
            host.close()
        x.close()
        shutil.rmtree(disk, True)
    return figures


def tree_cpu_seconds(pid):
    """CPU time of the process and all its descendants now running, every thread of each, to the
    nanosecond (/proc/<pid>/task/<tid>/schedstat: the clock ticks of /proc/<pid>/stat are 10 ms,
    more than a step costs)."""
    total = 0.0
    try:
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                total += int(f.read().split()[0]) / 1e9
            with open("/proc/%d/task/%s/children" % (pid, task)) as f:
                total += sum(tree_cpu_seconds(int(child)) for child in f.read().split())
    except (FileNotFoundError, ProcessLookupError):
        pass
    return total


def peak_memory_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


def whole_window(x, window):
    """The window's pixels as the server holds them, or None while it cannot be read."""
    size = x.size(window)
    return x.raw(window, 0, 0, *size) if size else None


def weight_run(display, kind):
    """One run of the window host ("window") or of xterm ("xterm"): its figures."""
    disk = tempfile.mkdtemp(prefix="iskarn-weight-bench-")
    x = w.X11(display.name)
    process = None
    figures = {}
    try:
        for name in ("IS01.TXT", "IS02.TXT"):
            shutil.copy(os.path.join(w.h.SOURCE, "data", name), disk)
        open(os.path.join(disk, "ISKARN90.LOG"), "wb").close()
        env = dict(os.environ, DISPLAY=display.name, ISKARN_DATA=disk, SDL_AUDIODRIVER="dummy",
                   TERM="xterm")
        for name in ("ISKARN_CONSOLE", "ISKARN_SOUND_FILE", "ISKARN_FONT", "WAYLAND_DISPLAY"):
            env.pop(name, None)
        if kind == "window":
            command, title = [w.h.program("iskarn-window")], w.TITLE
        else:
            command = [XTERM, "-geometry", "80x25", "-bg", "black", "-fg", "gray", "-title",
                       XTERM_TITLE, "-xrm", "XTerm*allowTitleOps: false", "-e",
                       w.h.program("launcher")]
            title = XTERM_TITLE
        start = time.monotonic()
        process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        window = None
        while time.monotonic() - start < TIMEOUT:
            window = x.find_window(title)
            picture = whole_window(x, window) if window else None
            if picture and any(memoryview(picture).cast("I")):
                break
        else:
            raise SystemExit("%s: no picture" % kind)
        figures["start to the first picture"] = (time.monotonic() - start) * 1000
        x.focus(window)

        def settle():
            """Waits until the picture has been still for STEP_PAUSE."""
            still = time.monotonic()
            last = whole_window(x, window)
            while time.monotonic() - still < STEP_PAUSE:
                time.sleep(0.02)
                now = whole_window(x, window)
                if now != last:
                    last, still = now, time.monotonic()

        def press(key):
            before = whole_window(x, window)
            x.key(key)
            deadline = time.monotonic() + TIMEOUT
            while whole_window(x, window) == before:
                if time.monotonic() > deadline:
                    raise SystemExit("%s: timed out after the key %s" % (kind, key))
            settle()

        settle()  # xterm shows its cursor before the launcher draws the splash
        for key in ["Return", "c", "b", "r", "a", "n", "d", "Return", "4", "n", "Next"]:
            press(key)
        used = tree_cpu_seconds(process.pid)
        for key in ["Next", "Home"] * (WEIGHT_STEPS // 2):
            press(key)
        figures["cpu per step"] = (tree_cpu_seconds(process.pid) - used) * 1000 / WEIGHT_STEPS
        figures["peak memory"] = peak_memory_mb(process.pid)
        x.key("Escape")
        time.sleep(STEP_PAUSE)
        x.key("Escape")
        process.wait(TIMEOUT)
    finally:
        if process:
            w.stop(process)
        x.close()
        shutil.rmtree(disk, True)
    return figures


def weight_beside_xterm(display, runs):
    if not XTERM:
        print("window beside xterm: skipped (xterm is not installed, package xterm)")
        return
    results = {"window": [], "xterm": []}
    for _ in range(runs):
        for kind in results:
            results[kind].append(weight_run(display, kind))

    def median(kind, name):
        return statistics.median(figures[name] for figures in results[kind])

    for name, unit in (("start to the first picture", "ms"), ("cpu per step", "ms"),
                       ("peak memory", "MB")):
        print("%s: window median %.2f %s, xterm median %.2f %s (%d runs each)"
              % (name, median("window", name), unit, median("xterm", name), unit, runs))
    ratio = median("window", "cpu per step") / max(median("xterm", "cpu per step"), 1e-9)
    print("cpu per step, window / xterm: %.2f (goal <= 2: %s)"
          % (ratio, "met" if ratio <= 2 else "NOT MET"))
    peak = median("window", "peak memory")
    print("peak memory of the window host: %.1f MB (goal <= 32: %s)"
          % (peak, "met" if peak <= 32 else "NOT MET"))
    first = median("window", "start to the first picture")
    print("start to the first picture: %.1f ms (goal <= 150: %s)"
          % (first, "met" if first <= 150 else "NOT MET"))


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    idle_seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 3.0
    reason = w.missing_tools()
    if reason:
        print("window figures: skipped (%s)" % reason)
        return
    if not os.path.exists(w.h.program("iskarn-window")):
        print("window figures: skipped (iskarn-window is not built)")
        return
    try:
        display = w.VirtualDisplay()
    except OSError as error:
        print("window figures: skipped (Xvfb cannot start: %s)" % error)
        return
    try:
        results = [one_run(display, idle_seconds) for _ in range(runs)]
        print_figures(results, runs, idle_seconds)
        weight_beside_xterm(display, runs)
    finally:
        display.close()


def print_figures(results, runs, idle_seconds):
    for name in results[0]:
        values = []
        for figures in results:
            value = figures[name]
            values.extend(value if isinstance(value, list) else [value])
        median = statistics.median(values)
        if name.startswith("  of it"):
            print("%s: median %.2f %%" % (name, median))
        elif name.startswith("idle cpu"):
            print("%s (host + program): median %.2f %% of a core over %d runs of %.0f s "
                  "(bar < 1 %%: %s)" % (name, median, runs, idle_seconds,
                                        "met" if median < 1 else "NOT MET"))
        else:
            print("%s: median %.1f ms of %d (min %.1f, max %.1f)"
                  % (name, median, len(values), min(values), max(values)))


if __name__ == "__main__":
    main()
