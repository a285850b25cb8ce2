"""The game server end to end: iskarn-server on a loopback port of its own, driven by the
WebSocket client of server_client.py, its screens held against the native programs' screens
through the scripted console (each screen at the program's next key wait). The static site and
its refusals; a game played to a save, with a late watcher whose first screen is the player's and
the lobby; fifty watchers, one of them never reading, beside a player whose latency stays as it
was; a drop and a reconnect with the token, and a takeover; bad input of every kind, with the
other games going on; kill -9 of the server in the middle of several games, and a restart after
which each goes on; --realtime, which puts the event loop, and not its games, in real time.
Skipped while the server is not built (no Boost).
"""

import functools
import json
import os
import shutil
import socket
import statistics
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import iskarn_harness as h  # noqa: E402
import server_client as c  # noqa: E402

# The sitting the tests play: the title, the menu, a new character on the land, a save.
TO_THE_MENU = "{Enter}"
TO_THE_LAND = "CAbrand{Enter}4n"
TO_THE_SAVE = "QGYY"
THE_LEGEND = "A"
# From the land down the path and back, then off it to a harpy met: attacked, its strike prompt
# waits five seconds for a blow before the harpy strikes.
TO_THE_FIGHT = "{PgDn}{PgDn}{PgDn}{Home}{Home}{Up}{Up}{Down}{Up}{Down}{Up}A"
BACK = "{Esc}"


@functools.lru_cache(maxsize=None)
def expected_screen(script):
    """The native programs' screen after the keys of `script`, at the next key wait."""
    disk = tempfile.mkdtemp(prefix="iskarn-server-expected-")
    try:
        for name in ("IS01.TXT", "IS02.TXT"):
            shutil.copy(os.path.join(h.SOURCE, "data", name), disk)
        open(os.path.join(disk, "ISKARN90.LOG"), "wb").close()
        result = h.run("launcher", script, disk)
        if result.status != 3:
            raise AssertionError("the expected sitting ended (%d): %s" % (result.status,
                                                                          result.stderr))
        return result.final
    finally:
        shutil.rmtree(disk, True)


def play(client, before, keys):
    """Presses the keys of `keys` one at a time (the sitting so far being `before`), each when
    the screen shows the programs waiting for it; returns the sitting's keys after them."""
    script = before
    client.wait_for_screen(expected_screen(script), "the screen after %r" % script)
    for token, key in zip(c.re.findall(r"\{[^}]*\}|.", keys), c.keys_of(keys)):
        client.ws.send_binary(c.key_message(key))
        script += token
        client.wait_for_screen(expected_screen(script), "the screen after %r" % script)
    return script


class ServerTestCase(unittest.TestCase):
    grace = None

    def setUp(self):
        if not os.path.exists(c.SERVER):
            self.skipTest("iskarn-server is not built (it needs Boost)")
        self.work = tempfile.mkdtemp(prefix="iskarn-server-test-")
        self.addCleanup(shutil.rmtree, self.work, True)
        # As root the games run under user ids of their own, which pass through to their disks.
        os.chmod(self.work, 0o711)
        self.state = os.path.join(self.work, "state")
        self.site = os.path.join(self.work, "site")
        os.makedirs(os.path.join(self.site, "icons"))
        self.write(self.site, "index.html", b"<!doctype html><title>t</title>")
        self.write(self.site, "app.js", b"console.log('app')")
        self.write(self.site, "app.js.gz", b"GZIP-COPY")
        self.write(self.site, "iskarn.wasm", b"\0asm")
        self.write(self.site, "IS01.TXT", b"legend")
        self.write(self.work, "secret.txt", b"not for the site")
        os.symlink(os.path.join(self.work, "secret.txt"), os.path.join(self.site, "link.txt"))
        # A copy older than its file is another version's.
        self.write(self.site, "style.css", b"body{}")
        self.write(self.site, "style.css.gz", b"OLD-COPY")
        old = time.time() - 3600
        os.utime(os.path.join(self.site, "style.css.gz"), (old, old))
        self.server = None
        self.start_server()

    def tearDown(self):
        if self.server and self.server.alive():
            self.server.stop()

    def start_server(self, **options):
        self.server = c.ServerProcess(self.state, site=self.site, grace=self.grace, **options)
        return self.server

    @staticmethod
    def write(directory, name, data):
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)

    def game_file(self, game, name):
        for place in ("games", "ended"):
            path = os.path.join(self.state, place, game, name)
            if os.path.exists(path):
                with open(path, "rb") as f:
                    return f.read()
        return None


