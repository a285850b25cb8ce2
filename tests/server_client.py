"""What the server's tests share: the server started on a loopback port of its own, a minimal
WebSocket client (Python's standard library alone: the handshake, masked frames, pings answered,
fragments joined), the screen that a client builds from the program messages it is sent, and the
keys of a key script as the window protocol carries them.
"""

import base64
import hashlib
import json
import os
import re
import signal
import socket
import struct
import subprocess
import time

import iskarn_harness as h
import menu_screens

SERVER = os.path.join(h.BIN, "iskarn-server")
# The programs the server runs: their served build where there is one.
PROGRAMS = (os.path.join(h.BIN, "served") if os.path.isdir(os.path.join(h.BIN, "served"))
            else h.BIN)


def protocol_version():
    """The window protocol's version in the source tree the programs are built from."""
    path = os.path.join(h.SOURCE, "console", "window", "window_protocol.h")
    with open(path, encoding="utf-8") as f:
        return int(re.search(r"kProtocolVersion = (\d+);", f.read()).group(1))


PROTOCOL = protocol_version()
GUID = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"
TIMEOUT = 20


class Closed(Exception):
    """The server closed the connection (a close frame with `code`, or the socket's end)."""

    def __init__(self, code=None):
        super().__init__("closed (%s)" % code)
        self.code = code


class ServerProcess:
    """iskarn-server (the build's, or `server`) on 127.0.0.1 and a port of its own, with the
    state directory `state`."""

    def __init__(self, state, site=None, grace=None, port=0, extra=(), server=SERVER):
        command = [server, "--listen", "127.0.0.1:%d" % port, "--state", state]
        if site:
            command += ["--site", site]
        if grace is not None:
            command += ["--grace", str(grace)]
        command += list(extra)
        self.log_path = os.path.join(state + ".log")
        self.log = open(self.log_path, "ab")
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=self.log)
        line = self.process.stdout.readline().decode()
        found = re.search(r"http://127\.0\.0\.1:(\d+)/", line)
        if not found:
            self.process.kill()
            raise AssertionError("the server did not start: %r\n%s" % (line, self.log_text()))
        self.port = int(found.group(1))

    def log_text(self):
        if not self.log.closed:
            self.log.flush()
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def wait_for_log(self, text, timeout=10):
        """True once the log holds `text` (a connection's line is written as it ends)."""
        deadline = time.monotonic() + timeout
        while text not in self.log_text():
            if time.monotonic() > deadline:
                return False
            time.sleep(0.02)
        return True

    def alive(self):
        return self.process.poll() is None

    def kill(self):
        """kill -9, as a crash would."""
        self.process.send_signal(signal.SIGKILL)
        self.process.wait(10)
        self.log.close()

    def stop(self, timeout=35):
        """SIGTERM; the exit status."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        status = self.process.wait(timeout)
        self.log.close()
        return status

    def http(self, request, read_all=True):
        """Sends raw request bytes; the response's bytes (until the server closes, or the first
        response's end when read_all is False)."""
        with socket.create_connection(("127.0.0.1", self.port), TIMEOUT) as s:
            s.sendall(request)
            data = b""
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    return data
                data += chunk
                if not read_all and b"\r\n\r\n" in data:
                    head, _, body = data.partition(b"\r\n\r\n")
                    length = re.search(rb"(?i)content-length: *(\d+)", head)
                    if length and len(body) >= int(length.group(1)):
                        return data


def response_parts(data):
    """(status, {lower-case header: value}, body) of an HTTP response's bytes."""
    head, _, body = data.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    return int(lines[0].split()[1]), headers, body


class WebSocket:
    def __init__(self, port, path, timeout=TIMEOUT, receive_buffer=None, sock=None, headers=b""):
        """Connects to the port, or speaks on `sock`, connected already (a TLS socket);
        `headers`: more header lines for the handshake (each ending in CR LF)."""
        self.sock = sock or socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        if receive_buffer:
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
        self.sock.settimeout(timeout)
        if not sock:
            self.sock.connect(("127.0.0.1", port))
        key = base64.b64encode(os.urandom(16))
        self.sock.sendall(b"GET " + path.encode() + b" HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                          b"Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: "
                          + key + b"\r\nSec-WebSocket-Version: 13\r\n" + headers + b"\r\n")
        self.buffer = b""
        while b"\r\n\r\n" not in self.buffer:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise Closed()
            self.buffer += chunk
        head, _, self.buffer = self.buffer.partition(b"\r\n\r\n")
        self.status = int(head.split(b" ")[1])
        if self.status != 101:
            raise Closed(self.status)
        accept = base64.b64encode(hashlib.sha1(key + GUID).digest())
        if b"Sec-WebSocket-Accept: " + accept not in head:
            raise AssertionError("a wrong Sec-WebSocket-Accept:\n%s" % head.decode())

    def _read(self, n):
        while len(self.buffer) < n:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise Closed()
            self.buffer += chunk
        out, self.buffer = self.buffer[:n], self.buffer[n:]
        return out

    def send_frame(self, opcode, payload, fin=True):
        header = bytes([(0x80 if fin else 0) | opcode])
        n = len(payload)
        if n < 126:
            header += bytes([0x80 | n])
        elif n < 65536:
            header += bytes([0x80 | 126]) + struct.pack(">H", n)
        else:
            header += bytes([0x80 | 127]) + struct.pack(">Q", n)
        mask = os.urandom(4)
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        self.sock.sendall(header + mask + masked)

    def send_text(self, text):
        self.send_frame(1, text.encode())

    def send_binary(self, data):
        self.send_frame(2, data)

    def receive(self, timeout=None):
        """The next message: (is_text, payload). Raises Closed at the end, socket.timeout when
        nothing comes within `timeout`."""
        if timeout is not None:
            self.sock.settimeout(timeout)
        opcode = None
        payload = b""
        while True:
            first, second = self._read(2)
            n = second & 0x7F
            if n == 126:
                (n,) = struct.unpack(">H", self._read(2))
            elif n == 127:
                (n,) = struct.unpack(">Q", self._read(8))
            if second & 0x80:
                raise AssertionError("the server masked a frame")
            data = self._read(n)
            op = first & 0x0F
            if op == 8:
                code = struct.unpack(">H", data[:2])[0] if len(data) >= 2 else None
                try:
                    self.send_frame(8, data[:2])
                except OSError:
                    pass
                raise Closed(code)
            if op == 9:
                self.send_frame(10, data)
                continue
            if op == 10:
                continue
            if op != 0:
                opcode = op
            payload += data
            if first & 0x80:
                return opcode == 1, payload

    def close(self):
        try:
            self.send_frame(8, struct.pack(">H", 1000))
        except OSError:
            pass
        self.sock.close()


