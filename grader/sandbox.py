"""The sandbox every untrusted step of grading runs in: bubblewrap plus resource limits.

`prefix()` gives the argv to put in front of an untrusted command; `run()` starts a command
with a wall-time limit and kills everything it started when that limit passes.

What the sandboxed command sees and may do:
  * no network (an empty network namespace), its own pid, ipc, uts and cgroup namespaces;
    every process it starts dies when the command ends (pid 1 of the namespace dies) or when
    the process that started bwrap dies (--die-with-parent);
  * its own session (--new-session): it has no controlling terminal to push input into;
  * the system folders (/usr and the /bin, /lib... links into it), a few files of /etc, the
    Python installation that runs this module, and nothing else of the host, all read-only:
    no /root, no /home, no host /tmp;
  * `project` read-only at its own path, with the folders in `hide` inside it masked by empty
    read-only folders; each path in `readable` read-only at its own path;
  * `workdir` writable at its own path (the only writable host folder), a private /tmp
    (tmpfs of `Limits.tmp_size` bytes), a private /dev and /proc;
  * a uid of its own, not root, without capabilities and with no_new_privs, so that the
    process limit (RLIMIT_NPROC counts every task of a uid, threads included) applies and
    counts only this sandbox's tasks. Root is exempt from RLIMIT_NPROC, and a user namespace
    made by root maps back to root, so the uid change is done inside the sandbox with
    `setpriv` after bwrap (running as real root) has built the mounts;
  * rlimits set by `prlimit` just before the command: tasks, file size, CPU time, open
    files, no core files, and the address space when `Limits.memory` is set.

Must be run as root (bwrap builds the mounts as root and the uid is then dropped).
"""

from __future__ import annotations

import itertools
import os
import shutil
import signal
import subprocess
import sys
import threading
import time
from dataclasses import dataclass, field
from pathlib import Path
from typing import IO, Mapping, Sequence

INSTALL_MESSAGE = (
    "bubblewrap (the `bwrap` program) is needed to run untrusted code and is missing or "
    "cannot run here; install it as root with `apt-get update && apt-get install -y bubblewrap` "
    "(Debian/Ubuntu), and run the grader as root."
)

# Top-level system paths: bound read-only when they are folders, recreated when they are
# links (merged /usr: /bin -> usr/bin and so on).
SYSTEM_PATHS: tuple[str, ...] = ("/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32")

# The pieces of /etc that compilers, the dynamic loader and Python read. The rest of /etc
# (keys, shadow files, configuration) stays out.
ETC_PATHS: tuple[str, ...] = (
    "/etc/alternatives",
    "/etc/ld.so.cache",
    "/etc/ld.so.conf",
    "/etc/ld.so.conf.d",
    "/etc/localtime",
    "/etc/passwd",
    "/etc/group",
)

# Environment variables that reach the sandbox from the environment of the process that
# calls prefix(); every other variable present then is removed (it may hold secrets).
# Variables that the process running the prefix adds later (the judge setting
# TSAN_OPTIONS for a child, say) pass through.
KEPT_VARIABLES: tuple[str, ...] = (
    "LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LC_NUMERIC", "LC_COLLATE",
    "LC_TIME", "LC_MONETARY", "TZ", "TERM",
    "ASAN_OPTIONS", "TSAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "MSAN_OPTIONS",
)

# Sandbox uids are taken far above any uid a system hands out, one per prefix() call.
UID_BASE = 1_500_000_000
_uid_counter = itertools.count()
_uid_lock = threading.Lock()

MIB = 1 << 20


class SandboxError(Exception):
    """The sandbox cannot be built (bwrap missing, not root, a path that does not exist)."""


@dataclass(frozen=True)
class Limits:
    """Resource limits of one sandboxed command (and of everything it starts).

    processes:   tasks (processes plus threads) alive at once under the sandbox's uid,
                 the command itself included; fork/clone fails with EAGAIN beyond it.
    file_size:   bytes one file may grow to (RLIMIT_FSIZE); the writer gets SIGXFSZ.
    cpu_seconds: CPU seconds of each process (RLIMIT_CPU): SIGXCPU at the limit, SIGKILL
                 one second later. Wall time is the caller's (see run()).
    memory:      bytes of address space of each process (RLIMIT_AS), or None for no limit:
                 leave it None for sanitizer builds, which reserve terabytes of address space.
    tmp_size:    bytes of the private /tmp (a tmpfs).
    open_files:  file descriptors of each process (RLIMIT_NOFILE).
    """

    processes: int = 256
    file_size: int = 256 * MIB
    cpu_seconds: int = 300
    memory: int | None = None
    tmp_size: int = 256 * MIB
    open_files: int = 1024


