"""A save while another program holds the chronicle's lock (a stopped game, say), in a real
terminal: the game says on a free row that it is waiting, sleeps meanwhile instead of spinning, and
still answers the break key and a hang-up, which end it with the chronicle as it was; once the lock
is let go the save goes on and the notice is gone."""

import fcntl
import os
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_terminal_tmux import SGR, TerminalTestCase, sgr_before  # noqa: E402

WAITING = "Waiting for another game to finish with the chronicle ..."
BRAND = b'"BRAND","WARRIOR",3,120,350,25,31,24,0,2,1," ",113,4,1234\r\n'


def cpu_seconds(pid):
    """User plus system time the process has used so far."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class HeldChronicleTest(TerminalTestCase):
    program = "ISKARN30"
    chronicle = BRAND

    def hold_lock(self):
        fd = os.open(os.path.join(self.disk, "ISKARN90.LCK"), os.O_RDWR | os.O_CREAT, 0o644)
        fcntl.flock(fd, fcntl.LOCK_EX)
        self.addCleanup(os.close, fd)
        return fd

    def save_while_held(self):
        """Continues BRAND into the west castle, leaves, and answers Y while the lock is held;
        gives the game's pid once the notice is shown."""
        self.continue_brand_to_the_save_question()
        fd = self.hold_lock()
        self.pane.keys("Y")
        asked = time.monotonic()
        self.pane.wait_for_text(23, WAITING)
        self.assertGreater(time.monotonic() - asked, 1.5, "the notice came before any wait")
        screen = "\n".join(self.pane.rows(escapes=True))
        green = SGR.findall(screen[:screen.index("Waiting")])[-1]
        self.assertEqual(green, "32", "the notice not in the game's green")
        row = self.pane.row(23, escapes=True)
        self.assertEqual(sgr_before(row, " ..."), {93}, "the dots not in yellow: %r" % row)
        return self.pane.program_pid(), fd

    def test_the_wait_sleeps_and_the_save_goes_on_once_the_lock_is_let_go(self):
        pid, fd = self.save_while_held()
        before = cpu_seconds(pid)
        time.sleep(2.0)
        self.assertLess(cpu_seconds(pid) - before, 0.2, "the game spins while it waits")
        self.assertEqual(self.read_file("ISKARN90.LOG"), BRAND)
        fcntl.flock(fd, fcntl.LOCK_UN)
        self.pane.wait_for(lambda: b"BRAND" in self.read_file("ISKARN90.LOG")[len(BRAND):],
                           "the save once the lock is let go")
        self.pane.wait_for(lambda: WAITING not in self.pane.text(), "the notice to go")
        self.pane.keys("X")  # the game menu's exit hands over to the menu program
        self.pane.wait_for_text(25, "or ESC")
        self.pane.keys("Escape")
        self.assertEqual(self.pane.exit_status(), 0)

    def test_break_and_hang_up_end_the_wait_with_the_chronicle_untouched(self):
        ways = [
            ("the break key", lambda pid: self.pane.keys("C-c"), 0),
            ("a hang-up", lambda pid: os.kill(pid, signal.SIGHUP), 128 + signal.SIGHUP),
        ]
        for label, end, status in ways:
            with self.subTest(label):
                if label != ways[0][0]:
                    self.pane.close()
                    self.setUp()
                pid, _ = self.save_while_held()
                end(pid)
                self.assertEqual(self.pane.exit_status(), status)
                self.assert_restored()
                if status == 0:
                    self.assertIn("ISKARN30: *Break*", self.pane.text())
                self.assertEqual(self.read_file("ISKARN90.LOG"), BRAND)
                self.assertEqual(sorted(os.listdir(self.disk)),
                                 ["IS01.TXT", "IS02.TXT", "ISKARN90.LCK", "ISKARN90.LOG"])


if __name__ == "__main__":
    unittest.main()
