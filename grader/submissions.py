# Reading the class: one routine per entry of the submissions folder. An entry
# is NAME.cpp or a folder NAME/ holding exactly one .cpp file. Entries that are
# wrong in shape or content still become routines (with a problem sentence),
# so that every student gets a row; other files are only noted.
from __future__ import annotations

import hashlib
import unicodedata
from dataclasses import dataclass, field
from pathlib import Path

from grader.messages import t

# Names the grader itself uses at the top of the results folder.
RESERVED = {"summary.csv", "summary.md"}
# Linux allows 255 bytes in a name; leave room for " (99)".
MAX_NAME_BYTES = 200


@dataclass
class Routine:
    name: str                 # as the instructor named it: file stem or folder name
    safe: str                 # its folder in the results: unique, safe
    source: Path | None       # the .cpp file, None when there is none to use
    problem: str | None       # why it cannot be graded (a sentence), or None
    sha256: str | None = None  # of the source's bytes, when it was read
    notes: list[str] = field(default_factory=list)


@dataclass
class Class:
    routines: list[Routine]
    notes: list[str]          # files ignored, for the instructor


def display_name(raw: str) -> str:
    """RAW (a file name as os gives it, maybe with undecodable bytes as
    surrogates) as valid text: undecodable bytes become U+FFFD."""
    return raw.encode("utf-8", "surrogateescape").decode("utf-8", "replace")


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


def check_text(data: bytes, lang: str) -> str | None:
    """None when DATA is UTF-8 text; otherwise the sentence saying why not.
    A NUL byte, or control bytes other than tab/newline/CR/form feed/vertical
    tab, mean binary."""
    if b"\0" in data:
        return t(lang, "binary")
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        return t(lang, "not_utf8")
    bad = sum(1 for ch in text if ord(ch) < 32 and ch not in "\t\n\r\f\v")
    if bad:
        return t(lang, "binary")
    return None


def _is_cpp(p: Path) -> bool:
    return p.suffix.lower() == ".cpp"


def read_class(folder: Path, lang: str, exclude: Path | None = None) -> Class:
    """Every routine in FOLDER, sorted by name, with its problem (if any) and
    the sha256 of its source. EXCLUDE (the results folder, when it lies in
    FOLDER) is skipped silently. Raises FileNotFoundError when FOLDER is not
    a folder. Symbolic links are followed: the instructor put them there."""
    if not folder.is_dir():
        raise FileNotFoundError(str(folder))
    found: list[tuple[str, Path | None, str | None, list[str]]] = []
    notes: list[str] = []
    skip = exclude.resolve() if exclude is not None else None
    for entry in sorted(folder.iterdir(), key=lambda p: p.name):
        if skip is not None and entry.resolve() == skip:
            continue
        if entry.name.startswith("."):
            continue
        shown = display_name(entry.name)
        if entry.is_dir():
            name = shown
            cpps = sorted(p for p in entry.iterdir() if p.is_file() and _is_cpp(p))
            inner = [t(lang, "note_ignored_in_folder", path=display_name(p.name), name=name)
                     for p in sorted(entry.iterdir(), key=lambda p: p.name)
                     if p not in cpps]
            if not cpps:
                found.append((name, None, t(lang, "no_cpp"), inner))
            elif len(cpps) > 1:
                files = ", ".join(display_name(p.name) for p in cpps)
                found.append((name, None, t(lang, "several_cpp", files=files), inner))
            else:
                found.append((name, cpps[0], None, inner))
        elif entry.is_file() and _is_cpp(entry):
            found.append((display_name(entry.name[: -len(entry.suffix)]), entry, None, []))
        else:
            notes.append(t(lang, "note_ignored", path=shown))
    safes = unique_names([f[0] for f in found])
    routines = []
    for (name, source, problem, inner), safe in zip(found, safes):
        r = Routine(name=name, safe=safe, source=source, problem=problem, notes=inner)
        if source is not None:
            try:
                data = source.read_bytes()
            except OSError as e:
                r.problem = t(lang, "unreadable", reason=e.strerror or str(e))
            else:
                r.sha256 = hashlib.sha256(data).hexdigest()
                r.problem = check_text(data, lang)
        routines.append(r)
    return Class(routines=routines, notes=notes)
