"""ISKARN30 from its start to the land: the refused display, character creation with its type
and sound questions, the land of the first game of a run (seed 1) with every cell of the status
panel, the sound switch and the Esc key that leaves for the menu program."""

import os
import unittest

from game_case import GameTestCase, sounded_samples

# The land of seed 1: the path from the west castle (under the player at row 12, column 16) to
# the east castle at row 15, column 65; forest entrances at rows 3 and 4, swamp entrances at
# rows 6 and 15, the castle entrance at row 15, column 32.
LAND = [
    "           ██████████████████████████████████████████████████████████           ",
    "           ██████████████████████████████████████████████████████████           ",
    "           ████           ♠♠                                     ████           ",
    "           ████                                          ♠♠      ████           ",
    "           ████                                                  ████           ",
    "           ████                             ▓▓                   ████           ",
    "           ████                                                  ████           ",
    "           ████                                                  ████           ",
    "           ████                                                  ████           ",
    "           ████                                                  ████           ",
    "           ████                                                  ████           ",
    "           ████Φ                  /\\              /\\/\\           ████           ",
    "           ████ \\        /\\    /\\/  \\/\\  /\\/\\    /    \\/\\        ████           ",
    "           ████  \\      /  \\/\\/        \\/    \\/\\/        \\/\\     ████           ",
    "           ████   \\/\\  /       ╬              ▓▓            \\  /▀████           ",
    "           ████      \\/                                      \\/  ████           ",
    "           ██████████████████████████████████████████████████████████           ",
    "           ██████████████████The Land of OSBEORHT████████████████████           ",
    " " * 80,
    "   BRAND the WARRIOR       COMBAT STR  = 26                                     ",
    "   TREASURE   = 0          PSY POWER   = 24                                     ",
    "   EXPERIENCE = 5          STAMINA     = 113     TURNS = 0                      ",
    " " * 80,
    "   Your move ... which direction ?                                              ",
    " " * 80,
]
# Every cell not listed is green on black (2).
LAND_COLOURS = {(6, 45): 0x0E, (6, 46): 0x0E, (12, 16): 0x0B, (15, 32): 0x0C, (15, 47): 0x0E,
                (15, 48): 0x0E, (24, 1): 7, (24, 2): 7, (24, 3): 7, (24, 79): 7, (24, 80): 7}
LAND_COLOURS.update({(18, c): 0x70 for c in range(30, 50)})
LAND_COLOURS.update({(20, c): 0x0E for c in range(4, 9)})
LAND_COLOURS.update({(22, c): 0x0E for c in range(41, 46)})
LAND_COLOURS.update({(25, c): 7 for c in range(1, 81)})

NAME = "brand{Enter}"


def sounded_seconds(path):
    """Seconds of the WAV file that are not silence, or 0 when nothing was ever sounded."""
    return sounded_samples(path) / 44100.0


