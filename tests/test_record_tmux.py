"""Recordings of sittings in a real terminal: tmux runs `iskarn --record` in an 80 x 25 pane and
the test plays a sitting (the menu's pager, a new character, fights answered and left to time
out, a castle refuge, a save, the chronicle), waiting each time for the screen the scripted
console shows after the same keys. Given as it is to the scripted console, the recording ends on
the pane's last screen, cell for cell and colour for colour, and writes the same chronicle; cut in
half it ends where it was cut and says so. `iskarn --replay` shows a recording in the pane, and
Esc stops it without touching the player's chronicle."""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import iskarn_harness as h  # noqa: E402
from iskarn_harness import BIN, GameDiskTestCase  # noqa: E402
from test_terminal_tmux import SHELL_MARK, TMUX, Pane, read, shlex_quote  # noqa: E402

COMMAND = os.path.join(BIN, "iskarn")

# (keys for tmux send-keys, the same as key script tokens); None: no key, the fight's prompt is
# left to time out (6 s in the script; real seconds in the pane).
SITTING = [
    (["Enter"], "{Enter}"),
    (["A"], "A"), (["NPage"], "{PgDn}"), (["Down"], "{Down}"), (["Escape"], "{Esc}"),
    (["C"], "C"), (["brand", "Enter"], "brand{Enter}"), (["4"], "4"), (["n"], "n"),
    (["H"], "H"), (["H"], "H"), (["H"], "H"), (["H"], "H"), (["H"], "H"), (["H"], "H"),
    (["A"], "A"), (None, "{wait 6}"), (["B"], "B"), (None, "{wait 6}"), (["B"], "B"),
    (["B"], "B"),
    (["P"], "P"), (["P"], "P"), (["P"], "P"), (["R"], "R"), (["P"], "P"), (["P"], "P"),
    (["P"], "P"),
    (["N"], "N"), (["Q"], "Q"), (["G"], "G"), (["Y"], "Y"), (["Y"], "Y"),
    (["X"], "X"), (["B"], "B"), (["NPage"], "{PgDn}"),
]

SGR = re.compile(r"\x1b\[([0-9;:]*)m")
DOS_OF_SGR = [0, 4, 2, 6, 1, 5, 3, 7]  # SGR colours 0-7 as DOS colours (and back)


def pane_cells(captured):
    """The 25 x 80 cells of `capture-pane -p -e -N` as (glyph, foreground 0-15, background 0-7,
    blink); the attributes carry on from one row to the next, as tmux writes them."""
    fg, bg, bold, bright, blink = 7, 0, False, False, False
    rows = []
    for line in captured.split("\n")[:25]:
        row = []
        i = 0
        while i < len(line):
            m = SGR.match(line, i)
            if not m:
                row.append((line[i], fg + (8 if bold or bright else 0), bg, blink))
                i += 1
                continue
            params = [int(p) if p else 0 for p in re.split("[;:]", m.group(1))]
            k = 0
            while k < len(params):
                p = params[k]
                if p == 0:
                    fg, bg, bold, bright, blink = 7, 0, False, False, False
                elif p == 1:
                    bold = True
                elif p == 22:
                    bold = False
                elif p == 5:
                    blink = True
                elif p == 25:
                    blink = False
                elif 30 <= p <= 37 or 90 <= p <= 97:
                    fg, bright = DOS_OF_SGR[p % 10], p >= 90
                elif p == 39:
                    fg, bright = 7, False
                elif 40 <= p <= 47:
                    bg = DOS_OF_SGR[p - 40]
                elif p == 49:
                    bg = 0
                elif p in (38, 48) and k + 2 < len(params) and params[k + 1] == 5:
                    n = params[k + 2]
                    if p == 38:
                        fg, bright = DOS_OF_SGR[n % 8], n >= 8
                    else:
                        bg = DOS_OF_SGR[n % 8]
                    k += 2
                k += 1
            i = m.end()
        rows.append(row + [(" ", 7, 0, False)] * (80 - len(row)))
    return rows


