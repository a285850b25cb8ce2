#!/usr/bin/env python3
"""The hall's write of a game's end on each backend: hall_writes (bench/hall_writes.cpp) on
SQLite, then on a throw-away PostgreSQL cluster where one can be made. Arguments go to
hall_writes (e.g. --games 300 --seconds 20). Prints its figures: the median, p90, p99 and the
largest time from a game's end to its transaction committed, with steady arrivals and with every
game ending at once."""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
import pg_cluster  # noqa: E402

BIN = os.environ.get("ISKARN_BIN", os.path.join(HERE, "..", "build", "bin"))


def main():
    program = [os.path.join(BIN, "hall_writes")] + sys.argv[1:]
    subprocess.run(program, check=True)
    try:
        with pg_cluster.cluster() as url:
            subprocess.run(program + [url], check=True)
    except pg_cluster.Unavailable as reason:
        print("hall_writes: no PostgreSQL cluster: %s" % reason)


if __name__ == "__main__":
    main()
