"""What the menu program draws, as the tests of the menu and the pager expect it."""

import os
import struct

from iskarn_harness import SOURCE

BOX_TOP = "\u2554" + "\u2550" * 26 + "\u2557"
BOX_MIDDLE = "\u2551" + " " * 26 + "\u2551"
BOX_BOTTOM = "\u255a" + "\u2550" * 26 + "\u255d"
TITLE = "  *** The ISKARN ***  "
CHOICES = [
    (11, "  A  ", "  The Legend"),
    (13, "  B  ", "  Instructions"),
    (15, "  C  ", "  Play ... "),
    (17, " ESC ", "  EXIT"),
]
PROMPT = "Enter your choice ( A, B, C,  or ESC )"


def menu_cells():
    """{(row, col): (character, attribute)} of every cell the menu draws."""
    cells = {}

    def put(row, col, text, attr):
        for i, ch in enumerate(text):
            cells[(row, col + i)] = (ch, attr)

    put(3, 24, BOX_TOP, 0x02)
    put(5, 24, BOX_BOTTOM, 0x02)
    put(4, 24, BOX_MIDDLE, 0x02)
    put(4, 27, TITLE, 0x0C)
    for row, key, label in CHOICES:
        put(row, 33, key, 0x70)
        put(row, 33 + len(key), label, 0x0E)
    put(25, 1, PROMPT, 0x02)
    put(25, 1 + len(PROMPT), " ...", 0x0F)
    return cells


def differences_from_menu(screen):
    """The cells where `screen` is not the menu: drawn cells must match in glyph and colour,
    every other cell must be a blank on black."""
    wrong = []
    cells = menu_cells()
    for row in range(1, 26):
        for col in range(1, 81):
            ch, attr = screen.text(row, col, 1), screen.attr(row, col)
            if (row, col) in cells:
                if (ch, attr) != cells[(row, col)]:
                    wrong.append((row, col, ch, hex(attr)))
            elif ch != " " or attr & 0xF0:
                wrong.append((row, col, ch, hex(attr)))
    return wrong


FRAME_TOP = "\u250c" + "\u2500" * 72 + "\u2510"
FRAME_BOTTOM = "\u2514" + "\u2500" * 72 + "\u2518"
LEGEND_UP = "\u2191 (line up)   PgUp"
LEGEND_DOWN = "\u2193 (line dn)   PgDn"


def frame_faults(screen):
    """What is wrong with the pager's frame and key legend (all green on black)."""
    faults = []

    def expect(row, col, text):
        if screen.text(row, col, len(text)) != text:
            faults.append("row %d col %d: %r" % (row, col, screen.text(row, col, len(text))))
        elif screen.attrs_of(row, col, len(text)) != [0x02] * len(text):
            faults.append("row %d col %d: colours %r" % (row, col, screen.attrs_of(row, col, 3)))

    expect(1, 4, FRAME_TOP)
    for row in range(2, 23):
        expect(row, 4, "\u2502")
        expect(row, 77, "\u2502")
    expect(23, 4, FRAME_BOTTOM)
    expect(24, 4, "Active Keys:")
    expect(24, 20, "ESC")
    expect(24, 59, LEGEND_UP)
    expect(25, 59, LEGEND_DOWN)
    return faults


def window(screen):
    """The 18 rows of the text window (columns 10-70), trailing blanks removed."""
    return [screen.text(row, 10, 61).rstrip() for row in range(4, 22)]


def shipped_entries(name):
    """The entries of a shipped text, one per line: a quoted line loses its quotes."""
    with open(os.path.join(SOURCE, "data", name), "rb") as f:
        lines = f.read().split(b"\r\n")[:-1]
    entries = []
    for line in lines:
        line = line.lstrip(b" ")
        if line.startswith(b'"'):
            line = line[1 : line.index(b'"', 1)]
        entries.append(line)
    return entries


# The glyphs of codes 1-31, which Python's own code page 437 leaves as control characters.
LOW_GLYPHS = (
    "\u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642"
    "\u2640\u266a\u266b\u263c\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac"
    "\u21a8\u2191\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc"
)


def cp437_text(data):
    """Bytes of the game's character set as the dump shows them."""
    out = []
    for b in data:
        if b in (0, 32, 255):
            out.append(" ")
        elif b < 32:
            out.append(LOW_GLYPHS[b - 1])
        elif b == 127:
            out.append("\u2302")
        else:
            out.append(bytes([b]).decode("cp437"))
    return "".join(out)


def tone_bursts(path):
    """(seconds, hertz) of every stretch of sound in a WAV file written by the programs."""
    with open(path, "rb") as f:
        data = f.read()
    pos = 12
    samples = b""
    rate = 44100
    while pos + 8 <= len(data):
        chunk, size = data[pos : pos + 4], struct.unpack("<I", data[pos + 4 : pos + 8])[0]
        if chunk == b"fmt ":
            rate = struct.unpack("<I", data[pos + 12 : pos + 16])[0]
        elif chunk == b"data":
            samples = data[pos + 8 : pos + 8 + size]
        pos += 8 + size + (size & 1)
    values = struct.unpack("<%dh" % (len(samples) // 2), samples[: len(samples) // 2 * 2])
    bursts = []
    start = None
    for i, v in enumerate(values + (0,)):
        if v != 0 and start is None:
            start = i
        elif v == 0 and start is not None:
            burst = values[start:i]
            changes = sum(1 for a, b in zip(burst, burst[1:]) if (a > 0) != (b > 0))
            seconds = len(burst) / rate
            bursts.append((seconds, (changes + 1) / 2 / seconds))
            start = None
    return bursts
