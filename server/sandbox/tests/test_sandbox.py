"""A game's sandbox tried from inside. A probe started in it the way the server starts a game
(sandbox_run: the sandbox entered, then exec) tries what a game must not do, and what it must;
then the three programs play a sitting in it, in the scripted console and in the window console,
to show that the allowlist lets the game be played: the same screens and chronicle as without.
The sandbox drops to user ids of its own, so these tests need root (as the server does)."""

import os
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest

SOURCE = os.environ.get("ISKARN_SOURCE", os.path.join(os.path.dirname(__file__), "..", "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests"))
import iskarn_harness as h  # noqa: E402

RUN = h.program("sandbox_run")
PROBE = h.program("sandbox_probe")
# AddressSanitizer reserves terabytes of shadow memory at start: in a sanitized build the sandbox
# leaves the address space unlimited, and its row of the table is not tried. Leak detection is
# off inside: its tracer clones and ptraces, which the sandbox refuses.
SANITIZED = os.environ.get("ISKARN_SANITIZED", "0") in ("1", "ON", "TRUE")
GAME_UID, OTHER_UID = 60100, 60101
KILLED_BY_FILTER = -signal.SIGSYS
SITTING = ("{Enter}{dump}A{PgDn}{dump}{Down}{Esc}{dump}Cbrand{Enter}4n{dump}HHHHHHA{wait 6}B"
           "{wait 6}BBPPPRPPP{dump}NQGYY{dump}XB{PgDn}")


def launchers():
    """The launchers of the programs the sandbox is for: the built ones, and the served ones (no
    SDL, X11 or curses; what the server runs) where they are built."""
    served = os.path.join(h.BIN, "served", "launcher")
    return [h.program("launcher")] + ([served] if os.path.exists(served) else [])


def make_disk(uid, texts=True):
    """A game disk owned by `uid` as the server lends it: mode 0700, the texts, a chronicle."""
    disk = tempfile.mkdtemp(prefix="iskarn-sandbox-")
    if texts:
        for name in ("IS01.TXT", "IS02.TXT"):
            shutil.copy(os.path.join(SOURCE, "data", name), disk)
    with open(os.path.join(disk, "ISKARN90.LOG"), "wb") as f:
        f.write(b"")
    for name in os.listdir(disk) + [""]:
        os.chown(os.path.join(disk, name), uid, uid)
    return disk


def sandboxed(disk, *options):
    """The command line that starts a program as a game on `disk`."""
    return [RUN, "--uid", str(GAME_UID), "--gid", str(GAME_UID), "--writable", disk,
            "--read-only", h.BIN] + list(options) + ["--"]


