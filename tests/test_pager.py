"""The text pager: the frame, reading the text into entries, the window and its four keys."""

import os
import unittest

import menu_screens
from iskarn_harness import GameDiskTestCase
from menu_screens import window


def numbered(count):
    return b"".join(b"ENTRY %d\r\n" % n for n in range(1, count + 1))


def showing(first, last):
    """The window showing entries first..last of a numbered text."""
    rows = ["ENTRY %d" % n for n in range(first, last + 1)]
    return rows + [""] * (18 - len(rows))


class PagerTest(GameDiskTestCase):
    def setUp(self):
        super().setUp()
        self.require_program("ISKARN01")

    def page(self, text, keys, env=None):
        """Shows `text` as the legend, presses the keys, each followed by a dump, and leaves."""
        self.write_file("IS01.TXT", text)
        script = "A{dump}" + "".join(key + "{wait 1}{dump}" for key in keys) + "{Esc}{dump}{Esc}"
        result = self.run_program("ISKARN01", script, env)
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(len(result.screens), len(keys) + 3)
        # Back at the menu after Esc, drawn as at the start.
        self.assertEqual(menu_screens.differences_from_menu(result.screens[-2]), [])
        return result.screens[: len(keys) + 1]

    def test_frame_and_entries(self):
        (screen,) = self.page(numbered(20), [])
        self.assertEqual(menu_screens.frame_faults(screen), [])
        self.assertEqual(window(screen), showing(1, 18))
        for row in range(4, 22):
            self.assertEqual(screen.attr(row, 10), 0x0E)
        # Nothing of the text outside the window.
        for row in list(range(1, 4)) + list(range(22, 26)):
            self.assertNotIn("ENTRY", screen.row(row))

    def test_moves_and_their_bounds(self):
        pg_dn, pg_up, down, up = "{PgDn}", "{PgUp}", "{Down}", "{Up}"
        cases = [
            ("empty", 0, [pg_up, pg_dn, up, down], [(1, 0)] * 4),
            ("one page", 18, [pg_up, pg_dn, up, down], [(1, 18)] * 4),
            ("19 by line", 19, [down, down, up, up], [(2, 19), (2, 19), (1, 18), (1, 18)]),
            ("19 by page", 19, [pg_dn, pg_dn], [(2, 19), (2, 19)]),
            (
                "50",
                50,
                [pg_dn, pg_dn, pg_dn, pg_up, pg_up, down],
                [(19, 36), (33, 50), (33, 50), (15, 32), (1, 18), (2, 19)],
            ),
            # Letters whose codes are those of the movement keys' second characters move nothing.
            ("other keys", 50, ["{Home}", "{End}", "{F1}", "Q", "P", "I", "H"], [(1, 18)] * 7),
        ]
        for label, count, keys, windows in cases:
            with self.subTest(label):
                screens = self.page(numbered(count), keys)
                self.assertEqual(window(screens[0]), showing(1, min(18, count)))
                for key, screen, (first, last) in zip(keys, screens[1:], windows):
                    self.assertEqual(window(screen), showing(first, last), key)
                    self.assertEqual(menu_screens.frame_faults(screen), [], key)

    def test_line_down_brings_the_entry_onto_row_21(self):
        screens = self.page(numbered(50), ["{PgDn}", "{PgUp}", "{Down}"])
        self.assertEqual(screens[3].text(21, 10, 8), "ENTRY 19")
        self.assertEqual(screens[3].attr(21, 10), 0x0E)

    def test_line_moves_in_a_short_text_keep_the_rows_below_empty(self):
        screens = self.page(numbered(5), ["{Down}", "{Up}"])
        for screen in screens:
            self.assertEqual(window(screen), showing(1, 5))

    def test_entries_follow_the_field_rules(self):
        text = b'   LEADING BLANKS\r\nLEFT,RIGHT\r\n,\r\n"QUOTED, WITH A COMMA"\r\n\r\nLAST'
        (screen,) = self.page(text, [])
        self.assertEqual(
            window(screen)[:7],
            ["LEADING BLANKS", "LEFT", "RIGHT", "", "", "QUOTED, WITH A COMMA", ""],
        )
        self.assertEqual(window(screen)[7], "LAST")

    def test_at_most_400_entries(self):
        screens = self.page(numbered(450), ["{PgDn}"] * 22 + ["{Down}"])
        self.assertEqual(window(screens[22]), showing(383, 400))
        self.assertEqual(window(screens[23]), showing(383, 400))

    def test_overlong_entries_stay_in_the_cell_store(self):
        # A 61-character entry fills the window's width; longer ones break out of it by the
        # print rules (the reader cuts a field at 255 characters), but the pager goes on.
        widest = b"W" * 61
        text = widest + b"\r\n" + numbered(17) + b"X" * 300 + b"\r\n" + b"Y" * 200 + b"\r\n"
        screens = self.page(text, ["{Down}", "{Down}", "{Down}", "{PgUp}"])
        self.assertEqual(window(screens[0])[0], "W" * 61)
        self.assertEqual(screens[0].text(4, 77, 1), "\u2502")
        for screen in screens:
            self.assertEqual(len(screen.rows), 25)
            self.assertTrue(all(len(row) == 80 for row in screen.rows))
        self.assertEqual(window(screens[4])[0], "W" * 61)

    def test_beeps_at_the_ends(self):
        wav = os.path.join(self.disk, "pager.wav")
        keys = ["{Up}", "{PgUp}", "{Down}", "{Down}", "{PgDn}"]
        self.page(numbered(19), keys, {"ISKARN_SOUND_FILE": wav})
        bursts = menu_screens.tone_bursts(wav)
        # Up and PgUp at the top, then Down moves, then Down and PgDn at the bottom.
        self.assertEqual(len(bursts), 4, bursts)
        for seconds, hertz in bursts:
            self.assertAlmostEqual(seconds, 4 / 18.2065, delta=0.01)
            self.assertAlmostEqual(hertz, 800, delta=10)

    def test_missing_text_is_file_not_found(self):
        os.remove(os.path.join(self.disk, "IS02.TXT"))
        result = self.run_program("ISKARN01", "B{dump}")
        self.assertEqual(result.status, 1, result.stderr)
        self.assertIn("File not found", result.stderr)
        self.assertIn("IS02.TXT", result.stderr)
        self.assertEqual(len(result.screens), 1)  # no key wait after the report
        self.assertIsNotNone(result.final.find("File not found"))


class ShippedTextsTest(GameDiskTestCase):
    def test_every_page_of_the_shipped_texts(self):
        self.require_program("ISKARN01")
        for key, name in (("A", "IS01.TXT"), ("B", "IS02.TXT")):
            with self.subTest(name):
                entries = [
                    menu_screens.cp437_text(entry).rstrip()
                    for entry in menu_screens.shipped_entries(name)
                ]
                pages = (len(entries) + 17) // 18
                self.assertGreaterEqual(pages, 3)
                script = key + "{dump}" + "{PgDn}{dump}" * (pages - 1) + "{Esc}{Esc}"
                result = self.run_program("ISKARN01", script)
                self.assertEqual(result.status, 0, result.stderr)
                shown = []
                for screen in result.screens[:pages]:
                    self.assertEqual(menu_screens.frame_faults(screen), [])
                    shown.append(window(screen))
                # Every page but the last is a run of 18; the last ends with the last entry.
                for page, rows in enumerate(shown[:-1]):
                    self.assertEqual(rows, entries[18 * page : 18 * page + 18], page)
                self.assertEqual(shown[-1], entries[-18:])


if __name__ == "__main__":
    unittest.main()
