"""Recordings through the scripted console: a sitting recorded across the hand-overs of the three
programs (ISKARN_RECORD) replays, given as it is to the scripted console, to the same screens and
the same chronicle; a replay that parts from its recording says where; and the `iskarn` command's
options (--help, --version, errors, --data, --record, --window without its host)."""

import base64
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import iskarn_harness as h
import refusing_disk
from iskarn_harness import BIN, GameDiskTestCase, Result

COMMAND = os.path.join(BIN, "iskarn")
HEADER = "{# The ISKARN 2.4 recording, begun 2026-12-24 10:00:00}\n"

# The legend's pager, a new WARRIOR, a fight with a prompt left to time out, the castle, a save,
# the chronicle in the game menu, back to the menu and the instructions' pager.
SITTING = ("{Enter}A{PgDn}{Down}{Esc}Cbrand{Enter}4nHHHHHHA{wait 6}B{wait 6}BBPPPRPPP"
           "NQGYYXB{PgDn}")


def lines_of(recording):
    return recording.decode("latin-1").split("\n")


class RecordedSitting(GameDiskTestCase):
    def setUp(self):
        super().setUp()
        for name in ("launcher", "ISKARN01", "ISKARN30"):
            self.require_program(name)
        self.fresh = tempfile.mkdtemp(prefix="iskarn-replay-")
        self.addCleanup(shutil.rmtree, self.fresh, True)
        for name in os.listdir(self.disk):
            shutil.copy(os.path.join(self.disk, name), self.fresh)
        self.recording = os.path.join(self.fresh, "sitting.rec")

    def record(self, script):
        return h.run("launcher", script, self.disk, env={"ISKARN_RECORD": self.recording})

    def replay(self, program="launcher", recording=None):
        with open(self.recording, "rb") as f:
            script = f.read() if recording is None else recording
        return h.run(program, script.decode("latin-1"), self.fresh)

    def test_a_recorded_sitting_replays_to_the_same_screens_and_chronicle(self):
        played = self.record(SITTING)
        self.assertEqual(played.status, 3, played.stderr)
        self.assertIsNotNone(played.final.find("Active Keys:"))  # the instructions' pager
        chronicle = self.read_file("ISKARN90.LOG")
        self.assertTrue(chronicle.startswith(b'"BRAND","WARRIOR"'), chronicle)
        with open(self.recording, "rb") as f:
            lines = lines_of(f.read())
        # Each program marks its start with the time of day its clock started at.
        marks = [line for line in lines if line.startswith("{program")]
        self.assertEqual([m.split("}")[0] for m in marks],
                         ["{program launcher", "{program ISKARN01", "{program ISKARN30",
                          "{program ISKARN01"])
        self.assertTrue(all(re.fullmatch(r"\{program \w+\}\{clock 00:00:00\.00\}", m) for m in marks))
        keys = [line for line in lines if line.startswith("{at ")]
        self.assertEqual(len(keys), len(re.findall(r"\{[^}]*\}|[^{]", SITTING)) - 2)  # no waits

        replayed = self.replay()
        self.assertEqual(replayed.status, 3, replayed.stderr)
        self.assertIn("ISKARN01 waits for a key after line %d, the end of the recording"
                      % (len(lines) - 1), replayed.stderr)
        self.assertEqual(replayed.final.rows, played.final.rows)
        self.assertEqual(replayed.final.attrs, played.final.attrs)
        with open(os.path.join(self.fresh, "ISKARN90.LOG"), "rb") as f:
            self.assertEqual(f.read(), chronicle)

    def test_a_replay_that_parts_from_its_recording_says_where(self):
        self.assertEqual(self.record("{Enter}Cbrand{Enter}").status, 3)
        # Started as the menu, the replay meets the launcher's mark on the first line.
        parted = self.replay("ISKARN01")
        self.assertEqual(parted.status, 1)
        self.assertIn("key script: the run parts from the recording at line 1: "
                      "{program launcher} starts there, but ISKARN01 has started", parted.stderr)
        self.assertEqual(len(parted.screens), 1)  # the final dump
        # An edited recording whose menu never chooses C: the menu still runs where the
        # recording says the game starts.
        with open(self.recording, "rb") as f:
            edited = f.read().replace(b"}C\n", b"}x\n")
        parted = self.replay(recording=edited)
        self.assertEqual(parted.status, 1)
        self.assertRegex(parted.stderr, r"at line \d+: \{program ISKARN30\} starts there, but "
                                        r"ISKARN01 is still running")


