#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/ from inputs the system
really meets: key scripts as the tests and players write them, the chronicle's records and the
pager's texts, the tunes the game plays, and what terminals send for the keys the game knows.
The seeds are kept in the repository; run this again after changing the inputs listed here.

    fuzz/make_corpus.py [CORPUS_DIR]
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data")

# -- key scripts ------------------------------------------------------------------------------

KEY_SCRIPTS = {
    "menu_cycle": "{Enter}{dump}A{dump}{Esc}{dump}CHERO{Enter}1N{dump}{Esc}{dump}{Esc}",
    "splash_keys": "xA {F1}{Up}{Tab}{Space}{dump}{Esc}",
    "new_warrior_walk": "brand{Enter}4yHHH{dump}{wait 6}{dump}QG{dump}YY",
    "fight_keys": "brand{Enter}4nHBLS1S2S3AR{wait 0.3}{wait 15}{dump}",
    "named_keys": "{Up}{Down}{Left}{Right}{Home}{End}{PgUp}{PgDn}{Ins}{Del}{Backspace}{Break}",
    "function_keys": "{F1}{F2}{F3}{F4}{F5}{F6}{F7}{F8}{F9}{F10}",
    "control_keys": "{Ctrl-A}{Ctrl-C}{Ctrl-Z}{ctrl-m}{ENTER}{esc}",
    "codes": "{code 0}{code 13}{code 127}{code 255}{{x{{",
    "line_ends": "A\r\nB\nC\r{dump}\n",
    "recording": "{# chronicle: empty}{program ISKARN30}{at 1.5}b{at 2}r{at 10.25}{Enter}",
    "bad_token": "{Bogus}",
    "bad_wait": "{wait 1.2.3}",
    "bad_code": "{code 256}",
    "unfinished": "{wait 5",
    "overlong": "{" + "x" * 41 + "}",
}

# -- text-file fields -------------------------------------------------------------------------
# The target's first byte says which fields it reads as numbers (bit i for field i, cyclically);
# the chronicle and the pager read every field as a string.

ALL_STRINGS = b"\x00"
CHRONICLE_ITEMS = b"\xfc"  # two strings, then numbers, as a record's first items are


def record(*items):
    text = []
    for item in items:
        text.append('"%s"' % item if isinstance(item, str) else str(item))
    return (",".join(text) + "\r\n").encode("latin-1")


BRAND = record("BRAND", "WARRIOR", 3, 120, 350, 25, 31, 24, 0, 2, 1, " ", 113, 4, 1234)
ALDA = record("ALDA", "WIZARD", -2.5, 4000, 0, 1e9, 20, 25, 1, 6, 0, "drowned", 0, 1, -32768)


def text_head(name, size):
    with open(os.path.join(DATA, name), "rb") as f:
        return f.read(size)


FIELDS = {
    "chronicle_one": ALL_STRINGS + BRAND,
    "chronicle_nine": ALL_STRINGS + (BRAND + ALDA) * 4 + BRAND,
    "chronicle_end_byte": ALL_STRINGS + BRAND + b"\x1a" + ALDA,
    "chronicle_as_numbers": CHRONICLE_ITEMS + BRAND,
    "chronicle_cut": ALL_STRINGS + BRAND[:23],
    "legend": ALL_STRINGS + text_head("IS01.TXT", 1200),
    "instructions": ALL_STRINGS + text_head("IS02.TXT", 1200),
    "numbers": b"\xff" + b" 12, -3.5 ,1E+3,2.5D-2,+.5,1e99,,\"7\",x\r\n",
    "record_over_lines": ALL_STRINGS + b'"A\r\nB",C\r\n"unclosed',
}

# -- music macros -----------------------------------------------------------------------------

MACROS = {
    "start_tune": "mbt100l4o2mla.b-8a8b-8o3c.fp8o2f.g8f8g8a8b-8a8gp8t100l4o2mla.b-8a8b-8o3c.fp8"
                  "o2a.g8f8g8ffp8",
    "barrier_tune": "mbo1mll64gabo2c8p8c8p8c8p16d16e8p16o1g16a8p8a8p8a8p8a8",
    "settings": "t120 o2 l4 a b- o3 c ms c mn mf",
    "accidentals": "o2a-g#g+o3c8.l8ab2",
    "blanks_and_case": "T 120 ; O2 ML A 8 .",
    "pauses": "p4p4.p0p0..p64",
    "fault": "mlo2ab C-",
    "large_number": "T99999999999",
}

# -- terminal input ---------------------------------------------------------------------------
# fuzz_terminal_keys reads the terminal's bytes from the front of its input and, from the back,
# the decoder's mode and for each run a control byte (low four bits the run's length, bit 4 take
# the keys, bit 5 flush, bit 6 one curses key code), the gap after it in milliseconds (0-50, more
# than 25 ends the burst) and, for a curses code, two more bytes.

