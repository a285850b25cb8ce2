"""The chronicle as ISKARN30 finds it at start: ten records shown whole in the ruled table, and
damaged files, each stopping the game with a report that names the file and the record while
the file stays as it was."""

import unittest

from game_case import GameTestCase, record

BAR, RULE, UP = "\u2502", "\u2500", "\u2534"


class TenRecords(GameTestCase):
    chronicle = b"".join(
        record("GRIM", "DRUID", 0, 7, 0, 5, 0, 7, 0, 0, 0, "WRAITH", 0, 5, 1) for _ in range(9)
    ) + record("ABCDEFGHIJKLMN", "BARBARIAN", 12, 9999, 1234567, 123456, 0, 7, 1, 6, 1,
               "DROWNING", 0, 3, 2)

    def test_the_table_and_the_choices(self):
        r = self.run_program("ISKARN30", "")
        self.assertEqual(r.status, 3, r.stderr)
        s = r.final
        self.assertEqual(s.row(1), " " * 27 + "   The ISKARN Log   " + " " * 33)
        self.assertEqual(s.attrs_of(1, 28, 20), [0x70] * 20)
        self.assertEqual(s.text(3, 1, 31), "Of Those Who Went Before Ye ...")
        grim = " 1 GRIM-DRUID         | 0|     7|     5|  0|     0| 0|    7|N(0)N|WRAITH        "
        grim = grim.replace("|", BAR)
        self.assertEqual(s.row(9), grim)
        for k in range(2, 10):
            self.assertEqual(s.row(8 + k), grim.replace(" 1 ", " %d " % k, 1))
        tenth = (" 10 ABCDEFGHIJ-BARBARIA12^  9999^123456^  0^%123456 0^==  7^Y(6)Y^DROWNING======"
                 .replace("^", UP).replace("=", RULE))
        self.assertEqual(s.row(18), tenth)
        self.assertEqual(s.attrs_of(18, 1, 4), [0x0E] * 4)
        self.assertEqual(s.attrs_of(18, 5, 10), [0x02] * 10)
        self.assertEqual(s.row(19), " " * 24 + " A   Start a New Game" + " " * 35)
        self.assertEqual(s.row(21), " " * 24 + " B   Continue One of the Above Games" + " " * 20)
        self.assertEqual(s.row(23), " " * 24 + " X   E X I T" + " " * 44)
        self.assertEqual(s.row(25), "Enter your choice (A,B,X) ..." + " " * 51)
        self.assertEqual(self.read_file("ISKARN90.LOG"), self.chronicle)


GOOD = record("BRAND", "WARRIOR", 3, 120, 350, 25, 31, 24, 0, 2, 1, " ", 113, 4, 1234)


class DamagedChronicle(GameTestCase):
    cases = [
        ("a word for a number", GOOD + b'"B","WIZARD",1,2,junk,5,20,25,0,0,0," ",100,1,1\r\n',
         "Type mismatch", 2, 5),
        ("a truncated record", GOOD + b'"B","WIZARD",1,2,3\r\n', "Input past end", 2, 6),
        ("a number too large", GOOD + b'"B","WIZARD",1,2,3,4,5,6,7,8,9,"C",1E+99,1,1\r\n',
         "Type mismatch", 2, 13),
        ("binary junk", b"\xff\xfe\x00\x01,\x80\x90,12\x03\r\n\x1b[2J\x07", "Type mismatch", 1, 3),
        ("an overlong line", b'"' + b"X" * 300 + b'","WIZARD",1,2,3,4,5,6,7,8,9," ",1,1,1\r\n',
         "Type mismatch", 1, 3),
        ("a quote inside a name", GOOD + GOOD.replace(b"BRAND", b'BR"AND'), "Type mismatch", 2, 3),
        ("no line end and an item short", GOOD + b'"C","DRUID",1,2,3,4,5,6,7,8,9," ",1,1',
         "Input past end", 2, 15),
    ]

    def test_each_is_reported_with_its_record_and_left_alone(self):
        for label, data, text, rec, item in self.cases:
            with self.subTest(label):
                self.write_file("ISKARN90.LOG", data)
                r = self.run_program("ISKARN30", "A")
                self.assertEqual(r.status, 1, r.stderr)
                where = "reading record %d of A:ISKARN90.LOG, item %d" % (rec, item)
                self.assertIn(text + " in " + where, r.stderr)
                self.assertIsNotNone(r.final.find(text + " in reading record %d" % rec),
                                     str(r.final))
                self.assertEqual(self.read_file("ISKARN90.LOG"), data)


if __name__ == "__main__":
    unittest.main()
