"""The server's accounts end to end, over each database the server can use (SQLite always,
PostgreSQL in a throw-away cluster where one can be made): registration, login and logout with
the session cookie; the account endpoints' refusals; a wrong password, then the limit on
attempts; a session outliving its lifetime refused; the administrator's reset, lock and list;
a logged-in player's games held to the account's limit, and kept from watchers when the account
says so. After every test, no password and no token used in it is in the server's log, nor in
the clear in an SQLite database. Skipped while the server is not built.
"""

import contextlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pg_cluster  # noqa: E402
import server_client as c  # noqa: E402

PASSWORD = "correct horse"


class Response:
    def __init__(self, data):
        self.status, self.headers, body = c.response_parts(data)
        json_type = self.headers.get("content-type") == "application/json"
        self.body = json.loads(body) if json_type and body else body

    @property
    def token(self):
        found = re.match(r"iskarn_session=([^;]*)", self.headers.get("set-cookie", ""))
        return found.group(1) if found else None


class AccountsTests:
    """The cases, run over the backend of the class that mixes them in."""

    lifetime = 3600
    server_options = ()

    def database_options(self):
        return []

    def setUp(self):
        if not os.path.exists(c.SERVER):
            self.skipTest("iskarn-server is not built (it needs Boost and libsodium)")
        self.work = tempfile.mkdtemp(prefix="iskarn-accounts-test-")
        self.addCleanup(shutil.rmtree, self.work, True)
        os.chmod(self.work, 0o711)
        self.state = os.path.join(self.work, "state")
        self.secrets = []
        self.server = None
        self.start_server()

    def tearDown(self):
        if self.server and self.server.alive():
            self.server.stop()
        log = self.server.log_text()
        stored = b""
        database = os.path.join(self.state, "iskarn.sqlite")
        for name in ("", "-wal"):
            if os.path.exists(database + name):
                with open(database + name, "rb") as f:
                    stored += f.read()
        for secret in self.secrets:
            self.assertNotIn(secret, log, "a secret in the server's log")
            self.assertNotIn(secret.encode(), stored, "a secret in the clear in the database")

    def start_server(self, *extra):
        options = ["--session-lifetime", str(self.lifetime)] + self.database_options()
        self.server = c.ServerProcess(self.state, extra=options + list(self.server_options) +
                                      list(extra))

    def request(self, method, path, body=None, token=None, headers=""):
        if body is not None and not isinstance(body, (bytes, str)):
            body = json.dumps(body)
            for field in ("password", "old", "new"):
                if field in json.loads(body):
                    self.secrets.append(json.loads(body)[field])
            headers += "Content-Type: application/json\r\n"
        data = body.encode() if isinstance(body, str) else (body or b"")
        if token:
            headers += "Cookie: theme=dark; iskarn_session=%s\r\n" % token
        head = ("%s %s HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n%sContent-Length: %d"
                "\r\n\r\n" % (method, path, headers, len(data)))
        response = Response(self.server.http(head.encode() + data))
        if response.token:
            self.secrets.append(response.token)
        return response

    def register(self, name, password=PASSWORD):
        response = self.request("POST", "/api/register", {"name": name, "password": password})
        self.assertEqual(response.status, 200, response.body)
        return response.token

    def login(self, name, password=PASSWORD):
        return self.request("POST", "/api/login", {"name": name, "password": password})

    def admin(self, *command):
        where = self.database_options() or ["--state", self.state]
        return subprocess.run([c.SERVER, "admin", *command, *where], capture_output=True,
                              text=True, timeout=60)

    def test_register_login_logout_with_the_session_cookie(self):
        response = self.request("POST", "/api/register", {"name": "Brand", "password": PASSWORD})
        self.assertEqual((response.status, response.body), (200, {"name": "Brand",
                                                                  "watchable": True}))
        cookie = response.headers["set-cookie"]
        self.assertRegex(cookie, r"^iskarn_session=[A-Za-z0-9_-]{43}; HttpOnly; SameSite=Strict; "
                                 r"Path=/; Max-Age=%d$" % self.lifetime)
        first = response.token
        self.assertEqual(self.request("GET", "/api/account", token=first).body,
                         {"name": "Brand", "watchable": True})
        # The name is one account in any case; a second login is a second session.
        response = self.login("BRAND")
        self.assertEqual((response.status, response.body["name"]), (200, "Brand"))
        second = response.token
        self.assertNotEqual(first, second)
        self.assertEqual(self.request("POST", "/api/account", {"watchable": False},
                                      token=second).body, {"name": "Brand", "watchable": False})
        response = self.request("POST", "/api/logout", token=second)
        self.assertEqual(response.status, 200)
        self.assertRegex(response.headers["set-cookie"], r"^iskarn_session=; .*Max-Age=0$")
        self.assertEqual(self.request("GET", "/api/account", token=second).status, 401)
        self.assertEqual(self.request("GET", "/api/account", token=first).body,
                         {"name": "Brand", "watchable": False})
        # A change of password keeps its own session and logs the others out.
        third = self.login("brand").token
        response = self.request("POST", "/api/password", {"old": "wrong one", "new": "battery st"},
                                token=first)
        self.assertEqual(response.status, 403)
        response = self.request("POST", "/api/password", {"old": PASSWORD, "new": "battery st"},
                                token=first)
        self.assertEqual(response.status, 200, response.body)
        self.assertEqual(self.request("GET", "/api/account", token=first).status, 200)
        self.assertEqual(self.request("GET", "/api/account", token=third).status, 401)
        self.assertEqual(self.login("Brand").status, 401)
        self.assertEqual(self.login("Brand", "battery st").status, 200)

    def test_the_endpoints_refuse_what_they_cannot_take(self):
        self.register("Brand")
        long_body = json.dumps({"name": "x", "password": "y" * 5000})
        cases = [
            ("POST", "/api/register", {"name": "brand", "password": PASSWORD}, 409),
            ("POST", "/api/register", {"name": "Bob \"B\"", "password": PASSWORD}, 400),
            ("POST", "/api/register", {"name": "FIFTEEN LETTERS", "password": PASSWORD}, 400),
            ("POST", "/api/register", {"name": "Admin", "password": PASSWORD}, 400),
            ("POST", "/api/register", {"name": "Astra", "password": "short"}, 400),
            ("POST", "/api/register", {"name": "Astra"}, 400),
            ("POST", "/api/login", '{"name": "Brand", ', 400),
            ("POST", "/api/login", {"name": "Brand", "password": PASSWORD, "admin": True}, 400),
            ("POST", "/api/login", long_body, 413),
            ("GET", "/api/login", None, 405),
            ("PUT", "/api/account", None, 405),
            ("GET", "/api/account", None, 401),
            ("POST", "/api/account", {"watchable": "yes"}, 400),
            ("POST", "/api/password", {"old": PASSWORD, "new": "battery st"}, 401),
        ]
        for method, path, body, status in cases:
            with self.subTest(method=method, path=path, body=body):
                json_text = isinstance(body, str)
                response = self.request(method, path, body,
                                        headers="Content-Type: application/json\r\n"
                                        if json_text else "")
                self.assertEqual(response.status, status, response.body)
        # A form of another site sends no JSON: refused before anything is read from it.
        form = self.request("POST", "/api/login", "name=Brand&password=x",
                            headers="Content-Type: application/x-www-form-urlencoded\r\n")
        self.assertEqual(form.status, 415)
        self.assertEqual(self.request("GET", "/api/login", None).headers["allow"], "POST")
        # The server's own endpoints are as before.
        self.assertEqual(self.request("GET", "/api/server").status, 200)
        self.assertEqual(self.request("GET", "/api/nothing").status, 404)

    def test_a_wrong_password_then_the_limit_on_attempts(self):
        self.register("Brand")
        wrong = self.login("Brand", "not the password")
        unknown = self.login("Nobody Here", "not the password")
        self.assertEqual((wrong.status, wrong.body), (401, {"error": "Wrong name or password."}))
        self.assertEqual((unknown.status, unknown.body), (wrong.status, wrong.body))
        # Ten attempts a minute for one name from one address (the register was the first).
        statuses = [self.login("Brand", "guess %d" % i).status for i in range(8)]
        self.assertEqual(statuses, [401] * 8)
        limited = self.login("Brand")  # the right password is no exception
        self.assertEqual(limited.status, 429)
        self.assertTrue(1 <= int(limited.headers["retry-after"]) <= 60, limited.headers)
        # Another name from the address is still let through, up to the address's 30.
        self.assertEqual(self.login("Astra", "guess").status, 401)
        statuses = [self.login("Name %d" % i, "guess").status for i in range(19)]
        self.assertEqual(statuses, [401] * 18 + [429])

    def test_a_session_past_its_lifetime_is_refused_and_forgotten(self):
        self.server.stop()
        # Times are whole seconds: a lifetime of 4 s is at least 3 s of life, time enough for a
        # registration's hash on a loaded machine.
        self.lifetime = 4
        self.start_server()
        token = self.register("Brand")
        self.assertEqual(self.request("GET", "/api/account", token=token).status, 200)
        self.register("Astra")  # a session never looked up again
        deadline = time.monotonic() + 15
        while self.request("GET", "/api/account", token=token).status == 200:
            self.assertLess(time.monotonic(), deadline, "the session never expired")
            time.sleep(0.2)
        self.assertEqual(self.request("GET", "/api/account", token=token).status, 401)
        if self.database_options():
            return
        # The one looked up is deleted then; the other goes at the next sweep (at a start).
        self.assertEqual(self.sessions_stored(), 1)
        # The sweep at the start finds the other expired too once its own second has passed.
        while time.time() <= self.latest_expiry():
            time.sleep(0.1)
        self.server.stop()
        self.start_server()
        deadline = time.monotonic() + 10
        while self.sessions_stored():
            self.assertLess(time.monotonic(), deadline, "an expired session stayed")
            time.sleep(0.1)

    def latest_expiry(self):
        import sqlite3
        with contextlib.closing(sqlite3.connect(os.path.join(self.state, "iskarn.sqlite"))) as db:
            return db.execute("SELECT MAX(expires) FROM sessions").fetchone()[0]

    def sessions_stored(self):
        import sqlite3
        with contextlib.closing(sqlite3.connect(os.path.join(self.state, "iskarn.sqlite"))) as db:
            return db.execute("SELECT COUNT(*) FROM sessions").fetchone()[0]

    def test_the_administrator_resets_locks_and_lists(self):
        token = self.register("Brand")
        self.register("Astra")
        reset = self.admin("reset-password", "brand")
        self.assertEqual(reset.returncode, 0, reset.stderr)
        found = re.fullmatch(r"The new password of Brand: (\S{16})\n", reset.stdout)
        self.assertTrue(found, reset.stdout)
        new_password = found.group(1)
        self.secrets.append(new_password)
        self.assertEqual(self.request("GET", "/api/account", token=token).status, 401)
        self.assertEqual(self.login("Brand").status, 401)
        self.assertEqual(self.login("Brand", new_password).status, 200)

        token = self.login("Astra").token
        self.assertEqual(self.admin("lock", "Astra").returncode, 0)
        self.assertEqual(self.request("GET", "/api/account", token=token).status, 401)
        locked = self.login("Astra")
        self.assertEqual((locked.status, locked.body), (403, {"error": "This account is locked."}))
        listing = self.admin("list")
        self.assertRegex(listing.stdout, r"^Astra\t\d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC\tlocked\n"
                                         r"Brand\t.*\t-\n$")
        self.assertEqual(self.admin("unlock", "Astra").returncode, 0)
        self.assertEqual(self.login("Astra").status, 200)
        missing = self.admin("reset-password", "Nobody")
        self.assertEqual((missing.returncode, missing.stdout), (1, ""))
        self.assertEqual(self.admin("lock").returncode, 2)

    def test_a_logged_in_players_games_two_at_once_and_watched_if_they_let(self):
        token = self.register("Brand")
        cookie = ("Cookie: iskarn_session=%s\r\n" % token).encode()
        players = []

        def start(headers=b""):
            client = c.Client(self.server.port, "/ws/play", headers=headers)
            players.append(client)
            client.ws.send_text('{"start":true}')
            client.wait_for(lambda view: any(e.get("type") in ("game", "error")
                                             for e in view.events), "a game or an error")
            return next(e for e in client.view.events if e.get("type") in ("game", "error"))

        try:
            shown = start(cookie)
            self.assertEqual(shown["type"], "game")
            # A game begun while the account keeps its games from watchers is not offered.
            self.request("POST", "/api/account", {"watchable": False}, token=token)
            kept = start(cookie)
            self.assertEqual(kept["type"], "game")
            lobby = c.Client(self.server.port, "/ws/lobby")
            players.append(lobby)
            listed = lobby.wait_for_event("lobby")["games"]
            self.assertEqual([g["game"] for g in listed], [shown["game"]])
            watcher = c.Client(self.server.port, "/ws/watch?game=" + kept["game"])
            players.append(watcher)
            self.assertEqual(watcher.wait_for_event("error")["text"],
                             "No game in progress has this id.")
            refused = start(cookie)
            self.assertEqual(refused["type"], "error")
            self.assertIn("2 games running", refused["text"])
            # After a crash both games are resumed as they began: each the account's, and the
            # second kept from watchers.
            for client in players:
                client.close()
            players.clear()
            self.server.kill()
            self.start_server()
            lobby = c.Client(self.server.port, "/ws/lobby")
            players.append(lobby)
            # (With a database the games come back from their rows, a moment after the start.)
            lobby.wait_for(lambda view: any(e.get("games") for e in view.events), "a game listed")
            listed = [e for e in lobby.view.events if e.get("games")][0]["games"]
            self.assertEqual([g["game"] for g in listed], [shown["game"]])
            watcher = c.Client(self.server.port, "/ws/watch?game=" + kept["game"])
            players.append(watcher)
            self.assertEqual(watcher.wait_for_event("error")["text"],
                             "No game in progress has this id.")
            self.assertIn("2 games running", start(cookie)["text"])
            # Anonymous play is as it was; a cookie the server does not know plays anonymously.
            self.assertEqual(start()["type"], "game")
            self.assertEqual(start(b"Cookie: iskarn_session=" + b"A" * 43 + b"\r\n")["type"],
                             "game")
        finally:
            for client in players:
                client.close()


