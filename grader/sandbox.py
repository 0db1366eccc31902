"""The sandbox every untrusted step of grading runs in: bubblewrap plus resource limits.

`prefix()` gives the argv to put in front of an untrusted command (the compile step, the
routine's runners, the course program); `run()` starts a command with a wall-time limit,
captures its output and kills everything it started when it ends.

What the sandboxed command sees and may do:
  * no network: an empty network namespace (only its own loopback), so neither the host's
    127.0.0.1 nor any outside address nor a name server can be reached; its own pid, ipc,
    uts and cgroup namespaces;
  * its own session (--new-session): it has no controlling terminal to push input into;
  * the system folders (/usr and the /bin, /lib... links into it), the few files of /etc
    that the loader and the compilers read (not /etc/passwd, /etc/shadow, keys...), the
    Python installation that runs this module, and nothing else of the host, all
    read-only: no /root, no /home, no host /tmp, no /sys, no /run;
  * `project` read-only at its own path, with the folders in `hide` inside it masked by
    empty read-only folders; each path in `readable` read-only at its own path (a
    `readable` file inside a hidden folder stays visible, alone in it);
  * `workdir` writable at its own path (the only writable host folder), a private /tmp
    (tmpfs of `Limits.tmp_size` bytes), a private /dev and /proc;
  * no capabilities and no_new_privs, and a process count of its own, so that the process
    limit (RLIMIT_NPROC counts the tasks of a uid, threads included) counts only this
    sandbox's tasks. How depends on who builds it:
      - root: a uid of its own. Root is exempt from RLIMIT_NPROC, and a user namespace made
        by root maps back to root, so the uid change is done inside the sandbox with
        `setpriv` after bwrap (running as real root) has built the mounts;
      - an ordinary user: a user namespace of its own (bwrap --unshare-user), the user's uid
        inside. Since Linux 5.14 the kernel counts a uid's tasks apart in each user
        namespace (and in its parents too, so the sandbox's tasks still count against the
        user's own limit): the sandbox's limit holds its tasks alone, and neither the
        grader's nor the user's other processes count against it. Older kernels count all
        of a user's tasks together, so the sandbox refuses to start there;
  * rlimits set by `prlimit` just before the command: tasks, file size, CPU time, open
    files, no core files, and the address space when `Limits.memory` is set;
  * only the environment variables of KEPT_VARIABLES (locale, terminal, sanitizer options)
    plus PATH, HOME=/tmp, TMPDIR=/tmp, PYTHONDONTWRITEBYTECODE=1 and prefix()'s `env`;
  * a watchdog on the host (grader/watchdog.py, first in the prefix) that kills the
    whole sandbox when its wall time, its resident memory or the size of `workdir` passes
    its limit, and then prints one line starting with "sandbox: " on stderr; it also gives
    the sandbox a new, empty session keyring (the caller's keys, which any process holding
    the caller's keyring could read, stay out; the user keyring is the user namespace's own).

What the command leaves in `workdir` is untrusted: a link there may point at any host
path (a secret, say), so whoever reads those files afterwards on the host, as root, must
not follow links (O_NOFOLLOW, or check it is a regular file first) nor trust their size.

Processes: every process the command starts dies when the command ends (bwrap is pid 1 of
the namespace; when it exits the kernel kills the rest, a setsid daemon included), and
when the process that ran the prefix dies, SIGKILL included (the watchdog dies with its
parent, bwrap with the watchdog, everything with bwrap).

Memory: RLIMIT_AS (`Limits.memory`) breaks ThreadSanitizer and AddressSanitizer builds,
which reserve terabytes of address space up front, so use it only for the compiler and
plain builds. `Limits.resident_memory` works for every build: the watchdog sums the
resident memory of the sandbox's processes every 0.05 s (it finds new processes, and the
memfd files they hold, within 0.25 s) and kills the sandbox when the sum passes the limit,
so a fast allocator may overshoot by what it touches in one interval. System V shared
memory and message queues are switched off in the sandbox's ipc namespace; the kernel's
own buffers (pipes, sockets) are not counted. A cgroup memory limit is not used: on the
grading machines the memory controller is cgroup v1 (no cgroup v2 memory controller) and
its cgroups belong to the machine's own supervisor. Files in the private /tmp live in
memory too but are bounded apart, by `Limits.tmp_size`. The watchdog costs ~1-2% of one
processor while a 70-thread program runs; when the caller pins the whole prefix (the judge
for its timed part), that is taken from the pinned processors.

Exit status of a prefixed command: the command's own status; 128+N when a signal N killed
it (SIGXCPU = 152 at the CPU limit, SIGXFSZ = 153 at the file size limit, SIGKILL = 137
when the kernel killed it); 137 with a "sandbox: ..." line on stderr when the watchdog
killed the sandbox for its wall time, memory or work folder size.

Runs as root or as an ordinary user (who needs unprivileged user namespaces and Linux 5.14
or later). `python3 grader/sandbox.py --check` says whether the sandbox runs on this
machine, and if not, why (refusal()).

Use:
    if not sandbox.available():
        sys.exit(str(sandbox.refusal()))
    argv = sandbox.prefix(project=ROOT, workdir=WORK, readable=[ROUTINE],
                          hide=[SUBMISSIONS, RESULTS], limits=sandbox.Limits())
    done = sandbox.run([*argv, "python3", "judge/routine_build/build_routine.py", ...],
                       timeout=600)
    done.returncode, done.stdout, done.timed_out, done.limit_passed  # "memory", ...
or hand `argv` to the judge as its `-- PREFIX...`.
"""

