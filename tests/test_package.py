"""The Debian packages that `make package` builds, `iskarn` and `iskarn-server`: their control
fields and declared dependencies, their files (the browser site whole among them, and no file in
both), the installed `iskarn` started from a scratch root (both packages unpacked with dpkg -x)
through the launcher, the menu, the legend and into the game, the installed server started there
with nothing but its address and state (it finds its programs, texts and site itself) and
playing a game, lintian's verdict on each, and the desktop entry, icon and metainfo as the
desktop's validators see them."""

import configparser
import glob
import gzip
import hashlib
import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

import menu_screens
import server_client
from iskarn_harness import SOURCE, Result

PACKAGE_BUILD = os.environ.get("ISKARN_PACKAGE_BUILD", os.path.join(SOURCE, "build-package"))
APP_ID = "io.github.iskarn.Iskarn"
# The browser build that make web made: the web tests read it while this test runs.
WEB_BUILD = os.path.join(SOURCE, "build-web")
WEB_SITE = os.path.join(WEB_BUILD, "site")


def files_as_they_stand(top):
    """Each file under `top` with its size and modification time: what a rebuild changes."""
    found = {}
    for folder, _, names in os.walk(top):
        for name in names:
            path = os.path.join(folder, name)
            status = os.lstat(path)
            found[os.path.relpath(path, top)] = (status.st_size, status.st_mtime_ns)
    return found


def project_version():
    with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
        return re.search(r"project\(ISKARN VERSION ([0-9.]+)", f.read()).group(1)


