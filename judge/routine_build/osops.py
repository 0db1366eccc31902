"""Running a child process, and writing a file atomically: the pieces of the
operating system that the routine's build (build_routine.py) and the class
grader (grader/procs.py, grader/sandbox.py) share.

Standard library only, and importable by its plain name from the folder it
lies in: build_routine.py runs from the kit folder, so the kit folder carries
this file beside it, with procfs.py, through which it reads /proc. The grader
imports it as judge.routine_build.osops.

A child (start(), run()) runs in a session and a process group of its own,
so that the terminal's Ctrl-C reaches only the caller, who decides. When it
ends, or when its time passes, everything it left is killed: its group, the
rest of its session (a child that gives its own children groups of their own,
as the judge does with its runners, keeps them in its session), and every
process below it in the process tree, then it is reaped. Its pid is reaped
only after that sweep, so that a recycled pid is never taken for its group.

What only a subreaper can find are processes that left both the session
(setsid) and the tree (their parent died, and the kernel handed them to
init). `run(..., reaper=True)` puts a keeper between the caller and the
command: this file run as a program (`osops.py --reap PID -- ARGV...`), a
subreaper (PR_SET_CHILD_SUBREAPER), so that every orphan of the command is
handed to it instead of init. The keeper:
  * passes SIGTERM, SIGINT and SIGHUP on to the command's group as SIGTERM,
    and lets it stop by itself;
  * on END_SIGNAL (SIGUSR1), kills the command's group and everything below
    the keeper at once; it gets END_SIGNAL too when the thread that started
    it dies (PR_SET_PDEATHSIG), kill -9 of its process included;
  * when the command ends, kills whatever it left, reaps it all, and exits
    as the command did: with its status, or killed by the same signal.

Atomic writes (atomic_file(), atomic_write()): a temporary file in the same folder, write,
flush, fsync, rename over the target, fsync of the folder; a crash at any
moment leaves the old file or the new one, whole, and never a temporary file
once the call returns.
"""

from __future__ import annotations

import contextlib
import os
import select
import signal
import subprocess
import sys
import tempfile
import threading
import time
from dataclasses import dataclass, field
from typing import IO, Callable, Iterator, Mapping, Optional, Sequence, Union

if __package__:
    from . import procfs
else:
    # Imported by its plain name from the kit folder, or run as the keeper
    # (python3 -I, which leaves this file's folder off the path).
    sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
    import procfs

# What the keeper takes as "kill everything now" (SIGTERM asks the command to
# stop by itself; SIGKILL would kill the keeper before it could sweep).
END_SIGNAL = signal.SIGUSR1
# How long end() waits for a keeper to sweep and exit before it kills the
# keeper's own group instead.
KEEPER_SECONDS = 10.0
# How long kill_kin() goes on killing, and waiting for the killed to end: on
# a busy machine a killed process may wait its turn for a while before it
# dies.
KILL_SECONDS = 10.0
# How long a finished run waits for a process that escaped every sweep and
# still holds an output pipe.
READER_SECONDS = 5.0

_PR_SET_PDEATHSIG = 1
_PR_SET_CHILD_SUBREAPER = 36
_FORWARDED = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)
_THIS_FILE = os.path.realpath(__file__)

Output = Union[int, IO[bytes], None]
PIPE = subprocess.PIPE
STDOUT = subprocess.STDOUT
DEVNULL = subprocess.DEVNULL


# ---------------------------------------------------------------- kin


def kin(pid: int) -> list[int]:
    """The processes, pid excluded, in pid's process group or session (which
    start() made equal to pid), or below pid in the tree; only those that
    still run (zombies run nothing)."""
    found = set(procfs.descendants(pid))
    for other in procfs.pids():
        st = procfs.stat(other)
        if st is not None and pid in (st[2], st[3]):
            found.add(other)
    found.discard(pid)
    return [p for p in found if not procfs.ended(p)]


def _signal(pid: int, sig: int) -> None:
    try:
        os.kill(pid, sig)
    except OSError:
        pass


def signal_group(pgid: int, sig: int) -> None:
    """Sends sig to process group pgid; a group already gone is fine."""
    try:
        os.killpg(pgid, sig)
    except OSError:
        pass