class StaticSiteTest(ServerTestCase):
    def get(self, path, headers=""):
        data = self.server.http(("GET %s HTTP/1.1\r\nHost: x\r\nConnection: close\r\n%s\r\n"
                                 % (path, headers)).encode())
        return c.response_parts(data)

    def test_the_site_is_served_with_its_types_copies_and_policy(self):
        status, headers, body = self.get("/api/server")
        self.assertEqual((status, body), (200, b'{"server":"iskarn-server","version":"2.4"}'))
        self.assertEqual(headers["content-type"], "application/json")
        cases = [
            ("/", "", "text/html", None, b"<!doctype html><title>t</title>"),
            ("/app.js", "Accept-Encoding: gzip, br\r\n", "text/javascript", "gzip", b"GZIP-COPY"),
            ("/app.js", "Accept-Encoding: gzip;q=0\r\n", "text/javascript", None,
             b"console.log('app')"),
            ("/style.css", "Accept-Encoding: gzip\r\n", "text/css", None, b"body{}"),
            ("/iskarn.wasm", "", "application/wasm", None, b"\0asm"),
            ("/IS01.TXT", "", "text/plain; charset=ibm437", None, b"legend"),
        ]
        for path, extra, kind, coding, content in cases:
            status, headers, body = self.get(path, extra)
            self.assertEqual(status, 200, path)
            self.assertEqual(headers["content-type"], kind, path)
            self.assertEqual(headers.get("content-encoding"), coding, path + extra)
            self.assertEqual(body, content, path + extra)
            self.assertEqual(headers["x-content-type-options"], "nosniff")
            self.assertEqual(headers["content-security-policy"],
                             "script-src 'self' 'wasm-unsafe-eval'")
        status, headers, _ = self.get("/icons")
        self.assertEqual((status, headers["location"]), (301, "/icons/"))

    def test_path_tricks_and_unknown_endpoints_are_refused(self):
        for path in ("/../secret.txt", "/%2e%2e/secret.txt", "/icons/../../secret.txt",
                     "/icons%2f..%2f..%2fsecret.txt", "/link.txt", "/.hidden", "/a%00b",
                     "/missing.js", "/api/unknown", "/ws/unknown"):
            status, _, body = self.get(path)
            self.assertIn(status, (400, 404), path)
            self.assertNotIn(b"not for the site", body, path)
        with self.assertRaises(c.Closed) as refused:
            c.WebSocket(self.server.port, "/ws/unknown")
        self.assertEqual(refused.exception.code, 404)
        status, _, _ = c.response_parts(self.server.http(
            b"POST /index.html HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"))
        self.assertEqual(status, 405)
        for reason in ("bad input: a path that would leave the site (/../secret.txt)",
                       "bad input: an unknown endpoint (/api/unknown)"):
            self.assertTrue(self.server.wait_for_log(reason), reason)
        self.assertTrue(self.server.alive())


