"""Recordings in the window, under a virtual X server: a sitting played in the window with
`iskarn --window --record` (a save, a new character whose greeting pause meets the break key, a
game left with Esc) replays through the scripted console to the window's last picture, cell for
cell, and to the same chronicle; the break key pressed during a wait that only watches the clock
is in the recording. `iskarn --window --replay` plays a recording in the window, where Space
pauses it and Esc stops it, on a game disk of its own that it removes; a recording that begins
with the menu plays there too. Skipped, saying why, only
where Xvfb cannot start.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import iskarn_harness as h  # noqa: E402
import window_harness as w  # noqa: E402
from test_window_host import ALONG_THE_PATH, OLD_CHRONICLE, TO_THE_LAND, WindowTestCase  # noqa: E402

COMMAND = os.path.join(h.BIN, "iskarn")

# After the walk of TO_THE_LAND and ALONG_THE_PATH: onto the castle, leave and save, a new
# character, and (the break key aside, pressed in the greeting's pause) a step and Esc to the menu.
SAVED_AND_AGAIN = [
    ("the castle's question", ["Home"], "{Home}"),
    ("the save question", ["Y"], "Y"),
    ("the chronicle with BRAND", ["Y"], "Y"),
    ("the name field", ["a"], "A"),
    ("the character types", ["c", "a", "r", "a", "Return"], "cara{Enter}"),
    ("the sound question", ["4"], "4"),
]
GREETING = (21, 4, "Good luck CARA", 2)
AFTER_THE_BREAK = [
    ("a step along the path", ["Next"], "{Break}{PgDn}"),
    ("the menu after the game", ["Escape"], "{Esc}"),
]


class WindowTestWithCommand(WindowTestCase):
    def setUp(self):
        super().setUp()
        if not os.path.exists(COMMAND):
            self.skipTest("the build has no iskarn command")
        self.workdir = tempfile.mkdtemp(prefix="iskarn-window-record-")
        self.addCleanup(shutil.rmtree, self.workdir, True)

    def fresh_disk(self, name, chronicle):
        disk = os.path.join(self.workdir, name)
        os.makedirs(disk)
        for text in ("IS01.TXT", "IS02.TXT"):
            shutil.copy(os.path.join(self.disk, text), disk)
        with open(os.path.join(disk, "ISKARN90.LOG"), "wb") as f:
            f.write(chronicle)
        return disk

    def shows(self, image, sampler, row, col, text, attr):
        return all(sampler.cell(image, row, col + k) == w.cell_pixels(self.font, c, attr)
                   for k, c in enumerate(text))


class RecordInTheWindowTest(WindowTestWithCommand):
    def test_a_sitting_in_the_window_replays_to_its_last_picture_and_chronicle(self):
        to_greeting = TO_THE_LAND + ALONG_THE_PATH + SAVED_AND_AGAIN
        greeted = ("the land after the greeting", ["n"], "n")
        stages = to_greeting + [greeted] + AFTER_THE_BREAK
        screens = self.expected_screens(stages)
        recording = os.path.join(self.workdir, "sitting.rec")
        host = self.start_host(command=[COMMAND, "--window", "--record", recording,
                                        "--data", self.disk])
        sampler = w.Sampler(*host.geometry())
        self.wait_for_screen(host, screens[0], "the splash", sampler)
        self.drive(host, to_greeting, screens[1:len(to_greeting) + 1], sampler)
        # The greeting's pause only watches the clock: the break key pressed then is noted at
        # once (the recording's {break S}); the key itself reaches the turn's next poll.
        host.keys(*greeted[1])
        row, col, text, attr = GREETING
        w.wait_for(lambda: self.shows(host.screenshot(), sampler, row, col, text, attr),
                   "the greeting")
        host.keys("ctrl+c")
        at = len(to_greeting) + 1
        self.wait_for_screen(host, screens[at], greeted[0], sampler)
        self.drive(host, AFTER_THE_BREAK, screens[at + 1:], sampler)
        last_picture = host.screenshot()
        host.keys("Escape")
        self.assertEqual(host.wait(), 0, host.finish_output())
        chronicle = self.read_file("ISKARN90.LOG")
        self.assertTrue(chronicle.startswith(OLD_CHRONICLE + b'"BRAND","WARRIOR",'), chronicle)
        with open(recording, "rb") as f:
            text_of_recording = f.read().decode("latin-1")

        self.assertEqual(re.findall(r"\{program (\w+)\}", text_of_recording),
                         ["launcher", "ISKARN01", "ISKARN30", "ISKARN01"])
        game = text_of_recording.split("{program ISKARN30}")[1].split("{program ")[0]
        breaks = re.findall(r"\{break ([0-9.]+)\}", game)
        self.assertEqual(len(breaks), 1, game)
        pressed = re.search(r"\{at ([0-9.]+)\}\{Break\}", game)
        self.assertIsNotNone(pressed, "the break key itself is not recorded:\n" + game)
        sound_answer = float(re.findall(r"\{at ([0-9.]+)\}n\n", game)[-1])
        # Pressed in the pause after the answer, and reaching the type-ahead after it.
        self.assertLess(sound_answer, float(breaks[0]))
        self.assertLessEqual(float(breaks[0]), float(pressed.group(1)))

        # Given as it is to the scripted console on a disk with the chronicle the sitting began
        # with, the recording writes the same chronicle and ends as the sitting did (status 0).
        lines = text_of_recording.split("\n")
        whole = h.run("launcher", text_of_recording, self.fresh_disk("whole", OLD_CHRONICLE))
        self.assertEqual(whole.status, 0, whole.stderr)
        with open(os.path.join(self.workdir, "whole", "ISKARN90.LOG"), "rb") as f:
            self.assertEqual(f.read(), chronicle)
        # Without its last key (the menu's Esc) it ends on the window's last picture.
        self.assertEqual(lines[-1], "")
        self.assertRegex(lines[-2], r"^\{at [0-9.]+\}\{Esc\}$")
        cut = "\n".join(lines[:-2]) + "\n"
        shown = h.run("launcher", cut, self.fresh_disk("cut", OLD_CHRONICLE))
        self.assertEqual(shown.status, 3, shown.stderr)
        self.assertEqual(w.mismatches(self.font, sampler, last_picture, shown.final), [],
                         "the replay's last screen differs from the window's:\n%s" % shown.final)
        self.assertEqual(shown.final.rows, screens[-1].rows)


class ReplayInTheWindowTest(WindowTestWithCommand):
    chronicle = b'"ALDA","WIZARD",0,2,0,5,22,28,0,0,0," ",100,1,1\r\n\x1a'
    # A sitting recorded through the scripted console: a long look at the title, a look at the
    # menu, a new character saved on leaving the land, and a long look at the chronicle.
    SITTING = [("the title", "{wait 24}"), ("the menu", "{Enter}{wait 8}"),
               ("the land", "CAbrand{Enter}4n{wait 8}"),
               ("the chronicle with BRAND saved", "QGYY{wait 60}")]

    def test_replay_plays_in_the_window_pauses_and_stops_leaving_the_chronicle_alone(self):
        source = self.fresh_disk("source", self.chronicle)
        recording = os.path.join(self.workdir, "sitting.rec")
        script = "".join(keys for _, keys in self.SITTING) + "XB"
        made = subprocess.run([COMMAND, "--record", recording, "--data", source],
                              input=script.encode(), capture_output=True, timeout=60,
                              env=dict(os.environ, ISKARN_CONSOLE="script"))
        self.assertEqual(made.returncode, 3, made.stderr)
        screens = []
        for n in range(len(self.SITTING)):
            prefix = "".join(keys for _, keys in self.SITTING[:n + 1])
            screens.append(h.run("launcher", prefix, self.fresh_disk("expected-%d" % n,
                                                                     self.chronicle)).final)
        scratch = os.path.join(self.workdir, "tmp")
        os.makedirs(scratch)
        modified = os.stat(os.path.join(self.disk, "ISKARN90.LOG")).st_mtime_ns

        # At 4 times the speed the title shows for 6 seconds.
        host = self.start_host(env={"TMPDIR": scratch},
                               command=[COMMAND, "--window", "--replay", recording, "--speed", "4"])
        sampler = w.Sampler(*host.geometry())
        self.wait_for_screen(host, screens[0], "the title", sampler)
        host.keys("space")
        paused = time.monotonic()
        # A real pause: longer than the title would show unpaused.
        time.sleep(7)
        self.assertEqual(w.mismatches(self.font, sampler, host.screenshot(), screens[0]), [],
                         "the paused replay went on")
        host.keys("space")
        resumed = time.monotonic()
        self.wait_for_screen(host, screens[1], "the menu after the pause", sampler)
        # The title's time left when it was paused (about 5 seconds) passes after Space again.
        self.assertGreater(time.monotonic() - resumed, 2.5,
                           "the replay skipped the time it was paused for (%.1f s paused)"
                           % (resumed - paused))
        self.wait_for_screen(host, screens[2], "the land", sampler)
        self.wait_for_screen(host, screens[3], "the chronicle", sampler)
        host.keys("Escape")
        self.assertEqual(host.wait(), 0, host.finish_output())
        self.assertEqual(self.read_file("ISKARN90.LOG"), self.chronicle)
        self.assertEqual(os.stat(os.path.join(self.disk, "ISKARN90.LOG")).st_mtime_ns, modified)
        # The replay's game disk goes once its last program has ended (its guard looks twice a
        # second).
        deadline = time.monotonic() + 10
        while os.listdir(scratch) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(os.listdir(scratch), [])

    def test_a_recording_that_begins_with_the_menu_replays_in_the_window_too(self):
        # Made by the menu itself (ISKARN_RECORD): the host starts the menu, not the launcher.
        recording = os.path.join(self.workdir, "menu.rec")
        made = h.run("ISKARN01", "A{wait 60}", self.fresh_disk("source", self.chronicle),
                     env={"ISKARN_RECORD": recording})
        self.assertEqual(made.status, 3, made.stderr)
        with open(recording) as f:
            self.assertTrue(f.read().startswith("{program ISKARN01}"))
        legend = made.final
        self.assertIsNotNone(legend.find("Active Keys:"), legend)  # the pager
        host = self.start_host(command=[COMMAND, "--window", "--replay", recording,
                                        "--speed", "4"])
        self.wait_for_screen(host, legend, "the legend")
        host.keys("Escape")
        self.assertEqual(host.wait(), 0, host.finish_output())


if __name__ == "__main__":
    unittest.main()
