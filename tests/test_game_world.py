"""Walks through the regions of the first land of a run (seed 1) with the scripted console: the
path to the east castle, the forest and the swamp (barred at first, then left), the castle's first
floor and its stairs, and drowning in the forest's lake.

The walks off the path were laid once with sound on: an ignored key ("5") still clicks and so
draws one random number, which lets a walk pass the steps that would have met a monster."""

import unittest

from game_case import GameTestCase
from test_game_start import LAND

START = "brand{Enter}4y"  # a WARRIOR named BRAND, sound on
PLAYER = "\u03a6"
WATER = "\u2248"


def path_keys(land):
    """The keys that walk the path from the west castle to the east one."""
    rows = []
    for col in range(17, 65):
        cells = [r for r in range(3, 17) if land[r - 1][col - 1] in "\\/"]
        assert len(cells) == 1, col
        rows.append(cells[0])
    rows.append(15)  # the east castle, row 15, column 65
    keys, row = [], 12
    for next_row in rows:
        keys.append({-1: "I", 0: "M", 1: "Q"}[next_row - row])
        row = next_row
    return keys, rows


def map_rows(screen):
    return screen.rows[:18]


def with_cell(rows, row, col, char):
    rows = list(rows)
    rows[row - 1] = rows[row - 1][: col - 1] + char + rows[row - 1][col:]
    return rows


class Path(GameTestCase):
    def test_the_path_to_the_east_castle_is_safe_and_counts_every_step(self):
        keys, rows = path_keys(LAND)
        # The rating (E) half-way costs neither a turn nor stamina.
        script = "brand{Enter}4n" + "".join(k + "{dump}" for k in keys[:20]) + "E{dump}"
        script += "".join(k + "{dump}" for k in keys[20:]) + "YY"
        r = self.run_program("ISKARN30", script)
        walk = r.screens[:20] + r.screens[21:49]
        for k, screen in enumerate(walk):
            row, col = rows[k], 17 + k
            self.assertEqual(screen.text(row, col, 1), PLAYER, k)
            self.assertEqual(screen.attr(row, col), 0x0B, k)
            self.assertEqual(screen.row(24), "   Safe on the path ... which way ?".ljust(80), k)
            self.assertEqual(screen.text(22, 50, 12), "TURNS = %-4d" % (k + 1), k)
            self.assertEqual(screen.text(22, 28, 18), "STAMINA     = 113 ", k)
            self.assertEqual(screen.text(21, 4, 16), "TREASURE   = 0  ", k)
            # The cell left behind shows its path character again, in green.
            left = LAND[rows[k - 1] - 1][col - 2] if k else "\u2580"
            self.assertEqual(screen.text(rows[k - 1] if k else 12, col - 1, 1), left, k)
            self.assertEqual(screen.attr(rows[k - 1] if k else 12, col - 1), 0x02, k)
        rating = r.screens[20]
        self.assertEqual(rating.rows[:18], walk[19].rows[:18])
        self.assertEqual(rating.row(24), "   Safe on the path ... which way ?".ljust(80))
        self.assertEqual(rating.text(22, 28, 18), "STAMINA     = 113 ")
        castle = r.screens[49]
        self.assertEqual(castle.text(15, 65, 1), PLAYER)
        self.assertEqual(castle.row(24), "   Thou art safe in a castle".ljust(80))
        # Saved on leaving: 49 turns, the rating of 0 the castle computed, seed 1.
        self.assertTrue(self.read_file("ISKARN90.LOG").startswith(
            b'"BRAND","WARRIOR",0,49,0,5,26,24,0,0,0," ",113,4,1\r\n'))


FOREST_IN = START + "II5IIII5III5MM"
FOREST_MOVES = "MK5MK555MK"  # six steps between the entry cell and its neighbour
SWAMP_IN = START + "II5IIII5III5MQM55IMMMMMMMMMM555MMM5QQQ"
SWAMP_MOVES = "IIMKOO"  # onto a swamp cover cell, off it, and back to the entry cell


