"""Starting the grader's children: each in a session and process group of its
own, under a keeper (judge/routine_build/osops.py) that is their subreaper,
pinned to given processors, its output in a log file, killed when its time
passes. Every live child is registered, so that an interrupted grader can
stop them all before it exits; and whatever a child leaves behind when it
ends, in its group or not (the judge gives each runner a group of its own),
is killed with it.
"""

from __future__ import annotations

import threading
import time
from dataclasses import dataclass
from pathlib import Path
from typing import Mapping, Sequence

from judge.routine_build import osops

_live: dict[int, osops.Child] = {}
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
    when CPUS is None. Either way the child gets SIGKILL when its parent dies
    (setpriv --pdeathsig): run()'s keeper, which itself ends the child and all
    below it when the grader dies, so that a grader killed without warning
    (kill -9) leaves no judge behind to write into a folder a rerun is using."""
    out = ["setpriv", "--pdeathsig", "KILL"]
    if cpus is not None:
        out += ["taskset", "-c", ",".join(str(c) for c in sorted(cpus))]
    return out + list(argv)


def run(argv: Sequence[str], *, log: Path, timeout: float, cpus: Sequence[int] | None = None,
        cwd: Path | None = None, env: Mapping[str, str] | None = None) -> Finished:
    """Run ARGV (pinned to CPUS) with stdin from /dev/null and stdout+stderr
    appended to LOG; after TIMEOUT seconds, or when stop_all() is called,
    it is killed with everything it started. Raises Stopped when stop_all()
    came first."""
    start = time.monotonic()
    log.parent.mkdir(parents=True, exist_ok=True)
    with open(log, "ab") as out:
        with _lock:
            if _stopping.is_set():
                raise Stopped()
            child = osops.start(pinned(argv, cpus), stdout=out, stderr=osops.STDOUT,
                                cwd=None if cwd is None else str(cwd), env=env, reaper=True)
            _live[child.pid] = child
    done: osops.Ran | None = None
    try:
        done = child.finish(timeout)
    finally:
        if done is None:
            # The grader's signal handler raised in this thread: the child
            # must not outlive the run that no one waits for any more.
            child.end()
            child.finish(0)
        with _lock:
            _live.pop(child.pid, None)
    if _stopping.is_set():
        raise Stopped()
    return Finished(status=done.returncode, timed_out=done.timed_out,
                    seconds=time.monotonic() - start)


def stop_all(grace: float = 1.0) -> None:
    """Stop every live child and forbid new ones: SIGTERM to each (its keeper
    passes it on to the command's group, so that a judge that handles it may
    stop its own children), then, after GRACE seconds, each still there is
    killed with everything below it, whether it handled SIGTERM or not.
    Returns once they are all gone (or after osops.KEEPER_SECONDS more)."""
    with _lock:
        _stopping.set()
        children = list(_live.values())
    for child in children:
        child.stop()
    if _wait_none_live(grace):
        return
    with _lock:
        children = list(_live.values())
    ends = [threading.Thread(target=child.end, daemon=True) for child in children]
    for end in ends:
        end.start()
    for end in ends:
        end.join(osops.KEEPER_SECONDS)
    _wait_none_live(osops.KEEPER_SECONDS)


def _wait_none_live(seconds: float) -> bool:
    """Waits up to SECONDS for every run() to return; True when none is left."""
    deadline = time.monotonic() + seconds
    while True:
        with _lock:
            if not _live:
                return True
        if time.monotonic() >= deadline:
            return False
        time.sleep(0.05)
