"""Ctrl-C and SIGTERM: every child group is stopped, and the grading unwinds
with Interrupted to save what is finished.
"""

from __future__ import annotations

import signal
import threading
from typing import Any

from grader import procs


class Interrupted(Exception):
    def __init__(self, signum: int) -> None:
        super().__init__(signum)
        self.signum = signum


_seen: list[int] = []


def on_signal(signum: int, _frame: Any) -> None:
    """Ctrl-C or SIGTERM: stop every child group; the main loop then unwinds."""
    if not _seen:
        _seen.append(signum)
        threading.Thread(target=procs.stop_all, daemon=True).start()
        raise Interrupted(signum)


def first_signal() -> int:
    """The signal that stopped the grading (SIGTERM when none was seen here)."""
    return _seen[0] if _seen else signal.SIGTERM


def forget() -> None:
    """A new grading in this process: no signal seen yet."""
    _seen.clear()
