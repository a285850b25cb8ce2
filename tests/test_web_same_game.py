"""Same game as native: random key scripts played by the WebAssembly build of the programs (its
scripted console under node, through tools/run-iskarn-node.mjs) and by the native build give the
same dumps, standard error, exit status, game disk (the chronicle's bytes, every file left but
the native lock file) and sound file, across every hand-over of the sitting.

The sittings' seeds are chosen afresh each run and printed; ISKARN_WEB_SEED=N plays the same
sittings again. The node build is looked for in ISKARN_WEB_NODE (default build-web/node of the
source tree). Without emscripten the test is skipped, unless ISKARN_REQUIRE_WEB is set (make
test sets it), when a missing browser build fails it.
"""

import concurrent.futures
import os
import random
import shutil
import subprocess
import sys
import tempfile
import unittest

import game_case
import iskarn_harness as h

sys.path.insert(0, os.path.join(h.SOURCE, "fuzz"))
import soak_programs  # noqa: E402  (the soak's key script generator)

NODE_BUILD = os.environ.get("ISKARN_WEB_NODE", os.path.join(h.SOURCE, "build-web", "node"))
RUNNER = os.path.join(h.SOURCE, "tools", "run-iskarn-node.mjs")
SITTINGS = 24
TIMEOUT = 120

# A chronicle of nine records: the next save drops the first, as the tenth would not fit.
NINE_RECORDS = b"".join(
    game_case.record("HERO%d" % n, "PEASANT", n, 10 * n, 3 * n, 20 * n, 9, 7, 0, n % 3, 0,
                     "ORC" if n % 2 else " ", 12, 1, 1000 + n)
    for n in range(1, 10)) + b"\x1a"
# One record cut short: the game's reader stops it with a fatal report.
DAMAGED = game_case.record("SHORT", "PEASANT", 1, 2, 3, 4, 5, 6, 0, 0, 0, " ", 7, 1, 9)[:30]
CHRONICLES = (b"", NINE_RECORDS, DAMAGED)
# The soak's keys, and the same without Esc, whose sittings play on to the script's end.
KEY_SETS = (soak_programs.TOKENS, [t for t in soak_programs.TOKENS if t != "{Esc}"])


def sitting(seed):
    """The seed's first program, key script and starting chronicle."""
    rnd = random.Random(seed)
    keys = KEY_SETS[seed % 2]
    script = soak_programs.random_script(rnd, rnd.randint(2000, 4000), keys)
    program = soak_programs.PROGRAMS[rnd.randrange(3)]
    return program, script, CHRONICLES[seed % 3]


def play(command, script, chronicle):
    """Runs `command` on a fresh disk: (status, stdout, stderr, {file: bytes}, sound bytes)."""
    disk = tempfile.mkdtemp(prefix="iskarn-web-")
    try:
        for name in ("IS01.TXT", "IS02.TXT"):
            shutil.copy(os.path.join(h.SOURCE, "data", name), disk)
        with open(os.path.join(disk, "ISKARN90.LOG"), "wb") as f:
            f.write(chronicle)
        sound = os.path.join(disk, "sound.wav")
        env = {name: value for name, value in os.environ.items() if not name.startswith("ISKARN_")}
        env.update(ISKARN_CONSOLE="script", ISKARN_DATA=disk, ISKARN_SOUND_FILE=sound,
                   ISKARN_WEB_NODE=NODE_BUILD)
        done = subprocess.run(command, input=script.encode("latin-1"), capture_output=True,
                              env=env, timeout=TIMEOUT)
        files = {}
        for name in sorted(os.listdir(disk)):
            # The lock between the games of one disk is a lock file natively, the page's lock
            # between tabs in the browser build.
            if name not in ("sound.wav", "ISKARN90.LCK"):
                with open(os.path.join(disk, name), "rb") as f:
                    files[name] = f.read()
        sounded = b""
        if os.path.exists(sound):
            with open(sound, "rb") as f:
                sounded = f.read()
        return done.returncode, done.stdout, done.stderr, files, sounded
    finally:
        shutil.rmtree(disk)


def emscripten_missing():
    return shutil.which("em++") is None or shutil.which("node") is None


class SameGameAsNative(unittest.TestCase):
    def setUp(self):
        if emscripten_missing() and not os.environ.get("ISKARN_REQUIRE_WEB"):
            self.skipTest("emscripten or node is not installed: the browser build is not tested "
                          "(make test installs it and requires it)")
        for program in soak_programs.PROGRAMS:
            self.assertTrue(os.path.exists(h.program(program)), "%s is not built" % program)
        self.assertTrue(os.path.exists(os.path.join(NODE_BUILD, "iskarn.wasm")),
                        "the browser build's node programs are not in %s (make web)" % NODE_BUILD)

    def test_random_sittings_match_the_native_programs(self):
        first = int(os.environ.get("ISKARN_WEB_SEED") or random.SystemRandom().randrange(1 << 30))
        seeds = range(first, first + SITTINGS)
        print("sittings: seeds %d-%d (ISKARN_WEB_SEED=%d plays them again)"
              % (first, seeds[-1], first), flush=True)

        def both(seed):
            program, script, chronicle = sitting(seed)
            native = play([h.program(program)], script, chronicle)
            web = play(["node", RUNNER, program], script, chronicle)
            return program, chronicle, native, web

        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            results = list(pool.map(both, seeds))

        statuses = set()
        saved = 0
        for seed, (program, chronicle, native, web) in zip(seeds, results):
            with self.subTest(seed=seed, program=program):
                status, out, err, files, sound = native
                # The whole of the browser build's standard error, so that a failure explains
                # itself (the seed is in the subtest's name).
                self.assertEqual(web[0], status, "exit status of seed %d; the web build's stderr:\n%s"
                                 % (seed, web[2].decode("utf-8", "replace")))
                self.assertEqual(web[2].decode("utf-8", "replace"),
                                 err.decode("utf-8", "replace"))
                self.assertEqual(web[1].count(b"=== screen ==="), out.count(b"=== screen ==="))
                self.assertTrue(web[1] == out, "the dumps differ")
                self.assertEqual(sorted(web[3]), sorted(files))
                for name in files:
                    self.assertTrue(web[3][name] == files[name], "%s differs" % name)
                self.assertTrue(web[4] == sound, "the sound files differ")
            statuses.add(status)
            saved += files.get("ISKARN90.LOG", b"") != chronicle
        print("statuses %s; %d of %d sittings saved a character"
              % (sorted(statuses), saved, len(results)))
        # The sittings must have taken the ways worth comparing: a game saved, an ended script,
        # the player's end and a fatal report.
        self.assertGreater(saved, 0)
        self.assertTrue({0, 1, 3} <= statuses, sorted(statuses))


if __name__ == "__main__":
    unittest.main()
