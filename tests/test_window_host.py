"""The window host, iskarn-window, under a virtual X server: every cell of the window's picture
against the scripted console's dump of the same keys (glyph from GNU Unifont, the attribute's
colours, the ninth column), through the launcher, the menu, the legend, the chronicle and a game;
the gold message blinking; resizing and full screen keeping the 4:3 picture letterboxed; closing
the window mid-game; and the start-up failures. Each wait polls the window until what it waits for
shows, or a generous timeout passes. Skipped, saying why, only where Xvfb cannot start.
"""

import configparser
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import iskarn_harness as h  # noqa: E402
import window_harness as w  # noqa: E402
from game_case import record, sounded_samples  # noqa: E402

APP_ID = "io.github.iskarn.Iskarn"  # the desktop entry's name

# A character who died: the chronicle's table shows it (with its lines and corners) and the game
# menu offers a new game first.
OLD_CHRONICLE = record("OLDHAND", "WARRIOR", 12, 40, 100, 5, 26, 24, 0, 0, 0, "a TROLL", 0, 4, 1)

# From the launcher to the land of the first game: (what shows, xdotool keys, key script).
TO_THE_LAND = [
    ("the menu", ["Return"], "{Enter}"),
    ("the chronicle and the game menu", ["c"], "C"),
    ("the name field", ["a"], "A"),
    ("the character types", ["b", "r", "a", "n", "d", "Return"], "brand{Enter}"),
    ("the sound question", ["4"], "4"),
    ("the land", ["n"], "n"),
]
# Three steps down the path from the west castle and two back: no chance on the path.
ALONG_THE_PATH = [("a step along the path", ["Next"], "{PgDn}")] * 3 + [
    ("a step back along the path", ["Home"], "{Home}")] * 2
# Then off the path, up and down between two squares (U, D), retreating from the monsters met (r),
# until the last step of this walk of seed 1's first game finds a hoard of gold.
OFF_THE_PATH = "UUDUDUrDUDrUDUDUDrUDUDUDUDUDUD"
GOLD = (24, 14, " GOLD! ")  # row, column, text of the blinking word
STEP_KEYS = {"U": ("Up", "{Up}"), "D": ("Down", "{Down}"), "r": ("R", "R")}


def skip_reason():
    return w.missing_tools() or (None if os.path.exists(h.program("iskarn-window"))
                                 else "iskarn-window is not built")


class WindowTestCase(h.GameDiskTestCase):
    chronicle = OLD_CHRONICLE
    display = None
    font = None

    @classmethod
    def setUpClass(cls):
        reason = skip_reason()
        if reason:
            raise unittest.SkipTest(reason)
        try:
            cls.display = w.VirtualDisplay()
        except OSError as error:
            raise unittest.SkipTest("Xvfb cannot start here: %s" % error)
        cls.font = w.Font()

    @classmethod
    def tearDownClass(cls):
        if cls.display:
            cls.display.close()

    def setUp(self):
        super().setUp()
        for name in ("launcher", "ISKARN01", "ISKARN30"):
            self.require_program(name)

    def start_host(self, env=None, command=None, disk=None):
        host = w.Host(self.display.name, disk or self.disk, env, command)
        self.addCleanup(host.close)
        host.find_window()
        return host

    def expected_screens(self, stages):
        """What the scripted console dumps from the launcher on a copy of this disk at the start
        and after each stage's keys (each its own run: a hand-over adds a dump of its own)."""
        copy = tempfile.mkdtemp(prefix="iskarn-window-expected-")
        self.addCleanup(shutil.rmtree, copy, True)
        screens = []
        script = ""
        for keys in [""] + [k for _, _, k in stages]:
            script += keys
            for name in os.listdir(self.disk):
                shutil.copy(os.path.join(self.disk, name), copy)
            result = h.run("launcher", script + "{dump}", copy)
            self.assertEqual(result.status, 3, result.stderr)
            screens.append(result.screens[-2])  # the last is the dump at the script's end
        return screens

    def wait_for_screen(self, host, screen, what, sampler=None):
        """Polls the window until each of its 2000 cells shows what the dump's cell shows."""
        sampler = sampler or w.Sampler(*host.geometry())
        last = []

        def matches():
            image = host.screenshot()
            last[:] = [image, w.mismatches(self.font, sampler, image, screen)]
            return not last[1]

        try:
            w.wait_for(matches, what)
        except AssertionError:
            cells = last[1] if last else []
            self.fail("the window does not show %s: %d cells differ, first %s; expected:\n%s"
                      % (what, len(cells), cells[:8], screen))
        return last[0]

    def drive(self, host, stages, screens, sampler=None):
        """Types each stage's keys and waits for its screen; screens[i] belongs to stages[i]."""
        for (what, keys, _), screen in zip(stages, screens):
            host.keys(*keys)
            self.wait_for_screen(host, screen, what, sampler)


