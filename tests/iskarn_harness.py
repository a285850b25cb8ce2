"""Drives the built programs through the scripted console and reads back their screen dumps.

A test runs a program with a key script (see the README: keys, {wait S}, {dump}) in a data
directory of its own and looks at the screens it dumped, cell by cell.
"""

import os
import shutil
import subprocess
import tempfile
import unittest

BIN = os.environ.get("ISKARN_BIN", os.path.join(os.path.dirname(__file__), "..", "build", "bin"))
SOURCE = os.environ.get("ISKARN_SOURCE", os.path.join(os.path.dirname(__file__), ".."))


class Screen:
    """One dump: 25 rows of 80 characters and their attribute bytes."""

    def __init__(self, rows, attrs):
        self.rows = rows
        self.attrs = attrs

    def row(self, n):
        """Row n (1-based) as text of 80 characters."""
        return self.rows[n - 1]

    def text(self, row, col, length):
        """The characters of `length` cells from (row, col), 1-based."""
        return self.rows[row - 1][col - 1 : col - 1 + length]

    def attr(self, row, col):
        """The attribute byte of the cell (row, col), 1-based."""
        return self.attrs[row - 1][col - 1]

    def attrs_of(self, row, col, length):
        return self.attrs[row - 1][col - 1 : col - 1 + length]

    def find(self, needle):
        """(row, col) of the first occurrence of the text, or None."""
        for i, line in enumerate(self.rows):
            j = line.find(needle)
            if j >= 0:
                return i + 1, j + 1
        return None

    def __str__(self):
        return "\n".join(self.rows)


def parse_dumps(stdout):
    """Every dump in the program output, in order."""
    lines = stdout.split("\n")
    screens = []
    i = 0
    while i < len(lines):
        if lines[i] == "=== screen ===":
            rows = lines[i + 1 : i + 26]
            if lines[i + 26] != "=== attributes ===" or lines[i + 52] != "=== end ===":
                raise AssertionError("malformed dump at line %d" % i)
            attrs = [
                [int(line[k : k + 2], 16) for k in range(0, 160, 2)]
                for line in lines[i + 27 : i + 52]
            ]
            if any(len(r) != 80 for r in rows):
                raise AssertionError("a dump row is not 80 characters")
            screens.append(Screen(rows, attrs))
            i += 53
        else:
            i += 1
    return screens


class Result:
    def __init__(self, completed):
        self.status = completed.returncode
        self.stdout = completed.stdout.decode("utf-8")
        self.stderr = completed.stderr.decode("utf-8", "replace")
        self.screens = parse_dumps(self.stdout)

    @property
    def final(self):
        """The dump printed when the (last) program ended."""
        return self.screens[-1]


def program(name):
    """The built program `name`; an absolute path stands as it is."""
    return os.path.join(BIN, name)


def run(name, script, data_dir, env=None, timeout=120):
    """Runs program `name` (one of the built programs, or the path of a copy) with the key
    script; returns a Result."""
    environment = dict(os.environ)
    environment.update({"ISKARN_CONSOLE": "script", "ISKARN_DATA": data_dir})
    environment.pop("ISKARN_SOUND_FILE", None)
    if env:
        environment.update(env)
    completed = subprocess.run(
        [program(name)],
        input=script.encode("latin-1"),
        capture_output=True,
        env=environment,
        timeout=timeout,
    )
    return Result(completed)


class GameDiskTestCase(unittest.TestCase):
    """A test case with a fresh game disk: the two texts and an empty chronicle."""

    texts = True
    chronicle = b""

    def setUp(self):
        self.disk = tempfile.mkdtemp(prefix="iskarn-test-")
        self.addCleanup(shutil.rmtree, self.disk, True)
        if self.texts:
            for name in ("IS01.TXT", "IS02.TXT"):
                source = os.path.join(SOURCE, "data", name)
                if os.path.exists(source):
                    shutil.copy(source, os.path.join(self.disk, name))
        if self.chronicle is not None:
            self.write_file("ISKARN90.LOG", self.chronicle)

    def write_file(self, name, data):
        with open(os.path.join(self.disk, name), "wb") as f:
            f.write(data)

    def read_file(self, name):
        with open(os.path.join(self.disk, name), "rb") as f:
            return f.read()

    def run_program(self, name, script, env=None):
        return run(name, script, self.disk, env)

    def require_program(self, name):
        if not os.path.exists(program(name)):
            self.skipTest("%s is not built yet" % name)