class GameView:
    """The screen a client holds: the cells and the cursor, from every present it is sent, and
    the events (text messages) in order."""

    def __init__(self):
        self.cells = bytearray(4000)
        self.cursor = (1, 1, False)
        self.events = []
        self.presents = 0

    def take(self, is_text, payload):
        if is_text:
            self.events.append(json.loads(payload))
            return
        at = 0
        while at < len(payload):
            kind = payload[at]
            (length,) = struct.unpack("<H", payload[at + 1:at + 3])
            body = payload[at + 3:at + 3 + length]
            if len(body) != length:
                raise AssertionError("a program message cut short")
            at += 3 + length
            if kind == 2:
                self.presents += 1
                self.cursor = (body[0], body[1], bool(body[2]))
                if PROTOCOL == 1:  # a band of whole rows
                    first, count = body[3], body[4]
                    start = (first - 1) * 160
                    self.cells[start:start + count * 160] = body[5:5 + count * 160]
                    continue
                at_run = 3  # runs of changed cells: start cell, cell count, the cells
                while at_run < len(body):
                    start, count = struct.unpack("<HH", body[at_run:at_run + 4])
                    cells = body[at_run + 4:at_run + 4 + count * 2]
                    self.cells[start * 2:start * 2 + count * 2] = cells
                    at_run += 4 + count * 2

    def rows(self):
        return [menu_screens.cp437_text(self.cells[r * 160:(r + 1) * 160:2]) for r in range(25)]

    def attrs(self):
        return [list(self.cells[r * 160 + 1:(r + 1) * 160:2]) for r in range(25)]

    def equals(self, screen):
        return self.rows() == screen.rows and self.attrs() == screen.attrs

    def __str__(self):
        return "\n".join(self.rows())


class Client:
    """A WebSocket and the screen it holds."""

    def __init__(self, port, path, **options):
        self.ws = WebSocket(port, path, **options)
        self.view = GameView()

    def pump(self, timeout):
        """Takes every message that arrives within `timeout` seconds (at least one wait)."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return
            try:
                self.view.take(*self.ws.receive(left))
            except socket.timeout:
                return

    def wait_for(self, predicate, what, timeout=TIMEOUT):
        deadline = time.monotonic() + timeout
        while not predicate(self.view):
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("%s did not come; the screen:\n%s\nevents: %s"
                                     % (what, self.view, self.view.events))
            try:
                self.view.take(*self.ws.receive(left))
            except socket.timeout:
                pass

    def wait_for_screen(self, screen, what, timeout=TIMEOUT):
        self.wait_for(lambda view: view.equals(screen), what, timeout)

    def wait_for_event(self, kind, timeout=TIMEOUT):
        def seen(view):
            return any(e.get("type") == kind for e in view.events)
        self.wait_for(seen, "the event %s" % kind, timeout)
        return next(e for e in self.view.events if e.get("type") == kind)

    def close(self):
        self.ws.close()


def start_game(port):
    """A new game's player: (client, game id, token)."""
    client = Client(port, "/ws/play")
    client.ws.send_text('{"start":true}')
    game = client.wait_for_event("game")
    return client, game["game"], game["token"]


def resume_game(port, token):
    client = Client(port, "/ws/play")
    client.ws.send_text(json.dumps({"resume": token}))
    return client


TWO_CHARACTER_KEYS = {"Up": "H", "Down": "P", "Left": "K", "Right": "M", "Home": "G", "End": "O",
                      "PgUp": "I", "PgDn": "Q", "Ins": "R", "Del": "S"}
NAMED_KEYS = {"Enter": "\r", "Esc": "\x1b", "Tab": "\t", "Backspace": "\b", "Space": " ",
              "Break": "\x03"}


def keys_of(script):
    """The key texts of a key script of keys alone (no waits, no dumps)."""
    out = []
    for token in re.findall(r"\{[^}]*\}|.", script):
        if token.startswith("{"):
            name = token[1:-1]
            if name in NAMED_KEYS:
                out.append(NAMED_KEYS[name])
            elif name in TWO_CHARACTER_KEYS:
                out.append("\0" + TWO_CHARACTER_KEYS[name])
            else:
                raise ValueError("no key for %s" % token)
        else:
            out.append(token)
    return out


def key_message(*keys):
    """The binary message of window protocol key messages for `keys`."""
    out = b""
    for key in keys:
        data = key.encode("latin-1")
        out += bytes([66]) + struct.pack("<H", len(data)) + data
    return out