class JourneyTest(WindowTestCase):
    def test_every_screen_shows_cell_by_cell_what_the_scripted_console_dumps(self):
        stages = (
            [("the menu", ["Return"], "{Enter}"),
             ("the legend", ["a"], "A"),
             ("the legend a line on, by the keypad's 2", ["KP_Down"], "{Down}"),
             ("the menu again", ["Escape"], "{Esc}")]
            + TO_THE_LAND[1:] + ALONG_THE_PATH
            + [("the menu after the game", ["Escape"], "{Esc}")])
        screens = self.expected_screens(stages)
        host = self.start_host()
        image = self.wait_for_screen(host, screens[0], "the splash")
        self.assertEqual((image.width, image.height), (1440, 1080),
                         "the first window is twice 720 x 540 on a 1920 x 1080 desktop")
        self.drive(host, stages, screens[1:])
        host.keys("Escape")
        self.assertEqual(host.wait(), 0, host.finish_output())
        self.assertEqual(self.read_file("ISKARN90.LOG"), OLD_CHRONICLE)


class BlinkTest(WindowTestCase):
    def test_the_gold_message_blinks_and_nothing_else_changes(self):
        walk = [("step %d off the path (%s)" % (i + 1, c), [STEP_KEYS[c][0]], STEP_KEYS[c][1])
                for i, c in enumerate(OFF_THE_PATH)]
        stages = TO_THE_LAND + ALONG_THE_PATH + walk
        screens = self.expected_screens(stages)
        treasure = screens[len(stages)].text(21, 4, 14)
        self.assertEqual(treasure, "TREASURE   = 1", "the last step's find, by the scripted console")
        host = self.start_host()
        sampler = w.Sampler(*host.geometry())
        self.wait_for_screen(host, screens[0], "the splash", sampler)
        # Every stage but the last; the last one's message shows while the game pauses.
        self.drive(host, stages[:-1], screens[1:len(stages)], sampler)
        host.keys(*stages[-1][1])

        row, col, word = GOLD
        before = screens[len(stages) - 1]
        message = "   A hoard of"

        def phase_of(image):
            """'on' or 'off' while the message shows, else None."""
            for k, char in enumerate(message):
                if char != " " and sampler.cell(image, row, 1 + k) != w.cell_pixels(self.font, char, 2):
                    return None
            cells = [sampler.cell(image, row, col + k) for k in range(len(word))]
            if cells == [w.cell_pixels(self.font, c, 0x8E, True) for c in word]:
                return "on"
            if cells == [w.cell_pixels(self.font, c, 0x8E, False) for c in word]:
                return "off"
            return None

        seen = {}

        def both_phases():
            image = host.screenshot()
            phase = phase_of(image)
            if phase:
                seen.setdefault(phase, image)
            return len(seen) == 2

        try:
            w.wait_for(both_phases, "the gold message in both blink phases")
        except AssertionError:
            self.fail("the gold message was not seen in both blink phases, only in %s" % sorted(seen))
        on, off = seen["on"], seen["off"]
        differing = [(r, c) for r in range(1, 26) for c in range(1, 81)
                     if sampler.cell(on, r, c) != sampler.cell(off, r, c)]
        self.assertEqual(differing, [(row, col + k) for k in range(len(word)) if word[k] != " "])
        # Outside the message rows the picture is the screen of the step before, with the hero
        # moved (rows 1-18 hold the map and the figure; the panel is drawn again after the pause).
        for r in range(19, 23):
            for c in range(1, 81):
                self.assertEqual(sampler.cell(on, r, c),
                                 w.cell_pixels(self.font, before.text(r, c, 1), before.attr(r, c)),
                                 (r, c))
        self.wait_for_screen(host, screens[len(stages)], "the next turn's prompt after the pause",
                             sampler)