class Wilds(GameTestCase):
    def check_way_out(self, inside, barred, back, turns_in, entrance):
        # Barred: the step was not counted, the player still stands on the entry cell.
        self.assertEqual(barred.rows[:18], inside.rows[:18])
        self.assertEqual(barred.row(24), "   Your move ... which direction ?".ljust(80))
        # Allowed after six counted steps: the land again, the player where he stepped in from.
        self.assertEqual(back.text(22, 50, 12), "TURNS = %-4d" % (turns_in + 7))
        self.assertEqual(back.text(18, 30, 20), "The Land of OSBEORHT")
        where = back.find(PLAYER)
        self.assertTrue(abs(where[0] - entrance[0]) <= 1 and abs(where[1] - entrance[1]) <= 1,
                        where)
        expected = with_cell(with_cell(LAND[:18], 12, 16, "\u2580"), where[0], where[1], PLAYER)
        self.assertEqual(map_rows(back), expected)

    def test_the_forest_is_barred_then_left(self):
        r = self.run_program("ISKARN30", FOREST_IN + "{dump}K{dump}" + FOREST_MOVES + "K{dump}")
        inside, barred, back = r.screens[:3]
        self.assertEqual(inside.text(18, 26, 28), "The Great Forest of OSBEORHT")
        self.assertEqual(inside.attrs_of(18, 26, 28), [0x70] * 28)
        self.assertEqual(inside.text(12, 16, 2), PLAYER + " ")  # the west castle's row
        self.assertEqual(inside.text(22, 50, 12), "TURNS = 11  ")
        trees = [(row, col) for row in range(3, 17) for col in range(16, 66)
                 if inside.text(row, col, 1) == "\u2191"]
        self.assertGreater(len(trees), 100)
        self.assertTrue(all(inside.attr(*t) == 0x02 for t in trees))
        self.assertTrue(all(col >= 17 for _, col in trees))
        island = inside.find("\u03a9")
        self.assertEqual(inside.attr(*island), 0x0C)
        self.assertEqual(inside.text(island[0], island[1] - 3, 3), WATER * 3)
        self.check_way_out(inside, barred, back, 11, (3, 27))

    def test_the_swamp_is_barred_then_left_and_walked_cover_turns_green(self):
        r = self.run_program("ISKARN30", SWAMP_IN + "{dump}K{dump}" + SWAMP_MOVES[:2] + "{dump}" +
                             SWAMP_MOVES[2:3] + "{dump}" + SWAMP_MOVES[3:] + "K{dump}")
        inside, barred, on_cover, off_cover, back = r.screens[:5]
        self.assertEqual(inside.text(18, 26, 27), "The Great Swamp of OSBEORHT")
        cover = [(row, col) for row in range(3, 17) for col in range(16, 66)
                 if inside.text(row, col, 1) == '"']
        self.assertGreater(len(cover), 100)
        self.assertTrue(all(inside.attr(*c) == 0x0E for c in cover))
        water = [(row, col) for row in range(3, 17) for col in range(16, 66)
                 if inside.text(row, col, 1) == WATER]
        self.assertEqual(len(water), 44)  # the whole lake
        self.assertTrue(all(inside.attr(*w) == 0x70 for w in water))
        self.assertEqual(inside.attr(10, 18), 0x0E)
        self.assertEqual(on_cover.text(10, 18, 1), PLAYER)
        self.assertEqual(off_cover.text(10, 18, 2), '"' + PLAYER)
        self.assertEqual(off_cover.attr(10, 18), 0x02)
        self.check_way_out(inside, barred, back, 29, (6, 45))


CASTLE_IN = START + "QQQMMQMIIIMQMMMQ"
TO_THE_STAIRS = "M55MMQIMMQQQIM555QQI5IIIM"


class Castle(GameTestCase):
    def test_the_first_floor_its_door_and_the_stairs_up(self):
        r = self.run_program("ISKARN30", CASTLE_IN + "{dump}K{dump}" + TO_THE_STAIRS +
                             "{dump}x{dump}D{dump}U{dump}")
        floor, barred, stairs, ignored, blocked, floor2 = r.screens[:6]
        self.assertEqual(floor.text(18, 18, 41), "   The CASTLE of SCYLFDUN ... floor:  1  ")
        self.assertEqual(floor.attrs_of(18, 18, 41), [0x70] * 41)
        self.assertEqual(floor.text(2, 26, 23), "\u2584" * 23)
        self.assertEqual(floor.text(17, 26, 23), "\u2580" * 23)
        self.assertEqual(floor.text(3, 27, 2), "\u2229" + PLAYER)  # the door, and just inside
        self.assertEqual(floor.attr(3, 27), 0x0C)
        self.assertEqual(floor.text(3, 46, 2), " \u2261")  # the stairs, top right
        self.assertEqual(floor.attr(3, 47), 0x0B)
        self.assertEqual([row[:25] + row[48:] for row in floor.rows[:17]], [" " * 57] * 17)
        # Walls: vertical ones end with row 15, the two cross walls open at 31, 41 and 45.
        self.assertEqual(floor.text(16, 28, 19), " " * 19)
        for row in (8, 13):
            self.assertEqual(floor.text(row, 28, 2), "  ")
            self.assertEqual([floor.text(row, c, 1) for c in (31, 41, 45)], [" "] * 3)
        self.assertEqual(barred.rows[:18], floor.rows[:18])
        self.assertEqual(stairs.text(3, 47, 1), PLAYER)
        self.assertEqual(stairs.row(24), "   A stairway...up or down (U/D) ?".ljust(80))
        self.assertEqual(ignored.rows, stairs.rows)
        self.assertEqual(blocked.rows[:18], stairs.rows[:18])  # floor 1 has no way down
        self.assertEqual(blocked.row(24), stairs.row(24))
        self.assertEqual(floor2.text(18, 18, 41), "   The CASTLE of SCYLFDUN ... floor:  2  ")
        self.assertEqual(floor2.text(3, 47, 1), PLAYER)  # on the frame, where he took the stairs
        self.assertEqual(floor2.text(16, 27, 2), "\u2261 ")  # odd level: stairs bottom left
        self.assertEqual(floor2.text(3, 27, 1), "\u2588")  # no door above floor 1
        self.assertEqual(floor2.row(24), "   Your move ... which direction ?".ljust(80))


DROWN = (FOREST_IN + "III5II555MI55MII5I5M5MM5MMQI55MMMQQQ55QQQQI" + "{dump}" +
         "M5K55M5K555M5K5MKMKM")


class Drowning(GameTestCase):
    def test_wading_costs_stamina_until_the_lake_drowns_him(self):
        r = self.run_program("ISKARN30", DROWN + "{dump}")
        wading, chronicle = r.screens[:2]
        at = wading.find(PLAYER)
        self.assertEqual(at, (9, 45))
        self.assertEqual(wading.attr(*at), 0x70)  # the player is drawn in the water's colours
        self.assertEqual(wading.text(22, 28, 18), "STAMINA     = 103 ")
        self.assertEqual(chronicle.row(9)[:80], " 1 BRAND-WARRIOR      \u2502 0\u2502    51\u2502"
                                                "     5\u2502  0\u2502    50\u2502 0\u2502    7\u2502"
                                                "N(0)N\u2502DROWNING      ")
        log = self.read_file("ISKARN90.LOG")
        self.assertTrue(log.startswith(b'"BRAND","WARRIOR",0,51,50,5,0,7,0,0,0,"DROWNING",0,4,1\r\n'),
                        log)


if __name__ == "__main__":
    unittest.main()
