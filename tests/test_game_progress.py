"""The game's progress through whole runs of ISKARN30: the castle refuge (staying heals, leaving
saves), the chronicle file's bytes and its nine-record rotation, continuing a living record and
refusing a dead one, two games writing to one game disk, and a write the disk refuses."""

import os
import subprocess
import unittest

import iskarn_harness as h
import refusing_disk
from game_case import GameTestCase, record
from test_game_start import LAND

# A new WARRIOR named BRAND without sound; the game starts him on the land's west castle, so
# a step down-right onto the path and one back up-left brings him into the castle.
NEW_BRAND = "brand{Enter}4n"
INTO_CASTLE = "QG"


def numbered(first, last):
    return b"".join(record("HERO%d" % k, "DRUID", 1, k, 10 * k, 5, 20, 25, 0, 0, 0, " ", 113, 5, k)
                    for k in range(first, last + 1))


# BRAND saved on leaving after two steps: RATING 0 (turns 2, treasure 0, experience 5), the
# WARRIOR's stamina cut to 113 before writing, type key 4 and the seed 1 of the start second.
BRAND_SAVED = record("BRAND", "WARRIOR", 0, 2, 0, 5, 26, 24, 0, 0, 0, " ", 113, 4, 1)


class CastleRefuge(GameTestCase):
    def test_staying_heals_and_the_walk_goes_on(self):
        r = self.run_program("ISKARN30", NEW_BRAND + INTO_CASTLE + "{dump}x{dump}N{dump}")
        self.assertEqual(r.status, 3, r.stderr)
        question, ignored, after = r.screens[0], r.screens[1], r.screens[2]
        self.assertEqual(question.row(24), "   Thou art safe in a castle" + " " * 52)
        self.assertEqual(question.row(25), "   Wilt thou leave the land of OSBEORHT (Y/N) ?" + " " * 33)
        self.assertEqual(question.attrs_of(24, 4, 25), [0x02] * 25)
        self.assertEqual(ignored.rows, question.rows)  # x is no answer
        # The player stands on the castle: the castle cell was the one he started on.
        start = self.run_program("ISKARN30", NEW_BRAND + "{dump}").screens[0]
        castle = start.find("\u03a6")
        self.assertEqual(question.text(castle[0], castle[1], 1), "\u03a6")
        self.assertEqual(question.attr(*castle), 0x0B)
        self.assertEqual(question.text(castle[0] + 1, castle[1] + 1, 1), "\\")
        self.assertEqual(question.attr(castle[0] + 1, castle[1] + 1), 0x02)
        # Healed to 150, cut to the WARRIOR's 113 by the panel; then the regular prompt.
        self.assertEqual(after.text(22, 28, 18), "STAMINA     = 113 ")
        self.assertEqual(after.row(24), "   Your move ... which direction ?" + " " * 46)
        self.assertEqual(self.read_file("ISKARN90.LOG"), b"")

    def test_leaving_with_and_without_a_save(self):
        cases = [
            ("no save", b"", "N", b""),
            ("first save", b"", "Y", BRAND_SAVED + b"\x1a"),
            ("eight before", numbered(1, 8), "y", numbered(1, 8) + BRAND_SAVED + b"\x1a"),
            ("nine before", numbered(1, 9), "Y", numbered(2, 9) + BRAND_SAVED + b"\x1a"),
        ]
        for label, before, answer, after in cases:
            with self.subTest(label):
                self.write_file("ISKARN90.LOG", before)
                # With records the game menu comes first: A for a new character.
                start = ("A" if before else "") + NEW_BRAND
                r = self.run_program("ISKARN30", start + INTO_CASTLE + "Y{dump}q" + answer + "{dump}")
                self.assertEqual(r.status, 3, r.stderr)
                save, menu = r.screens[0], r.screens[1]
                self.assertEqual(save.text(24, 1, 30), "   Do you wish to save BRAND ?")
                self.assertEqual(save.text(25, 1, 27), "   Please key in Y or N ...")
                self.assertEqual(save.attrs_of(25, 24, 4), [0x0E] * 4)
                self.assertEqual(self.read_file("ISKARN90.LOG"), after)
                if after:
                    # Back in the game menu, which shows the chronicle read afresh.
                    self.assertEqual(menu.text(3, 1, 31), "Of Those Who Went Before Ye ...")
                    last = min(after.count(b"\r\n"), 10)
                    self.assertEqual(menu.text(8 + last, 1, 16), " %d BRAND-WARRIOR" % last)
                    self.assertEqual(menu.text(25, 1, 29), "Enter your choice (A,B,X) ...")
                else:
                    # An empty chronicle: no menu, a new character at once.
                    self.assertEqual(menu.text(22, 4, 33), "Choose your character's name ... ")


