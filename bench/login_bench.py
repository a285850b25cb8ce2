#!/usr/bin/env python3
"""Figures of the accounts beside a game (a benchmark, not a test): iskarn-server (behind the
proxy, so that each login comes from a client address of its own) with LOGINS accounts and one
game of the served programs on its menu. The player presses keys (the legend and back to the
menu); for each key (25 a second), the time until its first frame reaches the player, first with nothing else
going on, then while LOGINS logins arrive at once, each an argon2id check of some 45 ms that the
server does at most two at a time, off its event loop. Printed: the key-to-frame median and 99th
percentile without and during the logins and their ratio; how long the logins took, each and in
all, and how many were answered busy.

Usage: ISKARN_BIN=build/bin bench/login_bench.py [LOGINS [KEYS]]  (default 100 100)
"""

import json
import multiprocessing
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
from server_bench import figures, to_the_menu  # noqa: E402

PASSWORD = "bench password"
KEY_PERIOD = 0.04


def post(server, path, body, client):
    data = json.dumps(body).encode()
    head = ("POST %s HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nX-Real-IP: %s\r\n"
            "Content-Type: application/json\r\nContent-Length: %d\r\n\r\n"
            % (path, client, len(data)))
    return c.response_parts(server.http(head.encode() + data))[0]


def address(n):
    return "10.1.%d.%d" % (n // 250, n % 250 + 1)


def key_latencies(player, keys=None, until=None):
    """Key-to-frame times: `keys` of them, or as many as come before `until()` is true."""
    out = []
    n = 0
    while (keys is not None and n < keys) or (until is not None and not until()):
        before = player.view.presents
        sent = time.perf_counter()
        player.ws.send_binary(c.key_message("A" if n % 2 == 0 else "\x1b"))
        player.wait_for(lambda view: view.presents > before, "a frame")
        out.append(time.perf_counter() - sent)
        # Paced below the server's 30 keys a second for one player.
        player.pump(max(0.005, KEY_PERIOD - (time.perf_counter() - sent)))
        n += 1
    return out


def send_logins(port, logins, ready, go, answers):
    """LOGINS logins at once, each on a thread of its own; puts [(status, seconds)] in
    `answers` once all are answered."""
    server = type("Server", (), {"port": port, "http": c.ServerProcess.http})()
    results = [None] * logins
    start = threading.Barrier(logins + 1)

    def log_in(n):
        start.wait()
        sent = time.perf_counter()
        status = post(server, "/api/login", {"name": "Player %d" % n, "password": PASSWORD},
                      address(n))
        results[n] = (status, time.perf_counter() - sent)

    threads = [threading.Thread(target=log_in, args=(n,)) for n in range(logins)]
    for thread in threads:
        thread.start()
    ready.set()
    go.wait()
    start.wait()
    for thread in threads:
        thread.join()
    answers.put(results)


def main():
    logins = int(sys.argv[1]) if len(sys.argv) > 1 else 100
    keys = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    work = tempfile.mkdtemp(prefix="iskarn-login-bench-")
    os.chmod(work, 0o711)
    server = c.ServerProcess(os.path.join(work, "state"), extra=["--behind-proxy"])
    try:
        for n in range(logins):
            status = post(server, "/api/register", {"name": "Player %d" % n,
                                                    "password": PASSWORD}, address(n))
            if status != 200:
                raise AssertionError("registration %d: %d" % (n, status))
        player = c.start_game(server.port)[0]
        to_the_menu(player)
        alone = key_latencies(player, keys)

        # The logins come from another process, so that its threads never hold up the player's
        # reading here (Python runs one thread at a time).
        ready = multiprocessing.Event()
        go = multiprocessing.Event()
        answers = multiprocessing.Queue()
        sender = multiprocessing.Process(target=send_logins,
                                         args=(server.port, logins, ready, go, answers))
        sender.start()
        ready.wait()
        go.set()
        began = time.perf_counter()
        during = key_latencies(player, until=lambda: not sender.is_alive() or not answers.empty())
        all_in = time.perf_counter() - began
        results = answers.get()
        sender.join()

        m1, p1 = figures("key to frame, no logins", alone)
        m2, p2 = figures("during %d logins at once" % logins, during)
        print("ratio during / without: median %.2f, p99 %.2f" % (m2 / m1, p2 / p1))
        times = sorted(t for _, t in results)
        statuses = [s for s, _ in results]
        print("logins: %d answered 200, %d busy (503), others %d; each median %.0f ms, "
              "p99 %.0f ms; all in %.2f s (%.1f ms a login)"
              % (statuses.count(200), statuses.count(503),
                 len(statuses) - statuses.count(200) - statuses.count(503),
                 statistics.median(times) * 1e3, times[int(len(times) * 0.99) - 1] * 1e3,
                 all_in, all_in / logins * 1e3))
        player.close()
    finally:
        server.stop()
        shutil.rmtree(work, True)


if __name__ == "__main__":
    main()
