"""A sitting in a real terminal resumed from its recording: tmux runs the programs with
ISKARN_RECORD and ISKARN_RESUME=1 in an 80 x 25 pane, the sitting is killed (SIGKILL) at a strike
prompt of its fight, and a new pane resumes it on the disk it began on: the game goes live on the
prompt's screen, then the sitting plays on to the same last screen and chronicle as the scripted
console's, and its recording replays to them."""

import base64
import os
import shutil
import signal
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import iskarn_harness as h  # noqa: E402
from iskarn_harness import GameDiskTestCase  # noqa: E402
from test_record_tmux import (SITTING, differences, dump_cells, fresh_disk,  # noqa: E402
                              key_script, pane_cells, wait_for_screen)
from test_terminal_tmux import TMUX, Pane  # noqa: E402

HEADER = "{# The ISKARN 2.4 recording, begun 2026-12-24 10:00:00}"


@unittest.skipUnless(TMUX, "tmux is not installed: the real-terminal tests are skipped")
class ResumedInTheTerminalTest(GameDiskTestCase):
    def setUp(self):
        super().setUp()
        for name in ("launcher", "ISKARN01", "ISKARN30"):
            self.require_program(name)
        self.root = tempfile.mkdtemp(prefix="iskarn-resume-tmux-")
        self.addCleanup(shutil.rmtree, self.root, True)

    def pane(self, disk, recording):
        workdir = tempfile.mkdtemp(prefix="pane-", dir=self.root)
        pane = Pane(workdir, {"ISKARN_DATA": disk, "ISKARN_RECORD": recording,
                              "ISKARN_RECORD_HEADER": HEADER, "ISKARN_RESUME": "1"})
        self.addCleanup(pane.close)
        return pane

    def test_a_sitting_killed_in_a_fight_resumes_in_the_terminal_to_the_same_end(self):
        start = fresh_disk(os.path.join(self.root, "start"))
        expected = []
        for n in range(len(SITTING) + 1):
            disk = os.path.join(self.root, "expected-%d" % n)
            shutil.copytree(start, disk)
            expected.append(h.run("launcher", key_script(SITTING[:n]), disk).final)
        with open(os.path.join(disk, "ISKARN90.LOG"), "rb") as f:
            chronicle = f.read()
        fight = [tokens for _, tokens in SITTING].index("{wait 6}")  # its first strike prompt
        recording = os.path.join(self.root, "sitting.rec")

        killed = self.pane(shutil.copytree(start, os.path.join(self.root, "killed")), recording)
        wait_for_screen(killed, expected[0], "the title")
        for n, (keys, tokens) in enumerate(SITTING[:fight], 1):
            killed.keys(*keys)
            wait_for_screen(killed, expected[n], "the screen after %s (step %d)" % (tokens, n))
        os.kill(killed.program_pid(), signal.SIGKILL)
        self.assertEqual(killed.exit_status(), 128 + signal.SIGKILL)

        # On a disk laid down from the recording's copy of the chronicle it began with.
        with open(recording, "rb") as f:
            copy = f.read().split(b"\n")[1]
        disk = fresh_disk(os.path.join(self.root, "resumed"), base64.b64decode(copy[13:-1]))
        resumed = self.pane(disk, recording)
        wait_for_screen(resumed, expected[fight], "the strike prompt the sitting was killed at")
        for n, (keys, tokens) in enumerate(SITTING[fight:], fight + 1):
            if keys:
                resumed.keys(*keys)
            wait_for_screen(resumed, expected[n], "the screen after %s (step %d)" % (tokens, n))
        captured = resumed.tmux("capture-pane", "-p", "-e", "-N")
        self.assertEqual(differences(pane_cells(captured), dump_cells(expected[-1])), [])
        with open(os.path.join(disk, "ISKARN90.LOG"), "rb") as f:
            self.assertEqual(f.read(), chronicle)

        with open(recording, "rb") as f:
            kept = f.read().decode("latin-1")
        self.assertEqual(kept.count("{program "), 4)  # each program marked once
        replayed = h.run("launcher", kept, fresh_disk(os.path.join(self.root, "replayed")))
        self.assertEqual(replayed.status, 3, replayed.stderr)
        self.assertEqual(differences(pane_cells(captured), dump_cells(replayed.final)), [])


if __name__ == "__main__":
    unittest.main()