class GameMenu(GameTestCase):
    chronicle = (record("GRIM", "WIZARD", 1, 50, 80, 9, 0, 7, 0, 5, 0, "WRAITH", 0, 1, 5)
                 + record("BRAND", "WARRIOR", 3, 120, 350, 25, 31, 24, 0, 2, 1, " ", 113, 4, 1234))

    def test_continuing_a_living_record(self):
        r = self.run_program("ISKARN30", "B2n{dump}")
        self.assertEqual(r.status, 3, r.stderr)
        land = r.final
        self.assertEqual(land.text(20, 1, 24), "   BRAND the WARRIOR    ")
        self.assertEqual(land.text(21, 1, 19), "   TREASURE   = 350")
        self.assertEqual(land.text(22, 1, 18), "   EXPERIENCE = 25")
        self.assertEqual(land.text(20, 28, 17), "COMBAT STR  = 31 ")
        self.assertEqual(land.text(21, 28, 17), "PSY POWER   = 24 ")
        self.assertEqual(land.text(22, 28, 18), "STAMINA     = 113 ")
        self.assertEqual(land.text(22, 50, 12), "TURNS = 120 ")
        self.assertIsNone(land.find("Choose your character's name"))
        self.assertEqual(self.read_file("ISKARN90.LOG"), self.chronicle)

    def test_a_continued_game_starts_its_random_numbers_from_the_record_seed(self):
        # The record's seed, not the start second's, makes the land: seed 1 gives the land of a
        # new first game, seed 1234 another one.
        for seed in (1, 1234):
            with self.subTest(seed=seed):
                self.write_file("ISKARN90.LOG", record("BRAND", "WARRIOR", 3, 120, 350, 25, 31, 24,
                                                       0, 2, 1, " ", 113, 4, seed))
                land = self.run_program("ISKARN30", "B1n{dump}").final
                self.assertEqual(land.rows[:18] == LAND[:18], seed == 1, str(land))

    def test_continuing_then_saving_keeps_both_records(self):
        r = self.run_program("ISKARN30", "B2n" + INTO_CASTLE + "YY")
        self.assertEqual(r.status, 3, r.stderr)
        # The old record stays as it was; the new one follows with two more turns.
        saved = record("BRAND", "WARRIOR", 0, 122, 350, 25, 31, 24, 0, 2, 1, " ", 113, 4, 1234)
        self.assertEqual(self.read_file("ISKARN90.LOG"), self.chronicle + saved + b"\x1a")
        self.assertEqual(r.final.text(10, 1, 16), " 2 BRAND-WARRIOR")
        self.assertEqual(r.final.text(11, 1, 16), " 3 BRAND-WARRIOR")

    def test_refusing_a_dead_record_then_leaving(self):
        r = self.run_program("ISKARN30", "B1{dump}{F1}{dump}X")
        sorry, again = r.screens[0], r.screens[1]
        self.assertEqual(sorry.row(25), "Sorry, but GRIM has passed from the Mortal Plane - choose "
                                        "another game." + " " * 9)
        self.assertEqual(sorry.text(20, 25, 41), "Strike Any Key When Ready to Continue ...")
        self.assertEqual(sorry.attrs_of(20, 63, 3), [0x0E] * 3)
        self.assertEqual(sorry.row(19), " " * 80)
        # Any key, even F1, goes back to the choice.
        self.assertEqual(again.row(19), " " * 24 + " A   Start a New Game" + " " * 35)
        self.assertEqual(again.row(20), " " * 80)
        self.assertEqual(again.text(25, 1, 29), "Enter your choice (A,B,X) ...")
        # X hands over to the menu program.
        self.assertEqual(r.screens[2].rows, [" " * 80] * 25)
        self.assertNotEqual(r.final.rows, [" " * 80] * 25)
        self.assertEqual(self.read_file("ISKARN90.LOG"), self.chronicle)

    def test_a_game_beyond_the_chronicle_asks_again(self):
        r = self.run_program("ISKARN30", "B{dump}5{dump}")
        first, second = r.screens[0], r.screens[1]
        self.assertEqual(first.row(25), "Which game (1-9) ? ..." + " " * 58)
        for row in range(19, 25):
            self.assertEqual(first.row(row), " " * 80)
        self.assertEqual(second.rows, first.rows)


