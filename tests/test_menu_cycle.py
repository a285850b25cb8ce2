"""The three programs as one system in the scripted console: launcher, menu, game, menu, exit,
across real hand-overs (each program execs the next in place)."""

import unittest

import menu_screens
from iskarn_harness import GameDiskTestCase


class CycleTest(GameDiskTestCase):
    def test_launcher_menu_game_menu_exit(self):
        for name in ("launcher", "ISKARN01", "ISKARN30"):
            self.require_program(name)
        script = "{Enter}{dump}A{dump}{Esc}{dump}CHERO{Enter}1N{dump}{Esc}{dump}{Esc}"
        result = self.run_program("launcher", script)
        self.assertEqual(result.status, 0, result.stderr)
        # launcher's last screen | menu | legend | menu | menu's last | land | game's last |
        # menu | menu's last (cleared)
        screens = result.screens
        self.assertEqual(len(screens), 9, [s.row(25) for s in screens])
        for index in (1, 3, 7):
            self.assertEqual(menu_screens.differences_from_menu(screens[index]), [], index)
        self.assertIsNotNone(screens[2].find("THE LEGEND OF THE ISKARN"))
        land = screens[5]
        self.assertIsNotNone(land.find("The Land of OSBEORHT"))
        self.assertIsNotNone(land.find("HERO the WIZARD"))
        self.assertEqual([row.strip() for row in screens[8].rows], [""] * 25)
        # Esc in the game leaves without saving: the chronicle is as it was.
        self.assertEqual(self.read_file("ISKARN90.LOG"), b"")


if __name__ == "__main__":
    unittest.main()
