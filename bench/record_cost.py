#!/usr/bin/env python3
"""What a recording costs: the time per key that ISKARN_RECORD adds, and the size of a recording
of a ten-minute sitting.

Time: the launcher ignores every key but Enter and Esc, so a script of N letters costs N key polls
that each take a key; the same script runs with and without ISKARN_RECORD (alternately, median
of the runs each) and the difference is shared out over the keys. Size: a sitting's keys (the
menu's pager, a new character, fights, the castle, a save) recorded as a ten-minute sitting would
write them, at the key rates a player keeps up on average.

Usage: bench/record_cost.py [N] [RUNS]"""

import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

BIN = os.environ.get("ISKARN_BIN", os.path.join(os.path.dirname(__file__), "..", "build", "bin"))
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
SITTING = ("{Enter}A{PgDn}{Down}{Esc}Cbrand{Enter}4nHHHHHHA{wait 6}B{wait 6}BBPPPRPPP"
           "NQGYYXB{PgDn}")


def run(program, script, disk, record=None):
    env = dict(os.environ, ISKARN_CONSOLE="script", ISKARN_DATA=disk)
    env.pop("ISKARN_RECORD", None)
    if record:
        env["ISKARN_RECORD"] = record
    start = time.perf_counter()
    subprocess.run([os.path.join(BIN, program)], input=script, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, env=env, check=False)
    return time.perf_counter() - start


def main():
    keys = int(sys.argv[1]) if len(sys.argv) > 1 else 200000
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    work = tempfile.mkdtemp(prefix="iskarn-record-bench-")
    try:
        disk = os.path.join(work, "disk")
        os.makedirs(disk)
        for name in ("IS01.TXT", "IS02.TXT"):
            shutil.copy(os.path.join(SOURCE, "data", name), disk)
        open(os.path.join(disk, "ISKARN90.LOG"), "wb").close()
        recording = os.path.join(work, "keys.rec")
        script = b"x" * keys + b"{Esc}"
        plain, recorded = [], []
        for _ in range(runs):
            plain.append(run("launcher", script, disk))
            if os.path.exists(recording):
                os.remove(recording)
            recorded.append(run("launcher", script, disk, recording))
        without, with_record = statistics.median(plain), statistics.median(recorded)
        print("%d keys, median of %d runs: %.3f s without a recording, %.3f s with one"
              % (keys, runs, without, with_record))
        print("recording costs %.2f us per key (%.1f bytes written per key)"
              % ((with_record - without) / keys * 1e6, os.path.getsize(recording) / (keys + 1)))

        # The sitting's keys, each written as a ten-minute sitting writes it: moments of three
        # whole digits and six decimals.
        os.remove(recording)
        run("launcher", SITTING.encode(), disk, recording)
        with open(recording, encoding="latin-1") as f:
            lines = [line for line in f.read().split("\n") if line.startswith("{at ")]
        tokens = [re.sub(r"^\{at [0-9.]+\}", "", line) for line in lines]
        per_key = len("{at 123.456789}") + statistics.mean(len(t) for t in tokens) + 1
        print("a sitting's key as a ten-minute sitting writes it: %.1f bytes (%d keys sampled)"
              % (per_key, len(tokens)))
        for rate in (1, 2, 4):
            print("ten minutes at %d keys per second on average: %.1f KB"
                  % (rate, per_key * rate * 600 / 1024))
        print("50 KB hold %.0f keys: %.1f keys per second for ten minutes"
              % (50 * 1024 / per_key, 50 * 1024 / per_key / 600))
    finally:
        shutil.rmtree(work, True)


if __name__ == "__main__":
    main()