class TwoGamesOnOneDisk(GameTestCase):
    def test_both_records_are_kept(self):
        env = self.script_env()
        # The first game reads the empty chronicle and stops at the save question.
        with subprocess.Popen([h.program("ISKARN30")], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              env=env) as first:
            first.stdin.write((NEW_BRAND + INTO_CASTLE + "Y{dump}").encode())
            first.stdin.flush()
            while first.stdout.readline() not in (b"=== end ===\n", b""):
                pass
            # Meanwhile a second game on the same disk saves its own character.
            r = self.run_program("ISKARN30", "alda{Enter}1n" + INTO_CASTLE + "YY")
            self.assertEqual(r.status, 3, r.stderr)
            alda = record("ALDA", "WIZARD", 0, 2, 0, 5, 22, 28, 0, 0, 0, " ", 100, 1, 1)
            self.assertEqual(self.read_file("ISKARN90.LOG"), alda + b"\x1a")
            # Now the first game saves: it appends to what is on the disk.
            first.communicate(b"Y", timeout=60)
            self.assertEqual(first.returncode, 3)
        self.assertEqual(self.read_file("ISKARN90.LOG"), alda + BRAND_SAVED + b"\x1a")


class ChronicleChangedDuringTheGame(GameTestCase):
    """The save reads the chronicle again under its lock. One that has vanished since the game
    menu read it gets back the records read there; one that can no longer be read is kept aside
    under a new name, and those records are written with the new one."""

    chronicle = numbered(1, 3)
    DAMAGED = b'"B","WIZARD",1,2,junk\r\n'

    def save_after(self, change):
        """Plays up to the save question, makes the change, then answers Y."""
        with subprocess.Popen([h.program("ISKARN30")], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              env=self.script_env()) as game:
            game.stdin.write(("A" + NEW_BRAND + INTO_CASTLE + "Y{dump}").encode())
            game.stdin.flush()
            while game.stdout.readline() not in (b"=== end ===\n", b""):
                pass
            change()
            _, stderr = game.communicate(b"Y", timeout=60)
        self.assertEqual(game.returncode, 3, stderr)
        return stderr.decode("utf-8", "replace")

    def test_a_vanished_chronicle_gets_back_the_records_read_at_the_menu(self):
        self.save_after(lambda: os.remove(os.path.join(self.disk, "ISKARN90.LOG")))
        self.assertEqual(self.read_file("ISKARN90.LOG"), self.chronicle + BRAND_SAVED + b"\x1a")

    def test_an_unreadable_chronicle_is_kept_aside_under_a_new_name(self):
        # A name already taken by an earlier one is never overwritten.
        self.write_file("ISKARN90.LOG.unreadable-1", b"earlier")
        stderr = self.save_after(lambda: self.write_file("ISKARN90.LOG", self.DAMAGED))
        self.assertEqual(self.read_file("ISKARN90.LOG"), self.chronicle + BRAND_SAVED + b"\x1a")
        self.assertEqual(self.read_file("ISKARN90.LOG.unreadable-2"), self.DAMAGED)
        self.assertEqual(self.read_file("ISKARN90.LOG.unreadable-1"), b"earlier")
        self.assertIn("Type mismatch in reading record 1 of A:ISKARN90.LOG, item 5", stderr)
        self.assertIn("ISKARN90.LOG.unreadable-2", stderr)


