"""The browser site as the build leaves it and as tools/serve-web sends it: beside each file that
compresses, its .gz and .br, which the worker's list never names; each file sent in the encoding
the browser prefers of those it accepts (br, then gzip, else as it is), with its own type, the
length of what is sent and the site's policy headers; a copy older than its file never sent; a
port in use refused in one line. Skipped without the built site (make web) unless
ISKARN_REQUIRE_WEB is set."""

import gzip
import http.client
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

from iskarn_harness import SOURCE

SITE = os.environ.get("ISKARN_SITE", os.path.join(SOURCE, "build-web", "site"))
SERVE_WEB = os.path.join(SOURCE, "tools", "serve-web")
NOT_COMPRESSED = (".png",)


def decoded(body, encoding):
    if encoding == "gzip":
        return gzip.decompress(body)
    if encoding == "br":
        return subprocess.run(["brotli", "--decompress", "--stdout"], input=body,
                              capture_output=True, check=True, timeout=60).stdout
    return body


def site_files(site):
    return sorted(os.path.relpath(os.path.join(root, name), site)
                  for root, _, names in os.walk(site) for name in names)


class Server:
    """serve-web on a free port, until stopped."""

    def __init__(self, site):
        self.process = subprocess.Popen([sys.executable, SERVE_WEB, site, "0"],
                                        stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        self.port = int(re.search(r"http://127\.0\.0\.1:(\d+)/", line).group(1))

    def get(self, path, accept_encoding=None, **headers):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        try:
            connection.putrequest("GET", path, skip_accept_encoding=True)
            if accept_encoding is not None:
                connection.putheader("Accept-Encoding", accept_encoding)
            for name, value in headers.items():
                connection.putheader(name.replace("_", "-"), value)
            connection.endheaders()
            response = connection.getresponse()
            return response, response.read()
        finally:
            connection.close()

    def stop(self):
        self.process.kill()
        self.process.wait()
        self.process.stdout.close()


class BuiltSite(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.path.isfile(os.path.join(SITE, "iskarn.wasm")):
            if os.environ.get("ISKARN_REQUIRE_WEB"):
                raise AssertionError("the site is not built in %s (make web)" % SITE)
            raise unittest.SkipTest("the site is not built (make web)")
        cls.server = Server(SITE)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def original(self, name):
        with open(os.path.join(SITE, name), "rb") as f:
            return f.read()

    def test_each_compressible_file_has_its_gz_and_br_which_the_list_never_names(self):
        files = site_files(SITE)
        originals = [name for name in files if not name.endswith((".gz", ".br"))]
        for name in originals:
            with self.subTest(name=name):
                compressed = not name.endswith(NOT_COMPRESSED)
                for encoding, suffix in (("gzip", ".gz"), ("br", ".br")):
                    self.assertEqual(name + suffix in files, compressed)
                    if compressed:
                        with open(os.path.join(SITE, name + suffix), "rb") as f:
                            self.assertEqual(decoded(f.read(), encoding), self.original(name))
        with open(os.path.join(SITE, "site-files.js")) as f:
            listed = set(re.findall(r'^    "([^"]+)": "[0-9a-f]{64}"', f.read(), re.M))
        self.assertEqual(listed, set(originals) - {"site-files.js", "service-worker.js"})

    def test_each_file_is_sent_in_the_best_encoding_the_browser_accepts(self):
        files = (("/", "index.html", "text/html"),
                 ("/iskarn.wasm", "iskarn.wasm", "application/wasm"),
                 ("/IS01.TXT", "IS01.TXT", "text/plain; charset=ibm437"),
                 ("/icons/icon-192.png", "icons/icon-192.png", "image/png"))
        asked = ((None, None), ("gzip, deflate, br", "br"), ("gzip, deflate", "gzip"),
                 ("br;q=0, gzip;q=0.5", "gzip"), ("identity", None), ("br;q=0, gzip;q=0", None))
        for path, name, content_type in files:
            for accept_encoding, expected in asked:
                if name.endswith(NOT_COMPRESSED):
                    expected = None
                with self.subTest(path=path, accept_encoding=accept_encoding):
                    response, body = self.server.get(path, accept_encoding)
                    self.assertEqual(response.status, 200)
                    self.assertEqual(response.getheader("Content-Type"), content_type)
                    self.assertEqual(response.getheader("Content-Encoding"), expected)
                    self.assertEqual(int(response.getheader("Content-Length")), len(body))
                    self.assertEqual(decoded(body, expected), self.original(name))
                    if expected:
                        self.assertLess(len(body), len(self.original(name)))
                    if not name.endswith(NOT_COMPRESSED):
                        self.assertEqual(response.getheader("Vary"), "Accept-Encoding")
                    self.assertEqual(response.getheader("Content-Security-Policy"),
                                     "script-src 'self' 'wasm-unsafe-eval'")
                    self.assertEqual(response.getheader("X-Content-Type-Options"), "nosniff")

    def test_a_copy_not_modified_since_is_not_sent_again(self):
        response, _ = self.server.get("/iskarn.wasm", "br")
        again, body = self.server.get("/iskarn.wasm", "br",
                                      If_Modified_Since=response.getheader("Last-Modified"))
        self.assertEqual((again.status, body), (304, b""))


class ChangedSite(unittest.TestCase):
    """A site whose files were changed after the build, and a port already taken."""

    def setUp(self):
        self.site = tempfile.mkdtemp(prefix="iskarn-serve-web-")
        self.addCleanup(shutil.rmtree, self.site, ignore_errors=True)
        with open(os.path.join(self.site, "index.html"), "w") as f:
            f.write("<!doctype html><title>old</title>" * 20)
        subprocess.run([sys.executable, os.path.join(SOURCE, "tools", "precompress-web-site"),
                        self.site], check=True, capture_output=True, timeout=60)

    def test_a_copy_older_than_its_file_is_not_sent(self):
        new = b"<!doctype html><title>new</title>" * 20
        with open(os.path.join(self.site, "index.html"), "wb") as f:
            f.write(new)
        later = time.time() + 5
        os.utime(os.path.join(self.site, "index.html"), (later, later))
        server = Server(self.site)
        self.addCleanup(server.stop)
        response, body = server.get("/index.html", "gzip, br")
        self.assertEqual((response.getheader("Content-Encoding"), body), (None, new))

    def test_a_port_in_use_is_refused_in_one_line_naming_web_port(self):
        with socket.socket() as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen()
            port = taken.getsockname()[1]
            run = subprocess.run([sys.executable, SERVE_WEB, self.site, str(port)],
                                 capture_output=True, text=True, timeout=60)
        self.assertNotEqual(run.returncode, 0)
        self.assertEqual(run.stdout, "")
        self.assertEqual(run.stderr.splitlines(),
                         ["serve-web: port %d is in use (another server?): choose another with "
                          "WEB_PORT=N" % port])


if __name__ == "__main__":
    unittest.main()