class ResizeTest(WindowTestCase):
    def test_resized_and_full_screen_the_picture_stays_4_to_3_in_black_bars(self):
        splash = self.expected_screens([])[0]
        host = self.start_host()
        self.wait_for_screen(host, splash, "the splash")
        steps = [
            ("resized wider than 4:3", lambda: host.xdotool("windowsize", host.window, 1600, 900),
             (1600, 900)),
            ("Alt+Enter: full screen", lambda: host.keys("alt+Return"), (1920, 1080)),
            ("Alt+Enter again: the window as it was", lambda: host.keys("alt+Return"), (1600, 900)),
            ("F11: full screen", lambda: host.keys("F11"), (1920, 1080)),
            ("F11 again", lambda: host.keys("F11"), (1600, 900)),
            ("resized taller than 4:3", lambda: host.xdotool("windowsize", host.window, 800, 1000),
             (800, 1000)),
            ("resized to 1280 x 800", lambda: host.xdotool("windowsize", host.window, 1280, 800),
             (1280, 800)),
        ]
        for what, act, size in steps:
            act()
            w.wait_for(lambda: host.geometry() == size, "%s: a window of %s" % (what, size))
            sampler = w.Sampler(*size)
            image = self.wait_for_screen(host, splash, "the splash, " + what, sampler)
            self.assertTrue(sampler.bars_black(image), what)
            if size != (1920, 1080):
                self.assertNotEqual(sampler.box[2:], size, "%s: the picture is letterboxed" % what)
        host.keys("Escape")
        self.assertEqual(host.wait(), 0, host.finish_output())


class CloseTest(WindowTestCase):
    def closed_mid_game(self, close, host_status=1):
        stages = TO_THE_LAND + ALONG_THE_PATH[:1]
        screens = self.expected_screens(stages)
        host = self.start_host()
        self.wait_for_screen(host, screens[0], "the splash")
        self.drive(host, stages, screens[1:])
        program = host.program_pid()
        close(host)
        status = host.wait()
        # The program's standard error is the host's, read to its end: the program has ended.
        errors = host.finish_output()
        self.assertEqual(status, host_status, errors)
        self.assertIn("The ISKARN lost its window", errors)
        self.assertNotIn("X Error", errors, "a window already gone is no error to report")

        def ended():
            try:
                with open("/proc/%d/stat" % program) as f:
                    return f.read().rsplit(")", 1)[1].split()[0] == "Z"
            except FileNotFoundError:
                return True

        w.wait_for(ended, "the program to end")
        self.assertEqual(self.read_file("ISKARN90.LOG"), OLD_CHRONICLE)
        self.assertEqual(sorted(os.listdir(self.disk)), ["IS01.TXT", "IS02.TXT", "ISKARN90.LOG"])

    def test_the_close_button_ends_the_program_as_a_lost_terminal_does_and_the_host_with_0(self):
        # The player's ordinary way to quit a desktop program: not a failure.
        def close(host):
            x = w.X11(self.display.name)
            try:
                x.request_close(host.window)
            finally:
                x.close()

        self.closed_mid_game(close, host_status=0)

    def test_a_window_destroyed_from_outside_ends_the_program_the_same_way_with_status_1(self):
        self.closed_mid_game(lambda host: host.xdotool("windowclose", host.window))

    def test_the_host_killed_ends_the_program_the_same_way(self):
        self.closed_mid_game(lambda host: host.process.kill(), host_status=-9)


