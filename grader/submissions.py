"""Reading the class: one routine per entry of the submissions folder. What an
entry may be (a C++ file, or a folder holding one with its headers) is
judge/routine_build/routine_files.py's rule, the one the check applies.
Entries that are wrong in shape or content still become routines (with a
problem sentence that says what to hand in), so that every entry gets a row.
"""

from __future__ import annotations

import hashlib
import os
import unicodedata
from dataclasses import dataclass, field
from pathlib import Path

from grader import entry_info, unpack
from grader.messages import t
from judge.routine_build import routine_files

# Names the grader itself uses at the top of the results folder.
RESERVED = {"summary.csv", "summary.md"}
# Linux allows 255 bytes in a name; leave room for " (99)".
MAX_NAME_BYTES = 200


@dataclass
class Routine:
    name: str                 # as the instructor named it: file stem or folder name
    safe: str                 # its folder in the results: unique, safe
    source: Path | None       # the C++ file, None when there is none to use
    problem: str | None       # why it cannot be graded (a sentence), or None
    sha256: str | None = None  # of the source's bytes (and its headers'), when read
    notes: list[str] = field(default_factory=list)
    entry: Path | None = None  # what the build is given: the C++ file, or its folder
    headers: list[Path] = field(default_factory=list)   # beside it in its folder
    archive: Path | None = None  # the entry, when it is an archive to unpack (grader/archives.py)
    student: str = ""         # the entry's name without its suffix (grader/entry_info.py)
    mtime: float | None = None  # when the entry was last changed


@dataclass
class Class:
    routines: list[Routine]
    notes: list[str]          # for the instructor (every entry is a routine: none now)


def display_name(raw: str) -> str:
    """RAW (a file name as os gives it, maybe with undecodable bytes as
    surrogates) as valid text, each undecodable byte escaped (\\xf1), as the
    check shows it too."""
    return routine_files.shown(raw)


def safe_name(name: str) -> str:
    """NAME as a single folder name: UTF-8 and spaces kept; '/', control and
    format characters become '_'; no leading '.'; never empty; at most
    MAX_NAME_BYTES bytes (cut on a character boundary)."""
    out = []
    for ch in name:
        cat = unicodedata.category(ch)
        if ch in "/\\" or cat in ("Cc", "Cf", "Cs", "Co", "Cn", "Zl", "Zp"):
            out.append("_")
        else:
            out.append(ch)
    s = "".join(out).strip()
    while s.startswith("."):
        s = "_" + s[1:]
    if not s:
        s = "_"
    while len(s.encode("utf-8")) > MAX_NAME_BYTES:
        s = s[:-1]
    return s


def unique_names(names: list[str]) -> list[str]:
    """Safe folder names for NAMES, in order, distinct even ignoring case (the
    results may be copied to a file system that ignores it) and never one of
    RESERVED. Later duplicates get ' (2)', ' (3)', ..."""
    taken: set[str] = set()
    result = []
    for name in names:
        base = safe_name(name)
        cand, n = base, 1
        while cand.casefold() in taken or cand.casefold() in RESERVED:
            n += 1
            cand = f"{base} ({n})"
        taken.add(cand.casefold())
        result.append(cand)
    return result


def digest(source: Path, headers: list[Path]) -> str:
    """The sha256 that tells one version of a routine from another: of the
    C++ file's bytes, and with headers beside it, of their names and bytes
    too (a changed header is a changed routine). Raises OSError."""
    h = hashlib.sha256(source.read_bytes())
    if not headers:
        return h.hexdigest()
    for p in headers:
        h.update(b"\0" + bytes(p.name, "utf-8", "surrogateescape") + b"\0")
        h.update(hashlib.sha256(p.read_bytes()).digest())
    return h.hexdigest()


def read_class(folder: Path, lang: str, exclude: Path | None = None) -> Class:
    """Every routine in FOLDER, sorted by name, with its problem (if any) and
    the sha256 of its source. Each entry is a routine as
    judge/routine_build/routine_files.py says, the rule the check applies too;
    any other entry still gets a row, whose problem says what to hand in
    instead. An archive (Hugo.zip) is named without its suffix and keeps its
    path in archive: grader/archives.py unpacks it and finds its routine.
    EXCLUDE (the results folder, when it lies in FOLDER) and hidden entries
    are skipped silently. Raises FileNotFoundError when FOLDER is not a
    folder. Symbolic links are followed: the instructor put them there."""
    if not folder.is_dir():
        raise FileNotFoundError(str(folder))
    found: list[tuple[str, Path, routine_files.Found, list[str]]] = []
    skip = exclude.resolve() if exclude is not None else None
    for entry in sorted(folder.iterdir(), key=lambda p: p.name):
        if skip is not None and entry.resolve() == skip:
            continue
        if entry.name.startswith("."):
            continue
        f = routine_files.find(str(entry))
        if f.problem == "not_cpp" and unpack.archive_suffix(entry.name):
            # Its routine is known once it is unpacked, in the sandbox (grader/archives.py).
            found.append((display_name(unpack.stem(entry.name)), entry, f, []))
            continue
        if entry.is_dir():
            name = display_name(entry.name)
            inner = [t(lang, "note_ignored_in_folder", path=display_name(os.path.basename(p)), name=name)
                     for p in f.others]
        else:
            # A C++ file's row bears its stem; any other file's its whole name.
            stem = entry.name[: -len(entry.suffix)] if f.source is not None else entry.name
            name, inner = display_name(stem), []
        found.append((name, entry, f, inner))
    safes = unique_names([x[0] for x in found])
    routines = []
    for (name, entry, f, inner), safe in zip(found, safes):
        source = Path(f.source) if f.source is not None else None
        r = Routine(name=name, safe=safe, source=source, problem=None, notes=inner,
                    entry=entry if source is not None else None,
                    headers=[Path(h) for h in f.headers] if entry.is_dir() else [])
        r.student = entry_info.student_name(entry)
        r.mtime = entry_info.entry_time(entry, ([source] if source else []) + r.headers)
        if f.problem == "not_cpp" and unpack.archive_suffix(entry.name):
            r.archive = entry
        elif source is None:
            r.problem = f.sentence(lang)
        else:
            read_source(r, lang)
        routines.append(r)
    return Class(routines=routines, notes=[])


def read_source(r: Routine, lang: str) -> None:
    """Sets R's digest from its source and headers, and its problem where the
    file rule refuses the source's bytes or the source cannot be read: the
    class and the course platform's package judge a file alike."""
    if r.source is None:
        return
    try:
        with open(r.source, "rb") as fh:
            data = fh.read(routine_files.MAX_ROUTINE_BYTES + 1)
        r.sha256 = digest(r.source, r.headers)
    except OSError as e:
        r.problem = t(lang, "unreadable", reason=e.strerror or str(e))
        return
    key = routine_files.text_problem(data)
    r.problem = routine_files.sentence(key, lang) if key else None