from __future__ import annotations

import itertools
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import threading
from dataclasses import dataclass
from pathlib import Path
from typing import Mapping, Sequence

if not __package__:
    # Run as a program (--check): the project's folder is not on the path yet.
    sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.realpath(__file__))))
from judge.routine_build import osops  # noqa: E402

from grader.messages import t  # noqa: E402
from grader.watchdog import MIB, WATCHDOG_REASONS, WATCHDOG_STATUS  # noqa: E402

GIB = 1 << 30

# The watchdog, run as a program of its own at the head of a watched sandbox's prefix.
_WATCHDOG = os.path.join(os.path.dirname(os.path.realpath(__file__)), "watchdog.py")

# Where the kernel's settings are read when the sandbox cannot start (a module constant, so
# that a test may point it at settings of its own making).
PROC_SYS = Path("/proc/sys")

# The first Linux release that counts a uid's tasks apart in each user namespace: what an
# ordinary user's sandbox needs for its process limit.
NPROC_PER_NAMESPACE = (5, 14)

# Why the sandbox may not start (Refusal.kind), in the order they are looked for.
REFUSALS: tuple[str, ...] = ("missing", "not_runnable", "old_kernel", "userns_off",
                             "apparmor", "userns_limit", "failed")

# Top-level system paths: bound read-only when they are folders, recreated when they are
# links (merged /usr: /bin -> usr/bin and so on).
SYSTEM_PATHS: tuple[str, ...] = ("/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32")

