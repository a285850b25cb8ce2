"""A throw-away PostgreSQL cluster for the tests and benchmarks.

    with pg_cluster.cluster() as url:   # postgresql:///iskarn?host=DIR
        ...

initdb and pg_ctl in a temporary directory; the server listens on a Unix socket in that
directory only (no TCP), with fsync off since nothing in it outlives the test. PostgreSQL will
not run as root: as root, the cluster belongs to `nobody` (the directory is chowned to it), and
its superuser is named after the user running the tests, so that the URL needs no user name.
Raises Unavailable (with the reason) when no cluster can be made."""

import contextlib
import getpass
import os
import pwd
import shutil
import subprocess
import tempfile

BIN = os.environ.get("ISKARN_PG_BIN", "/usr/lib/postgresql/15/bin")
DATABASE = "iskarn"


class Unavailable(Exception):
    pass


def _owner_prefix():
    """The command prefix that runs the cluster's programs as a user PostgreSQL accepts."""
    if os.geteuid() != 0:
        return [], None
    try:
        nobody = pwd.getpwnam("nobody")
    except KeyError:
        raise Unavailable("running as root, and there is no user 'nobody' to run PostgreSQL as")
    runuser = shutil.which("runuser") or shutil.which("setpriv")
    if runuser is None:
        raise Unavailable("running as root, and neither runuser nor setpriv is installed")
    if runuser.endswith("runuser"):
        return [runuser, "-u", "nobody", "--"], nobody
    return [runuser, "--reuid", str(nobody.pw_uid), "--regid", str(nobody.pw_gid),
            "--clear-groups", "--"], nobody


def _run(prefix, *command):
    result = subprocess.run(prefix + list(command), stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, check=False)
    if result.returncode != 0:
        raise Unavailable(f"{os.path.basename(command[0])} failed: {result.stdout.strip()}")


@contextlib.contextmanager
def cluster():
    """Yields the URL of an empty database `iskarn` in a new cluster; stops and removes it."""
    if not os.path.exists(os.path.join(BIN, "initdb")):
        raise Unavailable(f"no PostgreSQL server programs in {BIN} (the postgresql package)")
    prefix, owner = _owner_prefix()
    # /tmp keeps the socket's path well within its 107 characters.
    directory = tempfile.mkdtemp(prefix="iskarn-pg-", dir="/tmp")
    data = os.path.join(directory, "data")
    started = False
    try:
        if owner is not None:
            os.chown(directory, owner.pw_uid, owner.pw_gid)
        _run(prefix, os.path.join(BIN, "initdb"), "-D", data, "-U", getpass.getuser(),
             "-A", "trust", "-E", "UTF8", "--locale=C", "--no-sync")
        options = f"-k {directory} -c listen_addresses='' -c fsync=off " \
                  "-c synchronous_commit=off -c full_page_writes=off"
        _run(prefix, os.path.join(BIN, "pg_ctl"), "-D", data, "-o", options,
             "-l", os.path.join(directory, "server.log"), "-w", "-s", "start")
        started = True
        # The client runs as the tests' user, the cluster's superuser.
        _run([], os.path.join(BIN, "createdb"), "-h", directory, DATABASE)
        yield f"postgresql:///{DATABASE}?host={directory}"
    finally:
        if started:
            subprocess.run(prefix + [os.path.join(BIN, "pg_ctl"), "-D", data, "-m", "immediate",
                                     "-w", "-s", "stop"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        shutil.rmtree(directory, ignore_errors=True)