class PlayTest(ServerTestCase):
    def test_a_game_played_to_a_save_with_a_late_watcher_and_the_lobby(self):
        player, game, token = c.start_game(self.server.port)
        self.assertEqual(len(token), 64)
        player.wait_for_screen(expected_screen(""), "the title")
        script = play(player, "", TO_THE_MENU + TO_THE_LAND)
        # A watcher who joins late gets the player's screen first, then what the player gets.
        watcher = c.Client(self.server.port, "/ws/watch?game=" + game)
        watcher.wait_for(lambda view: view.presents >= 1, "the watcher's first screen")
        self.assertEqual(watcher.view.events, [{"type": "watching", "game": game}])
        self.assertEqual(watcher.view.rows(), player.view.rows())
        self.assertEqual(watcher.view.attrs(), player.view.attrs())
        lobby = c.Client(self.server.port, "/ws/lobby")
        lobby.wait_for(lambda view: view.events, "the lobby")
        self.assertEqual(lobby.view.events[0]["games"],
                         [{"game": game, "character": "ABRAND", "screen": "land",
                           "idleSeconds": lobby.view.events[0]["games"][0]["idleSeconds"],
                           "watchers": 1}])
        script = play(player, script, TO_THE_SAVE)
        watcher.wait_for_screen(expected_screen(script), "the save on the watcher's screen")
        chronicle = self.game_file(game, "disk/ISKARN90.LOG")
        self.assertTrue(chronicle.startswith(b'"ABRAND","WARRIOR",'), chronicle)
        recording = self.game_file(game, "recording").decode("latin-1")
        self.assertTrue(recording.startswith("{# The ISKARN 2.4 recording, begun "), recording)
        self.assertIn("{program ISKARN30}", recording)
        self.assertNotIn(token, self.server.log_text())
        for client in (player, watcher, lobby):
            client.close()


class BehindAProxyTest(ServerTestCase):
    def start_server(self, **options):
        return super().start_server(extra=("--behind-proxy",), **options)

    def test_a_proxys_connections_are_limited_by_the_clients_they_name(self):
        def request(client):
            s = socket.create_connection(("127.0.0.1", self.server.port), c.TIMEOUT)
            s.sendall(b"GET /api/server HTTP/1.1\r\nHost: x\r\nX-Real-IP: %s\r\n\r\n" % client)
            status = int(s.recv(65536).split(b" ")[1])
            return s, status

        held = [request(b"10.0.0.1") for _ in range(64)]  # kept open (keep-alive)
        self.assertEqual({status for _, status in held}, {200})
        self.assertEqual(request(b"10.0.0.1")[1], 429)
        self.assertEqual(request(b"10.0.0.2")[1], 200)
        for s, _ in held:
            s.close()


class RealTimeTest(ServerTestCase):
    def start_server(self, **options):
        return super().start_server(extra=("--realtime",), **options)

    def test_the_event_loop_runs_in_real_time_and_its_games_do_not(self):
        server = self.server.process.pid
        if os.sched_getscheduler(server) & ~os.SCHED_RESET_ON_FORK != os.SCHED_RR:
            # Refused (no CAP_SYS_NICE): said so, and the server goes on as ever.
            self.assertIn("--realtime: the server's priority stays", self.server.log_text())
            self.skipTest("no right to real-time scheduling here")
        player = c.start_game(self.server.port)[0]
        player.wait_for(lambda view: view.presents >= 2, "the programs' first screen")
        with open("/proc/%d/task/%d/children" % (server, server)) as f:
            games = [int(pid) for pid in f.read().split()]
        self.assertEqual(len(games), 1)
        self.assertEqual(os.sched_getscheduler(games[0]), os.SCHED_OTHER)
        player.close()


class ReconnectTest(ServerTestCase):
    def test_a_dropped_player_comes_back_with_the_token_and_a_second_takes_over(self):
        player, game, token = c.start_game(self.server.port)
        script = play(player, "", TO_THE_MENU + THE_LEGEND)
        player.ws.sock.close()  # dropped, without a word
        again = c.resume_game(self.server.port, token)
        self.assertEqual(again.wait_for_event("game"), {"type": "game", "game": game,
                                                        "token": token})
        again.wait_for_screen(expected_screen(script), "the same screen again")
        script = play(again, script, BACK)
        # A second connection takes the game over; the first is told and closed.
        third = c.resume_game(self.server.port, token)
        third.wait_for_screen(expected_screen(script), "the screen of the game taken over")
        again.wait_for_event("taken-over")
        with self.assertRaises(c.Closed):
            while True:
                again.ws.receive(c.TIMEOUT)
        script = play(third, script, THE_LEGEND)
        # A token of no game is refused, saying so.
        stranger = c.resume_game(self.server.port, "0" * 64)
        self.assertEqual(stranger.wait_for_event("error")["type"], "error")
        self.assertEqual(c.Client(self.server.port, "/ws/watch?game=000000000000")
                         .wait_for_event("error")["type"], "error")


    @unittest.skipIf(c.PROTOCOL < 2, "the window protocol has no clock hold yet")
    def test_the_fight_timer_stands_still_while_the_player_is_away(self):
        player, game, token = c.start_game(self.server.port)
        script = play(player, "", TO_THE_MENU + TO_THE_LAND + TO_THE_FIGHT)
        player.ws.sock.close()
        # Longer than the strike prompt waits: had the clock gone on, the harpy would have struck.
        time.sleep(7)
        again = c.resume_game(self.server.port, token)
        again.wait_for_screen(expected_screen(script), "the strike prompt as it was left")
        again.pump(1)
        self.assertTrue(again.view.equals(expected_screen(script)), "the clock ran on")
        # Live again, the prompt runs down as before.
        again.wait_for_screen(expected_screen(script + "{wait 6}{dump}"), "the harpy's strike", 15)


