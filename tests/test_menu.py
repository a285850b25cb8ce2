"""The menu program: its screen, the keys it takes and the ways out of it."""

import os
import shutil
import tempfile
import unittest

import menu_screens
from iskarn_harness import GameDiskTestCase, program, run


class MenuTest(GameDiskTestCase):
    def setUp(self):
        super().setUp()
        self.require_program("ISKARN01")

    def assert_menu(self, screen):
        self.assertEqual(menu_screens.differences_from_menu(screen), [], "\n" + str(screen))

    def test_menu_screen_and_esc(self):
        result = self.run_program("ISKARN01", "{dump}{Esc}")
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(len(result.screens), 2)
        self.assert_menu(result.screens[0])
        # Esc clears the screen before the program ends.
        self.assertEqual([row.strip() for row in result.final.rows], [""] * 25)

    def test_menu_is_drawn_alike_after_each_visit_of_the_pager(self):
        # The legend leaves the colour yellow and the empty instructions green: the title box
        # is green after both.
        self.write_file("IS02.TXT", b"")
        result = self.run_program("ISKARN01", "{dump}A{dump}{Esc}{dump}b{dump}{Esc}{dump}{Esc}")
        self.assertEqual(result.status, 0, result.stderr)
        menus = result.screens[0:5:2]
        self.assertIsNotNone(result.screens[1].find("Active Keys:"))
        self.assertIsNotNone(result.screens[3].find("Active Keys:"))
        for visit, screen in enumerate(menus):
            with self.subTest(visit=visit):
                self.assert_menu(screen)
                self.assertEqual(menus[0].rows, screen.rows)

    def test_choice_keys_open_their_texts(self):
        cases = [("A", "IS01.TXT"), ("a", "IS01.TXT"), ("B", "IS02.TXT"), ("b", "IS02.TXT")]
        for key, name in cases:
            with self.subTest(key=key):
                result = self.run_program("ISKARN01", key + "{dump}{Esc}{Esc}")
                self.assertEqual(result.status, 0, result.stderr)
                first = menu_screens.cp437_text(menu_screens.shipped_entries(name)[0])
                self.assertEqual(menu_screens.window(result.screens[0])[0], first.rstrip())

    def test_other_keys_are_ignored(self):
        script = "xZ1 {Enter}{Tab}{Backspace}{F1}{F10}{Up}{PgDn}{Home}{Del}{code 200}{dump}{Esc}"
        result = self.run_program("ISKARN01", script)
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(len(result.screens), 2)
        self.assert_menu(result.screens[0])

    def test_play_without_the_game_program_is_file_not_found(self):
        # The menu program alone in a directory: there is no game program beside it.
        alone = tempfile.mkdtemp(prefix="iskarn-alone-")
        self.addCleanup(shutil.rmtree, alone, True)
        shutil.copy(program("ISKARN01"), alone)
        result = run(os.path.join(alone, "ISKARN01"), "c", self.disk)
        self.assertEqual(result.status, 1, result.stderr)
        self.assertIn("File not found", result.stderr)
        self.assertIn("ISKARN30.EXE", result.stderr)
        # The report's two line ends move the menu up two rows; the prompt row stays.
        self.assertEqual(result.final.find("File not found"), (23, 1))
        self.assertEqual(result.final.find(menu_screens.TITLE), (2, 27))
        self.assertEqual(result.final.find(menu_screens.PROMPT), (25, 1))

    def test_play_hands_over_to_the_game_program(self):
        self.require_program("ISKARN30")
        result = self.run_program("ISKARN01", "C")
        self.assertNotIn("File not found", result.stderr)
        # The menu's last screen, moved up one row by the hand-over's line end, then the game
        # program waiting for a key the script does not have.
        self.assertEqual(result.screens[0].find(menu_screens.TITLE), (3, 27))
        self.assertEqual(result.status, 3, result.stderr)
        self.assertIsNone(result.final.find(menu_screens.TITLE))


if __name__ == "__main__":
    unittest.main()
