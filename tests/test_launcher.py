"""The launcher's splash, its start key, the memory check and the hand-over."""

import os
import unittest

from iskarn_harness import GameDiskTestCase, program

UPPER_HALF = "\u2580"


class LauncherTest(GameDiskTestCase):
    def test_splash_golden(self):
        result = self.run_program("launcher", "{dump}{Esc}")
        self.assertEqual(result.status, 0, result.stderr)
        splash = result.screens[0]
        for row in range(6, 14):
            logo = splash.text(row, 12, 62)
            self.assertTrue(set(logo) <= {UPPER_HALF, " "}, "row %d: %r" % (row, logo))
            self.assertIn(UPPER_HALF, logo)
            self.assertEqual(splash.text(row, 1, 11).strip(" THE"), "")
            for col in range(12, 74):
                if splash.text(row, col, 1) == UPPER_HALF:
                    self.assertEqual(splash.attr(row, col), 0x0B)
        self.assertEqual(splash.text(13, 70, 11), "    V2.4   ")
        self.assertEqual(splash.text(10, 5, 3), "THE")
        self.assertEqual(splash.attrs_of(10, 5, 3), [0x04] * 3)
        self.assertEqual(splash.text(18, 40, 2), "by")
        credit = splash.row(20)[17:]
        self.assertEqual(len(credit.rstrip()), 47)
        self.assertEqual(splash.row(20)[:17].strip(), "")
        notice = splash.text(25, 1, 39)
        self.assertEqual(len(notice.rstrip()), 18)
        self.assertEqual(
            splash.text(25, 40, 41), "Strike \u25c4\u2500\u2500\u2518 to Start, or ESC to Quit ... "
        )
        self.assertEqual(splash.attrs_of(25, 40, 7), [0x02] * 7)
        self.assertEqual(splash.attrs_of(25, 47, 5), [0x0E] * 5)
        self.assertEqual(splash.attrs_of(25, 52, 24), [0x02] * 24)
        self.assertEqual(splash.attrs_of(25, 76, 4), [0x0F] * 4)
        # Esc ends at the operating system with a cleared screen.
        self.assertEqual(result.final.row(5).strip(), "")

    def test_only_enter_and_esc_count(self):
        result = self.run_program("launcher", "xA {F1}{Up}{Tab}{Space}{dump}{Esc}")
        self.assertEqual(result.status, 0)
        self.assertEqual(len(result.screens), 2)  # still at the splash when dumped
        self.assertIn("V2.4", result.screens[0].row(13))

    def test_enter_hands_over_to_the_menu_program(self):
        result = self.run_program("launcher", "{Enter}")
        if os.path.exists(program("ISKARN01")):
            self.assertNotIn("File not found", result.stderr)
            self.assertGreaterEqual(len(result.screens), 2)  # the menu program dumped too
        else:
            self.assertEqual(result.status, 1)
            self.assertIn("File not found", result.stderr)
            self.assertIsNotNone(result.final.find("File not found"))

    def test_too_little_memory_waits_for_esc_only(self):
        result = self.run_program(
            "launcher", "{Enter}{Enter}x{dump}{Esc}", env={"ISKARN_FREE_MEMORY": "21999"}
        )
        self.assertEqual(result.status, 0, result.stderr)
        message = result.screens[0]
        self.assertEqual(
            message.row(25).rstrip(),
            "Sorry but you must have at least 64K memory.  Press ESC key to quit",
        )
        self.assertEqual(message.attr(25, 1), 0x0C)
        self.assertEqual(message.row(1).strip(), "")

    def test_exactly_enough_memory_hands_over(self):
        result = self.run_program("launcher", "{Enter}", env={"ISKARN_FREE_MEMORY": "22000"})
        self.assertNotIn("64K", result.stdout)

    def test_malformed_script_token_is_named(self):
        result = self.run_program("launcher", "{Bogus}")
        self.assertEqual(result.status, 1)
        self.assertIn("{Bogus}", result.stderr)

    def test_exhausted_script_ends_with_status_3(self):
        result = self.run_program("launcher", "")
        self.assertEqual(result.status, 3)
        self.assertIn("key script ended", result.stderr)
        self.assertEqual(len(result.screens), 1)
        self.assertIn("V2.4", result.final.row(13))


if __name__ == "__main__":
    unittest.main()