def bwrap_path() -> str | None:
    """The bwrap program found on PATH, or None."""
    return shutil.which("bwrap")


_available: bool | None = None


def available() -> bool:
    """True when bwrap is installed, this process is root, and a trivial sandbox runs.

    The answer is computed once per process. When False, show INSTALL_MESSAGE.
    """
    global _available
    if _available is None:
        _available = _probe()
    return _available


def _probe() -> bool:
    """Runs `true` in a minimal sandbox of the kind prefix() builds; True when it works."""
    bwrap = bwrap_path()
    if bwrap is None or os.geteuid() != 0:
        return False
    argv = [bwrap, *_namespace_options(), *_system_options(),
            "--", "setpriv", f"--reuid={UID_BASE}", f"--regid={UID_BASE}", "--clear-groups",
            "true"]
    try:
        done = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=30, check=False)
    except (OSError, subprocess.TimeoutExpired):
        return False
    return done.returncode == 0


def new_uid() -> int:
    """A uid no other sandbox of this process uses, and very likely none of another process.

    It mixes this process's pid with a counter, so sandboxes of concurrent graders do not
    share one process count.
    """
    with _uid_lock:
        n = next(_uid_counter)
    return UID_BASE + (os.getpid() % 100_000) * 1000 + n % 1000


def prefix(*, project: Path, workdir: Path, readable: Sequence[Path] = (),
           hide: Sequence[Path] = (), limits: Limits, cpus: Sequence[int] | None = None,
           uid: int | None = None, env: Mapping[str, str] | None = None) -> list[str]:
    """The argv to put in front of an untrusted command so that it runs sandboxed.

    project:  visible read-only at its own path.
    workdir:  visible read-write at its own path and the command's working folder; this
              call hands the folder itself (not what is already in it) to the sandbox's uid.
    readable: files or folders visible read-only at their own paths.
    hide:     folders masked by an empty read-only folder where they lie inside `project`
              or a `readable` folder (elsewhere they are not visible anyway); `workdir`
              and `readable` paths inside them stay visible.
    limits:   see Limits.
    cpus:     when given, the sandbox is pinned to those processors (taskset).
    uid:      the uid the command runs as (and its gid); a fresh one (new_uid()) when None.
    env:      variables to set inside, on top of PATH, HOME=/tmp, TMPDIR=/tmp and
              PYTHONDONTWRITEBYTECODE=1.

    The command's exit status comes back as bwrap's: its own status, or 128+N when a
    signal N killed it. Raises SandboxError when bwrap is missing, this process is not
    root, or project/workdir/readable paths do not exist.
    """
    bwrap = bwrap_path()
    if bwrap is None:
        raise SandboxError(INSTALL_MESSAGE)
    if os.geteuid() != 0:
        raise SandboxError("the sandbox must be built by root (it drops to a uid of its own)")
    project = _existing(project, "project")
    workdir = _existing(workdir, "workdir")
    if not workdir.is_dir():
        raise SandboxError(f"workdir is not a folder: {workdir}")
    readable = [_existing(p, "readable path") for p in readable]
    if uid is None:
        uid = new_uid()
    os.chown(workdir, uid, uid, follow_symlinks=False)

    argv: list[str] = []
    if cpus is not None:
        if not cpus:
            raise SandboxError("cpus is empty")
        argv += ["taskset", "-c", ",".join(str(c) for c in cpus)]
    made: set[Path] = set()
    argv += [bwrap, *_namespace_options(), *_system_options(), *_python_options(made)]
    argv += ["--perms", "1777", "--size", str(limits.tmp_size), "--tmpfs", "/tmp"]
    argv += _mount("--ro-bind", project, made)
    masked = _masked(hide, [project, *[p for p in readable if p.is_dir()]])
    for path in masked:
        argv += _parents(path, made)
        argv += ["--perms", "0755", "--size", "4096", "--tmpfs", str(path)]
    argv += _mount("--bind", workdir, made)
    for path in readable:
        argv += _mount("--ro-bind", path, made)
    for path in masked:
        argv += ["--remount-ro", str(path)]
    argv += _environment_options(env or {})
    argv += ["--chdir", str(workdir), "--"]
    argv += ["setpriv", f"--reuid={uid}", f"--regid={uid}", "--clear-groups",
             "--inh-caps=-all", "--bounding-set=-all", "--no-new-privs"]
    argv += _prlimit(limits)
    return argv