def dump_cells(screen):
    """The cells of a scripted console's dump as the terminal shows them."""
    return [[(screen.rows[r][c], screen.attrs[r][c] & 15, (screen.attrs[r][c] >> 4) & 7,
              bool(screen.attrs[r][c] & 128)) for c in range(80)] for r in range(25)]


def differences(shown, dumped):
    """The cells that differ; a blank shows only its background."""
    found = []
    for r in range(25):
        for c in range(80):
            a, b = shown[r][c], dumped[r][c]
            same = (a[0] == b[0] == " " and a[2] == b[2]) if b[0] == " " else a == b
            if not same:
                found.append((r + 1, c + 1, a, b))
    return found


def key_script(steps):
    return "".join(tokens for _, tokens in steps)


def make_pane(workdir, arguments, env=None):
    """A pane running the iskarn command with `arguments`."""
    wrapper = os.path.join(workdir, "run-%d" % len(os.listdir(workdir)))
    with open(wrapper, "w") as f:
        f.write("#!/bin/sh\nexec %s\n" % " ".join(shlex_quote(a) for a in (COMMAND,) + arguments))
    os.chmod(wrapper, 0o755)
    return Pane(workdir, env or {}, program=wrapper)


def wait_for_screen(pane, expected, what):
    rows = [row.rstrip() for row in expected.rows]
    pane.wait_for(lambda: [row.rstrip() for row in pane.rows()[:25]] == rows, what)


def fresh_disk(path, chronicle=b""):
    os.makedirs(path)
    for name in ("IS01.TXT", "IS02.TXT"):
        shutil.copy(os.path.join(h.SOURCE, "data", name), path)
    with open(os.path.join(path, "ISKARN90.LOG"), "wb") as f:
        f.write(chronicle)
    return path


