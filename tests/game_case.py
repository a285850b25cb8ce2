"""What the whole-program tests of ISKARN30 share: a game-disk test case that needs the game
built, a chronicle record as the game writes it, and the samples of a sound file."""

import os
import struct
import wave

import iskarn_harness as h


class GameTestCase(h.GameDiskTestCase):
    """A fresh game disk; the test is skipped while ISKARN30 is not built."""

    def setUp(self):
        super().setUp()
        self.require_program("ISKARN30")

    def script_env(self):
        """The environment of an ISKARN30 started by the test itself: the scripted console on
        this disk, no sound file."""
        env = dict(os.environ, ISKARN_CONSOLE="script", ISKARN_DATA=self.disk)
        env.pop("ISKARN_SOUND_FILE", None)
        return env


def record(name, kind, rating, turns, treasure, experience, combat, psy, iskarn, stones, helm,
           cause, stamina, type_key, seed):
    """One chronicle record line, its bytes as the game writes them."""
    items = ['"%s"' % name, '"%s"' % kind] + [str(v) for v in (
        rating, turns, treasure, experience, combat, psy, iskarn, stones, helm)]
    items += ['"%s"' % cause] + [str(v) for v in (stamina, type_key, seed)]
    return (",".join(items) + "\r\n").encode("latin-1")


def wav_samples(path):
    """The 16-bit samples of a sound file the game wrote."""
    with wave.open(path, "rb") as w:
        frames = w.readframes(w.getnframes())
    return [value for (value,) in struct.iter_unpack("<h", frames)]


def sounded_samples(path):
    """How many samples of the sound file are not silence; 0 when nothing was ever sounded."""
    if not os.path.exists(path):
        return 0
    return sum(1 for value in wav_samples(path) if value)