class WatchersTest(ServerTestCase):
    WATCHERS = 50

    def key_latencies(self, player, count):
        """Seconds from each key to the player's next frame, the legend and back in turn."""
        latencies = []
        for n in range(count):
            key = THE_LEGEND if n % 2 == 0 else "\x1b"
            before = player.view.presents
            sent = time.monotonic()
            player.ws.send_binary(c.key_message(key))
            player.wait_for(lambda view: view.presents > before, "a frame")
            latencies.append(time.monotonic() - sent)
            player.pump(0.05)  # the rest of the step
        return latencies

    def test_fifty_watchers_and_a_slow_one_do_not_hold_up_the_player(self):
        player, game, _ = c.start_game(self.server.port)
        play(player, "", TO_THE_MENU)
        alone = self.key_latencies(player, 20)
        # One watcher never reads (a small receive buffer fills at once); the others keep up.
        slow = c.Client(self.server.port, "/ws/watch?game=" + game, receive_buffer=4096)
        watchers = [c.Client(self.server.port, "/ws/watch?game=" + game)
                    for _ in range(self.WATCHERS - 1)]
        stop = threading.Event()

        def keep_up():
            while not stop.is_set():
                for w in watchers:
                    w.pump(0.001)

        reader = threading.Thread(target=keep_up)
        reader.start()
        try:
            watched = self.key_latencies(player, 60)
        finally:
            stop.set()
            reader.join()
        self.assertLess(statistics.median(watched), statistics.median(alone) * 3 + 0.02,
                        "alone %s, watched %s" % (sorted(alone), sorted(watched)))
        # Everyone ends on the player's screen, the slow watcher too once it reads again.
        for w in watchers + [slow]:
            w.wait_for(lambda view: view.rows() == player.view.rows(), "the player's screen")
        self.assertTrue(self.server.alive())


class BadInputTest(ServerTestCase):
    def test_bad_input_closes_its_connection_alone(self):
        # A client that sends its request slowly, begun first: it is closed within the time.
        slowloris = socket.create_connection(("127.0.0.1", self.server.port), 30)
        slowloris.sendall(b"GET / HTTP/1.1\r\nHost: x\r\n")
        began = time.monotonic()
        player, game, _ = c.start_game(self.server.port)
        script = play(player, "", TO_THE_MENU)

        def closes(send):
            other = c.WebSocket(self.server.port, "/ws/play")
            try:
                send(other)
            except ConnectionError:  # closed while it was still sending: as it should be
                return
            with self.assertRaises((c.Closed, ConnectionError)):
                while True:
                    other.receive(c.TIMEOUT)

        closes(lambda ws: ws.send_binary(c.key_message("A")))  # keys before a request
        closes(lambda ws: ws.send_text('{"start":1}'))
        closes(lambda ws: ws.send_text("x" * 5000))  # oversized
        closes(lambda ws: ws.sock.sendall(b"\x81\x05hello"))  # an unmasked frame

        def started_then(send):
            def go(ws):
                ws.send_text('{"start":true}')
                send(ws)
            return go

        closes(started_then(lambda ws: ws.send_binary(b"\x43\x05\x00\x01\x00\x01\x00\x01")))
        closes(started_then(lambda ws: ws.send_binary(b"\x42\x01")))
        closes(started_then(lambda ws: ws.send_text("A")))

        def flood(ws):
            # A key the title ignores: Esc would end the sitting, and so the connection, before
            # the limit is reached where the server reads slowly (under the sanitizers).
            for _ in range(300):
                ws.send_binary(c.key_message("x"))

        closes(started_then(flood))
        # Too many connections from one address: the one over the limit is closed at once.
        idle = [socket.create_connection(("127.0.0.1", self.server.port)) for _ in range(70)]
        refused = 0
        for s in idle:
            s.settimeout(0.5)
            try:
                refused += s.recv(1) == b""
            except socket.timeout:
                pass
        self.assertGreater(refused, 0)
        for s in idle:
            s.close()
        # The game goes on.
        play(player, script, THE_LEGEND)
        slowloris.settimeout(30)
        self.assertEqual(slowloris.recv(100), b"")
        slowloris.close()
        self.assertLess(time.monotonic() - began, 25)
        for reason in ("bad input", "a flood of keys", "too many connections",
                       "a slow client: no whole request"):
            self.assertTrue(self.server.wait_for_log(reason), reason)
        self.assertTrue(self.server.alive())