class CommandLine(GameDiskTestCase):
    def setUp(self):
        super().setUp()
        if not os.path.exists(COMMAND):
            self.skipTest("the build has no iskarn command")
        self.home = tempfile.mkdtemp(prefix="iskarn-home-")
        self.addCleanup(shutil.rmtree, self.home, True)

    def command(self, *args, script="", through=(), **env):
        environment = {"PATH": os.environ["PATH"], "HOME": self.home, "ISKARN_CONSOLE": "script"}
        # A sanitizer build's options hold for these programs too (what a library leaks is not
        # ours to report).
        environment.update({name: value for name, value in os.environ.items()
                            if name.endswith("SAN_OPTIONS")})
        environment.update(env)
        completed = subprocess.run([*through, COMMAND, *args], input=script.encode(),
                                   capture_output=True, env=environment, timeout=60)
        return Result(completed)

    def test_help_and_version(self):
        shown = self.command("--help")
        self.assertEqual(shown.status, 0)
        self.assertEqual(shown.stderr, "")
        self.assertTrue(shown.stdout.startswith("Usage: iskarn "))
        for option in ("--window", "--data DIR", "--record FILE", "--replay FILE", "--speed X",
                       "--help", "--version"):
            self.assertIn(option, shown.stdout)
        version = self.command("--version")
        self.assertEqual(version.status, 0)
        self.assertRegex(version.stdout, r"^The ISKARN 2\.4 \(build \S+\)\n$")

    def test_wrong_command_lines_are_refused_in_a_line_and_a_pointer_to_the_help(self):
        cases = [
            (["--bogus"], "unknown option '--bogus'"),
            (["-x"], "unknown option '-x'"),
            (["extra"], "unexpected argument 'extra'"),
            (["--record"], "option '--record' needs a value"),
            (["--data="], "option '--data' needs a value"),
            (["--window=yes"], "option '--window' takes no value"),
            (["--speed", "2"], "--speed needs --replay"),
            (["--replay", "r", "--speed", "fast"], "--speed needs a positive number, not 'fast'"),
            (["--replay", "r", "--speed=0"], "--speed needs a positive number, not '0'"),
            (["--replay", "r", "--record", "s"], "--record and --replay cannot be used together"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                refused = self.command(*args)
                self.assertEqual(refused.status, 2)
                self.assertEqual(refused.stdout, "")
                self.assertEqual(refused.stderr,
                                 "iskarn: %s\nTry 'iskarn --help'.\n" % message)

    def test_data_names_the_game_disk(self):
        disk = os.path.join(self.home, "elsewhere")
        played = self.command("--data", disk, script="{Esc}", ISKARN_DATA=self.disk)
        self.assertEqual(played.status, 0, played.stderr)
        self.assertEqual(sorted(os.listdir(disk)), ["IS01.TXT", "IS02.TXT", "ISKARN90.LOG"])
        # A disk that did not exist is made with a note naming it; the next start says nothing.
        self.assertEqual(played.stderr, "iskarn: making a new game disk in %s\n" % disk)
        again = self.command("--data", disk, script="{Esc}")
        self.assertEqual((again.status, again.stderr), (0, ""))

    def test_data_that_is_a_file_is_not_a_game_disk(self):
        path = os.path.join(self.home, "a-file")
        with open(path, "wb") as f:
            f.write(b"mine")
        refused = self.command("--data", path, script="{Esc}")
        self.assertEqual(refused.status, 2)
        self.assertEqual(refused.stderr, "iskarn: --data %s is not a directory: give the "
                                         "directory of a game disk\nTry 'iskarn --help'.\n" % path)
        with open(path, "rb") as f:
            self.assertEqual(f.read(), b"mine")

    def test_window_without_a_display_says_so_alone(self):
        if not os.path.exists(os.path.join(BIN, "iskarn-window")):
            self.skipTest("the window host is not built")
        no_runtime = {"XDG_RUNTIME_DIR": "", "WAYLAND_DISPLAY": ""}
        for label, env in (("no display", {"DISPLAY": ""}),
                           ("a display nobody answers", {"DISPLAY": ":%d" % (900 + os.getpid() % 90)})):
            with self.subTest(label):
                refused = self.command("--window", **no_runtime, **env)
                self.assertEqual(refused.status, 1)
                lines = refused.stderr.splitlines()
                self.assertEqual(len(lines), 1, refused.stderr)
                self.assertRegex(lines[0], r"^iskarn(-window)?: .*display")

    def test_record_keeps_the_starting_chronicle_and_every_program(self):
        chronicle = b'"BRAND","WARRIOR",0,14,0,11,26,24,0,0,0," ",113,4,1\r\n\x1a'
        self.write_file("ISKARN90.LOG", chronicle)
        recording = os.path.join(self.home, "sitting.rec")
        played = self.command("--record", recording, "--data", self.disk,
                              script="{Enter}C{dump}X{Esc}")
        self.assertEqual(played.status, 0, played.stderr)
        with open(recording, "rb") as f:
            lines = lines_of(f.read())
        self.assertRegex(lines[0], r"^\{# The ISKARN 2\.4 recording, begun [-0-9: ]+\}$")
        self.assertEqual(lines[1], "{# chronicle %s}" % base64.b64encode(chronicle).decode())
        self.assertEqual([line.split("}")[0] for line in lines if line.startswith("{program")],
                         ["{program launcher", "{program ISKARN01", "{program ISKARN30",
                          "{program ISKARN01"])
        self.assertEqual(lines[-1], "")
        self.assertTrue(lines[-2].endswith("}{Esc}"), lines[-2])

    def test_record_refuses_the_game_disk_and_files_that_are_no_recordings(self):
        chronicle = b'"BRAND","WARRIOR",0,14,0,11,26,24,0,0,0," ",113,4,1\r\n\x1a'
        self.write_file("ISKARN90.LOG", chronicle)
        elsewhere = os.path.join(self.home, "elsewhere")
        os.makedirs(elsewhere)
        os.symlink(os.path.join(self.disk, "ISKARN90.LOG"), os.path.join(elsewhere, "link.rec"))
        os.link(os.path.join(self.disk, "ISKARN90.LOG"), os.path.join(elsewhere, "hard.rec"))
        with open(os.path.join(elsewhere, "notes.txt"), "wb") as f:
            f.write(b"\nmy notes, not a recording\n")
        os.mkfifo(os.path.join(elsewhere, "fifo.rec"))
        os.makedirs(os.path.join(elsewhere, "folder.rec"))
        # Another game disk, whose chronicle is empty as a new one is.
        other = os.path.join(self.home, "other-disk")
        os.makedirs(other)
        open(os.path.join(other, "ISKARN90.LOG"), "wb").close()
        os.symlink(os.path.join(other, "ISKARN90.LOG"), os.path.join(elsewhere, "other.rec"))
        os.link(os.path.join(other, "ISKARN90.LOG"), os.path.join(elsewhere, "other-hard.rec"))
        disk_name = "which bears the name of a game disk's file: record into a file of its own"
        cases = [
            (os.path.join(self.disk, "ISKARN90.LOG"), "would be written on the game disk"),
            (os.path.join(self.disk, "iskarn90.log"), "would be written on the game disk"),
            (os.path.join(self.disk, "new.rec"), "would be written on the game disk"),
            (os.path.join(elsewhere, "link.rec"), "would be written on the game disk"),
            (os.path.join(elsewhere, "hard.rec"), "is the file %s/ISKARN90.LOG of the game disk"
             % self.disk),
            (os.path.join(elsewhere, "notes.txt"), "holds something other than a recording"),
            (os.path.join(elsewhere, "fifo.rec"), "is not a regular file"),
            (os.path.join(elsewhere, "folder.rec"), "is not a regular file"),
            (os.path.join(other, "ISKARN90.LOG"), disk_name),
            (os.path.join(elsewhere, "other.rec"), "would be written as %s/ISKARN90.LOG, %s"
             % (other, disk_name)),
            (os.path.join(elsewhere, "other-hard.rec"), "is an empty file with other names "
             "(hard links): record into a file of its own"),
            (os.path.join(elsewhere, "Is02.txt"), disk_name),
        ]
        before = {name: self.read_file(name) for name in os.listdir(self.disk)}
        for path, message in cases:
            with self.subTest(path=path):
                refused = self.command("--record", path, "--data", self.disk, script="{Esc}")
                self.assertEqual(refused.status, 2, refused.stderr)
                self.assertIn("iskarn: ", refused.stderr)
                self.assertIn(message, refused.stderr)
                self.assertEqual(refused.screens, [])  # no program started
                self.assertEqual({name: self.read_file(name) for name in os.listdir(self.disk)},
                                 before)
        with open(os.path.join(elsewhere, "notes.txt"), "rb") as f:
            self.assertEqual(f.read(), b"\nmy notes, not a recording\n")
        self.assertEqual(os.path.getsize(os.path.join(other, "ISKARN90.LOG")), 0)
        self.assertFalse(os.path.exists(os.path.join(elsewhere, "Is02.txt")))
        # Refused before anything is written: a game disk that is not there yet is not made.
        new_disk = os.path.join(self.home, "new-disk")
        refused = self.command("--record", os.path.join(elsewhere, "notes.txt"), "--data",
                               new_disk, script="{Esc}")
        self.assertEqual(refused.status, 2, refused.stderr)
        self.assertFalse(os.path.exists(new_disk))

    def test_record_overwrites_an_earlier_recording_or_an_empty_file(self):
        earlier = os.path.join(self.home, "earlier.rec")
        made = self.command("--record", earlier, "--data", self.disk, script="{Enter}{Esc}")
        self.assertEqual(made.status, 0, made.stderr)
        empty = os.path.join(self.home, "empty.rec")
        open(empty, "wb").close()
        # An earlier recording with another name is still a recording.
        linked = os.path.join(self.home, "linked.rec")
        os.link(earlier, linked)
        for path in (earlier, empty, linked):
            with self.subTest(path=path):
                again = self.command("--record", path, "--data", self.disk, script="{Esc}")
                self.assertEqual(again.status, 0, again.stderr)
                with open(path, "rb") as f:
                    lines = lines_of(f.read())
                self.assertRegex(lines[0], r"^\{# The ISKARN 2\.4 recording, begun [-0-9: ]+\}$")
                self.assertEqual(lines[1], "{# chronicle }")
                self.assertEqual(lines[2:], ["{program launcher}{clock 00:00:00.00}",
                                             "{at 0.000000}{Esc}", ""])

    def test_one_range_of_speeds_for_the_command_and_the_programs(self):
        # What iskarn accepts the programs accept (here they go on to find no terminal), and what
        # it refuses is refused as --speed, before anything starts.
        recording = os.path.join(self.home, "keys.rec")
        with open(recording, "w") as f:
            f.write("{program launcher}{clock 00:00:00.00}\n{at 1.000000}{Esc}\n")
        cases = [("0.1", True), ("1", True), ("1000", True), ("0000.50", True), ("0.09", False),
                 ("1000.001", False), ("1000000", False), ("0." + "0" * 300 + "1", False)]
        for speed, accepted in cases:
            with self.subTest(speed=speed):
                command = self.command("--replay", recording, "--speed", speed)
                with open(recording, "rb") as keys:
                    program = subprocess.run(
                        [h.program("launcher")], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                        stderr=subprocess.PIPE, pass_fds=(keys.fileno(),), timeout=60,
                        env={"PATH": os.environ["PATH"], "ISKARN_DATA": self.disk,
                             "ISKARN_REPLAY_FD": str(keys.fileno()),
                             "ISKARN_REPLAY_SPEED": speed})
                speed_refused = program.stderr.decode(errors="replace")
                if accepted:
                    self.assertEqual(command.status, 1, command.stderr)
                    self.assertIn("needs a terminal", command.stderr)
                    self.assertIn("needs a terminal", speed_refused)
                else:
                    self.assertEqual(command.status, 2, command.stderr)
                    self.assertIn("iskarn: --speed needs a number from 0.1 to 1000, not '%s'"
                                  % speed, command.stderr)
                    self.assertEqual(program.returncode, 1)
                    self.assertIn("speed (ISKARN_REPLAY_SPEED, iskarn's --speed) must be a number "
                                  "from 0.1 to 1000", speed_refused)

    def test_replay_refuses_a_chronicle_larger_than_a_chronicle_can_be(self):
        keys = "{program launcher}{clock 00:00:00.00}\n{at 1.000000}{Esc}\n"
        largest = base64.b64encode(b"x" * (1 << 20)).decode()
        cases = [
            (base64.b64encode(b"x" * ((1 << 20) + 1)).decode() + "}\n",
             "is larger than 1 MiB, more than a chronicle holds"),
            ("A" * (8 << 20) + "}\n", "is larger than 1 MiB, more than a chronicle holds"),
            (largest[:1000] + "\n", "is damaged"),  # cut off before its end
            ("not base64!}\n", "is damaged"),
        ]
        recording = os.path.join(self.home, "large.rec")
        for chronicle, message in cases:
            with self.subTest(chronicle=chronicle[:20], length=len(chronicle)):
                with open(recording, "w") as f:
                    f.write(HEADER + "{# chronicle " + chronicle + keys)
                refused = self.command("--replay", recording, TMPDIR=self.home)
                self.assertEqual(refused.status, 1, refused.stderr)
                self.assertIn("iskarn: the chronicle in %s %s" % (recording, message),
                              refused.stderr)
                self.assertEqual(refused.screens, [])
        # The largest chronicle goes on to the replay, which finds no terminal here.
        with open(recording, "w") as f:
            f.write(HEADER + "{# chronicle " + largest + "}\n" + keys)
        replayed = self.command("--replay", recording, TMPDIR=self.home)
        self.assertEqual(replayed.status, 1, replayed.stderr)
        self.assertIn("needs a terminal", replayed.stderr)

    def test_replay_refuses_what_is_no_recording_at_once(self):
        cases = [
            ("a picture", b"\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR{Enter}C"),
            ("a text", b"my notes\n{# The ISKARN 2.4 recording, begun 2026-12-24 10:00:00}\n"),
            ("a key script", b"{Enter}Cbrand{Enter}{Esc}\n"),
            ("a header cut short", HEADER[:20].encode()),
            ("an empty file", b""),
        ]
        recording = os.path.join(self.home, "not.rec")
        scratch = os.path.join(self.home, "tmp")
        os.makedirs(scratch)
        for label, data in cases:
            with self.subTest(label):
                with open(recording, "wb") as f:
                    f.write(data)
                refused = self.command("--replay", recording, TMPDIR=scratch)
                self.assertEqual(refused.status, 1, refused.stderr)
                self.assertEqual(refused.stderr, "iskarn: %s is not a recording (it begins neither "
                                 "with a recording's header line nor with a program's mark): "
                                 "nothing is replayed\n" % recording)
                self.assertEqual(refused.screens, [])
                self.assertEqual(os.listdir(scratch), [])  # no disk was made for it

    def test_replay_names_a_full_tmpdir_as_what_fails(self):
        chronicle = b'"BRAND","WARRIOR",0,14,0,11,26,24,0,0,0," ",113,4,1\r\n\x1a'
        keys = "{program launcher}{clock 00:00:00.00}\n{at 1.000000}{Esc}\n"
        cases = [
            # (what finds no room, the tmpfs's options, the chronicle)
            ("the chronicle", "size=64k", chronicle),
            ("the texts", "size=64k", b""),
            ("the disk itself", "size=64k,nr_inodes=1", chronicle),
        ]
        for label, options, records in cases:
            with self.subTest(label):
                made = refusing_disk.full_tmpdir(options, self.addCleanup)
                if isinstance(made, str):
                    self.skipTest(made)
                through, tmpdir = made
                recording = os.path.join(self.home, "sitting.rec")
                with open(recording, "w") as f:
                    f.write(HEADER + "{# chronicle %s}\n" % base64.b64encode(records).decode()
                            + keys)
                refused = self.command("--replay", recording, through=through)
                self.assertEqual(refused.status, 1, refused.stderr)
                self.assertRegex(refused.stderr, r"^iskarn: cannot make the replay's scratch disk "
                                 r"in TMPDIR \(%s\): .*No space left on device\)?\n$"
                                 % re.escape(tmpdir))
                self.assertEqual(refused.screens, [])

    def test_window_without_its_host_is_an_error(self):
        if os.path.exists(os.path.join(BIN, "iskarn-window")):
            self.skipTest("the window host is built")
        refused = self.command("--window")
        self.assertEqual(refused.status, 1)
        self.assertIn("the window host", refused.stderr)
        self.assertIn("iskarn-window is not installed", refused.stderr)
        self.assertEqual(refused.screens, [])


if __name__ == "__main__":
    unittest.main()
