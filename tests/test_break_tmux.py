"""The break key (Ctrl+C) in a real terminal: it silences the sound the moment the terminal reads
it, whatever the program waits for, and when it ends a program during a sound wait the report
"*Break*" is still there once the terminal is given back to the shell. ISKARN30 runs in a tmux
pane with its sound recorded into a WAV file on its own clock."""

import os
import shutil
import sys
import tempfile
import unittest
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_terminal_tmux import TerminalTestCase  # noqa: E402

BREAK = "*Break*"


def wav_seconds(path):
    """Seconds of sound in a WAV file the program has closed: from its first tone to its last."""
    with wave.open(path, "rb") as w:
        return w.getnframes() / w.getframerate()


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
        self.assertLess(wav_seconds(self.wav), 15 * 0.22, "the bells rang on after the break")


if __name__ == "__main__":
    unittest.main()
