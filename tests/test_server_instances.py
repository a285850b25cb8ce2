"""Several instances of the game server sharing one PostgreSQL database, one Redis and one
directory of games, each on a loopback port of its own (the database and Redis throw-away, on
Unix sockets in temporary directories): a game of one instance watched from another, its first
screen the player's and then each key's; kill -9 of an instance in the middle of five games,
each taken over by one of the others and found there again with its player's token; an
account's game on one instance keeps its chronicle from being replaced through another. Skipped
while the server is not built, or when PostgreSQL or redis-server cannot be run here.
"""

import contextlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pg_cluster  # noqa: E402
import redis_server as redis_server_fixture  # noqa: E402
import server_client as c  # noqa: E402
import test_server as ts  # noqa: E402

LEASE = 5  # seconds: short, so that a failover is quick to test


@contextlib.contextmanager
def redis_server():
    """A throw-away redis-server (tests/redis_server.py): its --redis address."""
    with redis_server_fixture.server() as socket_path:
        yield "unix:" + socket_path


def resume_anywhere(instances, first, token, timeout):
    """The player coming back with `token`, first to instance `first`, then wherever the answers
    send it (an instance that holds the game, or a dead one: then `first` again, as the page
    does); the client once it has its game, and the name of the instance that has it."""
    deadline = time.monotonic() + timeout
    name = first
    while time.monotonic() < deadline:
        server = instances[name]
        if not server.alive():
            name = first
            time.sleep(0.2)
            continue
        client = c.resume_game(server.port, token)
        answer = None
        while answer is None:
            client.wait_for(lambda view: view.events, "an answer", timeout=c.TIMEOUT)
            answer = client.view.events[0]
        if answer["type"] == "game":
            return client, answer["instance"]
        client.close()
        if answer["type"] != "elsewhere":
            raise AssertionError("the token found no game: %s" % answer)
        name = answer["instance"]
        if name not in instances or not instances[name].alive():
            name = first
            time.sleep(0.2)
    raise AssertionError("the game was not found again within %s s" % timeout)


class InstancesTestCase(unittest.TestCase):
    def setUp(self):
        if not os.path.exists(c.SERVER):
            self.skipTest("iskarn-server is not built (it needs Boost)")
        stack = contextlib.ExitStack()
        self.addCleanup(stack.close)
        try:
            self.database = stack.enter_context(pg_cluster.cluster())
            self.redis = stack.enter_context(redis_server())
        except (pg_cluster.Unavailable, redis_server_fixture.Unavailable) as e:
            self.skipTest(str(e))
        self.work = tempfile.mkdtemp(prefix="iskarn-instances-test-")
        self.addCleanup(shutil.rmtree, self.work, True)
        os.chmod(self.work, 0o711)
        self.shared = os.path.join(self.work, "shared")
        self.instances = {}
        for name in ("a", "b", "c"):
            self.instances[name] = c.ServerProcess(
                os.path.join(self.work, name),
                extra=["--instance", name, "--db", self.database, "--redis", self.redis,
                       "--shared", self.shared, "--lease", str(LEASE)])
            self.addCleanup(self.stop, self.instances[name])

    @staticmethod
    def stop(server):
        if server.alive():
            server.stop()

    def logs(self):
        return "\n".join("--- %s\n%s" % (name, server.log_text()[-3000:])
                         for name, server in self.instances.items())

    def wait_for_lobby(self, server, games):
        """The lobby of `server` once it lists every game of `games`."""
        lobby = c.Client(server.port, "/ws/lobby")

        def listed(view):
            return view.events and {g["game"] for g in view.events[-1]["games"]} >= set(games)
        lobby.wait_for(listed, "the games in the lobby")
        lobby.close()
        return lobby.view.events[-1]["games"]


