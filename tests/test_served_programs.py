"""The programs built for the server (bin/served/): they link no desktop library, play as the
desktop's build does on the scripted console, and over a socket of their own speak the window
protocol as the server hears it: a hello naming each program of the hand-overs, the whole screen
first and then only the cells that changed (a step of the hero in a few dozen bytes), the sound
as entries, and a clock that stands still while the server holds it.
"""

import os
import shutil
import struct
import subprocess
import tempfile
import time
import unittest

import iskarn_harness as h
import served_harness as s

PROGRAMS = ("launcher", "ISKARN01", "ISKARN30")
HERO = 232  # the hero's figure on the map
DESKTOP_LIBRARIES = ("SDL", "X11", "xcb", "wayland", "pulse", "asound", "curses", "tinfo")


class ServedTestCase(h.GameDiskTestCase):
    def setUp(self):
        super().setUp()
        for name in PROGRAMS:
            if not os.access(os.path.join(s.SERVED, name), os.X_OK):
                self.skipTest("the served programs are not built (target served-programs)")

    def sitting(self, env=None):
        sitting = s.ServedSitting(self.disk, env=env)
        self.addCleanup(sitting.close)
        return sitting


class TheServedBuild(ServedTestCase):
    def test_links_no_desktop_library(self):
        if not shutil.which("ldd"):
            self.skipTest("no ldd")
        for name in PROGRAMS:
            libraries = subprocess.run(["ldd", os.path.join(s.SERVED, name)], capture_output=True,
                                       text=True, check=True).stdout
            for library in DESKTOP_LIBRARIES:
                self.assertNotIn(library.lower(), libraries.lower(), name)

    def test_plays_on_the_scripted_console_as_the_desktop_build_does(self):
        script = "{Enter}{dump}cbrand{Enter}4n{PgDn}{dump}{Home}{dump}{Esc}{dump}"
        desktop = h.run("launcher", script, self.disk)
        self.write_file("ISKARN90.LOG", b"")
        served = h.run("served/launcher", script, self.disk)
        self.assertEqual(served.status, 3, served.stderr)
        self.assertEqual(served.stdout, desktop.stdout)
        self.assertGreaterEqual(len(served.screens), 4)

    def test_offers_the_window_and_the_scripted_console_alone(self):
        completed = subprocess.run([os.path.join(s.SERVED, "launcher")], capture_output=True,
                                   text=True, env=dict(os.environ, ISKARN_CONSOLE="terminal",
                                                       ISKARN_DATA=self.disk))
        self.assertEqual(completed.returncode, 1)
        self.assertIn('ISKARN_CONSOLE must be "script" or "window", not "terminal"',
                      completed.stderr)


class ASittingOverTheSocket(ServedTestCase):
    def test_hand_overs_presents_and_sound_as_the_server_hears_them(self):
        sitting = self.sitting()
        sitting.until(lambda: sitting.shows("Strike"), "splash")
        first_present = next(p for kind, p in sitting.messages if kind == s.PRESENT)
        self.assertEqual(struct.unpack_from("<HH", first_present, 3), (0, 2000),
                         "the first present is the whole screen")
        s.start_game(sitting, sound=True)
        self.assertEqual(sitting.hellos, [(2, "launcher"), (2, "ISKARN01"), (2, "ISKARN30")])
        sounds = [p for kind, p in sitting.messages if kind == s.SOUND]
        self.assertGreater(len(sounds), 10, "the tune at the start of a game")
        for payload in sounds:
            frequency, samples = struct.unpack("<HI", payload)
            self.assertTrue(frequency == 0 or 37 <= frequency <= 32767, frequency)
            self.assertGreater(samples, 0)

        for key in ["PgDn"] + ["PgDn", "Home"] * 4:
            before = bytes(sitting.screen.cells)
            sitting.key(key)
            step = sitting.until_quiet()
            self.assertEqual(sitting.screen.cells[:18 * 160:2].count(HERO), 1,
                             "the hero stands in one cell of the map")
            self.assertNotEqual(bytes(sitting.screen.cells), before, key)
            self.assertLessEqual(sum(size for _, _, size in step), 200, key)
            self.assertTrue(s.at_turn_prompt(sitting)(), sitting.screen.text())

        sitting.key("Esc")
        sitting.until(lambda: sitting.shows("Enter your choice"), "the menu after the game")
        self.assertEqual(sitting.hellos[-1], (2, "ISKARN01"))
        sitting.key("Esc")
        self.assertEqual(sitting.wait_end(), 0)

    def test_the_clock_stands_still_while_the_server_holds_it(self):
        # The tune at the start of a game plays about three seconds before the land is drawn;
        # held, the game waits for it without end.
        sitting = self.sitting()
        s.to_sound_question(sitting)
        sitting.key("y")
        sitting.hold(True)
        held = time.monotonic()
        while time.monotonic() - held < 5:
            sitting.receive(0.2)
        self.assertFalse(s.at_turn_prompt(sitting)(), "the tune ran out while the clock was held")
        sitting.hold(False)
        sitting.until(s.at_turn_prompt(sitting), "the land after the release")


class AResumedSitting(ServedTestCase):
    def test_sounds_once_live_though_its_replay_was_silent(self):
        # The name field beeps at a refused key: once while recorded, so that the resumed
        # program's replay meets a sound of its own before it goes live; then live again.
        elsewhere = tempfile.mkdtemp(prefix="iskarn-resumed-")
        self.addCleanup(shutil.rmtree, elsewhere, True)
        recording = os.path.join(elsewhere, "sitting.rec")
        env = {"ISKARN_RECORD": recording, "ISKARN_RESUME": "1",
               "ISKARN_RECORD_HEADER": "{# The ISKARN 2.4 recording, begun 2027-01-02 14:00:00}"}
        first = self.sitting(env)
        first.until(lambda: first.shows("Strike"), "splash")
        first.key("Enter")
        first.until(lambda: first.shows("Enter your choice"), "the menu")
        first.key("c")
        first.until(lambda: len(first.hellos) >= 3, "hello of the game")
        first.until_quiet()
        first.key('"')
        first.until(lambda: any(kind == s.SOUND for kind, _ in first.messages), "the beep")
        first.process.kill()
        first.close()

        resumed = self.sitting(env)
        resumed.until(lambda: len(resumed.hellos) >= 3, "the resumed game")
        resumed.until_quiet()
        self.assertEqual([kind for kind, _ in resumed.messages if kind == s.SOUND], [],
                         "the replayed beep sounded")
        resumed.key('"')
        resumed.until(lambda: any(kind == s.SOUND for kind, _ in resumed.messages),
                      "the beep once live")


if __name__ == "__main__":
    unittest.main()