class DesktopTest(WindowTestCase):
    """What a desktop sees of the window: the desktop entry's class, the project's icon, and the
    smallest size a window manager should let it take."""

    def test_the_window_has_the_desktop_entrys_class_the_castle_icon_and_a_minimum_size(self):
        host = self.start_host()
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(os.path.join(h.SOURCE, "desktop", APP_ID + ".desktop"))
        self.assertEqual(entry["Desktop Entry"]["StartupWMClass"], APP_ID)
        self.assertEqual(self.xprop(host, "WM_CLASS"),
                         'WM_CLASS(STRING) = "%s", "%s"' % (APP_ID, APP_ID))
        self.assertIn("program specified minimum size: 720 by 540",
                      self.xprop(host, "WM_NORMAL_HINTS"))

        words = [int(v) for v in self.xprop(host, "-notype", "-f", "_NET_WM_ICON", "32c",
                                             "=$0+", "_NET_WM_ICON").split("=", 1)[1].split(",")]
        size = words[0]
        self.assertEqual((words[0], words[1]), (size, size))
        self.assertEqual(size % 16, 0)
        pixels = words[2:2 + size * size]
        unit = size // 16
        expected = svg_units(os.path.join(h.SOURCE, "desktop", APP_ID + ".svg"))

        def shown(u, v):
            pixel = pixels[(v * unit + unit // 2) * size + u * unit + unit // 2]
            return pixel & 0xFFFFFF if pixel >> 24 == 0xFF else None if pixel >> 24 == 0 else pixel

        self.assertEqual([[shown(u, v) for u in range(16)] for v in range(16)], expected,
                         "the icon is the desktop entry's, unit by unit")
        self.assertEqual(pixels[0] >> 24, 0, "the tile's corners are rounded off")
        host.keys("Escape")
        self.assertEqual(host.wait(), 0, host.finish_output())

    def xprop(self, host, *args):
        completed = subprocess.run([w.XPROP, "-id", str(host.window)] + list(args),
                                   env=host.environment, capture_output=True, timeout=w.TIMEOUT)
        self.assertEqual(completed.returncode, 0, completed.stderr)
        return completed.stdout.decode().strip()


def svg_units(path):
    """The colour at the centre of each of the 16 x 16 units of the icon's 64 x 64 drawing (None
    where the tile is transparent): its rectangles and its one path of straight lines, painted in
    order (fills inherited from their group)."""
    ns = "{http://www.w3.org/2000/svg}"
    colours = [[None] * 16 for _ in range(16)]

    def paint(inside, fill):
        for v in range(16):
            for u in range(16):
                if inside(u * 4 + 2.5, v * 4 + 2.5):  # the centre of pixel 2 of the unit
                    colours[v][u] = int(fill.lstrip("#"), 16)

    def walk(element, fill):
        fill = element.get("fill", fill)
        if element.tag == ns + "rect":
            x, y = float(element.get("x", 0)), float(element.get("y", 0))
            width, height = float(element.get("width")), float(element.get("height"))
            paint(lambda px, py: x <= px < x + width and y <= py < y + height, fill)
        elif element.tag == ns + "path":
            polygon = path_points(element.get("d"))
            paint(lambda px, py: point_in_polygon(px, py, polygon), fill)
        for child in element:
            if child.tag != ns + "defs":
                walk(child, fill)

    root = ET.parse(path).getroot()
    walk(root, None)
    # The tile's clip: a square with rounded corners.
    tile = root.find("%sdefs/%sclipPath/%srect" % (ns, ns, ns))
    size, radius = float(tile.get("width")), float(tile.get("rx"))
    for v in range(16):
        for u in range(16):
            px, py = u * 4 + 2.5, v * 4 + 2.5
            cx, cy = min(max(px, radius), size - radius), min(max(py, radius), size - radius)
            if (px - cx) ** 2 + (py - cy) ** 2 > radius ** 2:
                colours[v][u] = None
    return colours


def path_points(d):
    """The corners of a path of M, V, H, v, h, z commands."""
    tokens = re.findall(r"[MVHvhz]|-?\d+(?:\.\d+)?", d)
    points, x, y, i = [], 0.0, 0.0, 0
    while i < len(tokens):
        command = tokens[i]
        if command == "z":
            break
        if command == "M":
            x, y = float(tokens[i + 1]), float(tokens[i + 2])
            i += 3
        else:
            value = float(tokens[i + 1])
            i += 2
            if command == "V":
                y = value
            elif command == "H":
                x = value
            elif command == "v":
                y += value
            elif command == "h":
                x += value
            else:
                raise AssertionError("a path command the test does not read: %s" % command)
        points.append((x, y))
    return points


def point_in_polygon(px, py, polygon):
    inside = False
    for (x1, y1), (x2, y2) in zip(polygon, polygon[1:] + polygon[:1]):
        if (y1 > py) != (y2 > py) and px < x1 + (py - y1) * (x2 - x1) / (y2 - y1):
            inside = not inside
    return inside


class WeightTest(WindowTestCase):
    """Without a graphics processor (as in this virtual X server) no software OpenGL is loaded."""

    def test_no_software_opengl_is_loaded_without_a_gpu(self):
        if any(name.startswith("renderD") for name in
               (os.listdir("/dev/dri") if os.path.isdir("/dev/dri") else [])):
            self.skipTest("this machine has a render node: a GPU may draw here")
        splash = self.expected_screens([])[0]
        host = self.start_host()
        self.wait_for_screen(host, splash, "the splash")
        with open("/proc/%d/maps" % host.process.pid) as f:
            libraries = {line.split()[-1] for line in f if "/" in line}
        software_gl = sorted(p for p in libraries if p.endswith("_dri.so") or "libLLVM" in p)
        self.assertEqual(software_gl, [])
        host.keys("Escape")
        self.assertEqual(host.wait(), 0, host.finish_output())


class SmallWindowTest(WindowTestCase):
    def test_below_scale_1_the_picture_is_averaged_not_cut(self):
        # A bare X server lets the window be made smaller than its minimum (a window manager would
        # not); at 1200 x 500 the picture is 666 pixels wide. Nearest neighbour would show only the
        # 16 colours, losing a column in 13; averaged, a letter's edges take blended shades.
        splash = self.expected_screens([])[0]
        host = self.start_host()
        self.wait_for_screen(host, splash, "the splash")
        host.xdotool("windowsize", host.window, 1200, 500)
        w.wait_for(lambda: host.geometry() == (1200, 500), "a window of 1200 x 500")
        palette = set(w.PALETTE)

        def blended():
            image = host.screenshot()
            vx, vy, vw, vh = w.viewport(1200, 500)
            shades = set()
            for y in range(vy, vy + vh):
                shades.update(image.row(y)[vx:vx + vw])
            return len(shades - palette) > 20

        w.wait_for(blended, "the picture averaged")
        host.keys("Escape")
        self.assertEqual(host.wait(), 0, host.finish_output())


class BreakKeyTest(WindowTestCase):
    chronicle = b""  # the game asks for a character at once

    def test_ctrl_c_silences_the_start_tune_at_once(self):
        sound_dir = tempfile.mkdtemp(prefix="iskarn-window-sound-")
        self.addCleanup(shutil.rmtree, sound_dir, True)
        wav = os.path.join(sound_dir, "sound.wav")
        stages = [("the menu", ["Return"], "{Enter}"),
                  ("the name field", ["c"], "C"),
                  ("the character types", ["b", "r", "a", "n", "d", "Return"], "brand{Enter}"),
                  ("the sound question", ["4"], "4"),
                  ("the land, after the tune and its pauses", ["y"], "y"),
                  ("the menu after the game", ["Escape"], "{Esc}")]
        screens = self.expected_screens(stages)
        host = self.start_host({"ISKARN_SOUND_FILE": wav})
        sampler = w.Sampler(*host.geometry())
        self.wait_for_screen(host, screens[0], "the splash", sampler)
        self.drive(host, stages[:-2], screens[1:-2], sampler)
        host.keys("y")
        # The tune starts as "Good luck" shows; the pauses after it only watch the clock for
        # about three seconds before the turn loop polls the keyboard again.
        greeting = "Good luck BRAND"
        w.wait_for(lambda: self.shows(host.screenshot(), sampler, 21, 4, greeting, 2),
                   "the greeting")
        seen = time.monotonic()
        host.keys("ctrl+c")
        sent = time.monotonic()
        self.wait_for_screen(host, screens[-2], "the land", sampler)
        polled = time.monotonic()
        # Esc hands over to the menu program, which the game's sound file is closed for.
        self.drive(host, stages[-1:], screens[-1:], sampler)
        host.keys("Escape")
        self.assertEqual(host.wait(), 0, host.finish_output())
        sounded = sounded_samples(wav) / 44100.0
        self.assertGreater(polled - sent, 1.0, "the pauses were too short to tell")
        self.assertLess(sounded, sent - seen + 0.5,
                        "%.2f s sounded: the break sent %.2f s after the greeting showed did not "
                        "stop the tune" % (sounded, sent - seen))

    def shows(self, image, sampler, row, col, text, attr):
        return all(sampler.cell(image, row, col + k) == w.cell_pixels(self.font, c, attr)
                   for k, c in enumerate(text))


class StartFailureTest(WindowTestCase):
    def test_a_font_not_a_file_or_no_display_is_a_message_and_status_1_before_any_window(self):
        missing = os.path.join(self.disk, "no-such-font.psf")
        fifo = os.path.join(self.disk, "font.fifo")
        os.mkfifo(fifo)  # nobody writes it: opening it to read would wait for ever
        cases = [
            ({"ISKARN_FONT": missing},
             "iskarn-window: cannot read the font %s: No such file or directory" % missing),
            ({"ISKARN_FONT": self.disk},
             "iskarn-window: cannot read the font %s: it is a directory" % self.disk),
            ({"ISKARN_FONT": fifo},
             "iskarn-window: cannot read the font %s: it is not a regular file" % fifo),
            ({"DISPLAY": ":%d" % (90000 + os.getpid() % 1000)}, "iskarn-window: cannot open a window"),
        ]
        for env, message in cases:
            with self.subTest(env=env):
                environment = dict(os.environ, DISPLAY=self.display.name, ISKARN_DATA=self.disk)
                environment.update(env)
                completed = subprocess.run([h.program("iskarn-window")], env=environment,
                                           capture_output=True, timeout=w.TIMEOUT)
                self.assertEqual(completed.returncode, 1)
                self.assertIn(message, completed.stderr.decode())
                search = subprocess.run([w.XDOTOOL, "search", "--name", "^%s$" % w.TITLE],
                                        env=dict(os.environ, DISPLAY=self.display.name),
                                        capture_output=True, timeout=w.TIMEOUT)
                self.assertEqual(search.stdout, b"", "a window was opened")


if __name__ == "__main__":
    unittest.main()