class WatchingAcrossInstancesTest(InstancesTestCase):
    def test_a_game_of_one_instance_watched_from_another(self):
        a, b = self.instances["a"], self.instances["b"]
        player, game, _ = c.start_game(a.port)
        self.assertEqual(player.view.events[0]["instance"], "a")
        script = ts.play(player, "", ts.TO_THE_MENU)
        # Each instance's lobby lists the games of all of them.
        lines = self.wait_for_lobby(b, [game])
        self.assertEqual([line["game"] for line in lines], [game])
        watcher = c.Client(b.port, "/ws/watch?game=" + game)
        watcher.wait_for(lambda view: view.presents >= 1, "the watcher's first screen")
        self.assertEqual(watcher.view.events, [{"type": "watching", "game": game}])
        self.assertEqual(watcher.view.rows(), player.view.rows())
        self.assertEqual(watcher.view.attrs(), player.view.attrs())
        # Then each key of the player's on A reaches the watcher on B.
        for key in "CA":
            player.ws.send_binary(c.key_message(key))
            script += key
            player.wait_for_screen(ts.expected_screen(script), "the player's screen")
            watcher.wait_for_screen(ts.expected_screen(script), "the watcher's screen")
        # A's lobby counts the watcher on B.
        lobby = c.Client(a.port, "/ws/lobby")
        lobby.wait_for(lambda view: view.events and view.events[-1]["games"][0]["watchers"] == 1,
                       "the watcher elsewhere counted", timeout=10)
        # A game that is nowhere cannot be watched from anywhere.
        stranger = c.Client(b.port, "/ws/watch?game=000000000000")
        self.assertEqual(stranger.wait_for_event("error")["text"],
                         "No game in progress has this id.")


class AccountsAcrossInstancesTest(InstancesTestCase):
    def request(self, server, method, path, body=b"", headers=""):
        data = server.http(("%s %s HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                            "Content-Length: %d\r\n%s\r\n"
                            % (method, path, len(body), headers)).encode() + body)
        return c.response_parts(data)

    def register(self, server, name):
        status, headers, body = self.request(
            server, "POST", "/api/register",
            json.dumps({"name": name, "password": "a long enough password"}).encode(),
            "Content-Type: application/json\r\n")
        self.assertEqual(status, 200, body)
        return "Cookie: " + headers["set-cookie"].split(";")[0] + "\r\n"

    def test_a_game_on_one_instance_keeps_its_chronicle_from_another(self):
        a, b = self.instances["a"], self.instances["b"]
        ann, bo = self.register(a, "ann"), self.register(a, "bo")
        player = c.Client(a.port, "/ws/play", headers=ann.encode())
        player.ws.send_text('{"start":true}')
        game = player.wait_for_event("game")["game"]
        self.assertTrue(a.wait_for_log("game %s started" % game))
        # The game's row on the database names its account ...
        deadline = time.monotonic() + 10
        while subprocess.run(["psql", "-At", "-d", self.database, "-c",
                              "SELECT a.name FROM games g JOIN accounts a ON a.id = g.account_id "
                              "WHERE g.id = '%s'" % game], check=True, capture_output=True,
                             text=True).stdout.strip() != "ann":
            self.assertLess(time.monotonic(), deadline, "no row of the game names its account")
            time.sleep(0.1)
        # ... so B, which does not run it, refuses to replace the account's chronicle.
        octet = "Content-Type: application/octet-stream\r\n"
        status, _, body = self.request(b, "POST", "/api/chronicle", b"", ann + octet)
        self.assertEqual(status, 409, body)
        # Another account's, with no game running, is replaced through B.
        status, _, body = self.request(b, "POST", "/api/chronicle", b"", bo + octet)
        self.assertEqual(status, 200, body)
        player.close()

    def test_records_of_games_on_two_instances_stand_in_one_hall(self):
        a, b, c_ = self.instances["a"], self.instances["b"], self.instances["c"]
        for server, name, type_key in ((a, "ann", 1), (c_, "cy", 4)):
            player = c.Client(server.port, "/ws/play", headers=self.register(server, name).encode())
            player.ws.send_text('{"start":true}')
            game = player.wait_for_event("game")["game"]
            # A new character of the type the digit keys, on the land, and saved.
            ts.play(player, "", ts.TO_THE_MENU + "CAbrand{Enter}%dn" % type_key + ts.TO_THE_SAVE)
            self.assertTrue(server.wait_for_log("game %s: 1 record(s) kept in the hall" % game),
                            self.logs())
            player.close()
        # Every instance answers with the one hall.
        for server in (a, b, c_):
            status, _, body = self.request(server, "GET", "/api/hall")
            self.assertEqual(status, 200, body)
            rows = json.loads(body)["rows"]
            self.assertEqual(sorted((r["player"], r["type"]) for r in rows),
                             [("ann", "WIZARD"), ("cy", "WARRIOR")])


