#!/usr/bin/env python3
"""Figures of the programs built for the server (a benchmark, not a test):

1. Bytes on the wire per step of the hero: the served programs on a socket of their own, as the
   server runs them (tests/served_harness.py stands in for it), a new WARRIOR stepping to and fro
   on the path (PgDn, Home); every byte of every message a step sends (the present of the changed
   cells, and the step's tone when the sound is on). Beside it, what the first version of the
   protocol sent for the same steps (the band of whole rows from the first changed row to the
   last, 8 bytes of header and cursor and 160 a row). Bar: at most 200 bytes.
2. The shared libraries each program loads (`ldd`), the desktop build against the served one.

Usage: ISKARN_BIN=build/bin bench/served_bench.py [steps]   (default 40)
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests"))

import iskarn_harness as h  # noqa: E402
import served_harness as s  # noqa: E402

BAR = 200
FIRST_VERSION_PRESENT_BYTES = 8  # kind, length, cursor row, column, shown, first row, row count


def steps(disk, count, sound):
    """(bytes, messages, first-version bytes) of each of `count` steps."""
    sitting = s.ServedSitting(disk)
    try:
        s.start_game(sitting, sound)
        sitting.key("PgDn")  # from the castle onto the path
        sitting.until_quiet()
        out = []
        for key in ["PgDn", "Home"] * (count // 2):
            before = bytes(sitting.screen.cells)
            sitting.key(key)
            got = sitting.until_quiet()
            changed = sitting.screen.changed_rows(before)
            if not changed or not s.at_turn_prompt(sitting)():
                raise SystemExit("the hero did not step (%s):\n%s" % (key, sitting.screen.text()))
            first, last = changed
            out.append((sum(size for _, _, size in got), len(got),
                        FIRST_VERSION_PRESENT_BYTES + 160 * (last - first + 1)))
        return out
    finally:
        sitting.close()


def library_count(path):
    listing = subprocess.run(["ldd", path], capture_output=True, text=True, check=True).stdout
    return sum(1 for line in listing.splitlines() if "=>" in line)


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 40
    for name in ("launcher", "ISKARN01", "ISKARN30"):
        if not os.access(os.path.join(s.SERVED, name), os.X_OK):
            raise SystemExit("no %s in %s: build the target served-programs" % (name, s.SERVED))
    for sound in (False, True):
        disk = tempfile.mkdtemp(prefix="iskarn-served-bench-")
        try:
            for name in ("IS01.TXT", "IS02.TXT"):
                shutil.copy(os.path.join(h.SOURCE, "data", name), disk)
            open(os.path.join(disk, "ISKARN90.LOG"), "wb").close()
            figures = steps(disk, count, sound)
        finally:
            shutil.rmtree(disk, True)
        sizes = [b for b, _, _ in figures]
        before = [v1 for _, _, v1 in figures]
        median = statistics.median(sizes)
        print("bytes per step of the hero, sound %s (median of %d steps): %g (min %d, max %d; "
              "%g messages; bar <= %d: %s)"
              % ("on" if sound else "off", len(sizes), median, min(sizes), max(sizes),
                 statistics.median(m for _, m, _ in figures), BAR,
                 "met" if max(sizes) <= BAR else "NOT MET"))
        print("  the first version's band of rows for the same steps: median %g (min %d, max %d); "
              "ratio %.3f" % (statistics.median(before), min(before), max(before),
                              median / statistics.median(before)))
    if shutil.which("ldd"):
        for name in ("launcher", "ISKARN01", "ISKARN30"):
            print("shared libraries of %s (ldd): desktop build %d, served build %d"
                  % (name, library_count(os.path.join(h.BIN, name)),
                     library_count(os.path.join(s.SERVED, name))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