class MisbehavingGameTest(ServerTestCase):
    """Games of a launcher that misbehaves (tests/server/misbehaving_launcher.cpp) beside a game
    of the real programs, in one server."""

    def setUp(self):
        fake = os.path.join(h.BIN, "server_misbehaving_launcher")
        if not os.path.exists(fake):
            self.skipTest("server_misbehaving_launcher is not built")
        self.programs = tempfile.mkdtemp(prefix="iskarn-server-programs-")
        self.addCleanup(shutil.rmtree, self.programs, True)
        os.chmod(self.programs, 0o755)
        shutil.copy(fake, os.path.join(self.programs, "launcher"))
        for name in ("ISKARN01", "ISKARN30"):
            shutil.copy(os.path.join(c.PROGRAMS, name), self.programs)
        shutil.copy(os.path.join(c.PROGRAMS, "launcher"),
                    os.path.join(self.programs, "real-launcher"))
        self.behave("real")
        super().setUp()

    def behave(self, behaviour):
        """What the next game's launcher does."""
        with open(os.path.join(self.programs, "behaviour"), "w") as f:
            f.write(behaviour + "\n")

    def start_server(self, **options):
        return super().start_server(extra=("--programs", self.programs), **options)

    def test_a_game_that_dies_floods_or_spins_is_ended_alone_and_its_player_told(self):
        player, _, _ = c.start_game(self.server.port)
        script = play(player, "", TO_THE_MENU)
        misbehaving = []
        for behaviour in ("die", "flood", "spin"):
            self.behave(behaviour)
            client = c.start_game(self.server.port)[0]
            client.wait_for(lambda view: view.cells[0] == ord(behaviour[0]), "the first screen")
            misbehaving.append(client)
        began = time.monotonic()
        failures = []

        def told(client):  # each player reads on its own, as a browser would
            try:
                client.wait_for_event("error", timeout=40)
                client.wait_for_event("ended", timeout=5)
            except (AssertionError, c.Closed) as error:
                failures.append(error)

        readers = [threading.Thread(target=told, args=(client,)) for client in misbehaving]
        for reader in readers:
            reader.start()
        for reader in readers:
            reader.join()
        self.assertEqual(failures, [])
        self.assertLess(time.monotonic() - began, 40)
        texts = [next(e for e in client.view.events if e["type"] == "error")["text"]
                 for client in misbehaving]
        self.assertIn("exit status 7", texts[0])
        self.assertIn("flooded", texts[1])
        self.assertIn("spun", texts[2])
        play(player, script, THE_LEGEND)
        self.assertTrue(self.server.alive())


def programs_resume():
    with open(os.path.join(h.BIN, "launcher"), "rb") as f:
        return b"ISKARN_RESUME" in f.read()


