"""Sittings resumed from their recordings (ISKARN_RECORD with ISKARN_RESUME=1) through the scripted
console: a sitting killed at any point (in a fight, inside a hand-over, with its last line cut
short) and resumed with the keys it had still to get ends as the same sitting played straight
through: the same last screen, chronicle and recording, which replays to that screen again. A
damaged recording is refused and left as it is."""

import base64
import os
import re
import shutil
import signal
import subprocess
import tempfile
import unittest

import iskarn_harness as h
from iskarn_harness import GameDiskTestCase

HEADER = "{# The ISKARN 2.4 recording, begun 2026-12-24 10:00:00}"

# The legend's pager, a new WARRIOR, a fight whose strike prompts time out twice, the castle, a
# save, the chronicle in the game menu, back to the menu and the instructions' pager.
SITTING = ("{Enter}A{PgDn}{Down}{Esc}Cbrand{Enter}4nHHHHHHA{wait 6}B{wait 6}BBPPPRPPP"
           "NQGYYXB{PgDn}")
TOKENS = re.findall(r"\{[^}]*\}|[^{]", SITTING)
KEYS = [t for t in TOKENS if not t.startswith("{wait")]


def script_between(first, last=len(KEYS)):
    """The sitting's script after its first `first` keys up to its `last`-th (a wait before a
    key with it)."""
    def start(keys):
        seen = 0
        for i, token in enumerate(TOKENS):
            if seen == keys:
                return i
            if not token.startswith("{wait"):
                seen += 1
        return len(TOKENS)
    return "".join(TOKENS[start(first):start(last)])


