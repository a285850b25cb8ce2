"""with_postgres.py COMMAND...: runs COMMAND beside a throw-away PostgreSQL cluster, with
ISKARN_TEST_POSTGRES set to its URL. When no cluster can be made, COMMAND still runs, with
ISKARN_TEST_POSTGRES_UNAVAILABLE saying why (its PostgreSQL cases skip), unless
ISKARN_REQUIRE_POSTGRES=1, which makes that a failure."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pg_cluster  # noqa: E402


def main():
    command = sys.argv[1:]
    if not command:
        sys.exit("usage: with_postgres.py COMMAND...")
    environment = dict(os.environ)
    try:
        with pg_cluster.cluster() as url:
            environment["ISKARN_TEST_POSTGRES"] = url
            return subprocess.run(command, env=environment, check=False).returncode
    except pg_cluster.Unavailable as reason:
        if os.environ.get("ISKARN_REQUIRE_POSTGRES") == "1":
            print(f"with_postgres.py: PostgreSQL is required: {reason}", file=sys.stderr)
            return 1
        print(f"with_postgres.py: no PostgreSQL cluster: {reason}", file=sys.stderr)
        environment.pop("ISKARN_TEST_POSTGRES", None)
        environment["ISKARN_TEST_POSTGRES_UNAVAILABLE"] = str(reason)
        return subprocess.run(command, env=environment, check=False).returncode


if __name__ == "__main__":
    sys.exit(main())
