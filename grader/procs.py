# Starting the grader's children: each in a process group of its own, pinned
# to given processors, its output in a log file, killed (whole group) when its
# time passes. Every live group is registered, so that an interrupted grader
# can stop them all before it exits.
from __future__ import annotations

import os
import signal
import subprocess
import threading
import time
from dataclasses import dataclass
from pathlib import Path
from typing import Mapping, Sequence

_live: dict[int, subprocess.Popen] = {}
_lock = threading.Lock()
_stopping = threading.Event()


@dataclass
class Finished:
    status: int | None    # exit status; -N when signal N killed it
    timed_out: bool
    seconds: float


class Stopped(Exception):
    """The grader is being stopped: no new child may start."""


def pinned(argv: Sequence[str], cpus: Sequence[int] | None) -> list[str]:
    """ARGV run on CPUS only (taskset; children inherit it), or ARGV as it is
    when CPUS is None. Either way the child gets SIGKILL when the grader dies
    (setpriv --pdeathsig), so that a grader killed without warning (kill -9)
    leaves no judge behind to write into a folder a rerun is using."""
    out = ["setpriv", "--pdeathsig", "KILL"]
    if cpus is not None:
        out += ["taskset", "-c", ",".join(str(c) for c in sorted(cpus))]
    return out + list(argv)


def run(argv: Sequence[str], *, log: Path, timeout: float, cpus: Sequence[int] | None = None,
        cwd: Path | None = None, env: Mapping[str, str] | None = None) -> Finished:
    """Run ARGV (pinned to CPUS) with stdin from /dev/null and stdout+stderr
    appended to LOG; after TIMEOUT seconds, or when stop_all() is called,
    its whole process group is killed. Raises Stopped when stop_all() came
    first."""
    start = time.monotonic()
    log.parent.mkdir(parents=True, exist_ok=True)
    with open(log, "ab") as out:
        with _lock:
            if _stopping.is_set():
                raise Stopped()
            proc = subprocess.Popen(pinned(argv, cpus), stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=subprocess.STDOUT, cwd=cwd,
                                    env=dict(env) if env is not None else None,
                                    start_new_session=True)
            _live[proc.pid] = proc
    timed_out = False
    try:
        proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        timed_out = True
    finally:
        _kill_group(proc.pid, signal.SIGKILL)
        proc.wait()
        with _lock:
            _live.pop(proc.pid, None)
    if _stopping.is_set():
        raise Stopped()
    return Finished(status=proc.returncode, timed_out=timed_out, seconds=time.monotonic() - start)


def _kill_group(pgid: int, sig: int) -> None:
    try:
        os.killpg(pgid, sig)
    except (ProcessLookupError, PermissionError):
        pass


def stop_all(grace: float = 1.0) -> None:
    """Stop every live child and forbid new ones: SIGTERM to each group (the
    judge then stops its own children), SIGKILL after GRACE seconds."""
    with _lock:
        _stopping.set()
        groups = list(_live)
    for pgid in groups:
        _kill_group(pgid, signal.SIGTERM)
    deadline = time.monotonic() + grace
    while time.monotonic() < deadline:
        with _lock:
            if not _live:
                return
        time.sleep(0.05)
    with _lock:
        groups = list(_live)
    for pgid in groups:
        _kill_group(pgid, signal.SIGKILL)
