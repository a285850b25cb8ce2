#!/usr/bin/env python3
"""The game server at scale (a benchmark, not a test): iskarn-server on a loopback port, pinned
to SERVER_CPUS with its games, and GAMES games on their menus, each pressed a key every two
seconds (the legend, then back) by event-driven clients (selectors, non-blocking sockets) in a
few processes pinned to CLIENT_CPUS. Each client process binds its connections to loopback
source addresses of its own, 16 games an address, so the server's limits of one address stand.
Printed, each with its median and 99th percentile (99.9th for key to frame): a new game to its
first frame (the blank screen the server sends as it attaches the player) and to its programs'
first present, and from the server's timings log (--timings, on the same monotonic clock) the
parts of the latter; key to frame as the clients see it, and laid beside that log its parts: the
client's send to the server's read, the server's own work (the key to its programs, their
present read to its frame's write), the programs' (key sent to present read) and the write to
the client's read; the event loop's lateness (a timer due every 5 ms, run late by a stall); the
processor time of the server and its games under that load, in cores; the PSS of each game's
process tree (/proc/PID/smaps_rollup) and the server's; the bytes of WebSocket frames a player
is sent for a step of the hero on the land; a late watcher's first frame; and, after kill -9 of
the server and its start on the same state, the time until every game's token has its screen.

Usage: ISKARN_BIN=build/bin bench/server_scale.py [GAMES [SECONDS [SERVER_CPUS [CLIENT_CPUS
       [GAMES_PER_CLIENT_PROCESS]]]]]   (default 50 20: 50 games, 20 s of load, the server on
       two of the CPUs it may use, the clients on the rest, 400 games a client process)
       SERVER_SCALE_TIMINGS=FILE keeps the server's timings log there; SERVER_SCALE_REALTIME=0
       runs the server without --realtime.
"""

import json
import multiprocessing
import os
import random
import re
import resource
import selectors
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import base64

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests"))

import menu_screens  # noqa: E402
import server_client as c  # noqa: E402

GAMES_PER_ADDRESS = 16  # under the server's 64 connections and 20 quick game starts an address
GAMES_PER_PROCESS = 400
INTERVAL = 2.0  # seconds between one game's keys
STARTS_IN_FLIGHT = 8  # new games being started at once, in all
# The server's event loop at real-time priority (--realtime), unless SERVER_SCALE_REALTIME=0.
REALTIME = os.environ.get("SERVER_SCALE_REALTIME", "1") != "0"


def cpus(text):
    out = set()
    for part in text.split(","):
        first, _, last = part.partition("-")
        out.update(range(int(first), int(last or first) + 1))
    return out


def bottom_row(view):
    return menu_screens.cp437_text(view.cells[24 * 160:25 * 160:2])


class Connection:
    """One WebSocket, non-blocking: its handshake, frames read as they come, a GameView."""

    def __init__(self, selector, source, port, path, first_text):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.sock.bind((source, 0))
        self.sock.setblocking(False)
        self.began = time.monotonic()
        self.sock.connect_ex(("127.0.0.1", port))
        key = base64.b64encode(os.urandom(16))
        self.out = (b"GET " + path.encode() + b" HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket"
                    b"\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key +
                    b"\r\nSec-WebSocket-Version: 13\r\n\r\n")
        self.first_text = first_text  # sent once the handshake is answered, as a browser does
        self.buffer = b""
        self.open = False
        self.closed = None
        self.view = c.GameView()
        self.first_frame = None
        self.first_drawn = None  # the programs' first present, after the server's blank screen
        self.received = 0  # bytes of frames
        self.selector = selector
        selector.register(self.sock, selectors.EVENT_READ | selectors.EVENT_WRITE, self)

    def send(self, payload):
        self.out += frame(2, payload)
        self.flush()

    def flush(self):
        if not self.out or self.closed is not None:
            return
        try:
            n = self.sock.send(self.out)
            self.out = self.out[n:]
        except (BlockingIOError, InterruptedError):
            pass
        except OSError as e:
            self.close("send: %s" % e)
            return
        self.selector.modify(self.sock, selectors.EVENT_READ |
                             (selectors.EVENT_WRITE if self.out else 0), self)

    def close(self, why):
        if self.closed is None:
            self.closed = why
            self.selector.unregister(self.sock)
            self.sock.close()

    def readable(self, now):
        """Takes what arrived; the number of presents it held."""
        try:
            data = self.sock.recv(262144)
        except (BlockingIOError, InterruptedError):
            return 0
        except OSError as e:
            self.close("recv: %s" % e)
            return 0
        if not data:
            self.close("closed by the server")
            return 0
        self.buffer += data
        if not self.open:
            head, found, rest = self.buffer.partition(b"\r\n\r\n")
            if not found:
                return 0
            if b" 101 " not in head.split(b"\r\n")[0]:
                self.close(head.split(b"\r\n")[0].decode())
                return 0
            self.open, self.buffer = True, rest
            self.out += frame(1, self.first_text.encode())
            self.flush()
        before = self.view.presents
        while len(self.buffer) >= 2:
            first, second = self.buffer[0], self.buffer[1]
            n, at = second & 0x7F, 2
            if n == 126:
                if len(self.buffer) < 4:
                    break
                (n,), at = struct.unpack(">H", self.buffer[2:4]), 4
            elif n == 127:
                if len(self.buffer) < 10:
                    break
                (n,), at = struct.unpack(">Q", self.buffer[2:10]), 10
            if len(self.buffer) < at + n:
                break
            payload, self.buffer = self.buffer[at:at + n], self.buffer[at + n:]
            self.received += at + n
            op = first & 0x0F
            if op == 8:
                self.close("close frame")
                break
            if op == 9:
                self.out += frame(10, payload)
                self.flush()
            elif op in (1, 2):
                self.view.take(op == 1, payload)
        if self.view.presents > before and self.first_frame is None:
            self.first_frame = now - self.began
        if self.view.presents >= 2 and self.first_drawn is None:
            self.first_drawn = now - self.began
        return self.view.presents - before

    def event(self, kind):
        return next((e for e in self.view.events if e.get("type") == kind), None)


