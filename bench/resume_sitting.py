#!/usr/bin/env python3
"""Sittings resumed from their recordings (a benchmark, not a test), through the scripted console:
a long sitting (a new WARRIOR and KEYS random moves, strokes and answers, recorded with
ISKARN_RECORD) is cut short as a kill leaves it, then resumed with ISKARN_RESUME=1 until it goes
live and finds no more keys. Beside it, the same sitting played straight through its keys, and a
start with nothing to replay (the launcher alone). Medians of RUNS of the wall time and the
programs' CPU time (what `/usr/bin/time -v` reports as user + system time), and the ratio of the
resume to the sitting played straight.

Usage: ISKARN_BIN=build/bin bench/resume_sitting.py [KEYS] [RUNS]   (default 5000 keys, 9 runs)
"""

import os
import random
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
BIN = os.path.abspath(os.environ.get("ISKARN_BIN", os.path.join(SOURCE, "build", "bin")))
HEADER = "{# The ISKARN 2.4 recording, begun 2026-12-24 10:00:00}"


def new_disk(work):
    disk = tempfile.mkdtemp(prefix="disk-", dir=work)
    for name in ("IS01.TXT", "IS02.TXT"):
        shutil.copy(os.path.join(SOURCE, "data", name), disk)
    open(os.path.join(disk, "ISKARN90.LOG"), "wb").close()
    return disk


def run(script, recording, disk):
    """Wall seconds and CPU seconds of the sitting's programs."""
    environment = dict(os.environ, ISKARN_CONSOLE="script", ISKARN_DATA=disk,
                       ISKARN_RECORD=recording, ISKARN_RECORD_HEADER=HEADER, ISKARN_RESUME="1")
    environment.pop("ISKARN_SOUND_FILE", None)
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    started = time.perf_counter()
    done = subprocess.run([os.path.join(BIN, "launcher")], input=script.encode(),
                          capture_output=True, env=environment, timeout=600)
    wall = time.perf_counter() - started
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode != 3:
        sys.exit("the sitting ended with %d: %s" % (done.returncode, done.stderr.decode()[-500:]))
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def main():
    keys = int(sys.argv[1]) if len(sys.argv) > 1 else 5000
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 9
    work = tempfile.mkdtemp(prefix="iskarn-resume-bench-")
    try:
        chooser = random.Random(1)
        script = "{Enter}Cbrand{Enter}4n" + "".join(
            chooser.choice("HHKKPPMMBBBBLSARYN") for _ in range(keys))
        recorded = os.path.join(work, "sitting.rec")
        run(script, recorded, new_disk(work))
        with open(recorded, "rb") as f:
            recording = f.read()
        lines = recording.count(b"\n{at ")
        cut = recording[:-3]  # the last key's line cut short, as a kill may leave it
        resumed, straight, fresh = [], [], []
        for _ in range(runs):
            path = os.path.join(work, "resumed.rec")
            with open(path, "wb") as f:
                f.write(cut)
            resumed.append(run("", path, new_disk(work)))
            path = os.path.join(work, "straight.rec")
            if os.path.exists(path):
                os.unlink(path)
            straight.append(run(script, path, new_disk(work)))
            os.unlink(path)
            fresh.append(run("", path, new_disk(work)))
        median = lambda rows, i: statistics.median(row[i] for row in rows)
        print("recording: %d bytes, %d keys, %d programs" % (
            len(recording), lines, recording.count(b"{program ")))
        for label, rows in (("resumed", resumed), ("straight", straight),
                            ("fresh start", fresh)):
            print("%-12s wall %7.1f ms   cpu %7.1f ms" % (
                label, median(rows, 0) * 1000, median(rows, 1) * 1000))
        print("resumed / straight: wall %.2f, cpu %.2f" % (
            median(resumed, 0) / median(straight, 0), median(resumed, 1) / median(straight, 1)))
    finally:
        shutil.rmtree(work, True)


if __name__ == "__main__":
    main()
