#!/usr/bin/env python3
"""Soak test of what a kill leaves behind: games killed at random moments of a save, and
`iskarn --replay` killed at random moments of a replay, each with a signal drawn at random (KILL
among them). Afterwards the chronicle must be whole and readable (the old one or the old one with
the new record), the next save must leave no new chronicle half written beside it, the replay's
throw-away game disk must be gone and no program of the run may still be running. Bounded by time
(about a minute in all), each run following from its seed:

    fuzz/soak_kills.py build-asan/bin [--seconds 60] [--seed FIRST] [--require-coverage]

--require-coverage fails the soak unless some kill met a save half done (a new chronicle left
beside the old one) and some met a replay while its programs ran.
"""

import argparse
import fcntl
import os
import pty
import random
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
SIGNALS = (signal.SIGKILL, signal.SIGKILL, signal.SIGTERM, signal.SIGHUP, signal.SIGINT,
           signal.SIGQUIT, signal.SIGUSR1, signal.SIGALRM)
# A new WARRIOR named BRAND from the game menu, into the west castle, leaving the land: the
# script stops at the save question, which the soak answers itself.
TO_THE_SAVE = "Abrand{Enter}4nQGY{dump}"
SAVED = b'"BRAND","WARRIOR",0,2,0,5,26,24,0,0,0," ",113,4,1\r\n'
# A sitting for the replays: the title, a new character saved on leaving the land, the
# chronicle, the menu.
SITTING = b"{wait 2}{Enter}CAbrand{Enter}4n{wait 2}QGYY{wait 4}XB{wait 2}"


def record_line(n):
    return b'"HERO%d","DRUID",1,%d,10,5,20,25,0,0,0," ",100,5,%d\r\n' % (n, n, n)


BEFORE = b"".join(record_line(n) for n in range(1, 6)) + b"\x1a"


def environment(disk, **extra):
    env = dict(os.environ, ISKARN_DATA=disk, ASAN_OPTIONS="detect_leaks=0")
    for name in ("ISKARN_RECORD", "ISKARN_REPLAY_FD", "ISKARN_CONSOLE", "ISKARN_SOUND_FILE"):
        env.pop(name, None)
    env.update(extra)
    return env


def fresh_disk(chronicle):
    disk = tempfile.mkdtemp(prefix="iskarn-kills-")
    for name in ("IS01.TXT", "IS02.TXT"):
        shutil.copy(os.path.join(SOURCE, "data", name), disk)
    with open(os.path.join(disk, "ISKARN90.LOG"), "wb") as f:
        f.write(chronicle)
    return disk


def half_written(disk):
    return [n for n in os.listdir(disk) if n.startswith(".ISKARN90.LOG.new-")]


def start_save(bin_dir, disk):
    """ISKARN30 at the save question, its key script still open."""
    game = subprocess.Popen([os.path.join(bin_dir, "ISKARN30")], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            env=environment(disk, ISKARN_CONSOLE="script"))
    game.stdin.write(TO_THE_SAVE.encode())
    game.stdin.flush()
    while game.stdout.readline() not in (b"=== end ===\n", b""):
        pass
    return game


def answer_and_wait(game):
    game.stdin.write(b"Y")
    game.stdin.close()
    game.stdout.read()
    return game.wait(timeout=60)


def save_duration(bin_dir):
    """Seconds from the answer Y to the end of an unkilled game: the span kills are drawn from."""
    spans = []
    for _ in range(5):
        disk = fresh_disk(BEFORE)
        try:
            game = start_save(bin_dir, disk)
            began = time.monotonic()
            answer_and_wait(game)
            spans.append(time.monotonic() - began)
        finally:
            shutil.rmtree(disk)
    return sorted(spans)[len(spans) // 2]


def kill_a_save(bin_dir, seed, span):
    """One seeded kill during a save, then a save to the end: (failure or None, met mid-save)."""
    rnd = random.Random(seed)
    number = rnd.choice(SIGNALS)
    disk = fresh_disk(BEFORE)
    try:
        game = start_save(bin_dir, disk)
        game.stdin.write(b"Y")
        game.stdin.flush()
        time.sleep(rnd.uniform(0, span))
        try:
            game.send_signal(number)
        except ProcessLookupError:
            pass
        game.stdin.close()
        game.stdout.read()
        game.wait(timeout=60)
        with open(os.path.join(disk, "ISKARN90.LOG"), "rb") as f:
            chronicle = f.read()
        if chronicle not in (BEFORE, BEFORE[:-1] + SAVED + b"\x1a"):
            return "seed %d (signal %d): the chronicle is damaged: %r" % (seed, number,
                                                                           chronicle[-120:]), False
        mid_save = bool(half_written(disk))
        # The next save, to its end, clears what the killed one left.
        status = answer_and_wait(start_save(bin_dir, disk))
        with open(os.path.join(disk, "ISKARN90.LOG"), "rb") as f:
            after = f.read()
        if status != 3 or not after.endswith(SAVED + b"\x1a") or after[:-1].count(b"\r\n") \
                != chronicle[:-1].count(b"\r\n") + 1:
            return "seed %d (signal %d): the next save ended with %d and %r" % (
                seed, number, status, after[-120:]), mid_save
        if half_written(disk):
            return "seed %d (signal %d): left behind after the next save: %s" % (
                seed, number, half_written(disk)), mid_save
        return None, mid_save
    finally:
        shutil.rmtree(disk)


def make_recording(bin_dir, workdir):
    disk = fresh_disk(BEFORE)
    recording = os.path.join(workdir, "sitting.rec")
    try:
        made = subprocess.run([os.path.join(bin_dir, "iskarn"), "--record", recording, "--data",
                               disk], input=SITTING, capture_output=True, timeout=120,
                              env=environment(disk, ISKARN_CONSOLE="script"))
        if made.returncode != 3:
            raise SystemExit("the sitting to replay could not be recorded: %s" % made.stderr)
    finally:
        shutil.rmtree(disk)
    return recording


def processes_with(marker):
    """Pids of the processes whose environment holds `marker`."""
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % pid, "rb") as f:
                if marker in f.read().split(b"\0"):
                    found.append(int(pid))
        except OSError:
            pass
    return found


