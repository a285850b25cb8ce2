#!/usr/bin/env python3
"""Soak test of reading damaged chronicles: the game reads a chronicle that has been cut,
overwritten with junk, had bytes changed or an end-of-file byte put in, or several of these; it
must either reach the game menu (status 3 when the empty key script ends) or stop with the fatal
report naming the chronicle (status 1), never crash or hang, and never change the file. Seed n
damages the chronicle in the n-th kind of the list (in turn), so any count from the number of
kinds up meets them all; a failing seed can be run again alone. Best run against a sanitizer build
(`make test` runs a bounded soak):

    fuzz/soak_chronicle.py build-asan/bin 400 [--seed FIRST] [--require-coverage]
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

RECORD = b'"BRAND","WARRIOR",0,120,350,25,31,24,0,0,0," ",113,4,1\r\n'


def cut(rnd, data):
    del data[rnd.randint(0, len(data)):]


def junk(rnd, data):
    at, to = sorted((rnd.randint(0, len(data)), rnd.randint(0, len(data))))
    data[at:to] = bytes(rnd.randrange(256) for _ in range(rnd.randint(1, 400)))


def changed_byte(rnd, data):
    if data:
        data[rnd.randrange(len(data))] = rnd.randrange(256)


def end_byte(rnd, data):
    # DOS editors ended a file with byte 26 after the last record; here it may also stand anywhere.
    data.insert(len(data) if rnd.random() < 0.5 else rnd.randint(0, len(data)), 26)


DAMAGE = {"cut": cut, "junk": junk, "changed byte": changed_byte, "end byte": end_byte}
KINDS = ("intact",) + tuple(DAMAGE) + ("several",)


def damaged(seed):
    """The chronicle of a seed and the kind of damage done to it."""
    rnd = random.Random(seed)
    kind = KINDS[seed % len(KINDS)]
    data = bytearray(RECORD * rnd.randint(0, 12))
    if kind == "several":
        for _ in range(rnd.randint(2, 6)):
            rnd.choice(list(DAMAGE.values()))(rnd, data)
    elif kind != "intact":
        DAMAGE[kind](rnd, data)
    return bytes(data), kind


def run_once(bin_dir, seed, timeout):
    """One seeded run: (failure text or None, the kind of damage, the status)."""
    data, kind = damaged(seed)
    disk = tempfile.mkdtemp(prefix="iskarn-soak-")
    path = os.path.join(disk, "ISKARN90.LOG")
    try:
        with open(path, "wb") as f:
            f.write(data)
        env = dict(os.environ, ISKARN_CONSOLE="script", ISKARN_DATA=disk,
                   ASAN_OPTIONS="detect_leaks=0")
        try:
            done = subprocess.run([os.path.join(bin_dir, "ISKARN30")], input=b"",
                                  capture_output=True, env=env, timeout=timeout)
        except subprocess.TimeoutExpired:
            return "seed %d (%s): no end within %d s" % (seed, kind, timeout), kind, None
        errors = done.stderr.decode("utf-8", "replace")
        with open(path, "rb") as f:
            unchanged = f.read() == data
        named = done.returncode != 1 or "ISKARN90.LOG" in errors
        if done.returncode not in (1, 3) or not unchanged or not named or "Sanitizer" in errors \
                or "runtime error" in errors:
            return "seed %d (%s): status %d, file %s\n%s" % (
                seed, kind, done.returncode, "unchanged" if unchanged else "CHANGED",
                errors[-400:]), kind, done.returncode
        return None, kind, done.returncode
    finally:
        shutil.rmtree(disk)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("bin_dir", help="the directory of the built programs")
    parser.add_argument("runs", type=int, nargs="?", default=200, help="how many runs (200)")
    parser.add_argument("--seed", type=int, default=0, help="the first run's seed (0)")
    parser.add_argument("--timeout", type=int, default=60, help="seconds a run may take (60)")
    parser.add_argument("--require-coverage", action="store_true",
                        help="fail unless every kind of damage was read")
    args = parser.parse_args()

    started_at = time.monotonic()
    failed = 0
    seen = {kind: {"menu": 0, "fatal report": 0} for kind in KINDS}
    for seed in range(args.seed, args.seed + args.runs):
        failure, kind, status = run_once(args.bin_dir, seed, args.timeout)
        if failure:
            failed += 1
            print(failure)
        elif status is not None:
            seen[kind]["menu" if status == 3 else "fatal report"] += 1

    for kind, outcomes in seen.items():
        print("%-13s %s" % (kind + ":", ", ".join("%s %d" % o for o in outcomes.items())))
    missing = [kind for kind, outcomes in seen.items() if not sum(outcomes.values())]
    uncovered = args.require_coverage and missing
    if uncovered:
        print("never read: " + ", ".join(missing))
    print("%d runs (seeds %d-%d), %d failed, %.1f s" % (
        args.runs, args.seed, args.seed + args.runs - 1, failed, time.monotonic() - started_at))
    return 1 if failed or uncovered else 0


if __name__ == "__main__":
    sys.exit(main())
