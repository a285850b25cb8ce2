#!/usr/bin/env python3
"""Soak test of reading damaged chronicles (not part of `make test`): the game reads a chronicle
that has been cut, overwritten with junk or had bytes changed; it must either reach the game menu
(status 3 when the empty key script ends) or stop with the fatal report naming the chronicle
(status 1), never crash or hang, and never change the file. Best run against a sanitizer build:

    make test-sanitizers && fuzz/soak_chronicle.py build-asan/bin 400
"""

import os
import random
import shutil
import subprocess
import sys
import tempfile

RECORD = b'"BRAND","WARRIOR",0,120,350,25,31,24,0,0,0," ",113,4,1\r\n'


def damaged(rnd):
    data = bytearray(RECORD * rnd.randint(0, 12))
    for _ in range(rnd.randint(0, 6)):
        choice = rnd.random()
        if not data or choice < 0.3:
            at, to = sorted((rnd.randint(0, len(data)), rnd.randint(0, len(data))))
            data[at:to] = bytes(rnd.randrange(256) for _ in range(rnd.randint(1, 400)))
        elif choice < 0.6:
            data[rnd.randrange(len(data))] = rnd.randrange(256)
        else:
            del data[rnd.randint(0, len(data)):]
    return bytes(data)


def main():
    bin_dir, runs = sys.argv[1], int(sys.argv[2])
    failures = 0
    for seed in range(runs):
        data = damaged(random.Random(seed))
        disk = tempfile.mkdtemp(prefix="iskarn-soak-")
        path = os.path.join(disk, "ISKARN90.LOG")
        with open(path, "wb") as f:
            f.write(data)
        env = dict(os.environ, ISKARN_CONSOLE="script", ISKARN_DATA=disk,
                   ASAN_OPTIONS="detect_leaks=0")
        try:
            done = subprocess.run([os.path.join(bin_dir, "ISKARN30")], input=b"",
                                  capture_output=True, env=env, timeout=60)
            errors = done.stderr.decode("utf-8", "replace")
            with open(path, "rb") as f:
                unchanged = f.read() == data
            named = done.returncode != 1 or "ISKARN90.LOG" in errors
            if done.returncode not in (1, 3) or not unchanged or not named or "Sanitizer" in errors:
                failures += 1
                print("seed %d: status %d, file %s\n%s" % (
                    seed, done.returncode, "unchanged" if unchanged else "CHANGED", errors[-400:]))
        except subprocess.TimeoutExpired:
            failures += 1
            print("seed %d: no end within 60 s" % seed)
        shutil.rmtree(disk)
    print("%d runs, %d failed" % (runs, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