def kill_kin(pid: int, seconds: float = KILL_SECONDS) -> None:
    """SIGKILLs pid's group, session and descendants (see kin()), round after
    round until none runs (for seconds at most), so that one forked while the
    last round was sent goes too, and one killed has ended on return. Each
    round lists them before it sends a signal: once a process dies, what was
    below it is handed to another parent, and one in a session of its own is
    then named by the list alone. Call it while pid is unreaped: a zombie's
    pid is not given to another process, so its group and session still name
    its own."""
    deadline = time.monotonic() + seconds
    while True:
        left = kin(pid)
        signal_group(pid, signal.SIGKILL)
        _signal(pid, signal.SIGKILL)  # should it have left its own group
        for other in left:
            _signal(other, signal.SIGKILL)
        if not left or time.monotonic() >= deadline:
            return
        time.sleep(0.002)


def _prctl(option: int, value: int) -> bool:
    import ctypes

    libc = ctypes.CDLL(None, use_errno=True)
    return libc.prctl(option, value, 0, 0, 0) == 0


def become_subreaper() -> bool:
    """Makes this process the one that orphans below it are handed to;
    False when the kernel refuses."""
    return _prctl(_PR_SET_CHILD_SUBREAPER, 1)


# ---------------------------------------------------------------- children


def _wait_unreaped(pid: int, timeout: Optional[float]) -> bool:
    """Waits up to timeout seconds (None: for ever) for child pid to end,
    without reaping it; True when it has ended."""
    deadline = None if timeout is None else time.monotonic() + timeout
    try:
        fd = os.pidfd_open(pid)
    except (AttributeError, OSError):
        fd = -1
    try:
        while True:
            try:
                if os.waitid(os.P_PID, pid,
                             os.WEXITED | os.WNOHANG | os.WNOWAIT) is not None:
                    return True
            except ChildProcessError:
                return True
            left = None if deadline is None else deadline - time.monotonic()
            if left is not None and left <= 0:
                return False
            if fd >= 0:
                # Readable once the process has ended; reaping is left to us.
                select.select([fd], [], [], left)
            else:
                time.sleep(0.05 if left is None else min(left, 0.05))
    finally:
        if fd >= 0:
            os.close(fd)


@dataclass
class _Capture:
    """Bytes read from one pipe: the first `cap` kept (all when None), the
    rest read and dropped, so that the writer never blocks on a full pipe."""

    cap: Optional[int]
    chunks: list[bytes] = field(default_factory=list)
    kept: int = 0
    dropped: int = 0

    def drain(self, pipe: IO[bytes]) -> None:
        while True:
            chunk = pipe.read1(65536)  # type: ignore[attr-defined]
            if not chunk:
                break
            room = len(chunk) if self.cap is None else max(self.cap - self.kept, 0)
            if room:
                self.chunks.append(chunk[:room])
                self.kept += min(room, len(chunk))
            self.dropped += len(chunk) - min(room, len(chunk))

    def data(self) -> bytes:
        return b"".join(self.chunks)


@dataclass
class Ran:
    """What a finished child did.

    returncode: its exit status, -N when signal N killed it (a keeper dies
                of the command's signal, so this holds through it too); None
                when it could not be reaped.
    timed_out:  its time passed and it was killed.
    stdout, stderr: what it wrote, when captured (see start()); *_dropped
                the bytes read past the cap and not kept.
    seconds:    how long it ran.
    """

    returncode: Optional[int]
    timed_out: bool
    stdout: bytes = b""
    stderr: bytes = b""
    stdout_dropped: int = 0
    stderr_dropped: int = 0
    seconds: float = 0.0


