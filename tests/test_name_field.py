"""The name field of a new character in ISKARN30: what it keeps, what it refuses, and the beep
for each refused key, measured in the sound file."""

import os
import unittest

from game_case import GameTestCase, sounded_samples

BEEP_SAMPLES = 44100 * 4 / 18.2065  # the bell: 800 Hz for four clock ticks


class NameField(GameTestCase):
    def test_kept_refused_and_beeped(self):
        cases = [
            ("letters in capitals", "brand{Enter}", "BRAND", 0),
            ("full at fourteen", "ABCDEFGHIJKLMNOP{Enter}", "ABCDEFGHIJKLMN", 2),
            ("quote and controls refused", 'A"{Esc}{Ctrl-A}{code 127}B{Enter}', "AB", 4),
            ("editing keys", "AB{Backspace}C{Tab}{Del}XY{F1}{Enter}", "XY", 0),
            ("asked again when empty", "{Enter}{Enter}Z{Enter}", "Z", 0),
        ]
        for n, (label, keys, name, beeps) in enumerate(cases):
            with self.subTest(label):
                sound = os.path.join(self.disk, "beeps-%d.wav" % n)
                r = self.run_program("ISKARN30", keys + "{wait 1}{dump}", env={"ISKARN_SOUND_FILE": sound})
                self.assertEqual(r.status, 3, r.stderr)
                types = r.screens[0]
                self.assertEqual(types.text(5, 1, 41 + len(name)).rstrip(),
                                 "Character types . . . choose carefully, " + name)
                # Enter printed the name over the field: no shading is left.
                self.assertEqual(types.text(22, 40, 14), name.ljust(14))
                # The last beep plays out during the wait before the dump.
                heard = sounded_samples(sound)
                self.assertAlmostEqual(heard / BEEP_SAMPLES, beeps, delta=0.05)


if __name__ == "__main__":
    unittest.main()
