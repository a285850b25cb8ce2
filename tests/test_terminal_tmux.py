"""The terminal console in a real terminal: tmux runs the launcher in an 80 x 25 pane, send-keys
types and capture-pane reads the screen back. Each test polls the pane until what it waits for
appears (or a generous timeout passes), then checks the exit status and that the terminal is as
the shell had it: the same stty modes, the alternate screen left, the cursor shown.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from iskarn_harness import BIN, GameDiskTestCase, run  # noqa: E402

TMUX = shutil.which("tmux")
TIMEOUT = 30.0
SHELL_MARK = "back in the shell"
SGR = re.compile(r"\x1b\[([0-9;]*)m")


def launcher():
    return os.path.join(BIN, "launcher")


class Pane:
    """A tmux server of its own with one pane running `command` through /bin/sh."""

    def __init__(self, workdir, env, width=80, height=25, program=None, limits=None):
        self.socket = "iskarn-%d-%s" % (os.getpid(), uuid.uuid4().hex[:8])
        self.workdir = workdir
        self.environment = dict(os.environ)
        for name in ("TMUX", "TMUX_PANE", "ISKARN_CONSOLE", "ISKARN_SOUND_FILE"):
            self.environment.pop(name, None)
        self.environment["LC_ALL"] = "C.UTF-8"
        self.environment["SHELL"] = "/bin/sh"
        exports = " ".join("%s=%s" % (k, shlex_quote(v)) for k, v in sorted(env.items()))
        status = os.path.join(workdir, "status")
        before = os.path.join(workdir, "stty-before")
        after = os.path.join(workdir, "stty-after")
        self.status_file = status
        self.stty_files = (before, after)
        # Limits (ulimit commands) hold for the program only, not for the shell that records.
        run = "({limits}; exec env {exports} {program})" if limits else "env {exports} {program}"
        command = (
            "ulimit -c 0; stty -g > {before}; " + run + "; echo $? > {status}.tmp; "
            "stty -g > {after}; mv {status}.tmp {status}; echo '{mark}'; exec sleep 600"
        ).format(
            limits=limits,
            before=before,
            after=after,
            status=status,
            exports=exports,
            program=shlex_quote(program or launcher()),
            mark=SHELL_MARK,
        )
        self.tmux(
            "-f", "/dev/null", "new-session", "-d", "-x", str(width), "-y", str(height), command
        )

    def tmux(self, *args):
        completed = subprocess.run(
            [TMUX, "-L", self.socket] + list(args),
            env=self.environment,
            capture_output=True,
            timeout=TIMEOUT,
        )
        if completed.returncode != 0:
            raise AssertionError("tmux %s: %s" % (args, completed.stderr.decode(errors="replace")))
        return completed.stdout.decode("utf-8", "replace")

    def close(self):
        subprocess.run([TMUX, "-L", self.socket, "kill-server"], capture_output=True)

    def rows(self, escapes=False):
        """The pane's rows (1-based list index 0 = row 1), with colour escapes when asked."""
        args = ["capture-pane", "-p"] + (["-e"] if escapes else [])
        return self.tmux(*args).split("\n")

    def row(self, n, escapes=False):
        rows = self.rows(escapes)
        return rows[n - 1] if n <= len(rows) else ""

    def flag(self, name):
        return self.tmux("display-message", "-p", "#{%s}" % name).strip()

    def keys(self, *keys):
        self.tmux("send-keys", *keys)

    def wait_for(self, predicate, what):
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            if predicate():
                return
            time.sleep(0.05)
        raise AssertionError("timed out waiting for %s; the pane shows:\n%s" % (what, self.text()))

    def text(self):
        return "\n".join(self.rows())

    def wait_for_text(self, row, text):
        self.wait_for(lambda: text in self.row(row), "%r on row %d" % (text, row))

    def program_pid(self):
        """The pid of the program: the one child of the pane's shell."""
        shell = int(self.flag("pane_pid"))
        path = "/proc/%d/task/%d/children" % (shell, shell)

        def child():
            with open(path) as f:
                return f.read().split()

        self.wait_for(lambda: len(child()) == 1, "the program to start")
        return int(child()[0])

    def exit_status(self):
        self.wait_for(lambda: os.path.exists(self.status_file), "the program to end")
        return int(read(self.status_file))


