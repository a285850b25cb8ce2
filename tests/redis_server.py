"""A throw-away Redis server for the tests.

    with redis_server.server() as socket_path:   # DIR/redis.sock
        ...   # the server's --redis unix:SOCKET_PATH

redis-server in a temporary directory, on a Unix socket there only (--port 0: no TCP), with
nothing saved; stopped and removed at the end. Raises Unavailable (with the reason) when it
cannot be started."""

import contextlib
import os
import selectors
import shutil
import subprocess
import tempfile
import time

READY = b"ready to accept connections"  # in each version's words, lower-cased
START_SECONDS = 20


class Unavailable(Exception):
    pass


@contextlib.contextmanager
def server():
    program = shutil.which("redis-server")
    if program is None:
        raise Unavailable("no redis-server (the redis-server package)")
    directory = tempfile.mkdtemp(prefix="iskarn-redis-", dir="/tmp")
    socket_path = os.path.join(directory, "redis.sock")
    process = None
    try:
        process = subprocess.Popen(
            [program, "--port", "0", "--unixsocket", socket_path, "--unixsocketperm", "700",
             "--save", "", "--appendonly", "no", "--dir", directory, "--logfile", ""],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        # Its log says when it is ready: read as it comes, waiting on the pipe.
        log = b""
        deadline = time.monotonic() + START_SECONDS
        with selectors.DefaultSelector() as selector:
            selector.register(process.stdout, selectors.EVENT_READ)
            while READY not in log.lower():
                remaining = deadline - time.monotonic()
                if remaining <= 0 or not selector.select(remaining):
                    raise Unavailable("redis-server did not start: " + log[-400:].decode())
                chunk = os.read(process.stdout.fileno(), 4096)
                if not chunk:
                    raise Unavailable("redis-server stopped: " + log[-400:].decode())
                log += chunk
        # The rest of its log is not read: closed, it cannot fill and stall the server.
        process.stdout.close()
        yield socket_path
    finally:
        if process is not None:
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        shutil.rmtree(directory, ignore_errors=True)
