"""What the instructor knows an entry of the submissions folder by, beside its
routine's name: the student it belongs to (the entry's name without its
suffix, whatever the entry is), and when it was last changed (the time the
course platform or the instructor's copy gave it), which says what came late.
"""

from __future__ import annotations

import os
from pathlib import Path
from typing import Iterable

from judge.routine_build import routine_files

# Suffixes of two parts that archives of handed-in work bear.
_DOUBLE = (".tar.gz", ".tar.bz2", ".tar.xz", ".tar.zst")


def student_name(entry: Path) -> str:
    """The student ENTRY belongs to, shown as text: a folder's name as it is,
    a file's without its suffix (Marta.cpp -> Marta, Hugo.zip -> Hugo,
    Ana.tar.gz -> Ana); a name that is all suffix (.cpp) is kept whole."""
    name = entry.name
    if not entry.is_dir():
        low = name.lower()
        cut = next((len(s) for s in _DOUBLE if low.endswith(s)), len(os.path.splitext(name)[1]))
        if 0 < cut < len(name):
            name = name[:-cut]
    return routine_files.shown(name)


def entry_time(entry: Path, inside: Iterable[Path] = ()) -> float | None:
    """When ENTRY was last changed: the latest modification time of the entry
    and of the files INSIDE it that are graded (a folder's time changes only
    when a file is added or removed, not when one is edited). None when it
    cannot be read."""
    times = []
    for p in [entry, *inside]:
        try:
            times.append(p.stat().st_mtime)
        except OSError:
            pass
    return max(times) if times else None
