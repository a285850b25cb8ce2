"""The break key (Ctrl+C) in a real terminal: it silences the sound the moment the terminal reads
it, whatever the program waits for, and when it ends a program during a sound wait the report
"*Break*" is still there once the terminal is given back to the shell. ISKARN30 runs in a tmux
pane with its sound recorded into a WAV file on its own clock."""

import os
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from game_case import sounded_samples  # noqa: E402
from test_terminal_tmux import TerminalTestCase  # noqa: E402

BREAK = "*Break*"


def sounded_seconds(path):
    """Seconds of the WAV file (closed by the program) that are not silence."""
    return sounded_samples(path) / 44100.0


class BreakKeyTest(TerminalTestCase):
    program = "ISKARN30"

    def setUp(self):
        self.sound_dir = tempfile.mkdtemp(prefix="iskarn-break-")
        self.addCleanup(shutil.rmtree, self.sound_dir, True)
        self.wav = os.path.join(self.sound_dir, "sound.wav")
        self.env = {"ISKARN_SOUND_FILE": self.wav}
        super().setUp()

    def name_prompt(self):
        # With an empty chronicle the game asks for a new character at once.
        self.pane.wait_for_text(22, "Choose your character's name")

    def test_break_during_a_pause_silences_the_start_tune_at_once(self):
        self.require_program("ISKARN01")
        self.name_prompt()
        self.pane.keys("brand", "Enter")
        self.pane.wait_for_text(11, "WARRIOR   (4)")
        self.pane.keys("4")
        self.pane.wait_for_text(21, "SOUND effects ON?")
        self.pane.keys("y")
        # The tune starts as "Good luck" is shown; the pauses after it only watch the clock
        # for about three seconds before the turn loop polls the keyboard again.
        self.pane.wait_for_text(21, "Good luck BRAND")
        seen = time.monotonic()
        self.pane.keys("C-c")
        sent = time.monotonic()
        self.pane.wait_for_text(24, "Your move")
        polled = time.monotonic()
        self.pane.keys("Escape")  # hands over to the menu program, which closes the WAV file
        self.pane.wait_for_text(25, "Enter your choice")
        self.pane.keys("Escape")
        self.assertEqual(self.pane.exit_status(), 0)
        self.assert_restored()
        sounded = sounded_seconds(self.wav)
        self.assertGreater(polled - sent, 1.0, "the pauses were too short to tell")
        self.assertLess(
            sounded, sent - seen + 0.5,
            "%.2f s sounded: the break sent %.2f s after 'Good luck' showed did not stop the tune "
            "(the game polled keys again %.2f s after it showed)"
            % (sounded, sent - seen, polled - seen))

    def test_break_during_a_sound_wait_leaves_its_report_on_the_shell_screen(self):
        self.name_prompt()
        # The name field refuses a double quote with the bell: fifteen of them keep the program
        # in foreground sound waits for about three seconds, the first bell ringing while the
        # second waits. Once it has been written, the break arrives during a wait.
        self.pane.keys("-l", '"' * 15)
        self.pane.wait_for(
            lambda: os.path.exists(self.wav) and os.path.getsize(self.wav) > 44,
            "the first bell to be written")
        self.pane.keys("C-c")
        self.assertEqual(self.pane.exit_status(), 0)
        self.assert_restored()
        self.assertIn("ISKARN30: " + BREAK, self.pane.text())
        self.assertLess(sounded_seconds(self.wav), 15 * 0.22, "the bells rang on after the break")


if __name__ == "__main__":
    unittest.main()