@unittest.skipUnless(ts.programs_resume(), "the programs have no resume mode yet")
class LeaseTest(InstancesTestCase):
    def sql(self, statement):
        return subprocess.run(["psql", "-At", "-d", self.database, "-c", statement], check=True,
                              capture_output=True, text=True).stdout.strip()

    def test_an_instance_that_finds_its_lease_taken_stops_its_copy_at_once(self):
        a = self.instances["a"]
        player, game, token = c.start_game(a.port)
        script = ts.play(player, "", ts.TO_THE_MENU)
        deadline = time.monotonic() + 10
        while self.sql("SELECT instance FROM games WHERE id = '%s'" % game) != "a":
            self.assertLess(time.monotonic(), deadline, "no row of the game names a")
            time.sleep(0.1)
        # The row names another instance now (one that has stopped, since it renews nothing).
        self.sql("UPDATE games SET instance = 'z' WHERE id = '%s'" % game)
        self.assertEqual(player.wait_for_event("elsewhere", timeout=LEASE),
                         {"type": "elsewhere", "instance": "z"})
        self.assertTrue(a.wait_for_log("game %s stops here" % game), a.log_text())
        # Once z's lease has run out, the game goes on at b or c, on the screen it had.
        again, holder = resume_anywhere(self.instances, "b", token, LEASE + 15)
        self.assertIn(holder, ("b", "c"))
        again.wait_for_screen(ts.expected_screen(script), "the game at %s" % holder)
        again.close()
        player.close()


@unittest.skipUnless(ts.programs_resume(), "the programs have no resume mode yet")
class FailoverTest(InstancesTestCase):
    def test_kill_9_of_an_instance_and_its_games_go_on_elsewhere(self):
        a, b = self.instances["a"], self.instances["b"]
        sittings = [ts.TO_THE_MENU + ts.THE_LEGEND, ts.TO_THE_MENU + ts.TO_THE_LAND, ts.TO_THE_MENU,
                    ts.TO_THE_MENU + ts.TO_THE_LAND + ts.TO_THE_SAVE, ""]
        games = []
        for keys in sittings:
            player, game, token = c.start_game(a.port)
            games.append((game, token, ts.play(player, "", keys)))
        # A player on B is sent to A, which holds the game.
        asked = c.resume_game(b.port, games[0][1])
        self.assertEqual(asked.wait_for_event("elsewhere"), {"type": "elsewhere",
                                                             "instance": "a"})
        self.wait_for_lobby(b, [game for game, _, _ in games])
        a.kill()
        killed = time.monotonic()
        holders = {}
        for game, token, script in games:
            player, holder = resume_anywhere(self.instances, "b", token, LEASE + 20)
            player.wait_for_screen(ts.expected_screen(script), "game %s after the kill" % game)
            holders[game] = holder
            player.close()
        took = time.monotonic() - killed
        self.assertTrue(set(holders.values()) <= {"b", "c"}, holders)
        # Each went on at one instance alone: the other has no copy of it.
        for game, holder in holders.items():
            other = self.instances["c" if holder == "b" else "b"]
            self.assertNotIn("game %s resumed" % game, other.log_text(), self.logs())
        self.assertLess(took, LEASE + 15, self.logs())
        # A game taken over goes on live: the land's game to a save, on its new instance.
        game, token, script = games[1]
        player, _ = resume_anywhere(self.instances, "c", token, 10)
        ts.play(player, script, ts.TO_THE_SAVE)


if __name__ == "__main__":
    unittest.main()