class SqliteAccountsTest(AccountsTests, unittest.TestCase):
    pass


class ProxiedAccountsTest(AccountsTests, unittest.TestCase):
    """Behind the proxy: the cookie is Secure, and each client named by X-Real-IP is limited
    apart."""

    server_options = ("--behind-proxy",)

    def request(self, method, path, body=None, token=None, headers=""):
        return super().request(method, path, body, token,
                               headers + "X-Real-IP: %s\r\n" % getattr(self, "client", "10.0.0.1"))

    def test_register_login_logout_with_the_session_cookie(self):
        response = self.request("POST", "/api/register", {"name": "Brand", "password": PASSWORD})
        self.assertTrue(response.headers["set-cookie"].endswith("; Secure"), response.headers)

    def test_a_wrong_password_then_the_limit_on_attempts(self):
        self.register("Brand")
        for i in range(9):
            self.login("Brand", "guess %d" % i)
        self.assertEqual(self.login("Brand").status, 429)
        self.client = "10.0.0.2"
        self.assertEqual(self.login("Brand").status, 200)

    # The other cases are the same behind the proxy.
    test_the_endpoints_refuse_what_they_cannot_take = None
    test_a_session_past_its_lifetime_is_refused_and_forgotten = None
    test_the_administrator_resets_locks_and_lists = None
    test_a_logged_in_players_games_two_at_once_and_watched_if_they_let = None


class PostgresAccountsTest(AccountsTests, unittest.TestCase):
    url = None

    @classmethod
    def setUpClass(cls):
        cls.stack = contextlib.ExitStack()
        try:
            cls.url = cls.stack.enter_context(pg_cluster.cluster())
        except pg_cluster.Unavailable as e:
            cls.stack.close()
            raise unittest.SkipTest("no PostgreSQL cluster: %s" % e)

    @classmethod
    def tearDownClass(cls):
        cls.stack.close()

    def setUp(self):
        # Each test on an empty database.
        super().setUp()
        self.addCleanup(self.empty_database)

    def empty_database(self):
        psql = shutil.which("psql") or os.path.join(pg_cluster.BIN, "psql")
        subprocess.run([psql, self.url, "-q", "-c",
                        "TRUNCATE accounts, sessions RESTART IDENTITY"], check=True,
                       capture_output=True)

    def database_options(self):
        return ["--db", self.url]


if __name__ == "__main__":
    unittest.main()