class Child:
    """A started child (see start()): wait for it with finish(), stop it from
    another thread with stop() and end()."""

    def __init__(self, popen: subprocess.Popen, kept: bool,
                 captures: list[tuple[_Capture, Optional[threading.Thread]]],
                 started: float) -> None:
        self.popen = popen
        self.pid = popen.pid
        self.kept = kept
        self._captures = captures
        self._started = started
        self._ended = threading.Lock()
        self._reaped = False

    def stop(self) -> None:
        """Asks it to stop by itself: SIGTERM to its group (a keeper passes
        it on to the command's group). Nothing once it is reaped."""
        with self._ended:
            if not self._reaped:
                signal_group(self.pid, signal.SIGTERM)

    def end(self) -> None:
        """Kills it and everything it left, at once (see kill_kin()); a keeper
        is told to do so and given KEEPER_SECONDS. Does not reap it; nothing
        once it is reaped (its pid may be another process's by then)."""
        with self._ended:
            if self._reaped:
                return
            if self.kept and not _wait_unreaped(self.pid, 0):
                _signal(self.pid, END_SIGNAL)
                if _wait_unreaped(self.pid, KEEPER_SECONDS):
                    return
            kill_kin(self.pid)

    def finish(self, timeout: Optional[float]) -> Ran:
        """Waits up to timeout seconds for it to end, kills what is left of
        it (all of it when the time passed), reaps it and collects its
        output."""
        timed_out = not _wait_unreaped(self.pid, timeout)
        if timed_out:
            self.end()
        with self._ended:
            _wait_unreaped(self.pid, KEEPER_SECONDS)
            kill_kin(self.pid)
            try:
                returncode: Optional[int] = self.popen.wait(timeout=KEEPER_SECONDS)
                self._reaped = True
            except subprocess.TimeoutExpired:
                returncode = None
        streams = (self.popen.stdout, self.popen.stderr)
        for (_, reader), stream in zip(self._captures, streams):
            if reader is None or stream is None:
                continue
            reader.join(timeout=READER_SECONDS)
            # One that escaped every sweep may hold the pipe still: its
            # reader is left to it.
            if not reader.is_alive():
                stream.close()
        out, err = self._captures[0][0], self._captures[1][0]
        return Ran(returncode, timed_out, out.data(), err.data(), out.dropped,
                   err.dropped, time.monotonic() - self._started)


def keeper_argv(argv: Sequence[str]) -> list[str]:
    """argv run under a keeper (this file as a program, see the module's
    docstring), by the Python running this module. The keeper is told this
    process's pid: should this process die before the keeper has tied itself
    to it, the keeper sees another parent and runs nothing."""
    return [sys.executable, "-I", "-S", _THIS_FILE, "--reap", str(os.getpid()),
            "--", *argv]


def start(argv: Sequence[str], *, input: Optional[bytes] = None,
          stdout: Output = subprocess.PIPE, stderr: Output = subprocess.PIPE,
          cap: Optional[int] = None, cwd: Optional[str] = None,
          env: Optional[Mapping[str, str]] = None, pass_fds: Sequence[int] = (),
          preexec_fn: Optional[Callable[[], None]] = None,
          reaper: bool = False) -> Child:
    """Starts argv in a session and process group of its own (under a keeper
    when reaper is True). stdin gets input (or /dev/null). stdout and stderr
    may each be PIPE (captured, cap bytes kept, all when cap is None), a
    file, DEVNULL, or for stderr STDOUT. env replaces the environment when
    given; pass_fds stay open in the child. Raises OSError when argv cannot
    be started."""
    if reaper and pass_fds:
        raise ValueError("a keeper passes on no file descriptors but 0, 1 and 2")
    started = time.monotonic()
    command = keeper_argv(argv) if reaper else list(argv)
    popen = subprocess.Popen(
        command, stdin=subprocess.PIPE if input is not None else subprocess.DEVNULL,
        stdout=stdout, stderr=stderr, cwd=cwd,
        env=None if env is None else dict(env), pass_fds=tuple(pass_fds),
        start_new_session=True, preexec_fn=preexec_fn)
    captures: list[tuple[_Capture, Optional[threading.Thread]]] = []
    for pipe in (popen.stdout, popen.stderr):
        capture = _Capture(cap)
        reader = None
        if pipe is not None:
            reader = threading.Thread(target=capture.drain, args=(pipe,),
                                      daemon=True)
            reader.start()
        captures.append((capture, reader))
    if input is not None:
        threading.Thread(target=_feed, args=(popen.stdin, input),
                         daemon=True).start()
    return Child(popen, reaper, captures, started)


def run(argv: Sequence[str], timeout: Optional[float], **options: object) -> Ran:
    """start(argv, **options), then finish(timeout)."""
    return start(argv, **options).finish(timeout)  # type: ignore[arg-type]


def _feed(pipe: Optional[IO[bytes]], data: bytes) -> None:
    """Writes data to the child's stdin and closes it; a child that stops
    reading is fine."""
    if pipe is None:
        return
    try:
        pipe.write(data)
    except OSError:
        pass
    finally:
        try:
            pipe.close()
        except OSError:
            pass


# ---------------------------------------------------------------- the keeper


def _reap_others(keep: int) -> None:
    """Reaps every ended child of this process but keep (orphans handed to
    this subreaper), without blocking."""
    for pid in procfs.children(os.getpid()):
        if pid != keep and procfs.ended(pid):
            try:
                os.waitpid(pid, os.WNOHANG)
            except ChildProcessError:
                pass


