"""The sandbox's watchdog (grader/sandbox.py): the first program of every
watched sandbox's prefix, run on the host as

    python3 -I -S grader/watchdog.py [--wall S] [--resident B] [--dir PATH]
        [--dir-bytes B] [--dir-files N] -- COMMAND...

It runs COMMAND (bwrap, which builds the sandbox) as its child, and kills the
whole sandbox when its wall time, its resident memory (the processes below
the child, and the memfd files they hold) or the size of the work folder
passes its limit, and then prints one line starting with "sandbox: " on
stderr and exits with WATCHDOG_STATUS. Otherwise it exits as COMMAND did
(128+N when signal N killed it). It dies when its parent dies (and with it
the sandbox, through bwrap's --die-with-parent), and gives the sandbox a new,
empty session keyring.

It starts for every sandboxed command, so it imports nothing but the few
modules it needs, and reads /proc through judge/routine_build/procfs.py,
which imports nothing but os.
"""

from __future__ import annotations

import os
import select
import signal
import sys
import time

if not __package__:
    # Run as a program (python3 -I): the project's folder is not on the path.
    sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.realpath(__file__))))
from judge.routine_build import procfs  # noqa: E402

MIB = 1 << 20

# The watchdog's exit status when it killed the sandbox, like a SIGKILLed command's.
WATCHDOG_STATUS = 128 + signal.SIGKILL
# First word after "sandbox: " in the watchdog's line on stderr, one per limit.
WATCHDOG_REASONS: tuple[str, ...] = ("wall", "memory", "workdir")

# How often the watchdog reads the resident memory of the processes it knows, looks for
# new processes (a read per thread of each: the costly part with 70 threads), and walks the
# work folder. It shares the processors of the timed runs, so it must stay cheap (~1% of
# one processor with 70 threads).
_MEMORY_INTERVAL = 0.05
_PROCESSES_INTERVAL = 0.25
_WORKDIR_INTERVAL = 0.5


class _Watch:
    """What the watchdog watches: its command line, parsed."""

    def __init__(self, argv: list[str], wall: float | None, resident: int | None,
                 directory: str | None, dir_bytes: int | None, dir_files: int | None) -> None:
        self.argv = argv
        self.wall = wall
        self.resident = resident
        self.directory = directory
        self.dir_bytes = dir_bytes
        self.dir_files = dir_files


def _parse_watch(args: list[str]) -> _Watch:
    """Parses `--wall S --resident B --dir PATH --dir-bytes B --dir-files N -- ARGV...`;
    ValueError on anything else or an empty ARGV."""
    options: dict[str, str] = {}
    rest = list(args)
    while rest and rest[0] != "--":
        if len(rest) < 2 or rest[0] not in ("--wall", "--resident", "--dir", "--dir-bytes",
                                            "--dir-files"):
            raise ValueError(f"unexpected watchdog argument: {rest[0]}")
        options[rest[0]] = rest[1]
        rest = rest[2:]
    if len(rest) < 2:
        raise ValueError("the watchdog needs `-- COMMAND...`")

    def number(name: str) -> int | None:
        return int(options[name]) if name in options else None

    return _Watch(argv=rest[1:],
                  wall=float(options["--wall"]) if "--wall" in options else None,
                  resident=number("--resident"), directory=options.get("--dir"),
                  dir_bytes=number("--dir-bytes"), dir_files=number("--dir-files"))


def _die_with_parent() -> None:
    """Has the kernel SIGKILL this process when its parent dies (and so, through bwrap's
    --die-with-parent, the whole sandbox); exits at once if the parent is already gone."""
    import ctypes

    parent = os.getppid()
    libc = ctypes.CDLL(None, use_errno=True)
    pr_set_pdeathsig = 1
    libc.prctl(pr_set_pdeathsig, int(signal.SIGKILL), 0, 0, 0)
    if os.getppid() != parent:
        os._exit(WATCHDOG_STATUS)


# keyctl's system call number where this runs (x86-64; the generic table of 64-bit ARM and
# RISC-V). Elsewhere the sandbox keeps the caller's session keyring.
_KEYCTL = {"x86_64": 250, "aarch64": 219, "riscv64": 219}
_KEYCTL_JOIN_SESSION_KEYRING = 1


def _new_session_keyring() -> None:
    """Joins a new, empty session keyring, for this process and all it starts. A process
    inherits its parent's session keyring (the login's keys: a Kerberos ticket, say), and
    whoever holds a keyring may read the keys in it, whatever its uid or user namespace.
    Does nothing on a kernel without keyrings."""
    import ctypes

    number = _KEYCTL.get(os.uname().machine)
    if number is not None:
        libc = ctypes.CDLL(None, use_errno=True)
        libc.syscall(ctypes.c_long(number), ctypes.c_long(_KEYCTL_JOIN_SESSION_KEYRING),
                     ctypes.c_void_p(None))


