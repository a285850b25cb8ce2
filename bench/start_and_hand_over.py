#!/usr/bin/env python3
"""Start-up and hand-over times (figures, not a test), through the scripted console.

A program's start-up is the wall time of the launcher shown and left at once ({Esc}); a hand-over
is what one more program costs: the launcher handing over to the menu, which is left at once
({Enter}{Esc}), less the launcher alone; and the menu handing over to the game, up to the game's
first key wait (the name of a new character, where the script ends), less the menu alone.
Virtual time makes every pause free, so what is measured is the exec, the start of a program and
its first screens.
Prints the median of many runs. Usage: bench/start_and_hand_over.py [RUNS]   (default 41)
"""

import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

SOURCE = pathlib.Path(__file__).resolve().parent.parent
BIN = pathlib.Path(os.environ.get("ISKARN_BIN", SOURCE / "build" / "bin"))


def timed(program, keys, disk, status=0):
    env = dict(os.environ, ISKARN_CONSOLE="script", ISKARN_DATA=disk)
    env.pop("ISKARN_SOUND_FILE", None)
    started = time.perf_counter()
    done = subprocess.run([str(BIN / program)], input=keys.encode(), env=env,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - started
    if done.returncode != status:
        sys.exit("%s with %r ended with status %d: %s" % (program, keys, done.returncode,
                                                         done.stderr.decode(errors="replace")))
    return elapsed


def median_ms(program, keys, disk, runs, status=0):
    return statistics.median(timed(program, keys, disk, status) for _ in range(runs)) * 1000


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 41
    with tempfile.TemporaryDirectory() as disk:
        for text in ("IS01.TXT", "IS02.TXT"):
            (pathlib.Path(disk) / text).write_bytes((SOURCE / "data" / text).read_bytes())
        (pathlib.Path(disk) / "ISKARN90.LOG").write_bytes(b"")
        launcher = median_ms("launcher", "{Esc}", disk, runs)
        to_menu = median_ms("launcher", "{Enter}{Esc}", disk, runs)
        menu = median_ms("ISKARN01", "{Esc}", disk, runs)
        to_game = median_ms("ISKARN01", "C", disk, runs, status=3)  # the script ends at the name
    print("start-up of the launcher to its end (scripted): median %.1f ms of %d" % (launcher, runs))
    print("hand-over launcher -> ISKARN01 and its first screen: median %.1f ms"
          % (to_menu - launcher))
    print("hand-over ISKARN01 -> ISKARN30 to its first key wait: median %.1f ms" % (to_game - menu))


if __name__ == "__main__":
    main()
