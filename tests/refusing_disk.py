"""Game disks that refuse a write, made so that they refuse it wherever the tests run: as root or
as an ordinary user, and wherever the checkout lives. Each way runs a program on a prepared disk
(or on a copy of it) and gives back the completed process and the directory that shows what the
program left on the disk; directories it makes are removed through the test's addCleanup.

- a file-size limit (RLIMIT_FSIZE) on the program: works everywhere;
- a full disk: a tiny tmpfs in a mount namespace of the test's own;
- a write-protected disk: a read-only bind mount in such a namespace;
- a directory without write permission: directly for an ordinary user; root writes anywhere, so
  root runs the program as nobody, on copies of the program and the disk in a directory of the
  test's own that nobody may enter (the checkout may lie where nobody may not).

A way that cannot be made here returns a reason to skip instead.

For a command that makes a disk of its own in TMPDIR (iskarn --replay), full_tmpdir gives the
command prefix that runs it with TMPDIR on such a full tmpfs."""

import os
import resource
import shutil
import stat
import subprocess
import tempfile

NOBODY = 65534
_namespace = []  # the probed command prefix, once known


def mount_namespace():
    """The command prefix that runs a command in a mount namespace of its own, where it may mount
    without touching the system's mounts: `unshare -m` (root), else `unshare -rm` (a user
    namespace of its own, for an ordinary user where the system allows it); None when neither can
    mount here."""
    if not _namespace:
        found = None
        probe = tempfile.mkdtemp(prefix="iskarn-mount-probe-")
        try:
            for prefix in (["unshare", "-m"], ["unshare", "-rm"]):
                try:
                    done = subprocess.run(
                        prefix + ["sh", "-c", 'mount -t tmpfs -o size=4k tmpfs "$1"', "sh", probe],
                        capture_output=True, timeout=60,
                    )
                except OSError:
                    break  # no unshare at all
                if done.returncode == 0:
                    found = prefix
                    break
        finally:
            os.rmdir(probe)
        _namespace.append(found)
    return _namespace[0]


NO_NAMESPACE = ("no mount namespace of the test's own can be made here (unshare -m and unshare -rm "
                "are refused or missing), so no tmpfs or read-only mount can be made")


def _run(argv, script, env, **extra):
    return subprocess.run(argv, input=script, capture_output=True, env=env, timeout=120, **extra)


def file_size_limit(limit):
    """The program may write files of at most `limit` bytes."""

    def way(program, script, env, disk, add_cleanup):
        def limited():
            _, hard = resource.getrlimit(resource.RLIMIT_FSIZE)
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, hard))

        return _run([program], script, env, preexec_fn=limited), disk

    return way


# Run by sh in the namespace: $1 the mount point, $2 the prepared disk, $3 where the disk's state
# is copied when the program has ended (the tmpfs goes with the namespace), $4 the program.
_FULL_DISK = r"""
set -e
mount -t tmpfs -o size=64k,mode=0755 tmpfs "$1"
mkdir "$1/disk"
cp -p "$2"/* "$1/disk/"
# What is left of the tmpfs is taken, so the new chronicle finds no room.
dd if=/dev/zero of="$1/filler" bs=4096 2>/dev/null || true
set +e
ISKARN_DATA="$1/disk" "$4"
status=$?
cp -a "$1/disk/." "$3/"
exit $status
"""

_READ_ONLY = r"""
set -e
mount --bind "$1" "$1"
mount -o remount,bind,ro "$1"
exec "$2"
"""


# Run by sh in the namespace: $1 the mount point, $2 the tmpfs's options; then the command, run
# with TMPDIR there once the tmpfs is full.
_FULL_TMPDIR = r"""
set -e
mount -t tmpfs -o "$2" tmpfs "$1"
dd if=/dev/zero of="$1/filler" bs=4096 2>/dev/null || true
TMPDIR=$1
export TMPDIR
shift 2
exec "$@"
"""


def full_tmpdir(options, add_cleanup):
    """The command prefix that runs a command with TMPDIR on a full tmpfs mounted with `options`
    ("size=64k": no room for a byte; with ",nr_inodes=1": none for a file either), and the
    directory that TMPDIR names; or a reason to skip."""
    prefix = mount_namespace()
    if prefix is None:
        return NO_NAMESPACE
    root = tempfile.mkdtemp(prefix="iskarn-full-tmp-")
    add_cleanup(remove, root)
    return prefix + ["sh", "-c", _FULL_TMPDIR, "sh", root, options], root


def full_disk(program, script, env, disk, add_cleanup):
    prefix = mount_namespace()
    if prefix is None:
        return NO_NAMESPACE
    root = tempfile.mkdtemp(prefix="iskarn-full-")
    add_cleanup(remove, root)
    mount_point, after = os.path.join(root, "mount"), os.path.join(root, "after")
    os.mkdir(mount_point)
    os.mkdir(after)
    done = _run(prefix + ["sh", "-c", _FULL_DISK, "sh", mount_point, disk, after, program],
                script, env)
    return done, after


def read_only_mount(program, script, env, disk, add_cleanup):
    prefix = mount_namespace()
    if prefix is None:
        return NO_NAMESPACE
    return _run(prefix + ["sh", "-c", _READ_ONLY, "sh", disk, program], script, env), disk


def _reachable_by_others(path):
    """Whether every directory from / down to `path` may be entered by any user."""
    path = os.path.realpath(path)
    while True:
        if not os.stat(path).st_mode & stat.S_IXOTH:
            return False
        parent = os.path.dirname(path)
        if parent == path:
            return True
        path = parent


def no_write_permission(program, script, env, disk, add_cleanup):
    if os.geteuid() != 0:
        os.chmod(disk, 0o555)
        try:
            return _run([program], script, env), disk
        finally:
            os.chmod(disk, 0o755)
    places = [p for p in (tempfile.gettempdir(), "/tmp", "/var/tmp", "/dev/shm")
              if os.path.isdir(p) and _reachable_by_others(p)]
    if not places:
        return "root writes anywhere, and no directory that nobody may enter was found to run as nobody"
    root = tempfile.mkdtemp(prefix="iskarn-nobody-", dir=places[0])
    add_cleanup(remove, root)
    os.chmod(root, 0o755)
    copy = os.path.join(root, os.path.basename(program))
    shutil.copy2(program, copy)
    nobody_disk = os.path.join(root, "disk")
    shutil.copytree(disk, nobody_disk)
    os.chmod(nobody_disk, 0o555)
    env = dict(env, ISKARN_DATA=nobody_disk)
    done = _run([copy], script, env, user=NOBODY, group=NOBODY, extra_groups=[])
    return done, nobody_disk


def remove(directory):
    """Removes what a way left, read-only directories included."""
    for path, _, _ in os.walk(directory):
        os.chmod(path, 0o755)
    shutil.rmtree(directory, True)