# The pieces of /etc that compilers, the dynamic loader and Python read. The rest of /etc
# (accounts, keys, shadow files, configuration) stays out: a routine could otherwise
# `#include` it and read it in the compiler's error messages.
ETC_PATHS: tuple[str, ...] = (
    "/etc/alternatives",
    "/etc/ld.so.cache",
    "/etc/ld.so.conf",
    "/etc/ld.so.conf.d",
    "/etc/localtime",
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

class SandboxError(Exception):
    """The sandbox cannot be built (bwrap missing, a kernel too old for an ordinary user's
    sandbox, a path that does not exist)."""


@dataclass(frozen=True)
class Limits:
    """Resource limits of one sandboxed command (and of everything it starts).

    processes:    tasks (processes plus threads) alive at once under the sandbox's uid,
                  the command itself included; fork/clone fails with EAGAIN beyond it.
                  256: the judge's runner starts ~70 threads, the sanitizer runtimes a few
                  more, a compile a handful of processes; a fork bomb stops at 256.
                  Root's sandboxes running at once with one uid share this count; each
                  sandbox of an ordinary user has its own (its own user namespace).
    file_size:    bytes one file may grow to (RLIMIT_FSIZE); the writer gets SIGXFSZ.
                  64 MiB: objects and executables, sanitized ones too, are a few MB.
    cpu_seconds:  CPU seconds of each process, all its threads added (RLIMIT_CPU): SIGXCPU
                  at the limit, SIGKILL one second later. A parallel program uses CPU
                  seconds much faster than wall seconds, hence the generous default.
    memory:       bytes of address space of each process (RLIMIT_AS), or None for no
                  limit: leave it None for sanitizer builds, which reserve terabytes of
                  address space; fine for the compiler and plain builds.
    tmp_size:     bytes of the private /tmp (a tmpfs, in memory); writes past it fail
                  with ENOSPC. 128 MiB: the compiler's temporary files are a few MB.
    open_files:   file descriptors of each process (RLIMIT_NOFILE).
    wall_seconds: wall seconds the whole sandbox may live (watchdog), or None. A backstop
                  (15 minutes) for callers with a timeout of their own (run(), the judge).
    resident_memory: bytes in memory of all the sandbox's processes together, memfd
                  files included (watchdog), or None. Works with sanitizer builds. 2 GiB:
                  a compile takes ~100 MB, a ThreadSanitizer run with 70 threads ~80 MB,
                  and several sandboxes run at once on a 24 GiB machine.
    workdir_size: bytes that `workdir` may hold in all (watchdog), or None: RLIMIT_FSIZE
                  bounds one file, this bounds many. 512 MiB: a build's objects and four
                  executables take tens of MB.
    workdir_files: files and folders that `workdir` may hold (watchdog), or None.

    The watchdog runs when any of the last four is not None (see watched()).
    """

    processes: int = 256
    file_size: int = 64 * MIB
    cpu_seconds: int = 600
    memory: int | None = None
    tmp_size: int = 128 * MIB
    open_files: int = 1024
    wall_seconds: float | None = 900.0
    resident_memory: int | None = 2 * GIB
    workdir_size: int | None = 512 * MIB
    workdir_files: int | None = 10_000

    def watched(self) -> bool:
        """True when a limit needs the watchdog."""
        return any(v is not None for v in (self.wall_seconds, self.resident_memory,
                                           self.workdir_size, self.workdir_files))


def bwrap_path() -> str | None:
    """The file named bwrap first found on PATH, executable or not (one that this user may
    not run is still there: refusal() says so), or None."""
    for folder in os.environ.get("PATH", os.defpath).split(os.pathsep):
        candidate = os.path.join(folder or ".", "bwrap")
        if os.path.isfile(candidate):
            return candidate
    return None


def building_as_root() -> bool:
    """True when the sandbox is built the root way (a uid of its own), else the ordinary
    user's way (a user namespace of its own)."""
    return os.geteuid() == 0


def kernel_release() -> str:
    """This kernel's release, as uname gives it (5.15.0-91-generic, 6.1.0-18-amd64...)."""
    return os.uname().release


def counts_per_namespace(release: str) -> bool:
    """True when a kernel of `release` keeps a uid's task count apart in each user
    namespace (Linux 5.14 and later); False for older ones and releases it cannot read."""
    numbers = release.split("-", 1)[0].split(".")
    try:
        version = (int(numbers[0]), int(numbers[1]))
    except (IndexError, ValueError):
        return False
    return version >= NPROC_PER_NAMESPACE


@dataclass(frozen=True)
class Refusal:
    """Why the sandbox cannot start here.

    kind:   one of REFUSALS: bwrap is not on PATH; it is there but this user cannot run it;
            this kernel counts a user's tasks all together (before Linux 5.14; ordinary
            users only); unprivileged user namespaces are off
            (kernel.unprivileged_userns_clone=0, older Debian kernels); AppArmor refuses
            them to programs without a profile that allows them
            (kernel.apparmor_restrict_unprivileged_userns=1, Ubuntu 23.10 and later); the
            limit of user namespaces is reached (user.max_user_namespaces); or bwrap failed
            for another reason.
    bwrap:  the bwrap found ("" when missing).
    detail: what the system said: the kernel's release, the setting's value, bwrap's error.
    """

    kind: str
    bwrap: str = ""
    detail: str = ""

    def sentence(self, lang: str) -> str:
        """What to tell the one who runs the grader, in `lang`: why, and what to do."""
        return t(lang, f"no_sandbox_{self.kind}", bwrap=self.bwrap, detail=self.detail)

    def __str__(self) -> str:
        return self.sentence("en")


_refusal: list[Refusal | None] = []


def available() -> bool:
    """True when a trivial command runs in a sandbox built by prefix() with the default
    limits. Computed once per process; when False, refusal() says why."""
    return refusal() is None


def refusal() -> Refusal | None:
    """Why the sandbox cannot start here, or None when it can (computed once per process)."""
    if not _refusal:
        _refusal.append(diagnose())
    return _refusal[0]


def diagnose() -> Refusal | None:
    """Tries the sandbox now: None when it runs, else why it does not. The kernel's
    settings are read only after bwrap failed, to tell why: a setting that would refuse
    what this sandbox does not use (user namespaces, for root) is no reason."""
    bwrap = bwrap_path()
    if bwrap is None:
        return Refusal("missing")
    try:
        version = subprocess.run([bwrap, "--version"], stdin=subprocess.DEVNULL,
                                 capture_output=True, timeout=30, check=False)
    except OSError as error:
        return Refusal("not_runnable", bwrap, error.strerror or str(error))
    except subprocess.TimeoutExpired:
        return Refusal("not_runnable", bwrap, "bwrap --version did not answer within 30 s")
    if version.returncode != 0:
        return Refusal("not_runnable", bwrap, _last_line(version.stderr + version.stdout))
    root = building_as_root()
    if not root and not counts_per_namespace(kernel_release()):
        return Refusal("old_kernel", bwrap, kernel_release())
    said = _probe()
    if said is None:
        return None
    # Both settings refuse with EPERM or EACCES; bwrap failing otherwise fails for another reason.
    refused = "ermission" in said or "not permitted" in said
    if not root:
        if refused and _setting("kernel/unprivileged_userns_clone") == "0":
            return Refusal("userns_off", bwrap, "kernel.unprivileged_userns_clone=0")
        if refused and _setting("kernel/apparmor_restrict_unprivileged_userns") == "1":
            return Refusal("apparmor", bwrap, "kernel.apparmor_restrict_unprivileged_userns=1")
        limit = _setting("user/max_user_namespaces")
        if limit == "0" or "ENOSPC" in said or "No space left on device" in said:
            return Refusal("userns_limit", bwrap, f"user.max_user_namespaces={limit or '?'}")
    return Refusal("failed", bwrap, said)


def _setting(name: str) -> str | None:
    """The kernel setting PROC_SYS/`name` (kernel/..., user/...), stripped; None when this
    kernel has no such setting or it cannot be read."""
    try:
        return (PROC_SYS / name).read_text(encoding="ascii", errors="replace").strip()
    except OSError:
        return None


def _last_line(output: bytes) -> str:
    """The last non-empty line of a program's output, or "(no message)"."""
    lines = [line.strip() for line in output.decode("utf-8", "replace").splitlines()]
    lines = [line for line in lines if line]
    return lines[-1] if lines else "(no message)"


def _probe() -> str | None:
    """Runs `true` in a sandbox of prefix()'s making over a scratch folder: None when it
    works, else what went wrong (bwrap's last line on stderr, say)."""
    try:
        with tempfile.TemporaryDirectory(prefix="sandbox-probe-") as scratch:
            argv = prefix(project=Path(scratch), workdir=Path(scratch), limits=Limits())
            done = subprocess.run([*argv, "true"], stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                  timeout=30, check=False)
    except (OSError, SandboxError) as error:
        return str(error)
    except subprocess.TimeoutExpired:
        return "a trivial command did not end within 30 s in the sandbox"
    return None if done.returncode == 0 else _last_line(done.stderr)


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
    workdir:  visible read-write at its own path and the command's working folder. Built
              by root, this call hands the folder itself (not what is already in it) to the
              sandbox's uid, so sandboxes that use one work folder at the same time must be
              given the same `uid`; files it made stay owned by that uid. Built by an
              ordinary user, the command runs with that user's uid and its files are the
              user's. Whatever the command leaves there (or replaces there) later commands
              see.
    readable: files or folders visible read-only at their own paths.
    hide:     folders masked by an empty read-only folder where they lie inside `project`
              or a `readable` folder (elsewhere they are not visible anyway); `workdir`
              and `readable` paths inside them stay visible.
    limits:   see Limits.
    cpus:     when given, the sandbox is pinned to those processors (taskset).
    uid:      the uid the command runs as (and its gid) when root builds the sandbox; a
              fresh one (new_uid()) when None. An ordinary user's sandbox runs as that user
              (in a user namespace of its own) and ignores it.
    env:      variables to set inside, on top of PATH, HOME=/tmp, TMPDIR=/tmp and
              PYTHONDONTWRITEBYTECODE=1.

    The argv's first word is this Python running grader/watchdog.py when
    limits.watched(), else taskset or bwrap. Exit status: see the module's docstring.
    Raises SandboxError when bwrap is missing, this kernel cannot keep an ordinary user's
    sandbox to a process count of its own (refusal() tells more), or
    project/workdir/readable paths do not exist.
    """
    bwrap = bwrap_path()
    if bwrap is None:
        raise SandboxError(str(Refusal("missing")))
    root = building_as_root()
    if not root and not counts_per_namespace(kernel_release()):
        raise SandboxError(str(Refusal("old_kernel", bwrap, kernel_release())))
    project = _existing(project, "project")
    workdir = _existing(workdir, "workdir")
    if not workdir.is_dir():
        raise SandboxError(f"workdir is not a folder: {workdir}")
    readable = [_existing(p, "readable path") for p in readable]
    if root:
        if uid is None:
            uid = new_uid()
        os.chown(workdir, uid, uid, follow_symlinks=False)

    argv: list[str] = _watchdog(limits, workdir)
    if cpus is not None:
        if not cpus:
            raise SandboxError("cpus is empty")
        argv += ["taskset", "-c", ",".join(str(c) for c in cpus)]
    made: set[Path] = set()
    argv += [bwrap, *_namespace_options(root), *_system_options(), *_python_options(made)]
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
    argv += ["--chdir", str(workdir), "--", "sh", "-c", _IPC_SCRIPT, "sandbox-ipc"]
    if root:
        argv += ["setpriv", f"--reuid={uid}", f"--regid={uid}", "--clear-groups",
                 "--inh-caps=-all", "--bounding-set=-all", "--no-new-privs"]
    # An ordinary user's bwrap leaves the command no capabilities, an empty bounding set
    # and no_new_privs already, and cannot change its uid nor its groups.
    argv += _prlimit(limits, root)
    return argv


# Run inside the sandbox's own ipc namespace before the command (as root just before the
# uid is dropped; as an ordinary user, who owns that namespace's settings through the user
# namespace bwrap made): no System V shared memory segments or message queues there, memory
# that no process's resident size would show. (A kernel that keeps /proc/sys read-only
# leaves them as they are.)
_IPC_SCRIPT = ('{ echo 0 > /proc/sys/kernel/shmmni; echo 0 > /proc/sys/kernel/msgmni; } '
               '2>/dev/null; exec "$@"')


def remove_tree(path: Path) -> None:
    """Removes `path` and everything in it, as far as it can (errors are ignored), whatever
    modes a sandboxed command left on the folders it made there: an ordinary user's sandbox
    runs with that user's uid, so a folder it closed (chmod 0) would stop the user's own
    removal, and the next grading of that routine with it. Links are removed, never
    followed. Call it once nothing of the sandbox runs any more."""
    if os.path.isdir(path) and not os.path.islink(path):
        # Top-down: each folder is opened up before the walk lists what is in it.
        _open_up(str(path))
        for top, dirs, _ in os.walk(path):
            for name in dirs:
                folder = os.path.join(top, name)
                if not os.path.islink(folder):
                    _open_up(folder)
    shutil.rmtree(path, ignore_errors=True)


def _open_up(folder: str) -> None:
    """Gives the owner every permission on `folder` (a folder, not a link), if it can."""
    try:
        os.chmod(folder, 0o700)
    except OSError:
        pass


def _watchdog(limits: Limits, workdir: Path) -> list[str]:
    """The argv that starts the watchdog (grader/watchdog.py) for `limits`, or []."""
    if not limits.watched():
        return []
    out = [sys.executable, "-I", "-S", _WATCHDOG]
    if limits.wall_seconds is not None:
        out += ["--wall", repr(float(limits.wall_seconds))]
    if limits.resident_memory is not None:
        out += ["--resident", str(limits.resident_memory)]
    if limits.workdir_size is not None or limits.workdir_files is not None:
        out += ["--dir", str(workdir)]
    if limits.workdir_size is not None:
        out += ["--dir-bytes", str(limits.workdir_size)]
    if limits.workdir_files is not None:
        out += ["--dir-files", str(limits.workdir_files)]
    return out + ["--"]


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


def _namespace_options(root: bool) -> list[str]:
    """Namespaces and process options. A user namespace only for an ordinary user: its
    process count of its own. Made by root it would map back to root, who is exempt from
    the process limit (root's sandbox takes a uid of its own instead)."""
    return [*([] if root else ["--unshare-user"]),
            "--unshare-net", "--unshare-pid", "--unshare-ipc", "--unshare-uts",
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
    # bwrap makes missing folders 0700, which would close /etc to the sandbox's uid.
    out += ["--perms", "0755", "--dir", "/etc"]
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


def _prlimit(limits: Limits, root: bool) -> list[str]:
    """The prlimit command that sets `limits` on itself and then runs the command. An
    ordinary user cannot raise a hard limit: where the user's own is lower, it stays."""

    def capped(resource_id: int, value: int) -> int:
        if root:
            return value
        hard = resource.getrlimit(resource_id)[1]
        return value if hard == resource.RLIM_INFINITY else min(value, hard)

    cpu = capped(resource.RLIMIT_CPU, limits.cpu_seconds + 1)
    out = ["prlimit", f"--nproc={capped(resource.RLIMIT_NPROC, limits.processes)}",
           f"--fsize={capped(resource.RLIMIT_FSIZE, limits.file_size)}",
           f"--cpu={min(limits.cpu_seconds, cpu)}:{cpu}",
           f"--nofile={capped(resource.RLIMIT_NOFILE, limits.open_files)}", "--core=0"]
    if limits.memory is not None:
        out.append(f"--as={capped(resource.RLIMIT_AS, limits.memory)}")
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

    @property
    def limit_passed(self) -> str | None:
        """"wall", "memory" or "workdir" when the watchdog killed the sandbox for that
        limit (its status and its last line on stderr say so), else None. The command
        could fake it, but only to its own harm."""
        if self.returncode != WATCHDOG_STATUS:
            return None
        lines = self.stderr.rstrip(b"\n").rsplit(b"\n", 1)
        last = lines[-1].decode("utf-8", "replace")
        for reason in WATCHDOG_REASONS:
            if last.startswith(f"sandbox: {reason}:"):
                return reason
        return None


def run(argv: Sequence[str], timeout: float, *, input: bytes | None = None,
        cwd: Path | None = None, pass_fds: Sequence[int] = (),
        env: Mapping[str, str] | None = None, max_output: int = 8 * MIB) -> CompletedRun:
    """Runs `argv` in a process group of its own, killing the whole group after `timeout`
    seconds of wall time, and with it, when it ends, whatever it left (see
    judge/routine_build/osops.py).

    stdin gets `input` (or /dev/null); stdout and stderr are captured, max_output bytes
    each (more is read and dropped, so the command never blocks on a full pipe).
    `pass_fds` stay open in the child (through the watchdog and bwrap too); `env` replaces
    the environment when given. When argv starts with a prefix(), the group's SIGKILL
    reaches the watchdog and bwrap, and with them every process of the sandbox.
    """
    done = osops.run(list(argv), timeout, input=input, cwd=None if cwd is None else str(cwd),
                     pass_fds=pass_fds, env=env, cap=max_output)
    rc = done.returncode
    return CompletedRun(returncode=rc, signal=-rc if rc is not None and rc < 0 else None,
                        timed_out=done.timed_out, stdout=done.stdout, stderr=done.stderr,
                        stdout_truncated=done.stdout_dropped > 0,
                        stderr_truncated=done.stderr_dropped > 0,
                        wall_seconds=done.seconds)


def main(args: Sequence[str]) -> int:
    """`sandbox.py --check`: says whether the sandbox can run here (exit 0) or why not and
    what to do (exit 1)."""
    if list(args) == ["--check"]:
        why = refusal()
        if why is None:
            print("sandbox: bwrap runs here")
            return 0
        print(why, file=sys.stderr)
        return 1
    print("usage: sandbox.py --check", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
