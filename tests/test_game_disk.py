"""Preparing the game disk: the texts copied or refreshed (what a killed copy left removed), the
chronicle made once, then kept."""

import os
import shutil
import subprocess
import tempfile
import unittest

from iskarn_harness import SOURCE

PREPARE = os.path.join(SOURCE, "tools", "prepare-disk")
SHIPPED = os.path.join(SOURCE, "data")
TEXTS = ("IS01.TXT", "IS02.TXT")


def read(path):
    with open(path, "rb") as f:
        return f.read()


class PrepareDiskTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="iskarn-disk-")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.disk = os.path.join(self.root, "nested", "disk")

    def prepare(self, *args, env=None):
        environment = {"PATH": os.environ["PATH"], "HOME": os.path.join(self.root, "home")}
        environment.update(env or {})
        return subprocess.run(
            ["sh", PREPARE, *args], env=environment, capture_output=True, text=True, timeout=60
        )

    def write(self, name, data, mtime=None):
        path = os.path.join(self.disk, name)
        os.makedirs(self.disk, exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        if mtime is not None:
            os.utime(path, (mtime, mtime))
        return path

    def test_fresh_disk_gets_the_texts_and_an_empty_chronicle(self):
        result = self.prepare(self.disk, SHIPPED)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(self.disk)), ["IS01.TXT", "IS02.TXT", "ISKARN90.LOG"])
        for name in TEXTS:
            self.assertEqual(read(os.path.join(self.disk, name)), read(os.path.join(SHIPPED, name)))
        self.assertEqual(read(os.path.join(self.disk, "ISKARN90.LOG")), b"")

    def test_existing_chronicle_is_never_touched(self):
        record = b'"BRAND","WARRIOR",0,120,350,25,31,24,0,0,0," ",113,4,1\r\n\x1a'
        for name in ("ISKARN90.LOG", "iskarn90.log"):
            with self.subTest(name=name):
                shutil.rmtree(self.disk, True)
                path = self.write(name, record, mtime=1_000_000_000)
                result = self.prepare(self.disk, SHIPPED)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(read(path), record)
                self.assertEqual(os.stat(path).st_mtime, 1_000_000_000)
                logs = [n for n in os.listdir(self.disk) if n.upper() == "ISKARN90.LOG"]
                self.assertEqual(logs, [name])
                # A second run changes nothing either.
                self.assertEqual(self.prepare(self.disk, SHIPPED).returncode, 0)
                self.assertEqual(read(path), record)

    def test_texts_are_refreshed_only_when_older_than_the_shipped_ones(self):
        shipped_time = os.stat(os.path.join(SHIPPED, "IS01.TXT")).st_mtime
        cases = [
            ("older", shipped_time - 3600, True),
            ("newer", shipped_time + 3600, False),
        ]
        for label, mtime, refreshed in cases:
            with self.subTest(label):
                shutil.rmtree(self.disk, True)
                path = self.write("is01.txt", b"OLD TEXT\r\n", mtime=mtime)
                result = self.prepare(self.disk, SHIPPED)
                self.assertEqual(result.returncode, 0, result.stderr)
                expected = read(os.path.join(SHIPPED, "IS01.TXT")) if refreshed else b"OLD TEXT\r\n"
                self.assertEqual(read(path), expected)
                self.assertNotIn("IS01.TXT", os.listdir(self.disk))  # no second copy

    def test_default_directory(self):
        home = os.path.join(self.root, "home")
        xdg = os.path.join(self.root, "xdg")
        cases = [
            ({"ISKARN_DATA": self.disk, "XDG_DATA_HOME": xdg}, self.disk),
            ({"XDG_DATA_HOME": xdg}, os.path.join(xdg, "iskarn")),
            ({"XDG_DATA_HOME": ""}, os.path.join(home, ".local", "share", "iskarn")),
            ({}, os.path.join(home, ".local", "share", "iskarn")),
        ]
        for env, expected in cases:
            with self.subTest(env=env):
                result = self.prepare("", SHIPPED, env=env)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(os.path.isfile(os.path.join(expected, "ISKARN90.LOG")), expected)
                shutil.rmtree(expected)

    def test_shipped_texts_default_to_the_source_tree(self):
        # As `make play` runs it: no arguments at all.
        result = self.prepare(env={"ISKARN_DATA": self.disk})
        self.assertEqual(result.returncode, 0, result.stderr)
        for name in TEXTS:
            self.assertEqual(read(os.path.join(self.disk, name)), read(os.path.join(SHIPPED, name)))

    def test_failures_are_reported(self):
        blocker = os.path.join(self.root, "a-file")
        with open(blocker, "w"):
            pass
        cases = [
            ("missing texts", [self.disk, os.path.join(self.root, "no-texts")], "IS01.TXT"),
            ("directory under a file", [os.path.join(blocker, "disk"), SHIPPED], "data directory"),
        ]
        for label, args, message in cases:
            with self.subTest(label):
                result = self.prepare(*args)
                self.assertEqual(result.returncode, 1)
                self.assertIn(message, result.stderr)
                # It speaks for the iskarn command, in one line of its own.
                self.assertRegex(result.stderr, r"^iskarn: [^\n]*\n$")
        self.assertFalse(os.path.exists(os.path.join(self.disk, "ISKARN90.LOG")))

    def test_links_on_the_disk_are_refused_and_nothing_is_written_through_one(self):
        outside = os.path.join(self.root, "outside")
        os.makedirs(outside)
        victim = os.path.join(outside, "victim")
        with open(victim, "wb") as f:
            f.write(b"precious")
        cases = [
            # (label, link on the disk, where it leads, refused)
            ("a planted name for the new legend", ".IS01.TXT.new", victim, False),
            ("the legend", "IS01.TXT", victim, True),
            ("the chronicle", "ISKARN90.LOG", victim, True),
            ("a dangling chronicle", "iskarn90.log", os.path.join(outside, "made"), True),
            ("the chronicle's lock", "ISKARN90.LCK", os.path.join(outside, "lock"), True),
        ]
        for label, name, target, refused in cases:
            with self.subTest(label):
                shutil.rmtree(self.disk, True)
                os.makedirs(self.disk)
                os.symlink(target, os.path.join(self.disk, name))
                result = self.prepare(self.disk, SHIPPED)
                with open(victim, "rb") as f:
                    self.assertEqual(f.read(), b"precious")
                self.assertEqual(sorted(os.listdir(outside)), ["victim"])
                if refused:
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(
                        result.stderr.split(" is a symbolic link")[0],
                        "iskarn: " + os.path.join(self.disk, name))
                else:
                    self.assertEqual(result.returncode, 0, result.stderr)
                    for text in TEXTS:
                        path = os.path.join(self.disk, text)
                        self.assertFalse(os.path.islink(path), text)
                        self.assertEqual(read(path), read(os.path.join(SHIPPED, text)))
                    # Nothing of its own is left beside the texts.
                    self.assertEqual(sorted(os.listdir(self.disk)),
                                     [".IS01.TXT.new", "IS01.TXT", "IS02.TXT", "ISKARN90.LOG"])

    def test_new_texts_left_by_a_killed_run_are_removed_and_nothing_else(self):
        outside = os.path.join(self.root, "outside")
        os.makedirs(outside)
        elsewhere = os.path.join(outside, ".IS01.TXT.new-k1LLed")
        with open(elsewhere, "wb") as f:
            f.write(b"not on the disk")
        cases = [
            # (name on the disk, a link to `elsewhere` rather than a file, removed)
            (".IS01.TXT.new-k1LLed", False, True),
            (".IS02.TXT.new-A0b9Zz", False, True),
            (".IS01.TXT.new", False, False),  # not a name of its own
            (".IS01.TXT.new-k1LLe", False, False),
            (".IS01.TXT.new-k1LLed7", False, False),
            (".IS01.TXT.new-k1-Led", False, False),
            (".is01.txt.new-k1LLed", False, False),
            (".ISKARN90.LOG.new-k1LLed", False, False),  # a game's, removed by its saves
            (".IS02.TXT.new-L1nked", True, False),
        ]
        shutil.rmtree(self.disk, True)
        self.assertEqual(self.prepare(self.disk, SHIPPED).returncode, 0)
        for name, link, _ in cases:
            if link:
                os.symlink(elsewhere, os.path.join(self.disk, name))
            else:
                self.write(name, b"half a text")
        result = self.prepare(self.disk, SHIPPED)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(self.disk)), sorted(
            ["IS01.TXT", "IS02.TXT", "ISKARN90.LOG"]
            + [name for name, _, removed in cases if not removed]))
        self.assertEqual(read(elsewhere), b"not on the disk")

    def test_new_files_are_0644_less_the_umask(self):
        for umask, mode in ((0o022, 0o644), (0o077, 0o600), (0o002, 0o644), (0o027, 0o640)):
            with self.subTest(umask=oct(umask)):
                shutil.rmtree(self.disk, True)
                result = subprocess.run(["sh", "-c", "umask %o && exec sh \"$@\"" % umask, "sh",
                                         PREPARE, self.disk, SHIPPED],
                                        capture_output=True, text=True, timeout=60)
                self.assertEqual(result.returncode, 0, result.stderr)
                for name in TEXTS + ("ISKARN90.LOG",):
                    self.assertEqual(os.stat(os.path.join(self.disk, name)).st_mode & 0o777, mode,
                                     name)

    def test_a_refreshed_text_keeps_its_mode(self):
        path = self.write("IS01.TXT", b"OLD TEXT\r\n", mtime=0)
        os.chmod(path, 0o640)
        result = self.prepare(self.disk, SHIPPED)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(read(path), read(os.path.join(SHIPPED, "IS01.TXT")))
        self.assertEqual(os.stat(path).st_mode & 0o777, 0o640)


if __name__ == "__main__":
    unittest.main()