class ResumedSitting(GameDiskTestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="iskarn-resume-")
        straight = os.path.join(cls.work, "straight.rec")
        cls.straight = cls.play(straight, SITTING, cls.new_disk(b""))
        with open(straight, "rb") as f:
            cls.recording = f.read()
        with open(os.path.join(cls.straight.disk, "ISKARN90.LOG"), "rb") as f:
            cls.chronicle = f.read()
        # The key lines of the recording, one a key of the sitting.
        cls.lines = cls.recording.split(b"\n")[:-1]
        cls.key_lines = [i for i, line in enumerate(cls.lines) if line.startswith(b"{at ")]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, True)

    @classmethod
    def new_disk(cls, chronicle):
        disk = tempfile.mkdtemp(prefix="disk-", dir=cls.work)
        for name in ("IS01.TXT", "IS02.TXT"):
            shutil.copy(os.path.join(h.SOURCE, "data", name), disk)
        with open(os.path.join(disk, "ISKARN90.LOG"), "wb") as f:
            f.write(chronicle)
        return disk

    @classmethod
    def environment(cls, recording):
        return {"ISKARN_RECORD": recording, "ISKARN_RECORD_HEADER": HEADER, "ISKARN_RESUME": "1"}

    @classmethod
    def play(cls, recording, script, disk):
        played = h.run("launcher", script, disk, env=cls.environment(recording))
        played.disk = disk
        return played

    def resume(self, recording, script):
        """Resumes the sitting kept in `recording` on the disk it began on, with `script`."""
        with open(recording, "rb") as f:
            copy = f.read().split(b"\n")[1]
        self.assertTrue(copy.startswith(b"{# chronicle ") and copy.endswith(b"}"), copy)
        return self.play(recording, script, self.new_disk(base64.b64decode(copy[13:-1])))

    def assert_same_as_straight(self, resumed, recording):
        self.assertEqual(resumed.status, 3, resumed.stderr)
        self.assertEqual(resumed.final.rows, self.straight.final.rows)
        self.assertEqual(resumed.final.attrs, self.straight.final.attrs)
        with open(os.path.join(resumed.disk, "ISKARN90.LOG"), "rb") as f:
            self.assertEqual(f.read(), self.chronicle)
        with open(recording, "rb") as f:
            kept = f.read()
        self.assertEqual(kept, self.recording)
        # The resumed recording replays, read as a key script, to the same end.
        replayed = h.run("launcher", kept.decode("latin-1"), self.new_disk(b""))
        self.assertEqual(replayed.status, 3, replayed.stderr)
        self.assertEqual(replayed.final.rows, self.straight.final.rows)

    def test_the_straight_sitting_records_as_without_resume(self):
        # A new file with ISKARN_RESUME=1 is recorded as any sitting is.
        self.assertEqual(self.straight.status, 3, self.straight.stderr)
        self.assertTrue(self.chronicle.startswith(b'"BRAND","WARRIOR"'), self.chronicle)
        recording = os.path.join(self.work, "plain.rec")
        plain = h.run("launcher", SITTING, self.new_disk(b""),
                      env={"ISKARN_RECORD": recording, "ISKARN_RECORD_HEADER": HEADER})
        self.assertEqual(plain.final.rows, self.straight.final.rows)
        with open(recording, "rb") as f:
            self.assertEqual(f.read(), self.recording)

    def test_a_sitting_cut_off_anywhere_resumes_to_the_same_end(self):
        fight = KEYS.index("A", 10) + 1  # the strike prompt, its five seconds running
        handover = KEYS.index("C") + 1  # the menu's last key: the game starts next
        # (where the kill left the recording: the keys that reached it, whole lines after the
        # last of them, and how much of the next line)
        cases = [
            ("before the first program's mark", 0, 0, 0),
            ("at the first program's first key wait", 0, 1, 0),
            ("inside the hand-over to the game", handover, 0, 0),
            ("just after the game's mark", handover, 1, 0),
            ("the game's mark cut short", handover, 0, 12),
            ("at a strike prompt of the fight", fight, 0, 0),
            ("a key line of the fight cut short", fight, 0, 7),
            ("on the way back to the menu", len(KEYS) - 2, 0, 5),
        ]
        for label, keys, marks, part in cases:
            with self.subTest(label):
                end = (self.key_lines[keys - 1] + 1 if keys else 2) + marks
                kept = b"".join(line + b"\n" for line in self.lines[:end])
                recording = os.path.join(self.work, "cut.rec")
                with open(recording, "wb") as f:
                    f.write(kept + self.lines[end][:part])
                resumed = self.resume(recording, script_between(keys))
                self.assert_same_as_straight(resumed, recording)

    def test_a_resumed_sitting_cut_off_again_resumes_again(self):
        # Cut in the game, resumed for ten keys, cut again in what the resumed sitting wrote.
        first = KEYS.index("n", 8) + 1
        recording = os.path.join(self.work, "twice.rec")
        with open(recording, "wb") as f:
            f.write(b"".join(line + b"\n" for line in self.lines[:self.key_lines[first - 1] + 1]))
        again = first + 10
        self.assertEqual(self.resume(recording, script_between(first, again)).status, 3)
        with open(recording, "ab") as f:
            f.write(b"{at 9")
        self.assert_same_as_straight(self.resume(recording, script_between(again)), recording)

    def test_a_sitting_killed_in_a_fight_resumes_with_the_prompt_still_running(self):
        keys = KEYS.index("A", 10) + 1
        recording = os.path.join(self.work, "killed.rec")
        environment = dict(os.environ, ISKARN_CONSOLE="script", **self.environment(recording))
        environment["ISKARN_DATA"] = self.new_disk(b"")
        sitting = subprocess.Popen([h.program("launcher")], stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                   env=environment)
        # The script goes through a pipe: the game waits at the strike prompt for more.
        sitting.stdin.write("".join(KEYS[:keys]).encode() + b"{dump}")
        sitting.stdin.flush()
        prompt = self.read_dump_showing(sitting.stdout, "STRIKE QUICKLY")
        sitting.send_signal(signal.SIGKILL)
        sitting.wait()
        sitting.stdin.close()
        sitting.stdout.close()
        with open(recording, "rb") as f:
            self.assertTrue(f.read().endswith(self.lines[self.key_lines[keys - 1]] + b"\n"))
        resumed = self.resume(recording, "{dump}" + script_between(keys))
        # After the final dumps of the launcher and the menu, the game's prompt as it was.
        self.assertEqual(resumed.screens[2].rows, prompt.rows)
        self.assertEqual(resumed.screens[2].attrs, prompt.attrs)
        self.assert_same_as_straight(resumed, recording)

    def read_dump_showing(self, stream, text):
        lines = []
        while True:
            line = stream.readline().decode()
            self.assertTrue(line, "the sitting ended before it showed " + text)
            lines.append(line.rstrip("\n"))
            if line == "=== end ===\n":
                screen = h.parse_dumps("\n".join(lines))[-1]
                if screen.find(text):
                    return screen

    def test_a_damaged_recording_is_refused_and_left_as_it_is(self):
        middle = self.key_lines[len(self.key_lines) // 2]
        head = b"".join(line + b"\n" for line in self.lines[:middle])
        tail = b"".join(line + b"\n" for line in self.lines[middle:])
        cases = [
            ("a malformed key", head + b"{at 99.000000}{Bogus}\n" + tail, "holds a malformed"),
            ("a moment going back", head + b"{at 0.000000}x\n" + tail, "goes back in time"),
            ("a key with no moment", head + b"x\n" + tail, "is no line of a recording"),
            ("no header", self.recording[self.recording.index(b"\n") + 1:],
             "holds something other than a recording"),
        ]
        for label, damaged, message in cases:
            with self.subTest(label):
                recording = os.path.join(self.work, "damaged.rec")
                with open(recording, "wb") as f:
                    f.write(damaged)
                disk = self.new_disk(b"")
                refused = self.play(recording, "{Enter}", disk)
                self.assertEqual(refused.status, 1, refused.stderr)
                self.assertIn("launcher: the recording %s " % recording, refused.stderr)
                self.assertIn(message, refused.stderr)
                self.assertIn("it is not resumed", refused.stderr)
                self.assertEqual(refused.screens, [])  # nothing started
                with open(recording, "rb") as f:
                    self.assertEqual(f.read(), damaged)
        # Sound to the letter but edited: the menu never starts the game where the recording
        # says it does. The replay stops there, and nothing goes live.
        edited = self.recording.replace(b"}C\n", b"}x\n")
        recording = os.path.join(self.work, "edited.rec")
        with open(recording, "wb") as f:
            f.write(edited)
        parted = self.play(recording, "{Enter}", self.new_disk(b""))
        self.assertEqual(parted.status, 1, parted.stderr)
        self.assertRegex(parted.stderr, r"parts from the recording at line \d+: "
                                        r"\{program ISKARN30\} starts there, but ISKARN01 is "
                                        r"still running")
        with open(recording, "rb") as f:
            self.assertEqual(f.read(), edited)


if __name__ == "__main__":
    unittest.main()