def _existing(path: Path, what: str) -> Path:
    """The absolute, symlink-free form of `path`; SandboxError when it does not exist."""
    resolved = Path(os.path.realpath(path))
    if not resolved.exists():
        raise SandboxError(f"{what} does not exist: {path}")
    return resolved


def _parents(path: Path, made: set[Path]) -> list[str]:
    """Options that create the folders above `path` with mode 0755 where they do not exist
    yet (bwrap would make them 0700, closed to the sandbox's uid); `made` remembers them."""
    out: list[str] = []
    for parent in reversed(path.parents[:-1]):
        if parent not in made:
            made.add(parent)
            out += ["--perms", "0755", "--dir", str(parent)]
    return out


def _mount(option: str, path: Path, made: set[Path]) -> list[str]:
    """Binds host `path` at the same path inside with `option` (--bind or --ro-bind)."""
    return [*_parents(path, made), option, str(path), str(path)]


def _namespace_options() -> list[str]:
    """Namespaces and process options. No user namespace: as root it would map to root."""
    return ["--unshare-net", "--unshare-pid", "--unshare-ipc", "--unshare-uts",
            "--unshare-cgroup-try", "--hostname", "sandbox",
            "--die-with-parent", "--new-session"]


def _system_options() -> list[str]:
    """Read-only system folders, links, /etc pieces, and fresh /proc and /dev."""
    out: list[str] = []
    for path in SYSTEM_PATHS:
        if os.path.islink(path):
            if os.path.exists(path):
                out += ["--symlink", os.readlink(path), path]
        elif os.path.isdir(path):
            out += ["--ro-bind", path, path]
    for path in ETC_PATHS:
        if os.path.lexists(path):
            out += ["--ro-bind", path, path]
    out += ["--proc", "/proc", "--dev", "/dev"]
    return out


def _python_home() -> Path | None:
    """The installation folder of the Python running this module when it lies outside the
    system folders (pyenv under /root, say), else None."""
    home = Path(os.path.realpath(sys.base_prefix))
    for system in ("/usr",):
        if home == Path(system) or Path(system) in home.parents:
            return None
    return home


def _python_options(made: set[Path]) -> list[str]:
    """Binds this module's Python installation read-only when it lies outside /usr."""
    home = _python_home()
    return [] if home is None else _mount("--ro-bind", home, made)


def _search_path() -> str:
    """PATH inside: this module's Python first (so `python3` is the same interpreter)."""
    dirs = [os.path.dirname(os.path.realpath(sys.executable)),
            "/usr/local/bin", "/usr/bin", "/bin", "/usr/local/sbin", "/usr/sbin", "/sbin"]
    return ":".join(dict.fromkeys(dirs))


def _masked(hide: Sequence[Path], visible: Sequence[Path]) -> list[Path]:
    """The existing folders of `hide` that lie inside (or are) a visible tree, shortest first."""
    out: list[Path] = []
    for raw in hide:
        path = Path(os.path.realpath(raw))
        if not path.is_dir():
            continue
        if any(path == root or root in path.parents for root in visible):
            if path not in out:
                out.append(path)
    return sorted(out, key=lambda p: len(p.parts))


def _environment_options(extra: Mapping[str, str]) -> list[str]:
    """Removes the caller's variables except KEPT_VARIABLES; sets PATH, HOME, TMPDIR..."""
    out: list[str] = []
    for name in sorted(os.environ):
        if name not in KEPT_VARIABLES and name not in extra:
            out += ["--unsetenv", name]
    fixed = {"PATH": _search_path(), "HOME": "/tmp", "TMPDIR": "/tmp",
             "PYTHONDONTWRITEBYTECODE": "1", **extra}
    for name, value in fixed.items():
        out += ["--setenv", name, value]
    return out


def _prlimit(limits: Limits) -> list[str]:
    """The prlimit command that sets `limits` on itself and then runs the command."""
    cpu = limits.cpu_seconds
    out = ["prlimit", f"--nproc={limits.processes}", f"--fsize={limits.file_size}",
           f"--cpu={cpu}:{cpu + 1}", f"--nofile={limits.open_files}", "--core=0"]
    if limits.memory is not None:
        out.append(f"--as={limits.memory}")
    return out + ["--"]


