#!/usr/bin/env python3
"""Figures of several game server instances (a benchmark, not a test): three instances sharing a
throw-away PostgreSQL database, a redis-server and a directory of games, as
tests/test_server_instances.py starts them, with the default lease (10 s).
  1. A game on instance a, on its menu, watched by a watcher on a and one on b; the player
     presses keys (the legend and back to the menu), and for each key the time until its first
     frame reaches each watcher. Printed: median and 99th percentile, local and elsewhere, and
     their ratio.
  2. GAMES games on a (on their menus); a is killed (kill -9); each player comes back with the
     token to b (and goes where it is sent). Printed: for each game, the time from the kill to
     its screen back; the longest.

Usage: ISKARN_BIN=build/bin bench/server_instances.py [KEYS [GAMES]]  (default 300 5)
"""

import contextlib
import os
import shutil
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests"))

import pg_cluster  # noqa: E402
import server_client as c  # noqa: E402
import test_server_instances as ti  # noqa: E402
from server_bench import figures, to_the_menu  # noqa: E402


def watcher_latencies(player, watchers, keys):
    out = [[] for _ in watchers]
    for n in range(keys):
        key = "A" if n % 2 == 0 else "\x1b"
        before = [w.view.presents for w in watchers]
        sent = time.perf_counter()
        player.ws.send_binary(c.key_message(key))
        pending = set(range(len(watchers)))
        while pending:
            for i in list(pending):
                watchers[i].pump(0.0002)
                if watchers[i].view.presents > before[i]:
                    out[i].append(time.perf_counter() - sent)
                    pending.discard(i)
            if time.perf_counter() - sent > c.TIMEOUT:
                raise AssertionError("no frame for a watcher")
        # The server takes 30 keys a second from a player: a key every 40 ms at most.
        for client in [player] + watchers:
            client.pump(max(0.005, (sent + 0.04 - time.perf_counter()) / (1 + len(watchers))))
    return out


def main():
    keys = int(sys.argv[1]) if len(sys.argv) > 1 else 300
    games = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    work = tempfile.mkdtemp(prefix="iskarn-instances-bench-")
    os.chmod(work, 0o711)
    with contextlib.ExitStack() as stack:
        database = stack.enter_context(pg_cluster.cluster())
        redis = stack.enter_context(ti.redis_server())
        instances = {}
        for name in ("a", "b", "c"):
            instances[name] = c.ServerProcess(
                os.path.join(work, name),
                extra=["--instance", name, "--db", database, "--redis", redis,
                       "--shared", os.path.join(work, "shared")])
            stack.callback(lambda s=instances[name]: s.alive() and s.stop())
        a = instances["a"]
        player, game, _ = c.start_game(a.port)
        to_the_menu(player)
        # Watched from b once b's lobby has heard of it (within a second).
        lobby = c.Client(instances["b"].port, "/ws/lobby")
        lobby.wait_for(lambda view: view.events and view.events[-1]["games"], "the lobby on b")
        lobby.close()
        local = c.Client(a.port, "/ws/watch?game=" + game)
        elsewhere = c.Client(instances["b"].port, "/ws/watch?game=" + game)
        for w in (local, elsewhere):
            w.wait_for(lambda view: view.presents, "the watcher's first screen")
        near, far = watcher_latencies(player, [local, elsewhere], keys)
        m1, p1 = figures("key to a watcher on a", near)
        m2, p2 = figures("key to a watcher on b", far)
        print("ratio b / a: median %.2f, p99 %.2f (goal: p99 on b <= 10 ms)" % (m2 / m1, p2 / p1))
        for client in (player, local, elsewhere):
            client.close()

        players = []
        for _ in range(games):
            client, _, token = c.start_game(a.port)
            to_the_menu(client)
            players.append((token, client.view.rows()))
            client.close()
        time.sleep(1)
        a.kill()
        killed = time.monotonic()
        took = []
        for token, rows in players:
            client, holder = ti.resume_anywhere(instances, "b", token, 60)
            client.wait_for(lambda view: view.rows() == rows, "the game's screen", 60)
            took.append(time.monotonic() - killed)
            print("  a game back on %s %.2f s after the kill" % (holder, took[-1]))
            client.close()
        print("games of a killed instance back elsewhere: median %.2f s, longest %.2f s "
              "(%d games; goal: all within 15 s)" % (statistics.median(took), max(took), games))
    shutil.rmtree(work, True)


if __name__ == "__main__":
    main()