def program_of(pid):
    """The name of the program process `pid` runs, or None once it has gone."""
    try:
        return os.path.basename(os.readlink("/proc/%d/exe" % pid))
    except OSError:
        return None


def on_a_terminal(argv, env):
    """`argv` as the session leader of a pseudo-terminal of 80 x 25 whose output is drained."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    def as_a_user_starts_it():
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)
        # The signals act as they do for a command a user types, even where the soak itself was
        # started with some of them ignored (under nohup, say): ignored, they stay ignored
        # across exec.
        for number in SIGNALS:
            if number != signal.SIGKILL:
                signal.signal(number, signal.SIG_DFL)

    process = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave, env=env,
                               start_new_session=True, preexec_fn=as_a_user_starts_it)
    os.close(slave)

    def drain():
        try:
            while os.read(master, 65536):
                pass
        except OSError:
            pass
        os.close(master)

    threading.Thread(target=drain, daemon=True).start()
    return process


def wait_until(predicate, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.02)
    return predicate()


def kill_a_replay(bin_dir, seed, recording, player):
    """One seeded kill of `iskarn --replay`: (failure or None, met its programs running)."""
    rnd = random.Random(seed)
    number = rnd.choice(SIGNALS)
    scratch = tempfile.mkdtemp(prefix="iskarn-kills-tmp-")
    marker = ("TMPDIR=" + scratch).encode()
    try:
        env = environment(player, TMPDIR=scratch, TERM="xterm-256color", LC_ALL="C.UTF-8")
        replay = on_a_terminal([os.path.join(bin_dir, "iskarn"), "--replay", recording,
                                "--speed", "8"], env)
        time.sleep(rnd.uniform(0, 1.5))
        programs_ran = any(program_of(pid) in ("launcher", "ISKARN01", "ISKARN30")
                           for pid in processes_with(marker))
        replay.send_signal(number)  # to the command alone, as a user's kill sends it
        try:
            replay.wait(timeout=30)
        except subprocess.TimeoutExpired:
            pass  # reported below with whatever is still running
        gone = wait_until(lambda: not os.listdir(scratch), 10)
        alone = wait_until(lambda: not processes_with(marker), 10)
        with open(os.path.join(player, "ISKARN90.LOG"), "rb") as f:
            untouched = f.read() == BEFORE
        if not (gone and alone and untouched):
            running = processes_with(marker)
            for pid in running:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            return "seed %d (signal %d): %s%s%s" % (
                seed, number, "" if gone else "left %s; " % os.listdir(scratch),
                "" if alone else "still running: %s; " % running,
                "" if untouched else "the player's chronicle changed"), programs_ran
        return None, programs_ran
    finally:
        shutil.rmtree(scratch, True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("bin_dir", help="the directory of the built programs")
    parser.add_argument("--seconds", type=float, default=60, help="time for the whole soak (60)")
    parser.add_argument("--seed", type=int, default=0, help="the first run's seed (0)")
    parser.add_argument("--require-coverage", action="store_true",
                        help="fail unless kills met a save half done and a replay running")
    args = parser.parse_args()

    started_at = time.monotonic()
    span = save_duration(args.bin_dir) * 1.5
    failures = []
    saves = mid_saves = replays = running_replays = 0
    seed = args.seed
    while time.monotonic() - started_at < args.seconds / 2 or saves < 10:
        failure, mid_save = kill_a_save(args.bin_dir, seed, span)
        saves += 1
        mid_saves += mid_save
        if failure:
            failures.append(failure)
        seed += 1

    workdir = tempfile.mkdtemp(prefix="iskarn-kills-")
    try:
        recording = make_recording(args.bin_dir, workdir)
        player = fresh_disk(BEFORE)
        try:
            while time.monotonic() - started_at < args.seconds or replays < 5:
                failure, ran = kill_a_replay(args.bin_dir, seed, recording, player)
                replays += 1
                running_replays += ran
                if failure:
                    failures.append(failure)
                seed += 1
        finally:
            shutil.rmtree(player)
    finally:
        shutil.rmtree(workdir)

    for failure in failures:
        print(failure)
    print("saves killed: %d (%d half done, span %.1f ms); replays killed: %d (%d with their "
          "programs running)" % (saves, mid_saves, span * 1000, replays, running_replays))
    uncovered = args.require_coverage and not (mid_saves and running_replays)
    if uncovered:
        print("the kills never met a save half done or a running replay")
    print("seeds %d-%d, %d failed, %.1f s" % (args.seed, seed - 1, len(failures),
                                            time.monotonic() - started_at))
    return 1 if failures or uncovered else 0


if __name__ == "__main__":
    sys.exit(main())