@dataclass
class CompletedRun:
    """What run() saw of one command.

    returncode: the exit status, negative (-N) when signal N killed the started process
                itself; None only if it could not be reaped. A sandboxed command killed by
                signal N shows as 128+N (see sandbox_signal).
    signal:     N when the started process itself died of signal N (the wall-time kill
                gives SIGKILL), else None.
    timed_out:  the wall-time limit passed and run() killed the process group.
    stdout, stderr: what it wrote, cut at max_output bytes each (the *_truncated flags say so).
    wall_seconds: how long it ran, for reports only.
    """

    returncode: int | None
    signal: int | None
    timed_out: bool
    stdout: bytes
    stderr: bytes
    stdout_truncated: bool = False
    stderr_truncated: bool = False
    wall_seconds: float = 0.0

    @property
    def sandbox_signal(self) -> int | None:
        """The signal that killed the sandboxed command, read from bwrap's 128+N status."""
        rc = self.returncode
        if rc is not None and 128 < rc < 128 + 65:
            return rc - 128
        return self.signal


@dataclass
class _Capture:
    """Bytes read from one pipe, the first `limit` of them kept."""

    limit: int
    chunks: list[bytes] = field(default_factory=list)
    kept: int = 0
    truncated: bool = False

    def drain(self, pipe: IO[bytes]) -> None:
        """Reads `pipe` to its end, keeping up to `limit` bytes and discarding the rest."""
        while True:
            chunk = pipe.read1(65536)  # type: ignore[attr-defined]
            if not chunk:
                break
            room = self.limit - self.kept
            if len(chunk) > room:
                self.truncated = True
                chunk = chunk[:max(room, 0)]
            if chunk:
                self.chunks.append(chunk)
                self.kept += len(chunk)
        pipe.close()

    def data(self) -> bytes:
        return b"".join(self.chunks)


def run(argv: Sequence[str], timeout: float, *, input: bytes | None = None,
        cwd: Path | None = None, pass_fds: Sequence[int] = (),
        env: Mapping[str, str] | None = None, max_output: int = 8 * MIB) -> CompletedRun:
    """Runs `argv` in a process group of its own, killing the whole group after `timeout`
    seconds of wall time.

    stdin gets `input` (or /dev/null); stdout and stderr are captured, max_output bytes
    each (more is read and dropped, so the command never blocks on a full pipe).
    `pass_fds` stay open in the child; `env` replaces the environment when given. When argv starts with a prefix(), killing bwrap
    kills every process of the sandbox (--die-with-parent, pid namespace).
    """
    start = time.monotonic()
    proc = subprocess.Popen(list(argv), stdin=subprocess.PIPE if input is not None else subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=cwd,
                            pass_fds=tuple(pass_fds), env=None if env is None else dict(env),
                            start_new_session=True)
    out, err = _Capture(max_output), _Capture(max_output)
    readers = [threading.Thread(target=out.drain, args=(proc.stdout,), daemon=True),
               threading.Thread(target=err.drain, args=(proc.stderr,), daemon=True)]
    for reader in readers:
        reader.start()
    if input is not None:
        threading.Thread(target=_feed, args=(proc.stdin, input), daemon=True).start()
    timed_out = False
    try:
        proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        timed_out = True
    finally:
        _kill_group(proc.pid)
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        pass
    for reader in readers:
        # A process that left the group may still hold a pipe; do not wait for it forever.
        reader.join(timeout=5)
    rc = proc.returncode
    return CompletedRun(returncode=rc, signal=-rc if rc is not None and rc < 0 else None,
                        timed_out=timed_out, stdout=out.data(), stderr=err.data(),
                        stdout_truncated=out.truncated, stderr_truncated=err.truncated,
                        wall_seconds=time.monotonic() - start)


def _feed(pipe: IO[bytes] | None, data: bytes) -> None:
    """Writes `data` to the child's stdin and closes it; a child that stops reading is fine."""
    if pipe is None:
        return
    try:
        pipe.write(data)
    except (BrokenPipeError, OSError):
        pass
    finally:
        try:
            pipe.close()
        except OSError:
            pass


def _kill_group(pgid: int) -> None:
    """SIGKILLs process group `pgid` (which run() made equal to the child's pid); a group
    already gone is fine."""
    try:
        os.killpg(pgid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass
