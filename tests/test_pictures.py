"""The README's pictures: tools/dump-to-svg draws a dump cell by cell on an exact grid, and the
pictures committed in doc/pictures are what the programs draw today (`make pictures` makes them
anew)."""

import filecmp
import importlib.machinery
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

from iskarn_harness import BIN, SOURCE

SVG = "{http://www.w3.org/2000/svg}"


def load_tool(name):
    path = os.path.join(SOURCE, "tools", name)
    loader = importlib.machinery.SourceFileLoader(name.replace("-", "_"), path)
    spec = importlib.util.spec_from_loader(loader.name, loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


dump_to_svg = load_tool("dump-to-svg")


def dump_text(cells):
    """A dump of a blank screen (light grey on black) with the given {(row, col): (glyph,
    attribute)} cells, 1-based."""
    rows = [[" "] * 80 for _ in range(25)]
    attrs = [["07"] * 80 for _ in range(25)]
    for (row, col), (glyph, attr) in cells.items():
        rows[row - 1][col - 1] = glyph
        attrs[row - 1][col - 1] = "%02x" % attr
    return "\n".join(["=== screen ==="] + ["".join(r) for r in rows] + ["=== attributes ==="]
                     + ["".join(a) for a in attrs] + ["=== end ===", ""])


class DumpToSvg(unittest.TestCase):
    def draw(self, cells):
        dump = dump_to_svg.parse_dumps("program output\n" + dump_text(cells))[0]
        root = ElementTree.fromstring(dump_to_svg.to_svg(dump, "a <test> & more"))
        self.assertEqual(root.findtext(SVG + "title"), "a <test> & more")
        glyphs = {}
        for group in root.iter(SVG + "g"):
            for text in group.findall(SVG + "text"):
                glyphs[(float(text.get("x")), float(text.get("y")))] = (text.text,
                                                                        group.get("fill"))
        # In drawing order: a cell's foreground block lies over its background.
        rects = [(float(r.get("x", 0)), float(r.get("y", 0)), float(r.get("width")),
                  float(r.get("height")), r.get("fill"), r.get("fill-opacity"))
                 for r in root.iter(SVG + "rect")]
        self.assertEqual(rects[0], (0, 0, 800, 500, "#000000", None))
        return root, glyphs, rects[1:]

    def test_each_glyph_and_background_at_its_cell(self):
        root, glyphs, rects = self.draw({
            (1, 1): ("A", 0x1E),    # yellow on blue
            (1, 2): ("&", 0x9C),    # blinking light red on blue: drawn in its on phase
            (1, 3): ("<", 0x1E),    # the same background as column 1 joins it into one run
            (12, 40): ("\u263a", 0x0F),
            (25, 80): ("Z", 0x70),  # black on light grey, the last cell
            (5, 5): (" ", 0x40),    # a blank on red: a red cell, no glyph
            (6, 6): ("x", 0x22),    # green on green: nothing to see, no glyph
        })
        self.assertEqual((root.get("width"), root.get("height")), ("800", "500"))
        cell = (dump_to_svg.CELL_WIDTH, dump_to_svg.CELL_HEIGHT)
        baseline = dump_to_svg.BASELINE

        def centre(row, col):
            return ((col - 0.5) * cell[0], (row - 1) * cell[1] + baseline)

        self.assertEqual(glyphs, {
            centre(1, 1): ("A", "#FFFF55"),
            centre(1, 2): ("&", "#FF5555"),
            centre(1, 3): ("<", "#FFFF55"),
            centre(12, 40): ("\u263a", "#FFFFFF"),
            centre(25, 80): ("Z", "#000000"),
        })
        self.assertEqual(rects, [
            (0, 0, 3 * cell[0], cell[1], "#0000AA", None),
            (4 * cell[0], 4 * cell[1], cell[0], cell[1], "#AA0000", None),
            (5 * cell[0], 5 * cell[1], cell[0], cell[1], "#00AA00", None),
            (79 * cell[0], 24 * cell[1], cell[0], cell[1], "#AAAAAA", None),
        ])

    def test_block_glyphs_fill_their_part_of_the_cell(self):
        w, h = dump_to_svg.CELL_WIDTH, dump_to_svg.CELL_HEIGHT
        _, glyphs, rects = self.draw({
            (2, 1): ("\u2588", 0x02), (2, 2): ("\u2588", 0x02), (2, 3): ("\u2588", 0x0E),
            (3, 1): ("\u2580", 0x0B), (3, 2): ("\u2580", 0x0B),
            (4, 1): ("\u2584", 0x04), (4, 3): ("\u2584", 0x04),
            (5, 1): ("\u258c", 0x0F), (5, 2): ("\u258c", 0x0F),
            (6, 1): ("\u2590", 0x8F),
            (7, 1): ("\u2593", 0x1E),
        })
        self.assertEqual(glyphs, {})
        self.assertEqual(rects, [
            (0, 6 * h, w, h, "#0000AA", None),            # the shaded cell's background
            (0, h, 2 * w, h, "#00AA00", None),            # a run of full blocks of one colour
            (2 * w, h, w, h, "#FFFF55", None),
            (0, 2 * h, 2 * w, h / 2, "#55FFFF", None),    # upper halves join along the row
            (0, 3.5 * h, w, h / 2, "#AA0000", None),      # lower halves apart stay apart
            (2 * w, 3.5 * h, w, h / 2, "#AA0000", None),
            (0, 4 * h, w / 2, h, "#FFFFFF", None),        # left halves never join
            (w, 4 * h, w / 2, h, "#FFFFFF", None),
            (w / 2, 5 * h, w / 2, h, "#FFFFFF", None),    # blinking: shown on
            (0, 6 * h, w, h, "#FFFF55", "0.75"),          # the dark shade over its background
        ])

    def test_the_command_draws_the_chosen_dump(self):
        two = dump_text({(1, 1): ("1", 0x07)}) + dump_text({(1, 1): ("2", 0x07)})
        tool = os.path.join(SOURCE, "tools", "dump-to-svg")
        for index, glyph in (("0", "1"), ("-1", "2")):
            drawn = subprocess.run([sys.executable, tool, "--index", index], input=two,
                                   capture_output=True, text=True, check=True)
            self.assertIn(">%s</text>" % glyph, drawn.stdout)
        broken = subprocess.run([sys.executable, tool], input="=== screen ===\nshort\n",
                                capture_output=True, text=True)
        self.assertNotEqual(broken.returncode, 0)
        self.assertIn("malformed dump", broken.stderr)


class CommittedPictures(unittest.TestCase):
    def test_pictures_match_what_the_programs_draw(self):
        for program in ("launcher", "ISKARN01", "ISKARN30"):
            if not os.path.exists(os.path.join(BIN, program)):
                self.skipTest("%s is not built" % program)
        committed = os.path.join(SOURCE, "doc", "pictures")
        fresh = tempfile.mkdtemp(prefix="iskarn-pictures-")
        self.addCleanup(shutil.rmtree, fresh, True)
        made = subprocess.run([sys.executable, os.path.join(SOURCE, "tools", "make-pictures"),
                               BIN, fresh], capture_output=True, text=True, timeout=300)
        self.assertEqual(made.returncode, 0, made.stderr)
        names = sorted(os.listdir(fresh))
        self.assertEqual(names, ["chronicle.svg", "fight.svg", "land.svg", "menu.svg",
                                 "splash.svg"])
        self.assertEqual(sorted(n for n in os.listdir(committed) if n.endswith(".svg")), names)
        match, mismatch, errors = filecmp.cmpfiles(committed, fresh, names, shallow=False)
        self.assertEqual(mismatch + errors, [],
                         "the programs draw these pictures differently now: run `make pictures`")


if __name__ == "__main__":
    unittest.main()
