"""The README's word on Esc in the game against what the game does: Esc leaves at the turn prompt
and at a fight's prompts, and one pressed while a fight's messages are shown waits for the next
prompt. Each recorded sitting shows when the game took the key and that the menu program came
next."""

import os
import re
import shutil
import tempfile
import unittest

from game_case import GameTestCase
from iskarn_harness import SOURCE

# A new WARRIOR named BRAND without sound, six steps up from the west castle, where he surprises a
# HARPY; attacking brings the strike prompt, striking (at 8.5 s) a few seconds of messages.
HARPY = "brand{Enter}4nHHHHHH"


def esc_row():
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
        return next(line for line in f if line.startswith("| Esc |"))


class EscInTheGame(GameTestCase):
    cases = [
        # (the README's words, the script, the earliest and latest moment the game takes Esc)
        ("at the turn prompt", "brand{Enter}4n{Esc}", 0.0, 3.0),
        ("at a fight's prompts", HARPY + "A{Esc}", 8.0, 9.0),
        ("pressed while a fight's messages are shown, it leaves at the next prompt",
         HARPY + "A{at 8.5}H{at 9}{Esc}", 12.0, 20.0),
    ]

    def test_the_readme_says_where_esc_leaves_and_the_game_does_so(self):
        row = esc_row()
        for words, script, earliest, latest in self.cases:
            with self.subTest(words):
                self.assertIn(words, row)
                scratch = tempfile.mkdtemp(prefix="iskarn-esc-")
                self.addCleanup(shutil.rmtree, scratch, True)
                recording = os.path.join(scratch, "sitting.rec")
                r = self.run_program("ISKARN30", script, env={"ISKARN_RECORD": recording})
                self.assertEqual(r.status, 3, r.stderr)
                with open(recording, encoding="latin-1") as f:
                    lines = f.read().splitlines()
                taken = [i for i, line in enumerate(lines) if line.endswith("}{Esc}")]
                self.assertEqual(len(taken), 1, lines[-5:])
                at = float(re.match(r"\{at ([0-9.]+)\}", lines[taken[0]]).group(1))
                self.assertGreaterEqual(at, earliest)
                self.assertLessEqual(at, latest)
                self.assertTrue(lines[taken[0] + 1].startswith("{program ISKARN01}"),
                                lines[taken[0]:])


if __name__ == "__main__":
    unittest.main()
