"""The programs in a real terminal: tmux runs the launcher in an 80 x 25 pane, the test types
with send-keys and reads the pane back. It waits on the pane's output, never on a clock."""

import os
import select
import shutil
import subprocess
import tempfile
import time
import unittest

import menu_screens
from iskarn_harness import GameDiskTestCase, program

TIMEOUT = 20  # seconds for one screen to appear: only reached when something is wrong


class Terminal:
    """An 80 x 25 tmux pane running a command, woken by the pane's output through a FIFO."""

    def __init__(self, command, env, workdir):
        self.socket = os.path.join(workdir, "tmux.sock")
        fifo = os.path.join(workdir, "output")
        os.mkfifo(fifo)
        # Held open for writing too, so the FIFO never reads as ended while tmux is not writing.
        self.output = os.open(fifo, os.O_RDWR | os.O_NONBLOCK)
        settings = []
        for name, value in env.items():
            settings += ["-e", "%s=%s" % (name, value)]
        self.tmux("new-session", "-d", "-x", "80", "-y", "25", *settings, command)
        self.tmux("pipe-pane", "-O", "cat >> '%s'" % fifo)

    def tmux(self, *args):
        return subprocess.run(
            ["tmux", "-S", self.socket, "-f", "/dev/null", *args],
            check=True, capture_output=True, text=True, timeout=TIMEOUT,
        ).stdout

    def send(self, *keys):
        self.tmux("send-keys", *keys)

    def screen(self, colours=False):
        return self.tmux("capture-pane", "-p", *(["-e"] if colours else []))

    def wait_for(self, text):
        """Returns the pane once it shows `text`; fails with the pane after TIMEOUT."""
        deadline = time.monotonic() + TIMEOUT
        while True:
            shown = self.screen()
            if text in shown:
                return shown
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise AssertionError("%r never appeared; the pane shows:\n%s" % (text, shown))
            # Output wakes us; the short limit only re-reads a pane whose last output arrived
            # before it was drawn.
            if select.select([self.output], [], [], min(remaining, 0.5))[0]:
                while True:
                    try:
                        if not os.read(self.output, 65536):
                            break
                    except BlockingIOError:
                        break

    def foreground_of(self, glyph):
        """The SGR foreground code in force where `glyph` first appears on the pane."""
        shown = self.screen(colours=True)
        foreground = 39
        i = 0
        while i < len(shown):
            if shown.startswith("\x1b[", i):
                end = i + 2
                while not shown[end].isalpha():
                    end += 1
                for code in (int(c or 0) for c in shown[i + 2 : end].split(";")):
                    if code in (0, 39) or 30 <= code <= 37 or 90 <= code <= 97:
                        foreground = 39 if code == 0 else code
                i = end + 1
            elif shown[i] == glyph:
                return foreground
            else:
                i += 1
        return None

    def close(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], capture_output=True)
        os.close(self.output)


class TerminalCycleTest(GameDiskTestCase):
    def setUp(self):
        super().setUp()
        if shutil.which("tmux") is None:
            self.skipTest("tmux is not installed")
        for name in ("launcher", "ISKARN01"):
            self.require_program(name)
        workdir = tempfile.mkdtemp(prefix="iskarn-tmux-")
        self.addCleanup(shutil.rmtree, workdir, True)
        command = "%s; echo \"[status $?]\"; read line" % program("launcher")
        env = {"ISKARN_DATA": self.disk, "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}
        self.terminal = Terminal(command, env, workdir)
        self.addCleanup(self.terminal.close)

    def at_menu(self):
        shown = self.terminal.wait_for(menu_screens.PROMPT)
        self.assertIn(menu_screens.BOX_TOP, shown)
        self.assertIn(menu_screens.TITLE, shown)
        self.assertNotIn("Active Keys:", shown)
        # The title box is green (SGR 32), whatever colour the screen before left.
        self.assertEqual(self.terminal.foreground_of(menu_screens.BOX_TOP[0]), 32)

    def test_menu_and_pager(self):
        t = self.terminal
        t.wait_for("to Start, or ESC to Quit")
        # The A comes with the Enter, typed before the menu is drawn: it chooses nothing.
        t.send("Enter", "A")
        self.at_menu()
        t.send("B")
        shown = t.wait_for("HOW TO PLAY THE ISKARN")
        self.assertNotIn("THE LEGEND OF THE ISKARN", shown)
        self.assertIn(menu_screens.LEGEND_DOWN, shown)
        t.send("NPage")
        t.wait_for("THE KEYS")
        # Two Esc keys in one burst: the pager takes the first, the second waits in the
        # type-ahead and the menu throws it away instead of ending.
        t.send("Escape", "Escape")
        self.at_menu()
        t.send("a")
        t.wait_for("THE LEGEND OF THE ISKARN")
        t.send("Escape")
        self.at_menu()
        t.send("Escape")
        t.wait_for("[status 0]")

    def test_missing_text_ends_with_the_report_on_a_restored_terminal(self):
        os.remove(os.path.join(self.disk, "IS01.TXT"))
        t = self.terminal
        t.wait_for("to Start, or ESC to Quit")
        t.send("Enter")
        self.at_menu()
        t.send("A")
        shown = t.wait_for("[status 1]")
        # Back on the shell's screen: the report is what the menu program wrote to stderr.
        self.assertNotIn(menu_screens.PROMPT, shown)
        self.assertIn("ISKARN01: File not found", shown)
        self.assertIn("IS01.TXT", shown)

    def test_launcher_menu_game_menu_exit(self):
        if not os.path.exists(program("ISKARN30")):
            self.skipTest("the game program ISKARN30 is not built yet")
        t = self.terminal
        t.wait_for("to Start, or ESC to Quit")
        t.send("Enter")
        self.at_menu()
        t.send("C")
        t.wait_for("Choose your character's name")
        t.send("HERO", "Enter")
        t.wait_for("WIZARD    (1)")
        t.send("1")
        t.wait_for("SOUND effects ON")
        t.send("N")
        shown = t.wait_for("EXPERIENCE =")  # the status panel, drawn after the land
        self.assertIn("The Land of OSBEORHT", shown)
        self.assertIn("HERO the WIZARD", shown)
        t.send("Escape")
        self.at_menu()
        t.send("Escape")
        t.wait_for("[status 0]")
        self.assertEqual(self.read_file("ISKARN90.LOG"), b"")


if __name__ == "__main__":
    unittest.main()
