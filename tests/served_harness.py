"""A stand-in for the server: runs the served programs (bin/served/) on the programs' end of a
SOCK_SEQPACKET socket pair, as the server does, reads what they send in the window protocol and
keeps the screen their presents draw. The tests of the served build and its benchmark use it.
"""

import os
import select
import socket
import struct
import subprocess
import time

import iskarn_harness as h

SERVED = os.path.join(h.BIN, "served")
PROTOCOL_VERSION = 2
HELLO, PRESENT, SOUND, SOUND_STOP = 1, 2, 3, 4
WELCOME, KEY, WINDOW_STATE, CLOCK_HOLD = 65, 66, 67, 68
TIMEOUT = 20.0

# Two-character keys: code 0 and the scan code.
KEYS = {"Enter": b"\r", "Esc": b"\x1b", "Home": b"\x00G", "PgDn": b"\x00Q", "End": b"\x00O",
        "PgUp": b"\x00I"}


def message(kind, payload=b""):
    return bytes([kind]) + struct.pack("<H", len(payload)) + bytes(payload)


def split_messages(datagram):
    """(kind, payload) of each message of a datagram."""
    out = []
    at = 0
    while at < len(datagram):
        kind, length = datagram[at], struct.unpack_from("<H", datagram, at + 1)[0]
        out.append((kind, datagram[at + 3 : at + 3 + length]))
        at += 3 + length
    return out


class Screen:
    """The 4000 bytes of the cell store as the presents draw them, and the cursor."""

    def __init__(self):
        self.cells = bytearray(4000)
        self.cursor = (1, 1, False)

    def apply(self, payload):
        self.cursor = (payload[0], payload[1], payload[2] == 1)
        at = 3
        runs = []
        while at < len(payload):
            start, count = struct.unpack_from("<HH", payload, at)
            at += 4
            self.cells[2 * start : 2 * (start + count)] = payload[at : at + 2 * count]
            at += 2 * count
            runs.append((start, count))
        return runs

    def row(self, n):
        """Row n (1-based) as text, one latin-1 character a cell."""
        return bytes(self.cells[(n - 1) * 160 : n * 160 : 2]).decode("latin-1")

    def text(self):
        return "\n".join(self.row(n) for n in range(1, 26))

    def changed_rows(self, before):
        """The first and last row (1-based) that differ from `before`, or None."""
        rows = [n for n in range(1, 26)
                if self.cells[(n - 1) * 160 : n * 160] != before[(n - 1) * 160 : n * 160]]
        return (rows[0], rows[-1]) if rows else None


class ServedSitting:
    """The served launcher (or another served program) on a socket of its own."""

    def __init__(self, disk, program="launcher", env=None):
        self.host, child = socket.socketpair(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        environment = dict(os.environ, ISKARN_DATA=disk, ISKARN_CONSOLE="window",
                           ISKARN_WINDOW_FD=str(child.fileno()))
        for name in ("ISKARN_SOUND_FILE", "ISKARN_RECORD", "ISKARN_REPLAY_FD"):
            environment.pop(name, None)
        environment.update(env or {})
        self.process = subprocess.Popen([os.path.join(SERVED, program)], env=environment,
                                        pass_fds=[child.fileno()], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE)
        child.close()
        self.screen = Screen()
        self.messages = []  # (kind, payload) of everything received, in order
        self.hellos = []    # (version, program name)
        self.closed = False

    def close(self):
        self.host.close()
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.process.stderr.close()

    def send(self, kind, payload=b""):
        self.host.send(message(kind, payload))

    def key(self, name):
        self.send(KEY, KEYS.get(name, name.encode("latin-1")))

    def hold(self, held):
        self.send(CLOCK_HOLD, bytes([1 if held else 0]))

    def receive(self, timeout):
        """The messages of the next datagram (empty after `timeout` seconds or at the end)."""
        if self.closed or not select.select([self.host], [], [], timeout)[0]:
            return []
        try:
            datagram = self.host.recv(65536)
        except ConnectionResetError:
            datagram = b""
        if not datagram:
            self.closed = True
            return []
        got = split_messages(datagram)
        for kind, payload in got:
            self.messages.append((kind, payload))
            if kind == HELLO:
                self.hellos.append((struct.unpack_from("<H", payload)[0], payload[2:].decode()))
                self.send(WELCOME, struct.pack("<H", PROTOCOL_VERSION))
            elif kind == PRESENT:
                self.screen.apply(payload)
        return [(kind, payload, len(datagram)) for kind, payload in got]

    def until_quiet(self, quiet=0.3, limit=TIMEOUT):
        """Everything received until the programs have been silent for `quiet` seconds:
        (kind, payload, bytes) for each message."""
        out = []
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            got = self.receive(quiet)
            if not got:
                break
            out += got
        return out

    def until(self, predicate, what, limit=TIMEOUT):
        """Reads until predicate() holds; fails naming `what` after `limit` seconds."""
        deadline = time.monotonic() + limit
        while not predicate():
            if self.closed or time.monotonic() > deadline:
                raise AssertionError("no %s; the screen:\n%s" % (what, self.screen.text()))
            self.receive(0.1)

    def shows(self, text):
        return text in self.screen.text()

    def wait_end(self, limit=TIMEOUT):
        self.until(lambda: self.closed, "end of the programs", limit)
        return self.process.wait(limit)


def to_sound_question(sitting):
    """From the launcher's splash to the game's question about the sound, for a new WARRIOR
    named BRAND. Each program throws away the keys typed before it starts: a key is sent only
    once the program that is to read it has drawn its screen."""
    sitting.until(lambda: sitting.shows("Strike"), "splash")
    sitting.key("Enter")
    sitting.until(lambda: sitting.shows("Enter your choice"), "the menu")
    sitting.key("c")
    sitting.until(lambda: len(sitting.hellos) >= 3, "hello of the game")
    drawn = len(sitting.messages)
    sitting.until(lambda: any(kind == PRESENT for kind, _ in sitting.messages[drawn:]),
                  "the game's first screen")
    sitting.until_quiet()
    for key in "brand":
        sitting.key(key)
    sitting.key("Enter")
    sitting.until_quiet()
    sitting.key("4")
    sitting.until(lambda: sitting.shows("SOUND"), "sound question")


def start_game(sitting, sound):
    """From the launcher's splash to the land of a new WARRIOR named BRAND."""
    to_sound_question(sitting)
    sitting.key("y" if sound else "n")
    sitting.until(at_turn_prompt(sitting), "land", limit=60)
    sitting.until_quiet()


def at_turn_prompt(sitting):
    """Whether the turn loop asks for a direction (on the path or off it)."""
    return lambda: sitting.screen.row(24).rstrip().endswith(("which way ?", "which direction ?"))