@unittest.skipUnless(os.geteuid() == 0, "the sandbox drops to user ids of its own: needs root")
class SandboxTest(unittest.TestCase):
    def setUp(self):
        if SANITIZED:
            os.environ["ASAN_OPTIONS"] = "detect_leaks=0"
        for path in (RUN, PROBE, h.program("launcher")):
            if not os.path.exists(path):
                self.skipTest("%s is not built" % path)
        self.disk = make_disk(GAME_UID)
        self.other = make_disk(OTHER_UID)
        self.outside = tempfile.mkdtemp(prefix="iskarn-outside-")
        for path in (self.disk, self.other, self.outside):
            self.addCleanup(shutil.rmtree, path, True)

    def probe(self, *args, options=()):
        completed = subprocess.run(sandboxed(self.disk, *options) + [PROBE] + list(args),
                                   input=b"", capture_output=True, timeout=60)
        return completed.returncode, completed.stdout.decode().strip(), completed.stderr.decode()

    def test_the_probe_is_refused_what_a_game_must_not_do_and_allowed_its_own_disk(self):
        own, other = self.disk, self.other
        plain = ("--no-syscall-filter",)  # the layers under the filter, tried alone
        cases = [
            ("its own disk is readable", ["read", own + "/IS01.TXT"], (), "allowed"),
            ("its own disk is writable", ["write", own + "/NEW.TXT"], (), "allowed"),
            ("/etc/passwd", ["read", "/etc/passwd"], (), "refused EACCES"),
            ("another game's chronicle", ["read", other + "/ISKARN90.LOG"], (), "refused EACCES"),
            ("writing another game's disk", ["write", other + "/ISKARN90.LOG"], (),
             "refused EACCES"),
            ("listing another game's disk", ["list", other], (), "refused EACCES"),
            ("writing outside its disk", ["write", self.outside + "/x"], (), "refused EACCES"),
            ("running a shell", ["exec", "/bin/sh"], (), "refused EACCES"),
            ("an AF_INET socket", ["socket", "inet"], (), "refused EPERM"),
            ("an AF_UNIX socket", ["socket", "unix"], (), "refused EPERM"),
            ("a file past 4 MB", ["grow", own + "/BIG", str(5 << 20)], (),
             "wrote 4194304, then EFBIG"),
            ("no core dump, 64 files", ["limits"], (), "core 0/0 files 64/64"),
            ("300 MB of memory", ["map", str(300 << 20)], (), "refused ENOMEM"),
            ("a fork, refused by the filter", ["fork", "20"], (), KILLED_BY_FILTER),
            ("a spin past the processor time limit", ["spin"], ("--cpu-seconds", "1"),
             -signal.SIGXCPU),
            ("forks past the process limit", ["fork", "20"], plain, "forked 7, then EAGAIN"),
            ("the user id of the game", ["ids"], plain, "uid %d gid %d groups 0"
             % (GAME_UID, GAME_UID)),
            ("the parent-death signal kept across the user id's change", ["deathsignal"], plain,
             "death signal %d" % signal.SIGKILL),
            ("an ioctl other than isatty's", ["ioctl"], (), "refused ENOTTY"),
            ("the same ioctl without the filter", ["ioctl"], plain, "allowed"),
            ("a network namespace of its own", ["interfaces"], plain, "interfaces lo"),
        ]
        for label, args, options, expected in cases:
            if SANITIZED and args[0] == "map":
                continue
            with self.subTest(label):
                status, out, err = self.probe(*args, options=options)
                if isinstance(expected, int):  # killed by that signal
                    self.assertEqual((status, out), (expected, ""), err)
                else:
                    self.assertEqual((status, out), (0, expected), err)
        # Nothing the refused writes tried reached the disks.
        self.assertEqual(os.listdir(self.outside), [])
        with open(other + "/ISKARN90.LOG", "rb") as f:
            self.assertEqual(f.read(), b"")

    def test_a_failing_step_ends_the_child_with_127_and_a_line_naming_it(self):
        cases = [
            ("a writable path that is missing", ["--writable", self.disk + "/missing"],
             "sandbox: open a path for Landlock: No such file or directory"),
        ]
        for label, options, line in cases:
            with self.subTest(label):
                status, out, err = self.probe("read", self.disk + "/IS01.TXT", options=options)
                self.assertEqual((status, out, err), (127, "", line + "\n"))
        root = subprocess.run([RUN, "--uid", "0", "--gid", "0", "--writable", self.disk, "--",
                               PROBE, "ids"], capture_output=True, timeout=60)
        self.assertEqual(root.returncode, 127)
        self.assertIn(b"a game never runs as root", root.stderr)

    def test_a_server_that_is_not_root_gives_its_games_all_but_the_user_id_and_the_netns(self):
        unprivileged = 60102
        disk = make_disk(unprivileged)
        self.addCleanup(shutil.rmtree, disk, True)
        as_user = ["setpriv", "--reuid", str(unprivileged), "--regid", str(unprivileged),
                   "--clear-groups", "--", RUN, "--writable", disk, "--read-only", h.BIN]
        cases = [
            ("Landlock", ["--", PROBE, "read", "/etc/passwd"], (0, "refused EACCES", "")),
            ("the filter", ["--", PROBE, "socket", "inet"], (0, "refused EPERM", "")),
            ("its own user id", ["--no-syscall-filter", "--", PROBE, "ids"],
             (0, "uid %d gid %d groups 0" % (unprivileged, unprivileged), "")),
            ("all of it required", ["--require-full", "--", PROBE, "ids"],
             (127, "", "sandbox: user id and network namespace (the server is not root): "
                       "not available here\n")),
        ]
        for label, args, expected in cases:
            with self.subTest(label):
                done = subprocess.run(as_user + args, capture_output=True, timeout=60)
                self.assertEqual((done.returncode, done.stdout.decode().strip(),
                                  done.stderr.decode()), expected)

    def test_a_scripted_sitting_plays_in_the_sandbox_as_outside_it(self):
        for launcher in launchers():
            with self.subTest(launcher):
                disk = make_disk(GAME_UID)
                outside_disk = make_disk(os.geteuid())
                for path in (disk, outside_disk):
                    self.addCleanup(shutil.rmtree, path, True)
                env = dict(os.environ, ISKARN_CONSOLE="script", ISKARN_DATA=disk)
                env.pop("ISKARN_SOUND_FILE", None)
                inside = h.Result(subprocess.run(sandboxed(disk) + [launcher],
                                                 input=SITTING.encode(), capture_output=True,
                                                 env=env, timeout=120))
                outside = h.run(launcher, SITTING, outside_disk)

                self.assertEqual(inside.status, 3, inside.stderr)  # the script ends in the pager
                self.assertEqual(inside.stderr, outside.stderr)
                self.assertEqual(len(inside.screens), len(outside.screens))
                for index, (a, b) in enumerate(zip(inside.screens, outside.screens)):
                    self.assertEqual((a.rows, a.attrs), (b.rows, b.attrs), index)
                self.assertTrue(any(s.find("Of Those Who Went Before Ye") for s in inside.screens))
                with open(disk + "/ISKARN90.LOG", "rb") as a:
                    saved = a.read()
                with open(outside_disk + "/ISKARN90.LOG", "rb") as b:
                    self.assertEqual(saved, b.read())
                self.assertTrue(saved.startswith(b'"BRAND","WARRIOR"'), saved)

    def test_the_window_console_plays_on_its_inherited_socket_in_the_sandbox(self):
        for launcher in launchers():
            with self.subTest(launcher):
                status, hellos, err = self.window_sitting(launcher)
                self.assertEqual((status, hellos), (0, 2), err)

    def window_sitting(self, launcher):
        """Starts the launcher in the window console in the sandbox; every present is answered
        with a key (Enter leaves the launcher's splash, Esc the menu). Returns the exit status,
        the number of programs that said hello and the standard error."""
        host, programs = socket.socketpair(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        env = dict(os.environ, ISKARN_CONSOLE="window", ISKARN_DATA=self.disk,
                   ISKARN_WINDOW_FD=str(programs.fileno()))
        child = subprocess.Popen(
            sandboxed(self.disk, "--socket-fd", str(programs.fileno())) + [launcher],
            env=env, pass_fds=[programs.fileno()], stderr=subprocess.PIPE)
        programs.close()
        hellos = 0
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if not select.select([host], [], [], deadline - time.monotonic())[0]:
                break
            try:
                message = host.recv(65536)
            except ConnectionResetError:
                break
            if not message:
                break
            if message[0] == 1:  # hello: welcomed with the version it speaks
                hellos += 1
                host.send(bytes([65]) + struct.pack("<H", 2) + message[3:5])
            elif message[0] == 2:
                key = b"\r" if hellos < 2 else b"\x1b"
                host.send(bytes([66]) + struct.pack("<H", 1) + key)
        host.close()
        status = child.wait(timeout=30)
        with child.stderr:
            return status, hellos, child.stderr.read().decode()


if __name__ == "__main__":
    unittest.main()
