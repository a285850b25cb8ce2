#!/usr/bin/env python3
"""Figures of the game server (a benchmark, not a test): iskarn-server on a loopback port with
GAMES games of the served programs, each on its menu, WATCHERS watchers on every game that keep
up, and one watcher on the first game that never reads. The players press keys round the games
(the legend and back to the menu, the page a key draws); for each key, the time until its first
frame reaches the player. Printed: the median and the 99th percentile of that latency with no
watchers and with them, their ratio, the server's processor time per key, and the server's
resident memory beside the games' (from /proc, `VmRSS`).

Usage: ISKARN_BIN=build/bin bench/server_bench.py [GAMES [WATCHERS [KEYS]]]  (default 10 5 400; the server takes 64 connections from one address)
"""

import os
import shutil
import statistics
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests"))

import server_client as c  # noqa: E402


def rss_kb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def row(view, n):
    return view.rows()[n - 1]


def to_the_menu(client):
    client.wait_for(lambda view: "Strike" in row(view, 25), "the title", 30)
    client.ws.send_binary(c.key_message("\r"))
    client.wait_for(lambda view: "Enter your choice" in row(view, 25), "the menu", 30)
    client.pump(0.2)


def latencies(players, keys):
    out = []
    for n in range(keys):
        player = players[n % len(players)]
        key = "A" if (n // len(players)) % 2 == 0 else "\x1b"
        before = player.view.presents
        sent = time.perf_counter()
        player.ws.send_binary(c.key_message(key))
        player.wait_for(lambda view: view.presents > before, "a frame")
        out.append(time.perf_counter() - sent)
        player.pump(0.005)
    return out


def figures(name, samples):
    samples = sorted(samples)
    median = statistics.median(samples)
    p99 = samples[min(len(samples) - 1, int(len(samples) * 0.99))]
    print("%-28s median %.2f ms  p99 %.2f ms  (%d keys)" % (name, median * 1e3, p99 * 1e3,
                                                          len(samples)))
    return median, p99


def main():
    games = int(sys.argv[1]) if len(sys.argv) > 1 else 10
    watchers = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    keys = int(sys.argv[3]) if len(sys.argv) > 3 else 400
    work = tempfile.mkdtemp(prefix="iskarn-server-bench-")
    os.chmod(work, 0o711)
    server = c.ServerProcess(os.path.join(work, "state"))
    try:
        players = []
        for _ in range(games):
            players.append(c.start_game(server.port)[0])
        for player in players:
            to_the_menu(player)
        alone = latencies(players, keys)
        cpu_before = cpu_seconds(server.process.pid)
        slow = c.Client(server.port, "/ws/watch?game=" + players[0].view.events[0]["game"],
                        receive_buffer=4096)
        audience = [c.Client(server.port, "/ws/watch?game=" + p.view.events[0]["game"])
                    for p in players for _ in range(watchers)]
        stop = threading.Event()

        def keep_up():
            while not stop.is_set():
                for w in audience:
                    w.pump(0.0005)

        reader = threading.Thread(target=keep_up)
        reader.start()
        try:
            watched = latencies(players, keys)
        finally:
            stop.set()
            reader.join()
        cpu_used = cpu_seconds(server.process.pid) - cpu_before
        m1, p1 = figures("key to frame, no watchers", alone)
        m2, p2 = figures("with %d watchers a game" % watchers, watched)
        print("ratio with watchers / without: median %.2f, p99 %.2f" % (m2 / m1, p2 / p1))
        print("server processor time per key with watchers: %.1f us" % (cpu_used / keys * 1e6))
        game_rss = [rss_kb(int(pid)) for pid in os.listdir("/proc") if pid.isdigit()
                    and os.path.exists("/proc/%s/exe" % pid)
                    and os.path.realpath("/proc/%s/exe" % pid).startswith(
                        os.path.realpath(c.PROGRAMS))]
        print("server resident memory %d KB; %d game processes, %d KB each (median)"
              % (rss_kb(server.process.pid), len(game_rss),
                 statistics.median(game_rss) if game_rss else 0))
        del slow
    finally:
        server.stop()
        shutil.rmtree(work, True)


if __name__ == "__main__":
    main()
