#!/usr/bin/env python3
"""Large recordings replayed in a terminal (a benchmark, not a test), under tmux:

1. Time to start replaying a 50 MB recording: from starting `iskarn --replay` to the launcher's
   title in the pane, beside the same for a recording of a few lines (alternating runs, medians).
2. Esc answered: from Esc sent to the pane until `iskarn` has ended, replaying 50 MB of keys at
   --speed 1000, and 50 MB of keys that all share one moment (read in one go). Bar: 100 ms.

The pane is read every 5 ms, so each figure carries up to 5 ms of that and of tmux's own work.
Usage: ISKARN_BIN=build/bin bench/replay_start.py [MB] [RUNS]   (default 50 MB, 5 runs)
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
BIN = os.path.abspath(os.environ.get("ISKARN_BIN", os.path.join(SOURCE, "build", "bin")))
TMUX = shutil.which("tmux")
TITLE = "to Start, or ESC to Quit"
PROLOGUE = ("{# The ISKARN 2.4 recording, begun 2026-12-24 14:00:00}\n{# chronicle }\n"
            "{program launcher}{clock 14:00:00.00}\n{at 1.000000}{Enter}\n"
            "{program ISKARN01}{clock 14:00:01.00}\n")


def write_recording(path, megabytes, one_moment=False):
    """The title, Enter, then the menu's keys (7, which it ignores) until the file has its size:
    one every 10 ms, or all at one moment."""
    with open(path, "w") as f:
        f.write(PROLOGUE)
        size, moment, lines = len(PROLOGUE), 1.0, []
        while size < megabytes * 1e6:
            moment += 0.01
            line = "{at %.6f}7\n" % (1.5 if one_moment else moment)
            lines.append(line)
            size += len(line)
            if len(lines) == 100000:
                f.write("".join(lines))
                lines = []
        f.write("".join(lines))


class Pane:
    def __init__(self, workdir, arguments):
        self.socket = "iskarn-bench-%d-%s" % (os.getpid(), uuid.uuid4().hex[:6])
        self.env = dict(os.environ, LC_ALL="C.UTF-8", SHELL="/bin/sh", TMPDIR=workdir)
        for name in ("TMUX", "TMUX_PANE", "ISKARN_CONSOLE"):
            self.env.pop(name, None)
        self.status = os.path.join(workdir, "status-%s" % uuid.uuid4().hex[:6])
        command = "%s %s; echo $? > %s.tmp; mv %s.tmp %s; exec sleep 600" % (
            os.path.join(BIN, "iskarn"), " ".join(arguments), self.status, self.status,
            self.status)
        self.started = time.perf_counter()
        self.tmux("-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25", command)

    def tmux(self, *args):
        return subprocess.run([TMUX, "-L", self.socket] + list(args), env=self.env,
                              capture_output=True, check=True).stdout.decode("utf-8", "replace")

    def wait(self, done, what, timeout=120):
        deadline = time.monotonic() + timeout
        while not done():
            if time.monotonic() > deadline:
                sys.exit("timed out waiting for %s:\n%s" % (what, self.tmux("capture-pane", "-p")))
            time.sleep(0.005)
        return time.perf_counter()

    def shows(self, text):
        return text in self.tmux("capture-pane", "-p")

    def close(self):
        subprocess.run([TMUX, "-L", self.socket, "kill-server"], capture_output=True)


def start_time(workdir, recording):
    pane = Pane(workdir, ("--replay", recording))
    try:
        return pane.wait(lambda: pane.shows(TITLE), "the title") - pane.started
    finally:
        pane.close()


def esc_answered(workdir, recording, speed):
    pane = Pane(workdir, ("--replay", recording, "--speed", speed))
    try:
        pane.wait(lambda: pane.shows("Enter your choice"), "the menu")
        time.sleep(0.5)  # well into the menu's keys
        sent = time.perf_counter()
        pane.tmux("send-keys", "Escape")
        ended = pane.wait(lambda: os.path.exists(pane.status), "the replay to end")
        with open(pane.status) as f:
            if f.read().strip() != "0":
                sys.exit("the replay did not end with status 0 after Esc")
        return ended - sent
    finally:
        pane.close()


def main():
    if not TMUX:
        print("replay of a large recording: skipped (tmux is not installed)")
        return
    megabytes = float(sys.argv[1]) if len(sys.argv) > 1 else 50
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    workdir = tempfile.mkdtemp(prefix="iskarn-replay-bench-")
    try:
        large = os.path.join(workdir, "large.rec")
        small = os.path.join(workdir, "small.rec")
        together = os.path.join(workdir, "one-moment.rec")
        write_recording(large, megabytes)
        write_recording(small, 0)
        write_recording(together, megabytes, one_moment=True)
        large_starts, small_starts = [], []
        for _ in range(runs):
            large_starts.append(start_time(workdir, large))
            small_starts.append(start_time(workdir, small))
        print("start of a replay to its title: %.0f MB recording %.1f ms, a few lines %.1f ms "
              "(medians of %d)" % (os.path.getsize(large) / 1e6,
                                   statistics.median(large_starts) * 1000,
                                   statistics.median(small_starts) * 1000, runs))
        for what, recording in (("keys every 10 ms", large), ("keys of one moment", together)):
            answers = [esc_answered(workdir, recording, "1000") for _ in range(runs)]
            print("Esc answered, %.0f MB of %s at --speed 1000: median %.1f ms, max %.1f ms "
                  "(%d runs; bar 100 ms)" % (os.path.getsize(recording) / 1e6, what,
                                             statistics.median(answers) * 1000,
                                             max(answers) * 1000, runs))
    finally:
        shutil.rmtree(workdir, True)


if __name__ == "__main__":
    main()