def read(path):
    with open(path) as f:
        return f.read()


def sgr_before(row, text):
    """The SGR parameters in the escapes directly before `text` in a captured row."""
    at = row.index(text)
    escapes = re.search(r"(?:\x1b\[[0-9;]*m)*$", row[:at]).group(0)
    return {int(p) for group in SGR.findall(escapes) for p in group.split(";") if p} - {0}


def shlex_quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


@unittest.skipUnless(TMUX, "tmux is not installed: the real-terminal tests are skipped")
class TerminalTestCase(GameDiskTestCase):
    """The program in a pane of its own, on a fresh game disk."""

    env = {}
    width = 80
    height = 25
    program = "launcher"
    limits = None

    def setUp(self):
        super().setUp()
        self.workdir = tempfile.mkdtemp(prefix="iskarn-tmux-")
        self.addCleanup(shutil.rmtree, self.workdir, True)
        env = {"ISKARN_DATA": self.disk}
        env.update(self.env)
        self.require_program(self.program)
        command = os.path.join(BIN, self.program)
        self.pane = Pane(self.workdir, env, self.width, self.height, command, self.limits)
        self.addCleanup(self.pane.close)

    def wait_for_splash(self):
        self.pane.wait_for_text(25, "Strike")
        self.pane.wait_for_text(13, "V2.4")

    def continue_brand_to_the_save_question(self):
        """From the game's menu: continues BRAND (the first record, whose seed lays the land)
        without sound; a step down-right onto the path and one back up-left bring him into the
        west castle; he leaves the land and is asked whether to save."""
        self.pane.wait_for_text(25, "Enter your choice")
        self.pane.keys("B")
        self.pane.wait_for_text(25, "Which game")
        self.pane.keys("1")
        self.pane.wait_for(lambda: "SOUND effects ON" in self.pane.text(), "the sound question")
        self.pane.keys("n")
        self.pane.wait_for_text(22, "EXPERIENCE =")
        self.pane.keys("Q", "G")
        self.pane.wait_for_text(25, "Wilt thou leave the land")
        self.pane.keys("Y")
        self.pane.wait_for_text(24, "Do you wish to save BRAND ?")

    def assert_restored(self):
        """After the program: the shell's terminal modes, main screen and cursor are back."""
        self.pane.wait_for(lambda: SHELL_MARK in self.pane.text(), "the shell to go on")
        before, after = (read(path) for path in self.pane.stty_files)
        self.assertEqual(before, after, "stty modes differ after the program")
        self.assertEqual(self.pane.flag("alternate_on"), "0", "alternate screen still on")
        self.assertEqual(self.pane.flag("cursor_flag"), "1", "cursor still hidden")
        self.assertEqual(self.pane.flag("keypad_cursor_flag"), "0", "cursor keys still in app mode")
        self.assertNotIn("Strike", self.pane.text())