class ClosedOutput(GameTestCase):
    """The reader of the dumps has gone: the program ends with status 1 at the first dump it
    cannot deliver instead of playing on unseen, and leaves the disk as it was."""

    chronicle = numbered(1, 3)
    cases = [
        # A dump at the game menu is lost: the save that was to follow never starts.
        ("a dump during play", "ISKARN30", "{dump}A" + NEW_BRAND + INTO_CASTLE + "YY"),
        # The launcher's only dump is its final one, at an otherwise normal end.
        ("the final dump", "launcher", "{Esc}"),
    ]

    def test_a_closed_dump_output_ends_the_run_with_status_1(self):
        for label, name, script in self.cases:
            with self.subTest(label):
                reading, writing = os.pipe()
                os.close(reading)
                try:
                    done = subprocess.run([h.program(name)], input=script.encode(), stdout=writing,
                                          stderr=subprocess.PIPE, env=self.script_env(),
                                          timeout=120)
                finally:
                    os.close(writing)
                stderr = done.stderr.decode("utf-8", "replace")
                self.assertEqual(done.returncode, 1, stderr)
                self.assertIn("screen dump: standard output cannot be written", stderr)
                self.assertEqual(self.read_file("ISKARN90.LOG"), self.chronicle)
                self.assertEqual(sorted(os.listdir(self.disk)),
                                 ["IS01.TXT", "IS02.TXT", "ISKARN90.LOG"])


class RefusedWrite(GameTestCase):
    """A save the disk refuses ends the game as every refused write does: the fatal report on the
    screen and on standard error, status 1, the old chronicle byte for byte and nothing left
    beside it (the lock file that every save keeps aside)."""

    chronicle = numbered(1, 3)
    ways = [
        ("no room left under a file-size limit", refusing_disk.file_size_limit(0), "Disk full"),
        ("a file-size limit reached mid-write", refusing_disk.file_size_limit(100), "Disk full"),
        ("a full disk", refusing_disk.full_disk, "Disk full"),
        ("a read-only mount", refusing_disk.read_only_mount, "Disk Write Protect"),
        ("a directory without write permission", refusing_disk.no_write_permission,
         "Disk Write Protect"),
    ]

    def test_the_save_ends_with_the_report_and_the_disk_as_it_was(self):
        script = ("A" + NEW_BRAND + INTO_CASTLE + "YY").encode()
        for label, way, text in self.ways:
            with self.subTest(label):
                # Each way starts from the same disk, whatever the one before left on it.
                for name in set(os.listdir(self.disk)) - {"IS01.TXT", "IS02.TXT"}:
                    os.remove(os.path.join(self.disk, name))
                self.write_file("ISKARN90.LOG", self.chronicle)
                made = way(h.program("ISKARN30"), script, self.script_env(), self.disk,
                           self.addCleanup)
                if isinstance(made, str):
                    self.skipTest("%s: %s" % (label, made))
                done, disk = made
                stderr = done.stderr.decode("utf-8", "replace")
                self.assertEqual(done.returncode, 1, stderr)
                self.assertRegex(stderr, "^ISKARN30: %s in [a-zA-Z]+ A:ISKARN90.LOG " % text)
                final = h.parse_dumps(done.stdout.decode())[-1]
                self.assertIsNotNone(final.find(text + " in "), str(final))
                with open(os.path.join(disk, "ISKARN90.LOG"), "rb") as f:
                    self.assertEqual(f.read(), self.chronicle)
                self.assertEqual(sorted(set(os.listdir(disk)) - {"ISKARN90.LCK"}),
                                 ["IS01.TXT", "IS02.TXT", "ISKARN90.LOG"])


if __name__ == "__main__":
    unittest.main()
