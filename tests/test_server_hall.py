"""The hall of fame end to end, on each backend (SQLite always, PostgreSQL in a throw-away cluster
where one can be made): players log in and play games to a save over the server; each save's
record is in the hall with its player; the hall's top by rating with its filters and pages, among
rows of other accounts; a row's recording downloaded and replayed by the scripted console ends on
a chronicle holding that record; a game resumed after kill -9 keeps its record once; the
account's chronicle exported, imported (checked as the page checks one), and refused while a game
of the account runs; anonymous games are in no hall. Skipped while the server is not built.
"""

import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import iskarn_harness as h  # noqa: E402
import pg_cluster  # noqa: E402
import server_client as c  # noqa: E402
from test_server import (TO_THE_MENU, TO_THE_SAVE, ServerTestCase, expected_screen,  # noqa: E402
                         play)

PASSWORD = "a long enough password"
# A new character of the type the digit keys, on the land.
def to_the_land(type_key):
    return "CAbrand{Enter}%dn" % type_key


def seeded_line(name, type_name, key, rating):
    return '"%s","%s",%d,100,50,25,31,24,0,0,0," ",113,%d,1' % (name, type_name, rating, key)


class HallOnSQLite(ServerTestCase):
    backend = None  # the database URL, or None for STATE/iskarn.sqlite

    def start_server(self, **options):
        if self.backend:
            options["extra"] = tuple(options.get("extra", ())) + ("--db", self.backend)
        return super().start_server(**options)

    def sql(self, statement):
        """Runs one statement of the test's own (no outside text in it) on the server's database."""
        if self.backend:
            subprocess.run(["psql", self.backend, "-q", "-v", "ON_ERROR_STOP=1", "-c", statement],
                           check=True, capture_output=True)
            return
        with sqlite3.connect(os.path.join(self.state, "iskarn.sqlite")) as db:
            db.execute(statement)

    def request(self, method, path, body=b"", headers=""):
        data = self.server.http(("%s %s HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                                 "Content-Length: %d\r\n%s\r\n"
                                 % (method, path, len(body), headers)).encode() + body)
        return c.response_parts(data)

    def register(self, name):
        status, headers, body = self.request(
            "POST", "/api/register", json.dumps({"name": name, "password": PASSWORD}).encode(),
            "Content-Type: application/json\r\n")
        self.assertEqual(status, 200, body)
        return "Cookie: " + headers["set-cookie"].split(";")[0] + "\r\n"

    def hall(self, query=""):
        status, _, body = self.request("GET", "/api/hall" + query)
        self.assertEqual(status, 200, body)
        return json.loads(body)

    def play_to_the_save(self, cookie, type_key):
        """A logged-in player's new game (a new account: an empty chronicle), played to a save;
        (client, game id, token, script)."""
        player = c.Client(self.server.port, "/ws/play", headers=cookie.encode())
        player.ws.send_text('{"start":true}')
        started = player.wait_for_event("game")
        script = play(player, "", TO_THE_MENU + to_the_land(type_key) + TO_THE_SAVE)
        return player, started["game"], started["token"], script

    def test_records_of_several_accounts_their_order_filters_and_recordings(self):
        players = {"ann": 1, "bo": 4}
        cookies = {name: self.register(name) for name in players}
        games = {}
        for name, type_key in players.items():
            player, game, _, _ = self.play_to_the_save(cookies[name], type_key)
            games[name] = game
            self.assertTrue(self.server.wait_for_log("game %s: 1 record(s) kept in the hall" % game))
            player.close()
        # An anonymous game's save is in no hall.
        anonymous, _, _ = c.start_game(self.server.port)
        play(anonymous, "", TO_THE_MENU + to_the_land(4) + TO_THE_SAVE)
        anonymous.close()

        rows = self.hall()["rows"]
        self.assertEqual(sorted((r["player"], r["name"], r["type"]) for r in rows),
                         [("ann", "ABRAND", "WIZARD"), ("bo", "ABRAND", "WARRIOR")])
        played = {r["player"]: r for r in rows}
        self.assertTrue(all(r["alive"] and r["cause"] == "" for r in rows), rows)

        # Rows of other accounts, rated above and below the played ones (rated 0).
        self.sql("INSERT INTO accounts (name, name_key, password_hash, created) VALUES "
                 "('cy', 'cy', 'x', 0)")
        types = [("WIZARD", 1), ("THINKER", 2), ("DRUID", 5)]
        for i in range(24):
            type_name, key = types[i % 3]
            rating = 1 + i % 12
            line = seeded_line("S%d" % i, type_name, key, rating)
            self.sql("INSERT INTO hall (account_id, player, line, name, character_type, rating, "
                     "turns, treasure, experience, alive, cause, recording_id, game_id, ended) "
                     "VALUES ((SELECT id FROM accounts WHERE name = 'cy'), 'cy', '%s', 'S%d', "
                     "'%s', %d, 100, 50, 25, 1, '', 0, 'seeded', 0)"
                     % (line.replace("'", "''"), i, type_name, rating))
        top = self.hall("?limit=20")
        self.assertEqual(len(top["rows"]), 20)
        self.assertTrue(top["more"])
        keys = [(-r["rating"], r["id"]) for r in top["rows"]]
        self.assertEqual(keys, sorted(keys))
        self.assertEqual(top["rows"][0]["rating"], 12)
        everything = top["rows"] + self.hall("?limit=20&offset=20")["rows"]
        self.assertEqual(len(everything), 26)
        self.assertEqual([r["name"] for r in everything[-2:]], ["ABRAND", "ABRAND"])
        wizards = self.hall("?type=WIZARD&limit=100")["rows"]
        self.assertEqual({r["type"] for r in wizards}, {"WIZARD"})
        self.assertEqual(len(wizards), 9)
        for name in ("bo", "BO", "Bo"):  # the account, whatever the case of its letters
            self.assertEqual([r["id"] for r in self.hall("?player=" + name)["rows"]],
                             [played["bo"]["id"]])
        self.assertEqual(self.hall("?player=%22")["rows"], [])
        self.assertEqual(self.hall("?type=WIZARD&player=bo")["rows"], [])
        self.assertEqual(self.request("GET", "/api/hall?type=wizard")[0], 400)
        self.assertEqual(self.request("GET", "/api/hall/1x/recording")[0], 404)

        # The row's recording, downloaded, replays on a fresh disk to a chronicle with its record.
        status, headers, recording = self.request(
            "GET", "/api/hall/%d/recording" % played["ann"]["id"])
        self.assertEqual(status, 200)
        self.assertIn("attachment", headers["content-disposition"])
        self.assertTrue(recording.startswith(b"{# The ISKARN 2.4 recording, begun "), recording[:80])
        disk = tempfile.mkdtemp(prefix="iskarn-hall-replay-")
        self.addCleanup(shutil.rmtree, disk, True)
        for name in ("IS01.TXT", "IS02.TXT"):
            shutil.copy(os.path.join(h.SOURCE, "data", name), disk)
        open(os.path.join(disk, "ISKARN90.LOG"), "wb").close()
        replayed = h.run("launcher", recording.decode("latin-1"), disk)
        self.assertEqual(replayed.status, 3, replayed.stderr)
        with open(os.path.join(disk, "ISKARN90.LOG"), "rb") as f:
            chronicle = f.read()
        self.assertTrue(chronicle.startswith(b'"ABRAND","WIZARD",'), chronicle)
        # ... the same record the account's chronicle now holds.
        status, _, exported = self.request("GET", "/api/chronicle", headers=cookies["ann"])
        self.assertEqual(status, 200)
        self.assertEqual(exported, chronicle)

    def test_a_resumed_game_keeps_its_record_once_and_the_chronicle_import(self):
        cookie = self.register("ann")
        player, game, token, script = self.play_to_the_save(cookie, 4)
        self.assertTrue(self.server.wait_for_log("game %s: 1 record(s) kept in the hall" % game))
        # While the game runs, its account's chronicle cannot be replaced.
        octet = cookie + "Content-Type: application/octet-stream\r\n"
        status, _, body = self.request("POST", "/api/chronicle", b"", octet)
        self.assertEqual(status, 409, body)
        self.server.kill()
        self.start_server()
        again = c.Client(self.server.port, "/ws/play")
        again.ws.send_text(json.dumps({"resume": token}))
        again.wait_for_screen(expected_screen(script), "the game after the restart")
        # The replay wrote the record again; the hall and the account's chronicle hold it once.
        self.assertEqual(len(self.hall()["rows"]), 1)
        # X at the game's menu, then Esc at the main menu: the programs end, and so does the game.
        again.ws.send_binary(c.key_message("X"))
        again.wait_for(lambda view: c.menu_screens.PROMPT in "".join(view.rows()), "the menu")
        again.ws.send_binary(c.key_message("\x1b"))
        self.assertTrue(self.server.wait_for_log("game %s ended" % game))
        again.close()
        status, _, chronicle = self.request("GET", "/api/chronicle", headers=cookie)
        self.assertEqual(chronicle.count(b"\r\n"), 1, chronicle)

        self.assertEqual(self.request("GET", "/api/chronicle")[0], 401)
        for refused, words in [(b"junk", b"cut short"),
                               (chronicle.replace(b",4,", b",1,"), b"is not the one its key")]:
            status, _, body = self.request("POST", "/api/chronicle", refused, octet)
            self.assertEqual(status, 400, body)
            self.assertIn(words, body)
        status, _, body = self.request("POST", "/api/chronicle", b"", octet)
        self.assertEqual(status, 200, body)
        self.assertEqual(self.request("GET", "/api/chronicle", headers=cookie)[2], b"")


class HallOnPostgreSQL(HallOnSQLite):
    @classmethod
    def setUpClass(cls):
        cls.cluster = None
        try:
            cls.cluster = pg_cluster.cluster()
            cls.url = cls.cluster.__enter__()
        except pg_cluster.Unavailable as reason:
            cls.cluster = None
            cls.unavailable = str(reason)

    @classmethod
    def tearDownClass(cls):
        if cls.cluster:
            cls.cluster.__exit__(None, None, None)

    def setUp(self):
        if not self.cluster:
            self.skipTest("no PostgreSQL cluster: %s" % self.unavailable)
        # Each test on an empty schema.
        subprocess.run(["psql", self.url, "-q", "-c",
                        "DROP SCHEMA public CASCADE; CREATE SCHEMA public"],
                       check=True, capture_output=True)
        self.backend = self.url
        super().setUp()


if __name__ == "__main__":
    unittest.main()