class SplashTest(TerminalTestCase):
    def test_splash_is_drawn_in_colour_and_esc_ends_with_status_0(self):
        self.wait_for_splash()
        bottom = self.pane.row(25)
        # The picture of the Enter key: code page 437 glyphs 17, 196, 196, 217.
        self.assertEqual(bottom[39:], "Strike \u25c4\u2500\u2500\u2518 to Start, or ESC to Quit ...")
        self.assertEqual(self.pane.row(13)[73:77], "V2.4")
        self.assertEqual(self.pane.row(13)[11], "\u2580")
        coloured = self.pane.row(25, escapes=True)
        # green text, the key picture in yellow (bright brown), the dots in bright white; bright
        # is colour + 8 on a 16-colour terminal and bold on an 8-colour one
        self.assertEqual(sgr_before(coloured, "Strike "), {32})
        self.assertIn(sgr_before(coloured, "\u25c4"), ({93}, {1, 33}))
        self.assertIn(sgr_before(coloured, " ..."), ({97}, {1, 37}))
        self.assertEqual(self.pane.flag("cursor_flag"), "0", "the splash hides the cursor")
        self.assertEqual(self.pane.flag("alternate_on"), "1")
        self.pane.keys("Escape")
        self.assertEqual(self.pane.exit_status(), 0)
        self.assert_restored()

    def test_ctrl_c_is_an_ordinary_key(self):
        self.wait_for_splash()
        self.pane.keys("C-c", "C-z", "C-\\", "x", "F1", "Up")
        self.pane.keys("Escape")
        # Killed by SIGINT, SIGTSTP or SIGQUIT the program would end with 130 or 131, or stop.
        self.assertEqual(self.pane.exit_status(), 0)
        self.assert_restored()

    def test_enter_hands_over_in_place(self):
        self.wait_for_splash()
        pid = self.pane.program_pid()
        # What the programs send to the terminal from here on.
        output = os.path.join(self.workdir, "output")
        self.pane.tmux("pipe-pane", "-o", "cat >> %s" % shlex_quote(output))
        self.pane.keys("Enter")
        menu = os.path.join(BIN, "ISKARN01")
        if os.path.exists(menu):
            self.pane.wait_for_text(25, "Enter your choice")
            self.assertEqual(os.readlink("/proc/%d/exe" % pid), os.path.realpath(menu))
            self.assertEqual(self.pane.flag("alternate_on"), "1")
            # The shell never showed in between: nothing left the alternate screen.
            sent = read(output) if os.path.exists(output) else ""
            self.assertNotIn("\x1b[?1049l", sent)
            self.assertNotIn("\x1b[?47l", sent)
            self.pane.keys("Escape")
            self.assertEqual(self.pane.exit_status(), 0)
        else:
            self.assertEqual(self.pane.exit_status(), 1)
            self.pane.wait_for(lambda: "File not found" in self.pane.text(), "the fatal report")
        self.assert_restored()


NO_TERMINAL = "The ISKARN needs a terminal (80 x 25); for testing set ISKARN_CONSOLE=script"


class NoTerminalTest(unittest.TestCase):
    def test_without_a_terminal_the_program_says_so_and_ends_with_status_1(self):
        if not os.path.exists(launcher()):
            self.skipTest("the launcher is not built")
        env = dict(os.environ)
        env.pop("ISKARN_CONSOLE", None)
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        cases = (
            ("neither is a terminal", subprocess.DEVNULL, subprocess.PIPE),
            ("output is not a terminal", slave, subprocess.PIPE),
            ("input is not a terminal", subprocess.DEVNULL, slave),
        )
        for name, stdin, stdout in cases:
            with self.subTest(name):
                completed = subprocess.run(
                    [launcher()], stdin=stdin, stdout=stdout, stderr=subprocess.PIPE, env=env,
                    timeout=TIMEOUT,
                )
                self.assertEqual(completed.returncode, 1)
                self.assertIn(NO_TERMINAL, completed.stderr.decode())


class UnusableTerminalTest(TerminalTestCase):
    env = {"TERM": "dumb"}

    def test_terminal_that_cannot_address_cells_is_refused(self):
        self.assertEqual(self.pane.exit_status(), 1)
        self.pane.wait_for(lambda: NO_TERMINAL in self.pane.text(), "the message")
        self.assertNotIn("Strike", self.pane.text())
        self.assert_restored()


class ScreenMatchesCellStoreTest(TerminalTestCase):
    """The pane shows what the cell store holds: the same keys give the scripted console's dump."""

    program = "ISKARN01"

    def expected_rows(self, script):
        result = run("ISKARN01", script + "{dump}{Esc}{Esc}", self.disk)
        screen = result.screens[-2]  # the last dump before the program's final one
        return [row.rstrip() for row in screen.rows]

    def wait_for_screen(self, rows, what):
        def shown():
            return [row.rstrip() for row in self.pane.rows()[:25]] == rows

        try:
            self.pane.wait_for(shown, what)
        except AssertionError:
            self.assertEqual([row.rstrip() for row in self.pane.rows()[:25]], rows)

    def test_pager_scrolling_shows_the_same_screen_as_the_scripted_console(self):
        self.pane.wait_for_text(25, "Enter your choice")
        self.pane.keys("A")
        self.wait_for_screen(self.expected_rows("A"), "the legend's first page")
        self.pane.keys("Down", "Down", "Down", "NPage", "Up", "Up")
        script = "A{Down}{Down}{Down}{PgDn}{Up}{Up}"
        self.wait_for_screen(self.expected_rows(script), "the scrolled legend")
        self.pane.keys("Escape")
        self.pane.wait_for_text(25, "Enter your choice")
        self.pane.keys("Escape")
        self.assertEqual(self.pane.exit_status(), 0)
        self.assert_restored()


