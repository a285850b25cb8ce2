#!/usr/bin/env python3
"""A sitting's wall time in a server game's sandbox and outside it (figures, not a test), through
the scripted console: the launcher left at once, and a sitting of 86 keys through four programs
(a fight, a save, the chronicle, the pagers). The sandboxed runs start through sandbox_run, whose
own exec and plan are part of the difference. Needs root (the user id drop).
Prints medians. Usage: bench/sandbox_sitting.py [RUNS]   (default 31)
"""

import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SOURCE = pathlib.Path(__file__).resolve().parent.parent
BIN = pathlib.Path(os.environ.get("ISKARN_BIN", SOURCE / "build" / "bin")).resolve()
GAME_UID = 60100
SITTING = ("{Enter}A{PgDn}{Down}{Esc}Cbrand{Enter}4nHHHHHHA{wait 6}B{wait 6}BBPPPRPPP"
           "NQGYYXB{PgDn}")


def fresh_disk():
    disk = tempfile.mkdtemp(prefix="iskarn-bench-")
    for name in ("IS01.TXT", "IS02.TXT"):
        shutil.copy(SOURCE / "data" / name, disk)
    (pathlib.Path(disk) / "ISKARN90.LOG").write_bytes(b"")
    for name in os.listdir(disk) + [""]:
        os.chown(os.path.join(disk, name), GAME_UID, GAME_UID)
    return disk


def timed(sandboxed, keys):
    disk = fresh_disk()
    command = [str(BIN / "launcher")]
    if sandboxed:
        command = [str(BIN / "sandbox_run"), "--uid", str(GAME_UID), "--gid", str(GAME_UID),
                   "--writable", disk, "--read-only", str(BIN), "--"] + command
    env = dict(os.environ, ISKARN_CONSOLE="script", ISKARN_DATA=disk)
    env.pop("ISKARN_SOUND_FILE", None)
    started = time.perf_counter()
    done = subprocess.run(command, input=keys.encode(), env=env, capture_output=True)
    elapsed = time.perf_counter() - started
    shutil.rmtree(disk)
    if done.returncode not in (0, 3):
        sys.exit("the sitting ended with status %d: %s" % (done.returncode, done.stderr.decode()))
    return elapsed


def main():
    if os.geteuid() != 0:
        sys.exit("needs root: the sandbox drops to a user id of its own")
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 31
    for label, keys in (("launcher left at once", "{Esc}"), ("86-key sitting", SITTING)):
        plain, inside = [], []
        for _ in range(runs):
            plain.append(timed(False, keys))
            inside.append(timed(True, keys))
        print("%-22s plain %6.2f ms   sandboxed %6.2f ms   (+%.2f, medians of %d)"
              % (label, statistics.median(plain) * 1000, statistics.median(inside) * 1000,
                 (statistics.median(inside) - statistics.median(plain)) * 1000, runs))


if __name__ == "__main__":
    main()