@unittest.skipUnless(TMUX, "tmux is not installed: the real-terminal tests are skipped")
class TerminalRecordingTest(GameDiskTestCase):
    """One sitting played in the pane with `iskarn --record`, which the tests replay."""

    @classmethod
    def setUpClass(cls):
        if not os.path.exists(COMMAND):
            raise unittest.SkipTest("the build has no iskarn command")
        for name in ("launcher", "ISKARN01", "ISKARN30"):
            if not os.path.exists(h.program(name)):
                raise unittest.SkipTest("%s is not built yet" % name)
        cls.root = tempfile.mkdtemp(prefix="iskarn-record-tmux-")
        cls.start_disk = fresh_disk(os.path.join(cls.root, "start-disk"))
        played_disk = os.path.join(cls.root, "played-disk")
        shutil.copytree(cls.start_disk, played_disk)
        recording = os.path.join(cls.root, "sitting.rec")
        # What the pane must show after each step: the scripted console's screen after the same
        # keys, at the program's next key wait.
        expected = []
        for n in range(len(SITTING) + 1):
            disk = os.path.join(cls.root, "expected-%d" % n)
            shutil.copytree(cls.start_disk, disk)
            expected.append(h.run("launcher", key_script(SITTING[:n]), disk).final)
        pane = make_pane(cls.root, ("--record", recording, "--data", played_disk))
        try:
            wait_for_screen(pane, expected[0], "the title")
            for n, (keys, tokens) in enumerate(SITTING, 1):
                if keys:
                    pane.keys(*keys)
                wait_for_screen(pane, expected[n], "the screen after %s (step %d)" % (tokens, n))
            cls.last_screen = expected[-1]
            cls.captured = pane.tmux("capture-pane", "-p", "-e", "-N")
            # The sitting is cut off: the recording holds it to the end.
            os.kill(pane.program_pid(), signal.SIGTERM)
            cls.status = pane.exit_status()
        finally:
            pane.close()
        with open(os.path.join(played_disk, "ISKARN90.LOG"), "rb") as f:
            cls.chronicle = f.read()
        with open(recording, "rb") as f:
            cls.recording = f.read().decode("latin-1")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, True)

    def setUp(self):
        super().setUp()
        self.workdir = tempfile.mkdtemp(prefix="iskarn-tmux-")
        self.addCleanup(shutil.rmtree, self.workdir, True)

    def replayed(self, recording):
        """The recording given as it is to the scripted console, on a copy of the start disk."""
        disk = os.path.join(self.workdir, "replay-disk")
        shutil.copytree(self.start_disk, disk)
        result = h.run("launcher", recording, disk)
        with open(os.path.join(disk, "ISKARN90.LOG"), "rb") as f:
            return result, f.read()

    def test_the_recording_replays_to_the_last_screen_and_the_chronicle(self):
        self.assertEqual(self.status, 128 + signal.SIGTERM)
        self.assertIsNotNone(self.last_screen.find("Active Keys:"))  # the instructions' pager
        self.assertTrue(self.chronicle.startswith(b'"BRAND","WARRIOR",'), self.chronicle)
        self.assertIn("{# chronicle }\n", self.recording)  # the empty chronicle it started from
        self.assertEqual(
            re.findall(r"\{program (\w+)\}\{clock \d\d:\d\d:\d\d\.\d\d\}", self.recording),
            ["launcher", "ISKARN01", "ISKARN30", "ISKARN01"])
        result, chronicle = self.replayed(self.recording)
        self.assertEqual(result.status, 3, result.stderr)
        self.assertIn("key script ended: ISKARN01 waits for a key after line %d, the end of the "
                      "recording" % (len(self.recording.split("\n")) - 1), result.stderr)
        self.assertEqual(differences(pane_cells(self.captured), dump_cells(result.final)), [])
        self.assertEqual(chronicle, self.chronicle)

    def test_a_recording_cut_in_half_ends_where_it_was_cut(self):
        # Cut anywhere in a line: the replay ends there as an exhausted script does, saying in
        # which program and after which line of the recording.
        cut = self.recording[: len(self.recording) // 2]
        result, _ = self.replayed(cut)
        self.assertEqual(result.status, 3, result.stderr)
        lines = cut.split("\n")
        # The last line counts when a token on it is whole.
        last_line = len(lines) if "}" in lines[-1] else len(lines) - 1
        program = re.findall(r"\{program (\w+)\}", cut)[-1]
        self.assertIn("key script ended: %s waits for a key after line %d, the end of the "
                      "recording" % (program, last_line), result.stderr)
        self.assertEqual(len(result.screens[-1].rows), 25)  # the final dump

@unittest.skipUnless(TMUX, "tmux is not installed: the real-terminal tests are skipped")
class ReplayInTheTerminalTest(GameDiskTestCase):
    def setUp(self):
        super().setUp()
        if not os.path.exists(COMMAND):
            self.skipTest("the build has no iskarn command")
        for name in ("launcher", "ISKARN01", "ISKARN30"):
            self.require_program(name)
        self.workdir = tempfile.mkdtemp(prefix="iskarn-tmux-")
        self.addCleanup(shutil.rmtree, self.workdir, True)

    def test_replay_shows_the_sitting_and_esc_stops_it_leaving_the_chronicle_alone(self):
        before = b'"ALDA","WIZARD",0,2,0,5,22,28,0,0,0," ",100,1,1\r\n\x1a'
        self.write_file("ISKARN90.LOG", before)
        player = os.path.join(self.workdir, "player")
        shutil.copytree(self.disk, player)
        # A sitting recorded through the scripted console: a new character saved on leaving
        # the land, the chronicle shown, and a long look at it before the menu. It lingers
        # where the test looks (two seconds of the replay at 4 times the speed).
        recording = os.path.join(self.workdir, "sitting.rec")
        made = subprocess.run(
            [COMMAND, "--record", recording, "--data", self.disk],
            input=b"{wait 8}{Enter}CAbrand{Enter}4n{wait 8}QGYY{wait 60}XB", capture_output=True,
            env=dict(os.environ, ISKARN_CONSOLE="script"), timeout=60)
        self.assertEqual(made.returncode, 3, made.stderr)
        self.assertNotEqual(self.read_file("ISKARN90.LOG"), before)  # BRAND was saved there
        scratch = os.path.join(self.workdir, "tmp")
        os.makedirs(scratch)
        modified = os.stat(os.path.join(player, "ISKARN90.LOG")).st_mtime_ns

        pane = make_pane(self.workdir, ("--replay", recording, "--speed", "4"),
                         env={"ISKARN_DATA": player, "TMPDIR": scratch})
        self.addCleanup(pane.close)
        pane.wait_for(lambda: "to Start, or ESC to Quit" in pane.text(), "the title")
        pane.wait_for(lambda: "BRAND the WARRIOR" in pane.text(), "the game")
        # The save of the sitting is replayed on a game disk of the replay's own.
        pane.wait_for(lambda: "BRAND-WARRIOR" in pane.text() and "ALDA-WIZARD" in pane.text(),
                      "the chronicle with the saved character")
        self.assertEqual(pane.flag("alternate_on"), "1")
        pane.keys("Escape")
        self.assertEqual(pane.exit_status(), 0)
        pane.wait_for(lambda: SHELL_MARK in pane.text(), "the shell to go on")
        before_modes, after_modes = (read(path) for path in pane.stty_files)
        self.assertEqual(before_modes, after_modes, "stty modes differ after the replay")
        self.assertEqual(pane.flag("alternate_on"), "0", "alternate screen still on")
        self.assertEqual(pane.flag("cursor_flag"), "1", "cursor still hidden")
        self.assertNotIn("Enter your choice", pane.text())  # stopped before the menu came
        with open(os.path.join(player, "ISKARN90.LOG"), "rb") as f:
            self.assertEqual(f.read(), before)
        self.assertEqual(os.stat(os.path.join(player, "ISKARN90.LOG")).st_mtime_ns, modified)
        # The replay's game disk goes once the last of its programs has ended.
        pane.wait_for(lambda: os.listdir(scratch) == [], "the replay's game disk to go")


def processes_with(marker):
    """Pids of the processes whose environment holds `marker`."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/environ" % pid, "rb") as f:
                if marker.encode() in f.read().split(b"\0"):
                    found.append(int(pid))
        except OSError:
            pass
    return found


@unittest.skipUnless(TMUX, "tmux is not installed: the real-terminal tests are skipped")
class KilledReplayTest(GameDiskTestCase):
    """`iskarn --replay` killed while it plays, by any signal: the program it became ends with
    it, nothing of the replay runs on and its throw-away game disk goes."""

    def test_a_killed_replay_leaves_nothing_behind(self):
        if not os.path.exists(COMMAND):
            self.skipTest("the build has no iskarn command")
        workdir = tempfile.mkdtemp(prefix="iskarn-tmux-")
        self.addCleanup(shutil.rmtree, workdir, True)
        recording = os.path.join(workdir, "sitting.rec")
        made = subprocess.run([COMMAND, "--record", recording, "--data", self.disk],
                              input=b"{wait 30}", capture_output=True,
                              env=dict(os.environ, ISKARN_CONSOLE="script"), timeout=60)
        self.assertEqual(made.returncode, 3, made.stderr)
        for number in (signal.SIGINT, signal.SIGQUIT, signal.SIGTERM, signal.SIGHUP,
                       signal.SIGKILL):
            with self.subTest(signal=signal.Signals(number).name):
                scratch = tempfile.mkdtemp(prefix="scratch-", dir=workdir)
                pane = make_pane(tempfile.mkdtemp(prefix="pane-", dir=workdir), ("--replay", recording),
                                 env={"ISKARN_DATA": self.disk, "TMPDIR": scratch})
                self.addCleanup(pane.close)
                pane.wait_for(lambda: "to Start, or ESC to Quit" in pane.text(), "the title")
                self.assertEqual(len(os.listdir(scratch)), 1)  # the replay's game disk
                os.kill(pane.program_pid(), number)
                self.assertEqual(pane.exit_status(), 128 + number)
                marker = "TMPDIR=" + scratch
                pane.wait_for(lambda: not processes_with(marker) and not os.listdir(scratch),
                              "the replay's programs and game disk to go (running: %s, left: %s)"
                              % (processes_with(marker), os.listdir(scratch)))
                pane.close()


if __name__ == "__main__":
    unittest.main()
