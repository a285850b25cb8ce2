"""A first game builds and installs what playing needs and no more: the build without the tests
configures without GoogleTest or Python and makes only the programs; tools/ensure-deps installs
only a group's packages; `make play` asks for that group and that build, `make test` for all."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

from iskarn_harness import SOURCE

PROGRAMS = {"launcher", "ISKARN01", "ISKARN30", "iskarn-window"}
# What only the checks need: none of it may come with a game.
TEST_TOOLS = {"libgtest-dev", "googletest", "python3", "tmux", "clang", "libclang-rt-14-dev",
              "xvfb", "xdotool", "x11-apps", "lintian", "appstream", "dpkg-dev", "emscripten",
              "chromium", "firefox-esr", "webkit2gtk-driver"}
BENCH_PROBES = {"encounter_draws", "three_cells", "sound_timing"}
PLAY = {"g++", "cmake", "ninja-build", "make", "pkg-config", "libncurses-dev", "libsdl2-dev",
        "libx11-dev"}


def without_outer_make(env):
    # A make started by ctest under `make test` must not take the outer make's job server.
    return {k: v for k, v in env.items() if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL")}


@unittest.skipIf(shutil.which("ninja") is None, "no ninja")
class ProgramsAloneBuild(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.build = tempfile.mkdtemp(prefix="iskarn-play-build-")
        # GoogleTest and Python hidden from CMake: a build without the tests must not look.
        cls.configured = subprocess.run(
            ["cmake", "-S", SOURCE, "-B", cls.build, "-G", "Ninja", "-DISKARN_TESTS=OFF",
             "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON", "-DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON"],
            capture_output=True, text=True, timeout=300,
        )

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.build, ignore_errors=True)

    def ninja(self, *args):
        return subprocess.run(["ninja", "-C", self.build, *args], capture_output=True, text=True,
                              check=True, timeout=120).stdout

    def linked_executables(self, target):
        commands = self.ninja("-t", "commands", target)
        return {os.path.basename(path) for path in re.findall(r" -o (\S+)", commands)
                if not path.endswith((".o", ".a"))}

    def test_configures_without_googletest_or_python(self):
        self.assertEqual(self.configured.returncode, 0,
                         self.configured.stdout[-2000:] + self.configured.stderr[-2000:])

    def test_builds_the_programs_and_nothing_else(self):
        self.assertEqual(self.configured.returncode, 0, self.configured.stderr[-2000:])
        self.assertEqual(self.linked_executables("programs"), PROGRAMS)
        # No test program, link check or benchmark probe is even known to the build.
        checks = {name for name in self.linked_executables("all")
                  if re.search(r"_tests$|_link_check$", name) or name in BENCH_PROBES}
        self.assertEqual(checks, set())
        for script in ("iskarn", "prepare-disk"):
            self.assertTrue(os.access(os.path.join(self.build, "bin", script), os.X_OK), script)


class DependencyGroups(unittest.TestCase):
    """tools/ensure-deps on a machine where nothing is installed, with apt-get recording."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="iskarn-deps-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        fakes = {
            "dpkg-query": "exit 1",
            "id": "echo 0",
            "apt-get": 'echo "$*" >>"%s/apt-get.log"' % self.root,
        }
        for name, body in fakes.items():
            path = os.path.join(self.root, name)
            with open(path, "w") as f:
                f.write("#!/bin/sh\n%s\n" % body)
            os.chmod(path, 0o755)

    def installed(self, *groups):
        log = os.path.join(self.root, "apt-get.log")
        if os.path.exists(log):
            os.remove(log)
        env = dict(os.environ, PATH=self.root + ":/usr/bin:/bin")
        run = subprocess.run(["sh", os.path.join(SOURCE, "tools", "ensure-deps"), *groups],
                             capture_output=True, text=True, env=env, timeout=60)
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(log) as f:
            calls = f.read().splitlines()
        self.assertEqual(calls[0], "update -q")
        self.assertTrue(calls[1].startswith("install -y -q --no-install-recommends "), calls[1])
        packages = calls[1].split()[4:]
        self.assertEqual(len(packages), len(set(packages)), "a package asked for twice")
        return set(packages)

    def test_each_group_installs_its_own_packages(self):
        play = self.installed("play")
        self.assertTrue(PLAY <= play, PLAY - play)
        self.assertFalse(play & TEST_TOOLS, play & TEST_TOOLS)
        self.assertEqual(self.installed("window") - play, {"unifont"})
        web = self.installed("web")
        self.assertTrue({"emscripten", "nodejs", "chromium"} <= web, web)
        self.assertFalse(web & (TEST_TOOLS - {"emscripten", "chromium"}), web)

    def test_the_default_is_everything(self):
        everything = self.installed()
        self.assertEqual(everything, self.installed("test"))
        self.assertTrue(PLAY | TEST_TOOLS | {"unifont"} <= everything,
                        (PLAY | TEST_TOOLS | {"unifont"}) - everything)

    def test_an_unknown_group_is_refused_before_anything_is_installed(self):
        run = subprocess.run(["sh", os.path.join(SOURCE, "tools", "ensure-deps"), "play", "games"],
                             capture_output=True, text=True, timeout=60,
                             env=dict(os.environ, PATH=self.root + ":/usr/bin:/bin"))
        self.assertEqual(run.returncode, 2)
        self.assertIn("usage", run.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.root, "apt-get.log")))


class MakeTargets(unittest.TestCase):
    """What make would run from a fresh clone (make -n, against a build directory not made)."""

    def planned(self, target):
        build = os.path.join(tempfile.gettempdir(), "iskarn-never-made-%d" % os.getpid())
        run = subprocess.run(["make", "-n", "-C", SOURCE, target, "BUILD=" + build],
                             capture_output=True, text=True, timeout=60,
                             env=without_outer_make(os.environ))
        self.assertEqual(run.returncode, 0, run.stderr)
        return run.stdout

    def test_the_browser_version_asks_for_the_web_group_unless_tested(self):
        for target, group in (("web", "web"), ("play-web", "web"), ("test", "test")):
            with self.subTest(target=target):
                plan = self.planned(target)
                self.assertIn("tools/ensure-deps %s\n" % group, plan)
                self.assertEqual(plan.count("tools/ensure-deps"), 1, plan)
                self.assertIn("emcmake cmake -S wasm", plan)

    def test_a_game_asks_for_its_group_and_the_programs_alone(self):
        for target, group in (("play", "play"), ("play-window", "window"),
                              ("install", "play"), ("test-fast", "test"), ("bench", "test")):
            with self.subTest(target=target):
                plan = self.planned(target)
                self.assertIn("tools/ensure-deps %s\n" % group, plan)
                playing = target != "test-fast" and target != "bench"
                self.assertEqual("--target programs" in plan, playing, plan)
                self.assertEqual("-DISKARN_TESTS=ON" in plan, not playing, plan)


if __name__ == "__main__":
    unittest.main()
