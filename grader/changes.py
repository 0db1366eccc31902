"""What is new since the last run into a results folder: a routine that the
results never graded (a file handed in late), and one whose content differs
from what its verdict was made from (a file handed in again). Each is marked
with the time its entry was last changed, on the terminal and in
summary.html, so that no late file is graded unnoticed.

The content decides, as it decides what is graded again: a file touched
but not changed keeps its verdict, and no mark. A mark stays until the
routine is graded (a run cut short, or --only, leaves it for the next).
RESULTS/.seen.json keeps what the last run saw, so that the routines an
interrupted first run did not reach are not taken for new ones.
"""

from __future__ import annotations

import json
import time
from dataclasses import dataclass
from pathlib import Path
from typing import Callable, Sequence

from grader.submissions import Routine

SEEN = ".seen.json"
NEW, CHANGED = "new", "changed"
# The mark of each kind in the terminal's table, the same in every language.
MARK = {NEW: "+", CHANGED: "*"}


@dataclass(frozen=True)
class Change:
    kind: str                 # NEW or CHANGED
    mtime: float | None       # when the entry was last changed


def shown_time(mtime: float | None) -> str:
    """MTIME as the instructor's clock shows it, to the minute ('?' for None)."""
    return "?" if mtime is None else time.strftime("%Y-%m-%d %H:%M", time.localtime(mtime))


def _seen(results: Path) -> dict[str, str | None] | None:
    """What the last run saw: each routine's folder and the mark it had
    (None: none); None when no run has recorded it."""
    try:
        data = json.loads((results / SEEN).read_text(encoding="utf-8"))
    except (OSError, ValueError):
        return None
    if not isinstance(data, dict):
        return None
    return {k: v if v in (NEW, CHANGED) else None for k, v in data.items() if isinstance(k, str)}


def _differs(old: dict, r: Routine) -> bool:
    """Whether R is not what its verdict OLD was made from: another content,
    or, for an entry with none to compare (an invalid one), another time."""
    if old.get("sha256") is not None or r.sha256 is not None:
        return old.get("sha256") != r.sha256
    return old.get("mtime") is not None and r.mtime is not None and old["mtime"] != r.mtime


def find(results: Path, routines: Sequence[Routine],
         stored: Callable[[str], dict | None]) -> dict[str, Change]:
    """The routines of RESULTS' class that are new or changed since the last
    run, by folder; STORED(safe) gives the verdict kept in RESULTS. On the
    first run into RESULTS nothing is new."""
    seen = _seen(results)
    old = {r.safe: stored(r.safe) for r in routines}
    if seen is None and all(v is None for v in old.values()):
        return {}
    out = {}
    for r in routines:
        v = old[r.safe]
        if v is None:
            if seen is None or r.safe not in seen or seen[r.safe] == NEW:
                out[r.safe] = Change(NEW, r.mtime)
        elif _differs(v, r):
            out[r.safe] = Change(CHANGED, r.mtime)
    return out


def remember(results: Path, routines: Sequence[Routine], marks: dict[str, Change],
             write: Callable[[Path, bytes], None]) -> None:
    """Record in RESULTS what this run saw, with WRITE (an atomic write)."""
    data = {r.safe: marks[r.safe].kind if r.safe in marks else None for r in routines}
    write(results / SEEN, (json.dumps(data, ensure_ascii=False, indent=1) + "\n").encode())