class StartUp(GameTestCase):
    def test_a_new_character_reaches_the_land(self):
        r = self.run_program("ISKARN30", "{dump}" + NAME + "{dump}4{dump}n{dump}")
        self.assertEqual(r.status, 3, r.stderr)
        name, types, sound, land = r.screens[:4]
        self.assertEqual(name.text(22, 4, 33), "Choose your character's name ... ")
        self.assertEqual(types.row(5), "Character types . . . choose carefully, BRAND" + " " * 35)
        for row, text in zip(range(8, 13), ("WIZARD    (1)", "THINKER   (2)", "BARBARIAN (3)",
                                            "WARRIOR   (4)", "DRUID     (5)")):
            self.assertEqual(types.text(row, 25, 13), text)
        self.assertEqual(types.text(22, 4, 33), "Choose your character's name ... ")
        question = "   Do you wish to start with the SOUND effects ON?  Press Y or N ..."
        self.assertEqual(sound.row(21), question.ljust(80))
        self.assertEqual(land.rows, LAND)
        for row in range(1, 26):
            for col in range(1, 81):
                self.assertEqual(land.attr(row, col), LAND_COLOURS.get((row, col), 2), (row, col))

    def test_the_first_land_of_every_run_is_the_same(self):
        first = self.run_program("ISKARN30", NAME + "3n{dump}").screens[0]
        again = self.run_program("ISKARN30", NAME + "1n{dump}").screens[0]
        self.assertEqual(first.rows[:18], again.rows[:18])

    def test_character_types(self):
        cases = [  # key, type, combat strength, psy power, stamina (the type's limit)
            ("1", "WIZARD", 22, 28, 100), ("2", "THINKER", 24, 26, 113),
            ("3", "BARBARIAN", 28, 22, 125), ("4", "WARRIOR", 26, 24, 113),
            ("5", "DRUID", 25, 25, 113), ("0", "PEASANT", 20, 20, 113),
            ("7", "PEASANT", 20, 20, 113), ("x", "PEASANT", 20, 20, 113),
            # F1 and a cursor key are passed over; the next key chooses
            ("{F1}{Up}2", "THINKER", 24, 26, 113),
        ]
        for key, kind, combat, psy, stamina in cases:
            land = self.run_program("ISKARN30", NAME + key + "n{dump}").screens[0]
            self.assertEqual(land.text(20, 4, 10 + len(kind)), "BRAND the " + kind, key)
            self.assertEqual(land.text(20, 28, 18), "COMBAT STR  = %-3d " % combat, key)
            self.assertEqual(land.text(21, 28, 18), "PSY POWER   = %-3d " % psy, key)
            self.assertEqual(land.text(22, 28, 18), "STAMINA     = %-3d " % stamina, key)

    def test_an_empty_name_is_asked_again(self):
        r = self.run_program("ISKARN30", "{Enter}{dump}ab{Enter}{dump}")
        again, types = r.screens[:2]
        self.assertEqual(again.text(22, 4, 33), "Choose your character's name ... ")
        self.assertEqual(again.text(5, 1, 10), " " * 10)
        self.assertEqual(types.text(5, 41, 3), "AB ")

    def test_sound_only_after_yes(self):
        cases = [("y", True), ("Y", True), ("n", False), ("{F1}x", False), ("{Up}y", True)]
        for answer, sounded in cases:
            wav = os.path.join(self.disk, "sound.wav")
            if os.path.exists(wav):
                os.remove(wav)
            r = self.run_program("ISKARN30", NAME + "4" + answer + "{wait 15}{dump}",
                                 env={"ISKARN_SOUND_FILE": wav})
            self.assertEqual(r.screens[0].text(22, 4, 10), "EXPERIENCE", answer)
            # The start tune lasts about 13 seconds.
            if sounded:
                self.assertGreater(sounded_seconds(wav), 10, answer)
            else:
                self.assertEqual(sounded_seconds(wav), 0, answer)

    def test_f1_switches_the_steps_click_on(self):
        wav = os.path.join(self.disk, "sound.wav")
        # Sound off; F1 on the land switches it on, so the next step clicks (0.5 clock ticks).
        self.run_program("ISKARN30", NAME + "4n{F1}Q{wait 1}{dump}", env={"ISKARN_SOUND_FILE": wav})
        self.assertGreater(sounded_seconds(wav), 0.02)
        self.assertLess(sounded_seconds(wav), 0.04)

    def test_esc_leaves_for_the_menu_program(self):
        self.require_program("ISKARN01")
        r = self.run_program("ISKARN30", NAME + "4n{Esc}{dump}")
        self.assertEqual(r.status, 3, r.stderr)
        self.assertIn("*** The ISKARN ***", r.screens[-1].row(4))
        self.assertEqual(self.read_file("ISKARN90.LOG"), b"")  # nothing saved

    def test_a_display_it_cannot_drive_is_refused(self):
        self.require_program("ISKARN01")
        r = self.run_program("ISKARN30", "{dump}{F1}{dump}x{dump}",
                             env={"ISKARN_DISPLAY": "otherDisplay"})
        refused, still = r.screens[:2]
        self.assertEqual(refused.row(24), "The ISKARN requires an IBM compatible MONOCHROME or "
                                          "CGA card ..." + " " * 16)
        self.assertEqual([row for row in refused.rows if row.strip()], [refused.row(24)])
        self.assertEqual(still.rows, refused.rows)  # an extended key is no answer
        self.assertIn("*** The ISKARN ***", r.screens[-1].row(4))

    def test_a_monochrome_display_is_played(self):
        r = self.run_program("ISKARN30", NAME + "4n{dump}", env={"ISKARN_DISPLAY": "mono80"})
        self.assertEqual(r.screens[0].rows, LAND)


if __name__ == "__main__":
    unittest.main()
