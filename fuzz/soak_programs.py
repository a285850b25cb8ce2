#!/usr/bin/env python3
"""Soak test of the whole system (not part of `make test`): random key scripts drive the launcher,
the menu program and the game through the scripted console, across their hand-overs; every run
must end at the script's end or by the player's choice (status 3 or 0), without a sanitizer report
and without hanging. Best run against a sanitizer build:

    make test-sanitizers && fuzz/soak_programs.py build-asan/bin 500
"""

import os
import random
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOKENS = (
    list("GHIKMOPQ") * 8
    + list("HBLSARXYNEC123456789abcxyz ;\"'")
    + ["{Enter}"] * 4
    + ["{Esc}", "{F1}", "{Up}", "{Down}", "{Left}", "{Right}", "{Home}", "{End}", "{PgUp}",
       "{PgDn}", "{Del}", "{Ins}", "{Backspace}", "{Tab}", "{Break}", "{Ctrl-C}", "{code 0}",
       "{code 255}", "{wait 6}", "{wait 0.3}", "{dump}"]
)


def main():
    bin_dir, runs = sys.argv[1], int(sys.argv[2])
    failures = 0
    for seed in range(runs):
        rnd = random.Random(seed)
        script = "".join(rnd.choice(TOKENS) for _ in range(rnd.randint(50, 3000)))
        program = rnd.choice(["launcher", "ISKARN01", "ISKARN30"])
        disk = tempfile.mkdtemp(prefix="iskarn-soak-")
        for text in ("IS01.TXT", "IS02.TXT"):
            shutil.copy(os.path.join(HERE, "..", "data", text), disk)
        open(os.path.join(disk, "ISKARN90.LOG"), "w").close()
        env = dict(os.environ, ISKARN_CONSOLE="script", ISKARN_DATA=disk,
                   ASAN_OPTIONS="detect_leaks=0")
        try:
            done = subprocess.run([os.path.join(bin_dir, program)], input=script.encode("latin-1"),
                                  capture_output=True, env=env, timeout=120)
            errors = done.stderr.decode("utf-8", "replace")
            if done.returncode not in (0, 3) or "runtime error" in errors or "Sanitizer" in errors:
                failures += 1
                print("seed %d (%s): status %d\n%s" % (seed, program, done.returncode, errors[-600:]))
        except subprocess.TimeoutExpired:
            failures += 1
            print("seed %d (%s): no end within 120 s" % (seed, program))
        shutil.rmtree(disk)
    print("%d runs, %d failed" % (runs, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