def _sweep(command: int) -> None:
    """Kills the command's kin and every process below this keeper but the
    command itself, and reaps them, until none is left (KILL_SECONDS at
    most)."""
    me = os.getpid()
    deadline = time.monotonic() + KILL_SECONDS
    while True:
        kill_kin(command, max(deadline - time.monotonic(), 0.0))
        left = [p for p in procfs.descendants(me) if p != command and not procfs.ended(p)]
        for pid in left:
            _signal(pid, signal.SIGKILL)
        _reap_others(command)
        if not left and not [p for p in procfs.children(me) if p != command]:
            return
        if time.monotonic() >= deadline:
            return
        time.sleep(0.005)


def _exit_like(status: int) -> None:
    """Exits with status, or dies of signal -status when it is negative."""
    if status < 0:
        import resource

        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        try:
            signal.signal(-status, signal.SIG_DFL)
        except (OSError, ValueError):
            pass  # SIGKILL's cannot be changed, nor needs to be
        signal.pthread_sigmask(signal.SIG_UNBLOCK, [-status])
        os.kill(os.getpid(), -status)
        os._exit(128 - status)
    os._exit(status)


def keep(parent: int, argv: Sequence[str]) -> int:
    """The keeper (see the module's docstring): runs argv as its child, as
    long as parent (the pid of the process that started the keeper) lives,
    and never returns."""
    # The parent's death ends everything at once, as END_SIGNAL does: even a
    # parent killed without warning (kill -9) leaves nothing running.
    _prctl(_PR_SET_PDEATHSIG, int(END_SIGNAL))
    if os.getppid() != parent:
        os._exit(128 + signal.SIGKILL)
    become_subreaper()
    watched = {*_FORWARDED, END_SIGNAL, signal.SIGCHLD}
    signal.pthread_sigmask(signal.SIG_BLOCK, watched)

    def unblock() -> None:
        signal.pthread_sigmask(signal.SIG_SETMASK, [])

    try:
        child = start(argv, stdout=None, stderr=None, preexec_fn=unblock)
    except OSError as error:
        os.write(2, f"osops: cannot run {argv[0]}: {error}\n".encode())
        os._exit(127)
    command = child.pid
    while not _wait_unreaped(command, 0):
        got = signal.sigtimedwait(watched, 1.0)
        if got is None or got.si_signo == signal.SIGCHLD:
            _reap_others(command)
        elif got.si_signo == END_SIGNAL:
            kill_kin(command)
        else:
            signal_group(command, signal.SIGTERM)
    _sweep(command)
    _exit_like(child.popen.wait())
    return 0


# ---------------------------------------------------------------- files


@contextlib.contextmanager
def atomic_file(path: Union[str, os.PathLike],
                mode: Optional[int] = None) -> Iterator[IO[bytes]]:
    """A file to write that replaces path when the block ends, so that a
    crash at any moment leaves the old file or the new one, whole: a
    temporary file in the same folder, written, flushed, fsynced, renamed
    over path, then the folder fsynced. The file gets mode when given (else
    0600, as the temporary file is made). When the block raises, the
    temporary file is removed and path is left as it was."""
    target = os.fspath(path)
    folder = os.path.dirname(os.path.abspath(target))
    base = os.path.basename(target)
    fd, tmp = tempfile.mkstemp(dir=folder, prefix=".tmp-", suffix="-" + base[:40])
    try:
        with os.fdopen(fd, "wb") as f:
            if mode is not None:
                os.fchmod(f.fileno(), mode)
            yield f
            f.flush()
            os.fsync(f.fileno())
        os.replace(tmp, target)
    except BaseException:
        try:
            os.unlink(tmp)
        except OSError:
            pass
        raise
    dfd = os.open(folder, os.O_RDONLY)
    try:
        os.fsync(dfd)
    finally:
        os.close(dfd)


def atomic_write(path: Union[str, os.PathLike], data: bytes,
                 mode: Optional[int] = None) -> None:
    """Replaces path by data, whole or not at all (see atomic_file())."""
    with atomic_file(path, mode) as f:
        f.write(data)


def main(args: Sequence[str]) -> int:
    """`osops.py --reap PARENT -- ARGV...`: the keeper."""
    if len(args) >= 4 and args[0] == "--reap" and args[1].isdigit() and args[2] == "--":
        return keep(int(args[1]), args[3:])
    print("usage: osops.py --reap PARENT -- COMMAND...", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