ESC = b"\x1b"
KEY_MIN = 0o401
KEYPAD_DIGIT0 = 0x7000
LONG_GAP = 40  # a pause between key presses
SHORT_GAP = 3  # bytes of one sequence arriving in two reads


def key_runs(*presses, gap=LONG_GAP):
    """Each press as one run of bytes, a long gap after it."""
    return [(press, gap, 0) for press in presses]


def terminal_input(runs, utf8=True):
    front, back = bytearray(), [1 if utf8 else 0]
    for run, gap, flags in runs:
        if isinstance(run, int):  # a curses key code
            if run >= KEYPAD_DIGIT0:
                value = ((run - KEYPAD_DIGIT0) << 1) | 1
            else:
                value = (run - KEY_MIN) << 1
            back += [0x40 | flags, gap, value >> 8, value & 0xFF]
        else:
            assert len(run) < 16
            back += [len(run) | flags, gap]
            front += run
    return bytes(front) + bytes(reversed(back))


XTERM_CURSOR = [ESC + b"[" + c for c in (b"A", b"B", b"C", b"D", b"H", b"F")]
VT220_EDITING = [ESC + b"[%d~" % n for n in (1, 2, 3, 4, 5, 6)]
FUNCTION = [ESC + b"O" + bytes([c]) for c in b"PQRS"] + [
    ESC + b"[%d~" % n for n in (15, 17, 18, 19, 20, 21, 23, 24)]
KEYPAD = [ESC + b"O" + bytes([c]) for c in b"pqrstuvwxyMnjkmoX"]
TAKE, FLUSH = 0x10, 0x20

TERMINAL = {
    "xterm_cursor": terminal_input(key_runs(*XTERM_CURSOR)),
    "xterm_modified": terminal_input(key_runs(ESC + b"[1;5A", ESC + b"[1;2D", ESC + b"[5;3~",
                                              ESC + b"[Z", ESC + b"OA", ESC + b"OD")),
    "vt220_editing": terminal_input(key_runs(*VT220_EDITING)),
    "function_keys": terminal_input(key_runs(*FUNCTION)),
    "keypad_application": terminal_input(key_runs(*KEYPAD)),
    "linux_console": terminal_input(key_runs(*[ESC + b"[[" + c for c in (b"A", b"B", b"C", b"D",
                                                                           b"E")], ESC + b"[1~")),
    "rxvt": terminal_input(key_runs(ESC + b"[a", ESC + b"[b", ESC + b"Oc", ESC + b"[7~",
                                    ESC + b"[8~")),
    "typed_name": terminal_input(key_runs(b"brand", b"\r", b"4", b"y", b"\x7f", b"\x03", b"\x00")),
    "alt_letters": terminal_input(key_runs(ESC + b"x", ESC + b"Q", ESC + b"1")),
    "lone_esc": terminal_input(key_runs(ESC, ESC + ESC, ESC + b"\r")),
    "esc_then_late_bracket": terminal_input([(ESC, LONG_GAP, 0), (b"[A", LONG_GAP, 0)]),
    "sequence_split_in_one_burst": terminal_input([(ESC + b"[", SHORT_GAP, TAKE),
                                                   (b"1", SHORT_GAP, 0), (b"5~", LONG_GAP, 0)]),
    "burst_of_keys": terminal_input([(ESC + b"[A" + ESC + b"[B" + ESC + b"OP" + b"hH", LONG_GAP,
                                      0)]),
    "flush_mid_sequence": terminal_input([(b"ab" + ESC + b"[1", SHORT_GAP, FLUSH),
                                          (b"5~x", LONG_GAP, 0)]),
    "utf8_text": terminal_input(key_runs("é".encode(), "£".encode(), "░".encode(),
                                         "Φ".encode(), "\u00a0".encode(), "😀".encode(),
                                         b"\x80\xbf")),
    "utf8_split": terminal_input([(b"\xe2\x96", SHORT_GAP, TAKE), (b"\x91", LONG_GAP, 0),
                                  (b"\xc3", LONG_GAP, 0), (b"\xa9", LONG_GAP, 0)]),
    "latin1_text": terminal_input(key_runs(b"\xe9", b"\xa3", b"\xa0", b"\xff"), utf8=False),
    "curses_codes": terminal_input(key_runs(0o403, 0o402, 0o404, 0o405, 0o406, 0o550, 0o411,
                                            0o422, 0o527, 0o407, 0o632, KEYPAD_DIGIT0 + 5,
                                            KEYPAD_DIGIT0 + 8, KEYPAD_DIGIT0 + 11)),
}


# -- the window protocol ---------------------------------------------------------------------
# fuzz_window_protocol's first byte sets the size of the pieces the bytes arrive in (1 + byte % 64);
# the rest is what a program or the host sends: kind, 16-bit little-endian length, payload.


def message(kind, payload):
    return bytes([kind, len(payload) & 0xFF, len(payload) >> 8]) + bytes(payload)


