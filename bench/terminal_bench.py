#!/usr/bin/env python3
"""Terminal console figures (a benchmark, not a test):

1. CPU share of the launcher while it waits for a key at its splash, over 10 s under tmux
   (utime + stime from /proc/<pid>/stat). Bar: under 1 % of a core.
2. Bytes sent to the terminal when three cells change, under a pseudo-terminal of our own, with
   bench/three_cells.cpp (built with the project). Bar: under 100.

Usage: ISKARN_BIN=build/bin bench/terminal_bench.py [seconds]
"""

import fcntl
import os
import pty
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
BIN = os.path.abspath(os.environ.get("ISKARN_BIN", os.path.join(SOURCE, "build", "bin")))


def cpu_while_waiting(seconds):
    tmux = shutil.which("tmux")
    if not tmux:
        print("cpu while waiting: skipped (tmux is not installed)")
        return
    socket = "iskarn-bench-%d-%s" % (os.getpid(), uuid.uuid4().hex[:6])
    env = dict(os.environ, LC_ALL="C.UTF-8", SHELL="/bin/sh")
    for name in ("TMUX", "ISKARN_CONSOLE"):
        env.pop(name, None)
    disk = tempfile.mkdtemp(prefix="iskarn-bench-")

    def run(*args):
        return subprocess.run(
            [tmux, "-L", socket] + list(args), env=env, capture_output=True, check=True
        ).stdout.decode("utf-8", "replace")

    try:
        command = "ISKARN_DATA=%s exec %s" % (disk, os.path.join(BIN, "launcher"))
        run("-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25", command)
        deadline = time.monotonic() + 30
        while "Strike" not in run("capture-pane", "-p") and time.monotonic() < deadline:
            time.sleep(0.05)
        pid = int(run("display-message", "-p", "#{pane_pid}").strip())
        ticks = os.sysconf("SC_CLK_TCK")

        def cpu():
            with open("/proc/%d/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return (int(fields[11]) + int(fields[12])) / ticks  # utime, stime

        start_cpu, start = cpu(), time.monotonic()
        time.sleep(seconds)
        used, elapsed = cpu() - start_cpu, time.monotonic() - start
        share = 100.0 * used / elapsed
        print(
            "cpu while waiting for a key: %.2f %% of a core (%.2f s of cpu in %.1f s; bar < 1 %%: %s)"
            % (share, used, elapsed, "met" if share < 1 else "NOT MET")
        )
    finally:
        subprocess.run([tmux, "-L", socket, "kill-server"], capture_output=True)
        shutil.rmtree(disk, True)


def find_probe():
    probe = os.path.join(BIN, "three_cells")
    if not os.access(probe, os.X_OK):
        raise SystemExit("no probe at %s: build first" % probe)
    return probe


def read_until_quiet(fd, quiet=0.3, limit=10.0):
    """Everything the program writes until it has been silent for `quiet` seconds."""
    data = b""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], quiet)
        if not ready:
            break
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        data += chunk
    return data


def bytes_per_change(rounds=20):
    directory = tempfile.mkdtemp(prefix="iskarn-probe-")
    try:
        probe = find_probe()
        env = dict(os.environ, TERM="xterm-256color", LC_ALL="C.UTF-8", ISKARN_DATA=directory)
        env.pop("ISKARN_CONSOLE", None)
        pid, fd = pty.fork()
        if pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            os.execve(probe, [probe], env)
        first = read_until_quiet(fd, quiet=1.0)
        if b"READY" not in first:
            raise SystemExit("the probe did not draw its screen")
        changes = []
        for _ in range(rounds):
            os.write(fd, b"x")
            changes.append(len(read_until_quiet(fd)))
        os.write(fd, b"n")
        nothing = len(read_until_quiet(fd))
        os.write(fd, b"\x1b")
        read_until_quiet(fd)
        _, status = os.waitpid(pid, 0)
        print("first paint of a full coloured screen: %d bytes" % len(first))
        median = statistics.median(changes)
        print(
            "three cells changed: median %d bytes (min %d, max %d over %d keys; bar < 100: %s)"
            % (median, min(changes), max(changes), rounds, "met" if max(changes) < 100 else "NOT MET")
        )
        print("a key that changes nothing: %d bytes" % nothing)
        if os.waitstatus_to_exitcode(status) != 0:
            print("the probe ended with status %d" % os.waitstatus_to_exitcode(status))
    finally:
        shutil.rmtree(directory, True)


if __name__ == "__main__":
    cpu_while_waiting(float(sys.argv[1]) if len(sys.argv) > 1 else 10.0)
    bytes_per_change()
