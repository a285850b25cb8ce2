#!/usr/bin/env python3
"""Soak test of the whole system: random key scripts drive the launcher, the menu program and the
game through the scripted console, across their hand-overs; every run must end at the script's
end or by the player's choice (status 3 or 0), without a sanitizer report and without hanging.
Each run's script and starting program follow from its seed, so a failing seed can be run again
alone. Best run against a sanitizer build (`make test` runs a bounded soak):

    fuzz/soak_programs.py build-asan/bin 500 [--seed FIRST] [--require-coverage]

The programs are run from a directory of their own where each name is a small wrapper that notes
the program starting and execs the real one beside it, so the hand-overs taken are counted;
--require-coverage fails the soak when one of them was never taken.
"""

import argparse
import os
import random
import shutil
import stat
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAMS = ("launcher", "ISKARN01", "ISKARN30")
HAND_OVERS = (("launcher", "ISKARN01"), ("ISKARN01", "ISKARN30"), ("ISKARN30", "ISKARN01"))
TOKENS = (
    list("GHIKMOPQ") * 8
    + list("HBLSARXYNEC123456789abcxyz ;\"'")
    + ["{Enter}"] * 4
    + ["{Esc}", "{F1}", "{Up}", "{Down}", "{Left}", "{Right}", "{Home}", "{End}", "{PgUp}",
       "{PgDn}", "{Del}", "{Ins}", "{Backspace}", "{Tab}", "{Break}", "{Ctrl-C}", "{code 0}",
       "{code 255}", "{wait 6}", "{wait 0.3}", "{dump}"]
)
WRAPPER = """#!/bin/sh
echo %(name)s >>"$ISKARN_SOAK_TRACE"
exec "${0%%/*}/.%(name)s" "$@"
"""


def traced_programs(bin_dir, into):
    """The three programs in `into`, each behind a wrapper that notes its start."""
    for name in PROGRAMS:
        real = os.path.join(into, "." + name)
        try:
            os.link(os.path.join(bin_dir, name), real)
        except OSError:
            shutil.copy2(os.path.join(bin_dir, name), real)
        wrapper = os.path.join(into, name)
        with open(wrapper, "w") as f:
            f.write(WRAPPER % {"name": name})
        os.chmod(wrapper, os.stat(wrapper).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)


def random_script(rnd, count, tokens=TOKENS):
    """A key script of `count` tokens drawn from `tokens` by `rnd` (a random.Random)."""
    return "".join(rnd.choice(tokens) for _ in range(count))


def run_once(programs, seed, timeout):
    """One seeded run: (failure text or None, the programs in the order they started)."""
    rnd = random.Random(seed)
    script = random_script(rnd, rnd.randint(50, 3000))
    program = PROGRAMS[seed % len(PROGRAMS)]
    disk = tempfile.mkdtemp(prefix="iskarn-soak-")
    trace = os.path.join(disk, "started")
    try:
        for text in ("IS01.TXT", "IS02.TXT"):
            shutil.copy(os.path.join(HERE, "..", "data", text), disk)
        open(os.path.join(disk, "ISKARN90.LOG"), "w").close()
        env = dict(os.environ, ISKARN_CONSOLE="script", ISKARN_DATA=disk,
                   ISKARN_SOAK_TRACE=trace, ASAN_OPTIONS="detect_leaks=0")
        try:
            done = subprocess.run([os.path.join(programs, program)],
                                  input=script.encode("latin-1"), capture_output=True, env=env,
                                  timeout=timeout)
        except subprocess.TimeoutExpired:
            return "seed %d (%s): no end within %d s" % (seed, program, timeout), []
        with open(trace) as f:
            started = f.read().split()
        errors = done.stderr.decode("utf-8", "replace")
        if done.returncode not in (0, 3) or "runtime error" in errors or "Sanitizer" in errors:
            return "seed %d (%s): status %d\n%s" % (seed, program, done.returncode,
                                                   errors[-600:]), started
        return None, started
    finally:
        shutil.rmtree(disk)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("bin_dir", help="the directory of the built programs")
    parser.add_argument("runs", type=int, nargs="?", default=200, help="how many runs (200)")
    parser.add_argument("--seed", type=int, default=0, help="the first run's seed (0)")
    parser.add_argument("--timeout", type=int, default=120, help="seconds a run may take (120)")
    parser.add_argument("--require-coverage", action="store_true",
                        help="fail unless every hand-over was taken")
    args = parser.parse_args()

    started_at = time.monotonic()
    failed = set()
    taken = {hand_over: 0 for hand_over in HAND_OVERS}
    # Beside the build's own programs, so that they can be linked there rather than copied.
    beside = os.path.dirname(os.path.abspath(args.bin_dir))
    programs = tempfile.mkdtemp(prefix="soak-bin-", dir=beside)
    try:
        traced_programs(args.bin_dir, programs)
        for seed in range(args.seed, args.seed + args.runs):
            failure, started = run_once(programs, seed, args.timeout)
            if failure:
                failed.add(seed)
                print(failure)
            for hand_over in zip(started, started[1:]):
                if hand_over not in taken:
                    failed.add(seed)
                    print("seed %d: unexpected hand-over %s -> %s" % ((seed,) + hand_over))
                else:
                    taken[hand_over] += 1
    finally:
        shutil.rmtree(programs)

    print("hand-overs taken: " +
          ", ".join("%s -> %s %d" % (a, b, n) for (a, b), n in taken.items()))
    missing = [hand_over for hand_over, n in taken.items() if n == 0]
    uncovered = args.require_coverage and missing
    if uncovered:
        print("never taken: " + ", ".join("%s -> %s" % hand_over for hand_over in missing))
    last_seed = args.seed + args.runs - 1
    print("%d runs (seeds %d-%d), %d failed, %.1f s" % (
        args.runs, args.seed, last_seed, len(failed), time.monotonic() - started_at))
    return 1 if failed or uncovered else 0


if __name__ == "__main__":
    sys.exit(main())
