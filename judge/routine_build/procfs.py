"""What /proc shows of the processes on this machine, read in one place: a
process's state, parent, group and session, its children, the tree below it,
its resident memory and the memfd files it holds.

Every reader answers for this moment only, and a process that ends while it
is read is skipped, never an error. It imports nothing but os, so that the
sandbox's watchdog, which starts for every sandboxed command, may use it at
no cost; osops.py (the child processes of the build and of the grader) and
grader/watchdog.py read /proc through it alone. Importable by its plain name
from the folder it lies in, as osops.py is: the kit folder carries it.
"""

from __future__ import annotations

import os

_PAGE = os.sysconf("SC_PAGE_SIZE")


def stat(pid: int) -> tuple[str, int, int, int] | None:
    """(state, parent, group, session) of process pid from /proc/PID/stat,
    or None when it is gone. The command's name, in parentheses, may hold
    blanks and parentheses itself: the fields start after the last one."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            fields = f.read().rsplit(b")", 1)[1].split()
        return (fields[0].decode(), int(fields[1]), int(fields[2]),
                int(fields[3]))
    except (OSError, IndexError, ValueError):
        return None


def ended(pid: int) -> bool:
    """True when process pid is gone or only a zombie (it runs nothing any
    more)."""
    st = stat(pid)
    return st is None or st[0] in ("Z", "X")


def pids() -> list[int]:
    """Every process that /proc lists now."""
    try:
        names = os.listdir("/proc")
    except OSError:
        return []
    return [int(name) for name in names if name.isdigit()]


def children(pid: int) -> list[int]:
    """The children of process pid (of any of its threads)."""
    out: list[int] = []
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return out
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/children", "rb") as f:
                out.extend(int(word) for word in f.read().split())
        except (OSError, ValueError):
            pass
    return out


def descendants(root: int) -> list[int]:
    """Every process below root (not root itself), depth first."""
    out: list[int] = []
    stack = children(root)
    while stack:
        pid = stack.pop()
        out.append(pid)
        stack.extend(children(pid))
    return out


def resident(pids: list[int]) -> int:
    """Bytes resident in memory of pids added up, from /proc/PID/statm
    (shared pages count once per process)."""
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/statm", "rb") as f:
                total += int(f.read().split()[1]) * _PAGE
        except (OSError, ValueError, IndexError):
            pass
    return total


def memory_files(pids: list[int]) -> int:
    """Bytes held by the memfd files that pids have open, each file once:
    memory that is in no resident size until it is mapped."""
    seen: set[tuple[int, int]] = set()
    total = 0
    for pid in pids:
        folder = f"/proc/{pid}/fd"
        try:
            fds = os.listdir(folder)
        except OSError:
            continue
        for fd in fds:
            try:
                if not os.readlink(f"{folder}/{fd}").startswith("/memfd:"):
                    continue
                st = os.stat(f"{folder}/{fd}")
            except OSError:
                continue
            if (st.st_dev, st.st_ino) not in seen:
                seen.add((st.st_dev, st.st_ino))
                total += st.st_blocks * 512
    return total
