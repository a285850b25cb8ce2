#!/usr/bin/env python3
"""The hall of fame's top 20 with a million records, on both of the server's databases: SQLite in
a temporary directory and PostgreSQL in a throw-away cluster (tests/pg_cluster.py). Prints
bench/hall_top's medians and whether each is within the goal of 2 ms.

Usage: bench/hall_top.py [ROWS] [RUNS]"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
BIN = os.environ.get("ISKARN_BIN", os.path.join(HERE, "..", "build", "bin"))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
import pg_cluster  # noqa: E402

GOAL_MS = 2.0


def measure(where, rows, runs):
    output = subprocess.run([os.path.join(BIN, "hall_top"), where, rows, runs], check=True,
                            stdout=subprocess.PIPE, text=True).stdout
    print(output, end="", flush=True)
    return [float(m) for m in re.findall(r"median +([0-9.]+) ms", output)]


def main():
    rows = sys.argv[1] if len(sys.argv) > 1 else "1000000"
    runs = sys.argv[2] if len(sys.argv) > 2 else "300"
    medians = []
    directory = tempfile.mkdtemp(prefix="iskarn-hall-")
    try:
        medians += measure(directory, rows, runs)
    finally:
        shutil.rmtree(directory, ignore_errors=True)
    try:
        with pg_cluster.cluster() as url:
            medians += measure(url, rows, runs)
    except pg_cluster.Unavailable as reason:
        print(f"PostgreSQL not measured: {reason}")
    slowest = max(medians)
    print(f"slowest median {slowest:.3f} ms: "
          f"{'within' if slowest <= GOAL_MS else 'beyond'} the goal of {GOAL_MS} ms")
    return 0 if slowest <= GOAL_MS else 1


if __name__ == "__main__":
    sys.exit(main())