def build_packages():
    """Runs `make package` and returns the paths of the two packages it made (the game's, the
    server's)."""
    # A make started by ctest under `make test` must not take the outer make's job server.
    env = {k: v for k, v in os.environ.items() if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL")}
    command = ["make", "-C", SOURCE, "package", "PACKAGE_BUILD=" + PACKAGE_BUILD, "JOBS=4"]
    # The browser build that make test made is packaged as it is: the web tests beside this one
    # are reading it, and a rebuild (make web with other flags) would swap their files under them.
    if os.path.exists(os.path.join(WEB_SITE, "iskarn.wasm")):
        command.append("PACKAGE_SITE=" + WEB_SITE)
    made = subprocess.run(
        command,
        capture_output=True, text=True, env=env, timeout=540,
    )
    if made.returncode != 0:
        raise AssertionError("make package failed:\n" + (made.stdout + made.stderr)[-4000:])
    # CPack makes the packages anew on every run: the newest of each is this build's.
    made = []
    for name in ("iskarn", "iskarn-server"):
        packages = glob.glob(os.path.join(PACKAGE_BUILD, name + "_*.deb"))
        if not packages:
            raise AssertionError("make package made no %s_*.deb in %s" % (name, PACKAGE_BUILD))
        made.append(max(packages, key=os.path.getmtime))
    return made


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if shutil.which("dpkg-deb") is None:
            raise unittest.SkipTest("not a Debian system: no dpkg-deb")
        if shutil.which("dpkg-shlibdeps") is None:
            raise unittest.SkipTest("dpkg-shlibdeps (dpkg-dev) is not installed; the package "
                                    "needs it for its dependencies")
        cls.web_before = files_as_they_stand(WEB_BUILD)
        cls.package, cls.server_package = build_packages()
        cls.web_after = files_as_they_stand(WEB_BUILD)
        cls.scratch = tempfile.mkdtemp(prefix="iskarn-package-")
        # Passable by the games' user ids (a server run as root lends each game one).
        os.chmod(cls.scratch, 0o755)
        cls.root = os.path.join(cls.scratch, "root")
        for package in (cls.package, cls.server_package):
            subprocess.run(["dpkg-deb", "-x", package, cls.root], check=True, timeout=60)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, True)

    def test_the_browser_build_is_packaged_as_it_stands(self):
        # Rebuilt under the web tests beside this one, their programs would start from one link's
        # glue and another's module.
        if not os.path.exists(os.path.join(WEB_SITE, "iskarn.wasm")):
            self.skipTest("no browser build to leave alone (make web)")
        changed = sorted(name for name in set(self.web_before) | set(self.web_after)
                         if self.web_before.get(name) != self.web_after.get(name))
        self.assertEqual(changed, [], "make package changed the browser build")

    def field(self, name, package=None):
        return subprocess.run(["dpkg-deb", "-f", package or self.package, name],
                              capture_output=True, text=True, check=True).stdout.strip()

    def depends(self, package=None):
        return {re.match(r"[a-z0-9.+-]+", d.strip()).group(0)
                for d in self.field("Depends", package).split(",")}

    def contents(self, package):
        """The paths of the files (not the directories) a package holds."""
        listed = subprocess.run(["dpkg-deb", "-c", package], capture_output=True, text=True,
                                check=True).stdout
        return {line.split(None, 5)[5].split(" -> ")[0].lstrip(".")
                for line in listed.splitlines() if not line.startswith("d")}

    def installed(self, path):
        return os.path.join(self.root, path)

    def read_installed(self, path):
        with open(self.installed(path), "rb") as f:
            return f.read()

    def read_source(self, path):
        with open(os.path.join(SOURCE, path), "rb") as f:
            return f.read()

    def test_control_fields_and_dependencies(self):
        arch = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                              check=True).stdout.strip()
        self.assertEqual(os.path.basename(self.package),
                         "iskarn_%s-1_%s.deb" % (project_version(), arch))
        self.assertEqual(self.field("Package"), "iskarn")
        self.assertEqual(self.field("Version"), project_version() + "-1")
        self.assertEqual(self.field("Section"), "games")
        self.assertEqual(self.field("Architecture"), arch)
        self.assertRegex(self.field("Maintainer"), r"^[^<>]+ <[^<>@\s]+@[^<>@\s]+>$")
        depends = self.depends()
        # The terminal (ncursesw and its terminfo library), the sound and the window (SDL2),
        # the C++ run time, and the window's font.
        for needed in ("libc6", "libstdc++6", "libncursesw6", "libtinfo6", "libsdl2-2.0-0",
                       "unifont"):
            self.assertIn(needed, depends)
        if shutil.which("apt-get") is not None:
            # What `apt-get install ./iskarn_....deb ./iskarn-server_....deb` would do, simulated:
            # every dependency resolves on this system. No lock is taken, so a shared machine is
            # left alone.
            simulated = subprocess.run(
                ["apt-get", "install", "--simulate", "--no-install-recommends",
                 "-o", "Debug::NoLocking=1", os.path.abspath(self.package),
                 os.path.abspath(self.server_package)],
                capture_output=True, text=True, timeout=120,
            )
            self.assertEqual(simulated.returncode, 0, simulated.stdout + simulated.stderr)
            self.assertRegex(simulated.stdout, r"(?m)^Inst iskarn ")
            self.assertRegex(simulated.stdout, r"(?m)^Inst iskarn-server ")

    def test_the_server_package_fields_and_dependencies(self):
        arch = self.field("Architecture")
        self.assertEqual(os.path.basename(self.server_package),
                         "iskarn-server_%s-1_%s.deb" % (project_version(), arch))
        self.assertEqual(self.field("Package", self.server_package), "iskarn-server")
        self.assertEqual(self.field("Version", self.server_package), project_version() + "-1")
        self.assertEqual(self.field("Architecture", self.server_package), arch)
        # The site and the texts are the game package's, of this very version.
        self.assertIn("iskarn (= %s-1)" % project_version(),
                      [d.strip() for d in self.field("Depends", self.server_package).split(",")])
        depends = self.depends(self.server_package)
        # The sandbox, the accounts' hashes, the embedded database and the instances' Redis.
        for needed in ("libc6", "libstdc++6", "libseccomp2", "libsodium23", "libsqlite3-0"):
            self.assertIn(needed, depends)
        self.assertTrue([d for d in depends if d.startswith("libhiredis")], sorted(depends))
        # PostgreSQL's client where the server was built with it.
        needed = subprocess.run(["readelf", "-d", self.installed("usr/sbin/iskarn-server")],
                                capture_output=True, text=True, check=True).stdout
        if "libpq.so.5" in needed:
            self.assertIn("libpq5", depends)
        # No terminal, window or sound: the served programs are built without them.
        for unneeded in ("libncursesw6", "libsdl2-2.0-0", "unifont"):
            self.assertNotIn(unneeded, depends)
        self.assertTrue(self.field("Description", self.server_package).startswith(
            "game server for The ISKARN"))

    def test_the_server_package_files_in_their_places(self):
        self.assertTrue(os.access(self.installed("usr/sbin/iskarn-server"), os.X_OK))
        for program in ("launcher", "ISKARN01", "ISKARN30"):
            path = self.installed("usr/libexec/iskarn-server/" + program)
            self.assertTrue(os.access(path, os.X_OK), path)
        self.assertEqual(self.read_installed("usr/lib/systemd/system/iskarn-server.service"),
                         self.read_source("packaging/iskarn-server.service"))
        for example in ("nginx-iskarn.conf", "nginx-iskarn-instances.conf"):
            self.assertEqual(
                self.read_installed("usr/share/doc/iskarn-server/examples/" + example),
                self.read_source("packaging/" + example))
        self.assertEqual(
            gzip.decompress(self.read_installed("usr/share/man/man8/iskarn-server.8.gz")),
            self.read_source("doc/iskarn-server.8"))
        for name in ("copyright", "changelog.Debian.gz"):
            self.assertTrue(os.path.isfile(self.installed("usr/share/doc/iskarn-server/" + name)))
        # The unit starts what the package installs.
        unit = self.read_installed("usr/lib/systemd/system/iskarn-server.service").decode()
        start = re.search(r"(?m)^ExecStart=(\S+)", unit).group(1)
        self.assertEqual(start, "/usr/sbin/iskarn-server")
        # dpkg refuses to install two packages that hold one file; a player needs no server.
        game, server = self.contents(self.package), self.contents(self.server_package)
        self.assertEqual(game & server, set())
        self.assertFalse([path for path in game if "iskarn-server" in path], sorted(game))

    def test_the_installed_server_plays_from_the_scratch_root(self):
        state = tempfile.mkdtemp(prefix="state-", dir=self.scratch)
        os.chmod(state, 0o711)
        server = server_client.ServerProcess(
            state, server=self.installed("usr/sbin/iskarn-server"))
        try:
            status, headers, body = server_client.response_parts(
                server.http(b"GET /api/server HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"))
            self.assertEqual(status, 200)
            self.assertEqual(json.loads(body)["server"], "iskarn-server")
            # The installed site, found without --site.
            status, _, body = server_client.response_parts(
                server.http(b"GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"))
            self.assertEqual(status, 200)
            self.assertEqual(body, self.read_installed("usr/share/iskarn/web/index.html"))
            # A game of the installed programs: the launcher hands over to the menu, whose
            # legend is the installed text.
            player, _, _ = server_client.start_game(server.port)
            # The launcher's title, not the server's blank screen before it: a key pressed
            # before the launcher waits for one is not its to take.
            player.wait_for(lambda view: any("to Start" in row for row in view.rows()),
                            "the launcher's screen")
            player.ws.send_binary(server_client.key_message("\r"))
            player.wait_for(lambda view: any("*** The ISKARN ***" in row for row in view.rows()),
                            "the menu")
            player.ws.send_binary(server_client.key_message("A"))
            first_entry = menu_screens.shipped_entries("IS01.TXT")[0]
            player.wait_for(lambda view: any("Active Keys:" in row for row in view.rows()),
                            "the legend")
            self.assertIn(menu_screens.cp437_text(first_entry).rstrip(),
                          "\n".join(player.view.rows()))
            player.close()
        finally:
            self.assertEqual(server.stop(), 0, server.log_text())
        self.assertNotIn("cannot", server.log_text())

    def test_files_in_their_places(self):
        for program in ("launcher", "ISKARN01", "ISKARN30", "prepare-disk"):
            path = self.installed("usr/libexec/iskarn/" + program)
            self.assertTrue(os.access(path, os.X_OK), path)
        self.assertTrue(os.access(self.installed("usr/games/iskarn"), os.X_OK))
        for text in ("IS01.TXT", "IS02.TXT"):
            self.assertEqual(self.read_installed("usr/share/iskarn/" + text),
                             self.read_source("data/" + text))
        self.assertEqual(gzip.decompress(self.read_installed("usr/share/man/man6/iskarn.6.gz")),
                         self.read_source("doc/iskarn.6"))
        self.assertIn(b"Copyright: ", self.read_installed("usr/share/doc/iskarn/copyright"))
        changelog = gzip.decompress(
            self.read_installed("usr/share/doc/iskarn/changelog.Debian.gz")).decode()
        self.assertTrue(changelog.startswith("iskarn (%s-1) " % project_version()), changelog)
        desktop_files = {
            "usr/share/applications/%s.desktop": "desktop/%s.desktop",
            "usr/share/icons/hicolor/scalable/apps/%s.svg": "desktop/%s.svg",
            "usr/share/metainfo/%s.metainfo.xml": "desktop/%s.metainfo.xml",
        }
        for installed, source in desktop_files.items():
            self.assertEqual(self.read_installed(installed % APP_ID),
                             self.read_source(source % APP_ID))

    def test_the_browser_site_is_shipped_whole(self):
        # Every file the site's service worker keeps for offline play, with the bytes it expects;
        # a file left out would keep the site from working offline.
        site = self.installed("usr/share/iskarn/web")
        with open(os.path.join(site, "site-files.js")) as f:
            listed = dict(re.findall(r'^    "([^"]+)": "([0-9a-f]{64})"', f.read(), re.M))
        for name in ("index.html", "iskarn.wasm", "iskarn.js", "picture.wasm", "glyphs.bin",
                     "manifest.webmanifest", "icons/icon-192.png", "icons/icon-512.png"):
            self.assertIn(name, listed)
        for name, digest in listed.items():
            with open(os.path.join(site, name), "rb") as f:
                self.assertEqual(hashlib.sha256(f.read()).hexdigest(), digest, name)
        shipped = {os.path.relpath(os.path.join(root, name), site)
                   for root, _, names in os.walk(site) for name in names}
        kept = set(listed) | {"site-files.js", "service-worker.js"}
        # Beside each file but the PNGs, its .gz and .br, for a server to send as they are.
        copies = {name + suffix for name in kept if not name.endswith(".png")
                  for suffix in (".gz", ".br")}
        self.assertEqual(shipped, kept | copies)

    def test_installed_command_runs_from_the_scratch_root(self):
        home = tempfile.mkdtemp(prefix="home-", dir=self.scratch)
        disk = os.path.join(home, "disk")
        env = {"PATH": os.environ["PATH"], "HOME": home, "ISKARN_CONSOLE": "script",
               "ISKARN_DATA": disk}
        # The launcher, Enter to the menu, A to the legend, Esc back, C into the game, where
        # the script ends at the name prompt.
        completed = subprocess.run([self.installed("usr/games/iskarn")],
                                   input=b"{Enter}{dump}A{dump}{Esc}C{dump}",
                                   capture_output=True, env=env, timeout=60)
        result = Result(completed)
        self.assertEqual(result.status, 3, result.stderr)
        self.assertIn("key script ended", result.stderr)
        menus = [s for s in result.screens if s.find("*** The ISKARN ***")]
        self.assertTrue(menus, "\n\n".join(map(str, result.screens)))
        self.assertEqual(menu_screens.differences_from_menu(menus[0]), [], "\n" + str(menus[0]))
        legend = [s for s in result.screens if s.find("Active Keys:")]
        self.assertEqual(len(legend), 1)
        first_entry = menu_screens.shipped_entries("IS01.TXT")[0]
        self.assertEqual(menu_screens.window(legend[0])[0],
                         menu_screens.cp437_text(first_entry).rstrip())
        self.assertIsNotNone(result.final.find("Choose your character's name"), str(result.final))
        self.assertEqual(sorted(os.listdir(disk)), ["IS01.TXT", "IS02.TXT", "ISKARN90.LOG"])

    def test_lintian_finds_no_error_or_warning(self):
        if shutil.which("lintian") is None:
            self.skipTest("lintian is not installed")
        for package in (self.package, self.server_package):
            with self.subTest(os.path.basename(package)):
                checked = subprocess.run(["lintian", "--info", "--pedantic", package],
                                         capture_output=True, text=True, timeout=300)
                tags = [line for line in checked.stdout.splitlines()
                        if re.match(r"[EWIPX]: ", line)]
                self.assertEqual([t for t in tags if t[0] in "EW"], [], checked.stdout)
                # Each override in the package still matches a tag lintian gives.
                self.assertEqual([t for t in tags if "-override" in t], [], checked.stdout)
                self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

    def test_desktop_entry_names_what_the_package_holds(self):
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(self.installed("usr/share/applications/%s.desktop" % APP_ID))
        desktop = entry["Desktop Entry"]
        self.assertEqual(desktop["Exec"], "iskarn --window")
        self.assertEqual(desktop["Terminal"], "false")
        self.assertEqual(desktop["Categories"].split(";")[:2], ["Game", "RolePlaying"])
        icon = ElementTree.parse(
            self.installed("usr/share/icons/hicolor/scalable/apps/%s.svg" % desktop["Icon"]))
        self.assertEqual(icon.getroot().tag, "{http://www.w3.org/2000/svg}svg")
        self.assertEqual(icon.getroot().get("viewBox"), "0 0 64 64")
        metainfo = ElementTree.parse(self.installed("usr/share/metainfo/%s.metainfo.xml" % APP_ID))
        self.assertEqual(metainfo.findtext("id"), APP_ID)
        self.assertEqual(metainfo.findtext("launchable"), APP_ID + ".desktop")
        self.assertEqual(metainfo.findtext("provides/binary"), "iskarn")

    def test_desktop_file_validate(self):
        if shutil.which("desktop-file-validate") is None:
            self.skipTest("desktop-file-validate (desktop-file-utils) is not installed")
        validated = subprocess.run(
            ["desktop-file-validate", self.installed("usr/share/applications/%s.desktop" % APP_ID)],
            capture_output=True, text=True, timeout=60)
        self.assertEqual((validated.returncode, validated.stdout + validated.stderr), (0, ""))

    def test_appstreamcli_validate(self):
        if shutil.which("appstreamcli") is None:
            self.skipTest("appstreamcli (appstream) is not installed")
        validated = subprocess.run(
            ["appstreamcli", "validate", "--no-net",
             self.installed("usr/share/metainfo/%s.metainfo.xml" % APP_ID)],
            capture_output=True, text=True, timeout=60)
        self.assertEqual(validated.returncode, 0, validated.stdout + validated.stderr)
        self.assertNotRegex(validated.stdout, r"(?m)^[EW]: ")
        self.assertIn("Validation was successful", validated.stdout)


if __name__ == "__main__":
    unittest.main()