def _folder_usage(root: str, max_bytes: int | None, max_files: int | None) -> tuple[int, int]:
    """(bytes allocated, entries) under `root`, without following links; the walk stops
    early once a limit is passed."""
    used, entries = 0, 0
    stack = [root]
    while stack:
        try:
            scan = os.scandir(stack.pop())
        except OSError:
            continue
        with scan:
            for entry in scan:
                entries += 1
                try:
                    st = entry.stat(follow_symlinks=False)
                    if entry.is_dir(follow_symlinks=False):
                        stack.append(entry.path)
                except OSError:
                    continue
                used += st.st_blocks * 512
                if ((max_bytes is not None and used > max_bytes)
                        or (max_files is not None and entries > max_files)):
                    return used, entries
    return used, entries


def _mib(n: int) -> str:
    return f"{n / MIB:.0f} MiB"


def _limit_passed(watch: _Watch, pids: list[int], held: int, started: float,
                  check_dir: bool) -> str | None:
    """The watchdog's line (without "sandbox: ") for the first limit passed, or None;
    `pids` are the sandbox's processes known so far, `held` the bytes of their memfds."""
    if watch.wall is not None and time.monotonic() - started >= watch.wall:
        return f"wall: killed after its wall-time limit of {watch.wall:g} s"
    if watch.resident is not None:
        used = procfs.resident(pids) + held
        if used > watch.resident:
            return (f"memory: killed at {_mib(used)} in memory, past its limit of "
                    f"{_mib(watch.resident)}")
    if check_dir and watch.directory is not None:
        used, entries = _folder_usage(watch.directory, watch.dir_bytes, watch.dir_files)
        if watch.dir_bytes is not None and used > watch.dir_bytes:
            return (f"workdir: killed when {watch.directory} held {_mib(used)}, past its "
                    f"limit of {_mib(watch.dir_bytes)}")
        if watch.dir_files is not None and entries > watch.dir_files:
            return (f"workdir: killed when {watch.directory} held more than "
                    f"{watch.dir_files} files")
    return None


def _kill_tree(root: int) -> None:
    """SIGKILLs `root` and all below it, then waits (a few seconds at most) until those
    below are gone, so that nothing of the sandbox outlives the watchdog."""
    pids = [root, *procfs.descendants(root)]
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    deadline = time.monotonic() + 5
    for pid in pids[1:]:
        while not procfs.ended(pid) and time.monotonic() < deadline:
            time.sleep(0.005)


def _watch(watch: _Watch) -> int:
    """Runs watch.argv as a child and watches it; returns the status to exit with: the
    child's (128+N when signal N killed it), or WATCHDOG_STATUS after a limit."""
    _die_with_parent()
    stopped: list[int] = []
    child = 0

    def on_signal(signum: int, _frame: object) -> None:
        stopped.append(signum)
        if child:
            _kill_tree(child)

    handled = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)
    for signum in handled:
        signal.signal(signum, on_signal)
    child = os.fork()
    if child == 0:
        try:
            # Python ignores SIGPIPE and SIGXFSZ; an exec keeps ignored signals ignored.
            for signum in (*handled, signal.SIGPIPE, signal.SIGXFSZ):
                signal.signal(signum, signal.SIG_DFL)
            _new_session_keyring()
            os.execvp(watch.argv[0], watch.argv)
        except BaseException as error:  # noqa: BLE001 - the child must never return
            os.write(2, f"sandbox: cannot run {watch.argv[0]}: {error}\n".encode())
        os._exit(127)
    try:
        pidfd: int | None = os.pidfd_open(child)
    except (AttributeError, OSError):
        pidfd = None
    started = time.monotonic()
    next_dir_check = next_walk = started
    known = [child]
    held = 0
    while True:
        done, status = os.waitpid(child, os.WNOHANG)
        if done:
            break
        if stopped:
            # A signal that came before the child's pid was known killed nothing yet.
            _kill_tree(child)
        now = time.monotonic()
        check_dir = now >= next_dir_check
        if check_dir:
            next_dir_check = now + _WORKDIR_INTERVAL
        if watch.resident is not None and now >= next_walk:
            known = [child, *procfs.descendants(child)]
            held = procfs.memory_files(known)
            next_walk = now + _PROCESSES_INTERVAL
        reason = _limit_passed(watch, known, held, started, check_dir)
        if reason is not None:
            _kill_tree(child)
            os.waitpid(child, 0)
            os.write(2, f"sandbox: {reason}\n".encode())
            return WATCHDOG_STATUS
        wait = _MEMORY_INTERVAL
        if watch.wall is not None:
            wait = max(0.0, min(wait, started + watch.wall - now))
        if pidfd is not None:
            select.select([pidfd], [], [], wait)
        else:
            time.sleep(wait)
    if stopped:
        return 128 + stopped[0]
    code = os.waitstatus_to_exitcode(status)
    return 128 - code if code < 0 else code


def main(args: list[str]) -> int:
    """The watchdog's command line (see the module's docstring); 2 on a usage error."""
    try:
        watch = _parse_watch(args)
    except ValueError as error:
        print(f"sandbox: {error}", file=sys.stderr)
        return 2
    return _watch(watch)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