class ResizeTest(TerminalTestCase):
    def test_small_window_shows_a_notice_keeps_the_picture_and_takes_keys(self):
        self.wait_for_splash()
        self.pane.tmux("resize-window", "-x", "60", "-y", "20")
        self.pane.wait_for(lambda: "Please enlarge" in self.pane.text(), "the notice")
        self.assertNotIn("Strike", self.pane.text())
        self.pane.tmux("resize-window", "-x", "80", "-y", "25")
        self.wait_for_splash()
        self.assertEqual(self.pane.row(25)[39:46], "Strike ")
        self.pane.tmux("resize-window", "-x", "70", "-y", "25")
        self.pane.wait_for(lambda: "Please enlarge" in self.pane.text(), "the notice again")
        self.pane.keys("Escape")
        self.assertEqual(self.pane.exit_status(), 0)
        self.assert_restored()


class MonochromeTest(TerminalTestCase):
    env = {"TERM": "xterm-mono"}

    def test_terminal_without_colours_shows_bright_as_bold_and_no_colours(self):
        self.wait_for_splash()
        coloured = self.pane.row(13, escapes=True) + self.pane.row(25, escapes=True)
        codes = {int(p) for group in SGR.findall(coloured) for p in group.split(";") if p}
        colours = (set(range(30, 48)) | set(range(90, 108))) - {39, 49}  # 39, 49: the default
        self.assertFalse(codes & colours, coloured)
        self.assertIn(1, codes)  # the logo (11 on 0) and the dots (15 on 0) are bright
        self.pane.keys("Escape")
        self.assertEqual(self.pane.exit_status(), 0)
        self.assert_restored()


class SignalTest(TerminalTestCase):
    def test_signals_restore_the_terminal(self):
        # Each signal gets a fresh pane; the status is the shell's 128 + signal number.
        for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGSEGV):
            with self.subTest(signal=number.name):
                if number != signal.SIGTERM:
                    self.pane.close()
                    self.workdir = tempfile.mkdtemp(prefix="iskarn-tmux-")
                    self.addCleanup(shutil.rmtree, self.workdir, True)
                    self.pane = Pane(self.workdir, {"ISKARN_DATA": self.workdir})
                    self.addCleanup(self.pane.close)
                self.wait_for_splash()
                os.kill(self.pane.program_pid(), number)
                self.assertEqual(self.pane.exit_status(), 128 + number)
                self.assert_restored()


class RefusedSaveTest(TerminalTestCase):
    """A save that the file-size limit refuses ends with the fatal report on a terminal put back
    as the shell had it, the old chronicle kept and no new file left."""

    program = "ISKARN30"
    limits = "ulimit -f 0"
    chronicle = b'"BRAND","WARRIOR",3,120,350,25,31,24,0,2,1," ",113,4,1234\r\n'

    def test_the_report_on_a_restored_terminal(self):
        self.continue_brand_to_the_save_question()
        self.pane.keys("Y")
        self.assertEqual(self.pane.exit_status(), 1)
        self.assert_restored()
        self.assertIn("ISKARN30: Disk full in writing A:ISKARN90.LOG", self.pane.text())
        self.assertEqual(self.read_file("ISKARN90.LOG"), self.chronicle)
        self.assertEqual(sorted(set(os.listdir(self.disk)) - {"ISKARN90.LCK"}),
                         ["IS01.TXT", "IS02.TXT", "ISKARN90.LOG"])


if __name__ == "__main__":
    unittest.main()
