"""The install: the three programs together, the texts, the `iskarn` command that prepares the
player's game disk and starts the launcher, and the manual page."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

import menu_screens
from iskarn_harness import BIN, SOURCE, Result

BUILD = os.path.dirname(os.path.abspath(BIN))


def cache_value(name, default):
    try:
        with open(os.path.join(BUILD, "CMakeCache.txt")) as f:
            for line in f:
                if line.startswith(name + ":"):
                    return line.split("=", 1)[1].strip() or default
    except OSError:
        pass
    return default


class InstallTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.path.exists(os.path.join(BUILD, "CMakeCache.txt")):
            raise unittest.SkipTest("no build directory at %s" % BUILD)
        cls.root = tempfile.mkdtemp(prefix="iskarn-install-")
        cls.prefix = os.path.join(cls.root, "prefix")
        subprocess.run(
            ["cmake", "--install", BUILD, "--prefix", cls.prefix],
            check=True, capture_output=True, timeout=300,
        )
        cls.programs = os.path.join(
            cls.prefix, cache_value("CMAKE_INSTALL_LIBEXECDIR", "libexec"), "iskarn"
        )
        cls.texts = os.path.join(
            cls.prefix, cache_value("CMAKE_INSTALL_DATADIR", "share"), "iskarn"
        )
        cls.command = os.path.join(cls.prefix, cache_value("CMAKE_INSTALL_BINDIR", "bin"), "iskarn")
        cls.manual = os.path.join(
            cls.prefix, cache_value("CMAKE_INSTALL_MANDIR", "share/man"), "man6", "iskarn.6"
        )

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, True)

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="home-", dir=self.root)

    def play(self, script, command=None, **env):
        environment = {
            "PATH": os.environ["PATH"],
            "HOME": self.home,
            "ISKARN_CONSOLE": "script",
        }
        environment.update(env)
        completed = subprocess.run(
            [command or self.command], input=script.encode(), capture_output=True, env=environment, timeout=60
        )
        return Result(completed)

    def test_files_are_in_place(self):
        expected = ["launcher", "ISKARN01", "prepare-disk"]
        if os.path.exists(os.path.join(BIN, "ISKARN30")):
            expected.append("ISKARN30")
        for name in expected:
            path = os.path.join(self.programs, name)
            self.assertTrue(os.access(path, os.X_OK), path)
        self.assertTrue(os.access(self.command, os.X_OK))
        for name in ("IS01.TXT", "IS02.TXT"):
            with open(os.path.join(self.texts, name), "rb") as installed:
                with open(os.path.join(SOURCE, "data", name), "rb") as shipped:
                    self.assertEqual(installed.read(), shipped.read(), name)
        with open(self.command) as f:
            script = f.read()
        # The command finds the programs and texts from where it lies, naming no install path.
        self.assertNotIn(self.prefix, script)
        self.assertNotIn("@ISKARN", script)

    def test_command_prepares_the_disk_and_starts_the_launcher(self):
        xdg = os.path.join(self.home, "xdg")
        result = self.play("{Enter}A{dump}{Esc}{Esc}", XDG_DATA_HOME=xdg)
        self.assertEqual(result.status, 0, result.stderr)
        disk = os.path.join(xdg, "iskarn")
        self.assertEqual(sorted(os.listdir(disk)), ["IS01.TXT", "IS02.TXT", "ISKARN90.LOG"])
        self.assertEqual(os.path.getsize(os.path.join(disk, "ISKARN90.LOG")), 0)
        legend = menu_screens.shipped_entries("IS01.TXT")
        pager = [s for s in result.screens if s.find("Active Keys:")]
        self.assertEqual(len(pager), 1)
        self.assertEqual(
            menu_screens.window(pager[0])[0], menu_screens.cp437_text(legend[0]).rstrip()
        )

    def test_command_keeps_an_existing_chronicle(self):
        disk = os.path.join(self.home, "disk")
        os.makedirs(disk)
        record = b'"BRAND","WARRIOR",0,120,350,25,31,24,0,0,0," ",113,4,1\r\n\x1a'
        with open(os.path.join(disk, "ISKARN90.LOG"), "wb") as f:
            f.write(record)
        result = self.play("{Esc}", ISKARN_DATA=disk)
        self.assertEqual(result.status, 0, result.stderr)
        with open(os.path.join(disk, "ISKARN90.LOG"), "rb") as f:
            self.assertEqual(f.read(), record)

    def test_command_reports_a_disk_it_cannot_make(self):
        blocker = os.path.join(self.home, "a-file")
        open(blocker, "w").close()
        result = self.play("{Esc}", ISKARN_DATA=os.path.join(blocker, "disk"))
        self.assertEqual(result.status, 1)
        self.assertIn("data directory", result.stderr)
        self.assertEqual(result.screens, [])  # the launcher never started

    def test_a_staged_or_linked_command_runs_where_it_lies(self):
        stage = os.path.join(self.root, "stage")
        subprocess.run(
            ["cmake", "--install", BUILD, "--prefix", "/opt/iskarn-staged"],
            check=True, capture_output=True, timeout=300, env=dict(os.environ, DESTDIR=stage),
        )
        staged = os.path.join(stage, "opt", "iskarn-staged", "bin", "iskarn")
        with open(staged) as f:
            self.assertNotIn(stage, f.read())
        linked = os.path.join(self.home, "bin", "iskarn")
        os.makedirs(os.path.dirname(linked))
        os.symlink(self.command, linked)
        for command in (staged, linked):
            with self.subTest(command=command):
                disk = os.path.join(self.home, "disk-" + os.path.basename(os.path.dirname(command)))
                result = self.play("{Enter}{dump}{Esc}{Esc}", command, ISKARN_DATA=disk)
                self.assertEqual(result.status, 0, result.stderr)
                self.assertEqual(menu_screens.differences_from_menu(result.screens[1]), [])
                self.assertEqual(sorted(os.listdir(disk)), ["IS01.TXT", "IS02.TXT", "ISKARN90.LOG"])

    def test_manual_page(self):
        with open(self.manual) as f:
            page = f.read()
        for needed in ("ISKARN_DATA", "ISKARN_CONSOLE", "ISKARN_SOUND_FILE", "ISKARN90.LOG", "Esc"):
            self.assertIn(needed, page)
        if shutil.which("man") is None:
            return
        shown = subprocess.run(
            ["man", "--warnings", "-l", self.manual], capture_output=True, text=True, timeout=60,
            env=dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING="0"),
        )
        self.assertEqual(shown.returncode, 0)
        self.assertEqual(shown.stderr, "")
        text = re.sub(".\x08", "", shown.stdout)  # no overstruck bold
        self.assertIn("EXIT STATUS", text)
        self.assertIn("{wait 5}", text)


if __name__ == "__main__":
    unittest.main()