class StopTest(ServerTestCase):
    def test_a_graceful_stop_tells_every_client_and_keeps_the_games(self):
        player, game, token = c.start_game(self.server.port)
        script = play(player, "", TO_THE_MENU + THE_LEGEND)
        watcher = c.Client(self.server.port, "/ws/watch?game=" + game)
        watcher.wait_for(lambda view: view.presents, "the watcher's screen")
        lobby = c.Client(self.server.port, "/ws/lobby")
        lobby.wait_for(lambda view: view.events, "the lobby")
        began = time.monotonic()
        self.server.process.send_signal(c.signal.SIGTERM)
        for client in (player, watcher, lobby):
            client.wait_for_event("closing")
        self.assertEqual(self.server.stop(), 0)
        self.assertLess(time.monotonic() - began, 30)
        self.assertTrue(os.path.isfile(os.path.join(self.state, "games", game, "recording")))
        if not programs_resume():
            return
        self.start_server()
        again = c.resume_game(self.server.port, token)
        again.wait_for_screen(expected_screen(script), "the game after the restart")


@unittest.skipUnless(programs_resume(), "the programs have no resume mode yet")
class RestartTest(ServerTestCase):
    def test_kill_9_in_the_middle_of_games_and_a_restart_lose_nothing(self):
        sittings = [TO_THE_MENU + THE_LEGEND, TO_THE_MENU + TO_THE_LAND, TO_THE_MENU,
                    TO_THE_MENU + TO_THE_LAND + TO_THE_SAVE]
        games = []
        for keys in sittings:
            player, game, token = c.start_game(self.server.port)
            games.append((game, token, play(player, "", keys)))
        saved = self.game_file(games[3][0], "disk/ISKARN90.LOG")
        self.assertTrue(saved.startswith(b'"ABRAND",'), saved)
        self.server.kill()
        self.start_server()
        for game, token, script in games:
            player = c.resume_game(self.server.port, token)
            # The first screen a player is sent is the one its programs go live on, never one the
            # replay went through (nor the blank one before it). A sitting on the land goes live
            # in the timed pause before it and shows the pause's screen first.
            player.wait_for(lambda view: view.presents, "game %s's first screen" % game)
            if not script.endswith(TO_THE_LAND):
                self.assertTrue(player.view.equals(expected_screen(script)),
                                "game %s's first screen:\n%s" % (game, player.view))
            player.wait_for_screen(expected_screen(script), "game %s after the restart" % game)
        # The saved game's chronicle holds its record once, as before the kill.
        self.assertEqual(self.game_file(games[3][0], "disk/ISKARN90.LOG"), saved)
        # Each goes on live: the land's game to a save.
        game, token, script = games[1]
        player = c.resume_game(self.server.port, token)
        script = play(player, script, TO_THE_SAVE)
        self.assertTrue(self.game_file(game, "disk/ISKARN90.LOG").startswith(b'"ABRAND",'))

    def test_players_back_at_once_after_a_restart_get_their_games_screens(self):
        # Many more games than the server resumes at a time, every player back at once: most
        # come back before their game's programs have started, and wait for its screen. Each
        # address may start 20 games in quick succession, so they come from several.
        def from_address(n):
            sock = socket.socket()
            sock.bind(("127.0.%d.1" % (1 + n // 16), 0))
            sock.connect(("127.0.0.1", self.server.port))
            return sock

        tokens = []
        for n in range(64):
            player = c.Client(self.server.port, "/ws/play", sock=from_address(n))
            player.ws.send_text('{"start":true}')
            tokens.append(player.wait_for_event("game")["token"])
            player.wait_for(lambda view: view.presents, "game %d's title" % n)
            player.close()
        self.server.kill()
        self.start_server()
        players = []
        for n, token in enumerate(tokens):
            players.append(c.Client(self.server.port, "/ws/play", sock=from_address(n)))
            players[-1].ws.send_text(json.dumps({"resume": token}))
        for n, player in enumerate(players):
            player.wait_for(lambda view: view.presents, "game %d's first screen" % n)
            self.assertTrue(player.view.equals(expected_screen("")),
                            "game %d's first screen:\n%s" % (n, player.view))

if __name__ == "__main__":
    unittest.main()
