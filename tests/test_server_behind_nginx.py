"""The server's deployment: nginx with the site of packaging/nginx-iskarn.conf (its host,
certificate and ports put in, a self-signed certificate made here) ends TLS in front of
iskarn-server --behind-proxy: the page's files and a game over wss:// pass through it. Skipped where nginx, openssl or the server is missing.
"""

import os
import re
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import iskarn_harness as h  # noqa: E402
import server_client as c  # noqa: E402

NGINX = shutil.which("nginx") or ("/usr/sbin/nginx" if os.path.exists("/usr/sbin/nginx") else None)
SITE = os.path.join(h.SOURCE, "packaging", "nginx-iskarn.conf")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@unittest.skipUnless(NGINX and shutil.which("openssl") and os.path.exists(c.SERVER),
                     "nginx, openssl or iskarn-server is missing")
class BehindNginxTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="iskarn-nginx-")
        self.addCleanup(shutil.rmtree, self.work, True)
        os.chmod(self.work, 0o711)
        site = os.path.join(self.work, "site")
        os.makedirs(site)
        with open(os.path.join(site, "index.html"), "w") as f:
            f.write("<!doctype html><title>page</title>")
        self.server = c.ServerProcess(os.path.join(self.work, "state"), site=site,
                                      extra=("--behind-proxy",))
        self.addCleanup(self.server.stop)
        key, cert = os.path.join(self.work, "key.pem"), os.path.join(self.work, "cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                        "-subj", "/CN=localhost", "-keyout", key, "-out", cert],
                       check=True, capture_output=True)
        self.port = free_port()
        with open(SITE) as f:
            text = f.read()
        text = text.replace("127.0.0.1:8090", "127.0.0.1:%d" % self.server.port)
        text = re.sub(r"listen 443 ssl http2;", "listen 127.0.0.1:%d ssl;" % self.port, text)
        text = re.sub(r"\n *listen \[::\]:443 ssl http2;", "", text)
        text = re.sub(r"listen 80;", "listen 127.0.0.1:%d;" % free_port(), text)
        text = re.sub(r"\n *listen \[::\]:80;", "", text)
        text = text.replace("/etc/letsencrypt/live/iskarn.example.org/fullchain.pem", cert)
        text = text.replace("/etc/letsencrypt/live/iskarn.example.org/privkey.pem", key)
        conf = os.path.join(self.work, "nginx.conf")
        with open(conf, "w") as f:
            f.write("daemon off;\npid %s/nginx.pid;\nerror_log %s/error.log;\n"
                    "events {}\nhttp {\naccess_log off;\n%s\n}\n"
                    % (self.work, self.work, text))
        checked = subprocess.run([NGINX, "-t", "-c", conf, "-p", self.work],
                                 capture_output=True, text=True)
        self.assertEqual(checked.returncode, 0, checked.stderr)
        self.nginx = subprocess.Popen([NGINX, "-c", conf, "-p", self.work],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(self.nginx.wait, 10)
        self.addCleanup(self.nginx.terminate)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                socket.create_connection(("127.0.0.1", self.port), 1).close()
                break
            except OSError:
                time.sleep(0.05)

    def tls(self):
        context = ssl.create_default_context()
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        raw = socket.create_connection(("127.0.0.1", self.port), c.TIMEOUT)
        return context.wrap_socket(raw, server_hostname="localhost")

    def test_the_page_and_a_game_pass_through_nginx_with_tls(self):
        with self.tls() as s:
            s.sendall(b"GET / HTTP/1.1\r\nHost: iskarn.example.org\r\nConnection: close\r\n\r\n")
            data = b""
            while chunk := s.recv(65536):
                data += chunk
        status, headers, body = c.response_parts(data)
        self.assertEqual(status, 200)
        self.assertIn(b"<title>page</title>", body)
        self.assertEqual(headers["x-content-type-options"], "nosniff")

        ws = c.WebSocket(self.port, "/ws/play", sock=self.tls())
        ws.send_text('{"start":true}')
        view = c.GameView()
        deadline = time.monotonic() + c.TIMEOUT
        while not (view.events and view.presents) and time.monotonic() < deadline:
            view.take(*ws.receive(c.TIMEOUT))
        self.assertEqual(view.events[0]["type"], "game")
        self.assertGreater(view.presents, 0)
        ws.close()
        deadline = time.monotonic() + 10
        while ("/ws/play" not in self.server.log_text()) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertIn("connection 127.0.0.1 /ws/play", self.server.log_text())


if __name__ == "__main__":
    unittest.main()