def frame(opcode, payload):
    """A client's frame: masked, with a mask of zeros (the payload unchanged)."""
    n = len(payload)
    head = bytes([0x80 | opcode])
    if n < 126:
        head += bytes([0x80 | n])
    else:
        head += bytes([0x80 | 126]) + struct.pack(">H", n)
    return head + b"\0\0\0\0" + payload


def poll(selector, timeout):
    now_events = selector.select(timeout)
    now = time.monotonic()
    for key, mask in now_events:
        conn = key.data
        if mask & selectors.EVENT_WRITE:
            conn.flush()
        if mask & selectors.EVENT_READ and conn.closed is None:
            yield conn, conn.readable(now)


class Worker:
    """A client process's games, driven by the parent's commands over a pipe."""

    def __init__(self, index, count, port):
        self.index, self.count, self.port = index, count, port
        self.selector = selectors.DefaultSelector()
        self.games = []  # [Connection, token]

    def source(self, n):
        return "127.%d.%d.%d" % (1 + self.index, 1 + n // GAMES_PER_ADDRESS // 250,
                                 1 + n // GAMES_PER_ADDRESS % 250)

    def start(self, in_flight, timeout=300):
        """Starts the games, each on to its menu; [first frame seconds], [errors]."""
        waiting, errors, deadline = [], [], time.monotonic() + timeout
        started = 0
        pending = set()
        while (started < self.count or pending) and time.monotonic() < deadline:
            while started < self.count and len(pending) < in_flight:
                conn = Connection(self.selector, self.source(started), self.port, "/ws/play",
                                  '{"start":true}')
                conn.stage = "title"
                pending.add(conn)
                self.games.append([conn, None])
                started += 1
            for conn, _ in poll(self.selector, 0.5):
                if conn.stage == "title" and "Strike" in bottom_row(conn.view):
                    conn.stage = "menu"
                    conn.send(c.key_message("\r"))
                elif conn.stage == "menu" and "Enter your choice" in bottom_row(conn.view):
                    conn.stage = "ready"
                    pending.discard(conn)
            for conn in [p for p in pending if p.closed is not None or p.event("error")]:
                errors.append("%s %s" % (conn.closed, conn.event("error")))
                pending.discard(conn)
        errors += ["not on its menu in time"] * (len(pending) + self.count - started)
        for game in self.games:
            game[1] = (game[0].event("game") or {}).get("token")
        return ([g[0].first_frame for g in self.games if g[0].first_frame is not None],
                [g[0].first_drawn for g in self.games if g[0].first_drawn is not None], errors,
                [g[0].event("game")["game"] for g in self.games if g[0].event("game")])

    def load(self, seconds):
        """A key every INTERVAL seconds for each game: [(game, key sent, its frame seen)], keys
        unanswered, connections dropped."""
        ready = [g[0] for g in self.games if g[0].closed is None]
        now = time.monotonic()
        for conn in ready:
            conn.due, conn.sent, conn.keys = now + random.uniform(0, INTERVAL), None, 0
        keys, unanswered, end = [], 0, now + seconds
        while True:
            now = time.monotonic()
            if now >= end:
                break
            for conn in ready:
                if conn.due <= now and conn.closed is None:
                    if conn.sent is not None:
                        unanswered += 1
                    # Stamped before it goes, since the server may read it before send returns.
                    conn.sent, conn.keys = time.monotonic(), conn.keys + 1
                    conn.send(c.key_message("A" if conn.keys % 2 == 1 else "\x1b"))
                    conn.due += INTERVAL
            soonest = min((conn.due for conn in ready), default=end)
            for conn, presents in poll(self.selector, max(0, min(soonest, end) - now)):
                if presents and conn.sent is not None:
                    keys.append((conn.event("game")["game"], conn.sent, time.monotonic()))
                    conn.sent = None
        for _ in poll(self.selector, 1.0):  # the last keys' frames
            pass
        return keys, unanswered, sum(1 for conn in ready if conn.closed is not None)

    def resume(self, began, timeout=120):
        """Each token's game again: [seconds from `began` to its first frame], [errors]."""
        for game in self.games:
            game[0].close("the server was killed")
        conns = [Connection(self.selector, self.source(n), self.port, "/ws/play",
                            json.dumps({"resume": token}))
                 for n, (_, token) in enumerate(self.games) if token]
        times, deadline = [], time.monotonic() + timeout
        left = set(conns)
        while left and time.monotonic() < deadline:
            for conn, presents in poll(self.selector, 0.5):
                if presents and conn in left:
                    times.append(time.monotonic() - began)
                    left.discard(conn)
            for conn in [p for p in left if p.closed is not None or p.event("error")]:
                left.discard(conn)
        errors = ["%s %s" % (p.closed, p.event("error")) for p in conns
                  if p.first_frame is None]
        for conn in conns:
            conn.close("done")
        return times, errors


def worker_main(index, count, port, client_cpus, pipe):
    os.sched_setaffinity(0, client_cpus)
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    worker = Worker(index, count, port)
    while True:
        command, argument = pipe.recv()
        if command == "stop":
            return
        if command == "port":
            worker.port = argument
            continue
        pipe.send(getattr(worker, command)(*argument))


def percentiles(samples):
    samples = sorted(samples)
    if not samples:
        return None

    def at(p):
        return samples[min(len(samples) - 1, int(len(samples) * p))]
    return statistics.median(samples), at(0.99), at(0.999), samples[-1]


def show(name, samples, unit=1e3, suffix="ms"):
    got = percentiles(samples)
    if not got:
        print("%-42s no samples" % name)
        return
    print("%-42s median %8.2f %s  p99 %8.2f  p99.9 %8.2f  max %8.2f  (%d)"
          % (name, got[0] * unit, suffix, got[1] * unit, got[2] * unit, got[3] * unit,
             len(samples)))


def process_table():
    """{pid: (ppid, processor seconds)} of every process."""
    table = {}
    tick = os.sysconf("SC_CLK_TCK")
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        table[int(name)] = (int(fields[1]), (int(fields[11]) + int(fields[12])) / tick)
    return table


def tree(table, root):
    out, todo = [], [root]
    while todo:
        pid = todo.pop()
        out.append(pid)
        todo += [p for p, (ppid, _) in table.items() if ppid == pid]
    return out


def pss_kb(pid):
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def tree_seconds(table, server):
    """Processor seconds of the server and every live process under it."""
    return sum(table[p][1] for p in tree(table, server) if p in table)


def start_server(state, server_cpus, client_cpus, extra=()):
    os.sched_setaffinity(0, server_cpus)  # the server and its games inherit it
    try:
        return c.ServerProcess(state, extra=extra)
    finally:
        os.sched_setaffinity(0, client_cpus)


def step_bytes(port, steps=200):
    """The frame bytes a player is sent for each step of the hero, from the menu to the land."""
    player = c.start_game(port)[0]
    player.wait_for(lambda view: "Strike" in bottom_row(view), "the title", 60)
    # Off the castle two steps down the path; then up and down it between those two places.
    for key in c.keys_of("{Enter}CAbrand{Enter}4n{PgDn}{PgDn}"):
        player.ws.send_binary(c.key_message(key))
        player.pump(0.4)
    player.pump(2.0)  # every frame of the way there taken before the steps are counted
    out = []
    for n in range(steps):
        received = [0]
        taken = player.view.take

        def counting(is_text, payload):
            received[0] += len(payload) + (2 if len(payload) < 126 else 4)
            taken(is_text, payload)
        player.view.take = counting
        before = player.view.presents
        player.ws.send_binary(c.key_message("\0G" if n % 2 == 0 else "\0Q"))  # Home, PgDn
        player.wait_for(lambda view: view.presents > before, "a step's frame", 10)
        player.pump(0.05)
        player.view.take = taken
        out.append(received[0])
    token = player.view.events[0]["token"]
    game = player.view.events[0]["game"]
    player.close()
    return out, game, token


def late_watchers(port, games, count=20):
    out = []
    for game in random.sample(games, count) if len(games) >= count else games * count:
        began = time.monotonic()
        watcher = c.Client(port, "/ws/watch?game=" + game)
        watcher.wait_for(lambda view: view.presents >= 1, "the watcher's first frame", 10)
        out.append(time.monotonic() - began)
        watcher.close()
        time.sleep(0.05)
    return out


def start_parts(path):
    """From the server's timings log, each new game's parts, in seconds: its request read to its
    programs started (the disk laid, the sandbox made, the launcher forked), then to their first
    present read, then to its frame's write."""
    parts = {"request to programs started": [], "programs started to present": [],
             "present to its write": []}
    with open(path) as f:
        for line in f:
            fields = line.split()
            if fields[0] == "start" and len(fields) == 6:
                read, started, present, written = (int(x) / 1e6 for x in fields[2:])
                parts["request to programs started"].append(started - read)
                parts["programs started to present"].append(present - started)
                parts["present to its write"].append(written - present)
    return parts


def key_parts(path, keys, began, ended):
    """Each key the clients timed, laid beside the server's timings log (the same monotonic
    clock) by game and time: the parts of its key to frame, in seconds, as lists: from the
    client's send to the server's read of it, the server's own work (the key to the programs,
    and their present to its frame's write), the programs' (key sent to present read), and from
    the write to the client's having the frame. Also the event loop's lateness."""
    logged, late = {}, []
    with open(path) as f:
        for line in f:
            fields = line.split()
            if fields[0] == "key" and len(fields) == 6:
                logged.setdefault(fields[1], []).append([int(x) / 1e6 for x in fields[2:]])
            elif fields[0] == "late" and len(fields) == 3 and began <= int(fields[1]) / 1e6 < ended:
                late.append(int(fields[2]) / 1e6)
    parts = {"to the server": [], "the server": [], "the programs": [], "to the client": []}
    for game, sent, seen in keys:
        # The server's first reading of a key at or after the client sent it.
        found = [t for t in logged.get(game, []) if sent <= t[0] <= seen]
        if not found:
            continue
        read, to_programs, present, written = min(found)
        parts["to the server"].append(read - sent)
        parts["the server"].append((to_programs - read) + (written - present))
        parts["the programs"].append(present - to_programs)
        parts["to the client"].append(seen - written)
    return parts, late


def main():
    games = int(sys.argv[1]) if len(sys.argv) > 1 else 50
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 20
    mine = sorted(os.sched_getaffinity(0))  # by default two of ours, the clients the rest
    server_cpus = cpus(sys.argv[3]) if len(sys.argv) > 3 else set(mine[:2])
    client_cpus = cpus(sys.argv[4]) if len(sys.argv) > 4 else set(mine[2:] or mine)
    per_process = int(sys.argv[5]) if len(sys.argv) > 5 else GAMES_PER_PROCESS
    os.sched_setaffinity(0, client_cpus)
    work = tempfile.mkdtemp(prefix="iskarn-server-scale-")
    os.chmod(work, 0o711)
    state = os.path.join(work, "state")
    timings = os.path.join(work, "timings")
    server = start_server(state, server_cpus, client_cpus,
                          ("--timings", timings) + (("--realtime",) if REALTIME else ()))
    processes = max(1, (games - 1 + per_process - 1) // per_process)
    pipes, workers = [], []
    try:
        print("%d games (one of them walked for the steps), %.0f s of a key every %.0f s each;"
              " server on cpus %s, clients on %s, %d client processes"
              % (games, seconds, INTERVAL, sorted(server_cpus), sorted(client_cpus), processes))
        steps, step_game, step_token = step_bytes(server.port)
        for n in range(processes):
            share = (games - 1) // processes + (1 if n < (games - 1) % processes else 0)
            ours, theirs = multiprocessing.Pipe()
            p = multiprocessing.Process(target=worker_main,
                                        args=(n, share, server.port, client_cpus, theirs))
            p.start()
            pipes.append(ours)
            workers.append(p)
        began = time.monotonic()
        for pipe in pipes:
            pipe.send(("start", (max(1, STARTS_IN_FLIGHT // processes),)))
        first, drawn, errors, ids = [], [], [], []
        for pipe in pipes:
            f, d, e, i = pipe.recv()
            first += f
            drawn += d
            errors += e
            ids += i
        print("games started and on their menus in %.1f s; %d failed%s"
              % (time.monotonic() - began, len(errors), (": %s" % errors[:3]) if errors else ""))
        show("a new game to its first frame", first)
        show("a new game to its programs' first present", drawn)
        time.sleep(1.5)  # the log is written once a second
        for name, samples in start_parts(timings).items():
            show("  " + name, samples)

        table = process_table()
        roots = [p for p, (ppid, _) in table.items() if ppid == server.process.pid]
        per_game = [sum(pss_kb(p) for p in tree(table, root)) for root in roots]
        cpu_before, wall_before = tree_seconds(table, server.process.pid), time.monotonic()
        server_cpu_before = table[server.process.pid][1]
        for pipe in pipes:
            pipe.send(("load", (seconds,)))
        watch = late_watchers(server.port, ids or [step_game])
        keys, unanswered, dropped = [], 0, 0
        for pipe in pipes:
            k, u, d = pipe.recv()
            keys += k
            unanswered += u
            dropped += d
        table = process_table()
        wall = time.monotonic() - wall_before
        cores = (tree_seconds(table, server.process.pid) - cpu_before) / wall
        server_cores = (table[server.process.pid][1] - server_cpu_before) / wall
        show("key to frame (at the clients)", [seen - sent for _, sent, seen in keys])
        time.sleep(1.5)  # the log is written once a second
        parts, late = key_parts(timings, keys, wall_before, wall_before + wall)
        show("  client's send to the server's read", parts["to the server"])
        show("  the server's own work", parts["the server"])
        show("  the programs' (key sent to present)", parts["the programs"])
        show("  the server's write to the client's read", parts["to the client"])
        show("event loop lateness (5 ms timer)", late)
        print("%-42s %d of %d ticks over 5 ms late, %d over 20 ms"
              % ("", sum(1 for t in late if t > 0.005), len(late),
                 sum(1 for t in late if t > 0.02)))
        print("%-42s %d keys unanswered within %.0f s, %d connections dropped"
              % ("", unanswered, INTERVAL, dropped))
        print("processor under load: server and games %.3f cores, the server alone %.3f cores"
              % (cores, server_cores))
        show("PSS of a game's process tree", [k / 1024 for k in per_game], 1, "MB")
        print("%-42s %d games, %d processes in all, the server %.1f MB"
              % ("", len(roots), sum(len(tree(table, r)) for r in roots),
                 pss_kb(server.process.pid) / 1024))
        show("frame bytes a step of the hero", steps, 1, "B ")
        print("%-42s mean %.1f B" % ("", statistics.mean(steps)))
        show("a late watcher's first frame", watch)

        server.kill()
        began = time.monotonic()
        server = start_server(state, server_cpus, client_cpus)
        listening = time.monotonic() - began
        for pipe in pipes:
            pipe.send(("port", server.port))
            pipe.send(("resume", (began,)))
        player = c.resume_game(server.port, step_token)
        player.wait_for(lambda view: view.presents >= 1, "the walked game's screen", 120)
        back = [time.monotonic() - began]
        player.close()
        errors = []
        for pipe in pipes:
            t, e = pipe.recv()
            back += t
            errors += e
        resumed = len(re.findall(r"game \S+ resumed", server.log_text()))
        print("kill -9 and a restart: listening after %.2f s; %d of %d tokens back on their"
              " screens, the last after %.2f s; %d games resumed in the log%s"
              % (listening, len(back), games, max(back), resumed,
                 (": %s" % errors[:3]) if errors else ""))
        show("a token's screen after the restart", back, 1, "s ")
    finally:
        for pipe in pipes:
            pipe.send(("stop", None))
        for p in workers:
            p.join(30)
        server.stop(60)
        if os.environ.get("SERVER_SCALE_TIMINGS"):  # the timings log kept for a closer look
            shutil.copy(timings, os.environ["SERVER_SCALE_TIMINGS"])
        shutil.rmtree(work, True)


if __name__ == "__main__":
    main()
