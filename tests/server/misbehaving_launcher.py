#!/usr/bin/env python3
"""A launcher that misbehaves, for the server's tests: copied as `launcher` into a programs
directory of its own, it takes the next behaviour of the list in `behaviours` beside it (one a
line, each game the next): `die` (a screen, then exit status 7), `flood` (presents without end),
`spin` (a screen, then a loop that never waits), or `real DIR` (the real launcher in DIR)."""

import os
import struct
import sys

here = os.path.dirname(os.path.abspath(__file__))


def next_behaviour():
    with open(os.path.join(here, "behaviours")) as f:
        behaviours = [line.strip() for line in f if line.strip()]
    for n, behaviour in enumerate(behaviours):
        try:
            os.close(os.open(os.path.join(here, "taken-%d" % n), os.O_CREAT | os.O_EXCL))
            return behaviour
        except FileExistsError:
            continue
    sys.exit("no behaviour left")


behaviour = next_behaviour()
if behaviour.startswith("real "):
    real = os.path.join(behaviour[5:], "launcher")
    os.execv(real, [real])

fd = int(os.environ["ISKARN_WINDOW_FD"])
version = int(os.environ.get("FAKE_PROTOCOL", "1"))


def send(kind, payload):
    os.write(fd, bytes([kind]) + struct.pack("<H", len(payload)) + payload)


def whole_screen(character):
    cells = bytes([ord(character), 7]) * 2000
    if version == 1:
        return bytes([1, 1, 0, 1, 25]) + cells
    return bytes([1, 1, 0]) + struct.pack("<HH", 0, 2000) + cells


send(1, struct.pack("<H", version) + (b"launcher" if version > 1 else b""))
send(2, whole_screen(behaviour[0]))
if behaviour == "die":
    sys.exit(7)
if behaviour == "flood":
    while True:
        send(2, whole_screen("f"))
while True:
    pass