def u16(value):
    return bytes([value & 0xFF, value >> 8])


def run(start, cells):
    """Cells from cell `start` (0-1999): `cells` is pairs of character and attribute."""
    return u16(start) + u16(len(cells) // 2) + cells


def present(runs, cursor=(25, 1, 0)):
    return message(2, bytes(cursor) + b"".join(runs))


def text_cells(text, attr=2):
    return b"".join(bytes([ord(c), 0x8E if c == "G" else attr]) for c in text)


def sound(entries):
    return message(3, b"".join(u16(f) + n.to_bytes(4, "little") for f, n in entries))


HELLO = message(1, u16(2) + b"ISKARN30")
WHOLE_SCREEN = present([run(0, text_cells("   A hoard of GOLD! 12 pieces!".ljust(2000)))])
WINDOW = {
    "program_start": b"\x00" + HELLO + WHOLE_SCREEN,
    "a_step_in_small_pieces": b"\x07" + present([run(9 * 80 + 15, text_cells("\xb0\x01", 10)),
                                                  run(23 * 80, text_cells("   Your move ..."))],
                                                 cursor=(24, 37, 1)),
    "cursor_only": b"\x3f" + present([], cursor=(22, 57, 1)),
    "sound": b"\x05" + sound([(440, 3200), (0, 760), (32767, 158000)]) + message(4, []),
    "host_answers": b"\x02" + message(65, u16(2)) + message(67, [0xA0, 5, 0x38, 4, 1]) +
    message(68, [1]) + message(68, [0]),
    "keys": b"\x01" + b"".join(message(66, k) for k in (b"a", b"\r", b"\x1b", b"\x03",
                                                         b"\x00H", b"\x00;", b"\x00\x85")),
    "first_version_hello": b"\x10" + message(1, u16(1)) + HELLO,
    "unknown_kind": b"\x10" + message(9, []) + HELLO,
    "overlong": b"\x10" + bytes([2, 0xFF, 0xFF]) + bytes(64),
    "run_off_the_screen": b"\x10" + present([run(1999, text_cells("ab"))]),
    "runs_overlapping": b"\x10" + present([run(5, text_cells("ab")), run(6, text_cells("c"))]),
    "bad_key": b"\x10" + message(66, b"ab") + message(66, b""),
}

# -- fonts of the window ----------------------------------------------------------------------

GLYPH = bytes([0x00, 0x18, 0x24, 0x42, 0x42, 0x7E, 0x42, 0x42, 0x42, 0x42, 0, 0, 0, 0, 0, 0])


def hex_font(points):
    return "".join("%04X:%s\n" % (p, GLYPH.hex().upper()) for p in points).encode()


def psf1(table):
    """256 glyphs; with a table, glyph 65 is A and glyph 196 the line U+2500 (and a sequence)."""
    out = bytes([0x36, 0x04, 0x02 if table else 0, 16]) + GLYPH * 256
    if table:
        codes = {65: [0x41], 196: [0x2500, 0xFFFE, 0x78, 0x0301]}
        for glyph in range(256):
            out += b"".join(c.to_bytes(2, "little") for c in codes.get(glyph, []) + [0xFFFF])
    return out


def psf2(width=8, height=16, table=True, count=4):
    header = b"\x72\xb5\x4a\x86" + b"".join(
        v.to_bytes(4, "little") for v in (0, 32, 1 if table else 0, count, height * ((width + 7) // 8),
                                          height, width))
    out = header + GLYPH * count
    if table:
        out += "A".encode() + b"\xff" + "─".encode() + b"\xfe" + "x\u0301".encode() + b"\xff"
        out += "é☺".encode() + b"\xff" + b"\xff" * (count - 3)
    return out


FONTS = {
    "hex": hex_font([0x41, 0x263A, 0x2500, 0x2580]) + b"# a comment\r\n\n",
    "hex_wide_glyph": b"0041:" + b"F" * 64 + b"\n" + hex_font([0x42]),
    "hex_broken": b"0041:0000\nXYZ\n",
    "psf1_table": psf1(True),
    "psf1_no_table": psf1(False),
    "psf2_table": psf2(),
    "psf2_too_wide": psf2(width=9),
    "psf2_no_table": psf2(table=False),
}


def write(corpus, target, seeds):
    directory = os.path.join(corpus, target)
    os.makedirs(directory, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data.encode("latin-1") if isinstance(data, str) else data)


def main():
    corpus = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "corpus")
    write(corpus, "fuzz_key_script", KEY_SCRIPTS)
    write(corpus, "fuzz_fields", FIELDS)
    write(corpus, "fuzz_music_macro", MACROS)
    write(corpus, "fuzz_terminal_keys", TERMINAL)
    write(corpus, "fuzz_window_protocol", WINDOW)
    write(corpus, "fuzz_font", FONTS)
    return 0


if __name__ == "__main__":
    sys.exit(main())
