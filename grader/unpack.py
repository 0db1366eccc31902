"""Unpacks one student's archive (.zip, .tar, .tar.gz, .tgz) into a folder, refusing
whatever could reach outside it or fill the machine:

    python3 unpack.py ARCHIVE DEST

It runs inside the grader's sandbox (grader/archives.py starts it), on bytes nobody has
read, so it trusts no size an archive declares: every member is checked before anything
is written (its path stays inside DEST: no absolute path, no `..`; it is a plain file or
a folder: no link, hard or symbolic, no device, no FIFO; at most MAX_FILES members), and
the bytes actually written are counted as they are read, so that a zip whose headers lie
(a zip bomb) stops at MAX_BYTES. The __MACOSX folder that a Mac adds to a zip is not
written. Files get mode 0644, folders 0755, whatever the archive says.

Prints one line of JSON on standard output: {"problem": null} and exit status 0 when
everything was unpacked; {"problem": KEY, "path": MEMBER, "detail": TEXT} and exit status
1 when the archive is refused, KEY one of PROBLEMS. Status 2: usage. What it prints is a
claim: the grader checks what DEST holds from outside before it believes it.

Standard library only, runnable by its path from a read-only project.
"""

from __future__ import annotations

import json
import os
import stat
import sys
import tarfile
import zipfile
from typing import IO, Callable, NoReturn

MIB = 1 << 20
# A routine is a file or two of a few KiB; a whole project with its build folder
# still fits. More is not a routine's archive.
MAX_FILES = 1000
MAX_BYTES = 64 * MIB
CHUNK = 64 * 1024
ZIP_SUFFIXES = (".zip",)
TAR_SUFFIXES = (".tar", ".tar.gz", ".tgz")
ARCHIVE_SUFFIXES = ZIP_SUFFIXES + TAR_SUFFIXES
SKIPPED_TOP = "__MACOSX"
PROBLEMS = ("corrupt", "encrypted", "escapes", "link", "special", "too_many", "too_large")


class Refused(Exception):
    """The archive is refused: KEY (one of PROBLEMS), the member concerned, a detail."""

    def __init__(self, key: str, path: str = "", detail: str = "") -> None:
        super().__init__(key)
        self.key, self.path, self.detail = key, path, detail


def archive_suffix(name: str) -> str | None:
    """The archive suffix NAME ends in (.tar.gz before .gz-less ones), in the case
    NAME writes it (Hugo.ZIP gives .ZIP), or None."""
    low = name.lower()
    for suffix in sorted(ARCHIVE_SUFFIXES, key=len, reverse=True):
        if low.endswith(suffix) and len(name) > len(suffix):
            return name[-len(suffix):]
    return None


def stem(name: str) -> str:
    """NAME without its archive suffix (Hugo.tar.gz gives Hugo), NAME itself when it has none."""
    suffix = archive_suffix(name)
    return name[: -len(suffix)] if suffix else name


def parts_of(name: str, backslash: bool) -> list[str]:
    """The path components of member NAME inside the archive ('.' and empty ones
    dropped; BACKSLASH: '\\' separates too, as older Windows zips write it). Refused
    ("escapes") when NAME is absolute, names a drive, or climbs with '..'."""
    raw = name.replace("\\", "/") if backslash else name
    first = raw.split("/", 1)[0]
    if raw.startswith("/") or (len(first) == 2 and first[1] == ":"):
        raise Refused("escapes", name)
    parts = [p for p in raw.split("/") if p not in ("", ".")]
    if ".." in parts or "\0" in raw:
        raise Refused("escapes", name)
    return parts


def _written(name: str, write: Callable[[], int]) -> int:
    """WRITE() (a member's file or folder made), refused as "corrupt" when the
    system refuses it (the same name twice, a file where a folder must go):
    the system's words alone, no path of this machine."""
    try:
        return write()
    except OSError as e:
        raise Refused("corrupt", name, e.strerror or type(e).__name__) from None


def _count(total: int, more: int, name: str) -> int:
    """TOTAL bytes written so far plus MORE of member NAME; refused past MAX_BYTES."""
    total += more
    if total > MAX_BYTES:
        raise Refused("too_large", name)
    return total


def _copy(src: IO[bytes], target: str, total: int, name: str) -> int:
    """SRC's bytes into the new file TARGET (never an existing one, never through a
    link), counted into TOTAL as they are read; the new total."""
    fd = os.open(target, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW, 0o644)
    with os.fdopen(fd, "wb") as out:
        while True:
            chunk = src.read(CHUNK)
            if not chunk:
                return total
            total = _count(total, len(chunk), name)
            out.write(chunk)


def _folder(dest: str, parts: list[str]) -> int:
    """The folder PARTS inside DEST made, with those above it (0, for _written)."""
    os.makedirs(os.path.join(dest, *parts), mode=0o755, exist_ok=True)
    return 0


def _zip_kind(info: zipfile.ZipInfo) -> int:
    """The file type that INFO's attributes give (S_IFLNK, S_IFREG, ...), as unzip
    reads them: from a Unix zip only (its mode in the high 16 bits); 0 for others,
    whose attributes say nothing of links or devices."""
    return stat.S_IFMT(info.external_attr >> 16) if info.create_system == 3 else 0


def unzip(path: str, dest: str) -> None:
    """The zip at PATH into DEST, or Refused."""
    with zipfile.ZipFile(path) as z:
        infos = z.infolist()
        if len(infos) > MAX_FILES:
            raise Refused("too_many")
        plan = []
        for info in infos:
            parts = parts_of(info.filename, backslash=True)
            kind = _zip_kind(info)
            if kind == stat.S_IFLNK:
                raise Refused("link", info.filename)
            if kind not in (0, stat.S_IFREG, stat.S_IFDIR):
                raise Refused("special", info.filename)
            if info.flag_bits & 0x1:
                raise Refused("encrypted", info.filename)
            if parts and parts[0] != SKIPPED_TOP:
                plan.append((info, parts))
        total = 0
        for info, parts in plan:
            if info.is_dir() or _zip_kind(info) == stat.S_IFDIR:
                _written(info.filename, lambda: _folder(dest, parts))
                continue
            _written(info.filename, lambda: _folder(dest, parts[:-1]))
            with z.open(info) as src:
                total = _written(info.filename, lambda: _copy(src, os.path.join(dest, *parts), total,
                                                              info.filename))


def untar(path: str, dest: str) -> None:
    """The tar at PATH (compressed or not) into DEST, or Refused. Every header is read
    and checked first, stopping as soon as the members or their sizes pass the limits,
    so that a compressed bomb is never inflated past them, with tarfile's own data
    filter as a second guard behind these checks; then the files are written, their
    bytes counted again."""
    with tarfile.open(path, "r:*") as tf:
        members, total = [], 0
        for m in tf:
            members.append(m)
            if len(members) > MAX_FILES:
                raise Refused("too_many")
            parts_of(m.name, backslash=False)
            if m.issym() or m.islnk():
                raise Refused("link", m.name)
            if not (m.isreg() or m.isdir()) or m.issparse():
                raise Refused("special", m.name)
            _filtered(m, dest)
            total = _count(total, m.size, m.name)
        total = 0
        for m in members:
            parts = parts_of(m.name, backslash=False)
            if not parts or parts[0] == SKIPPED_TOP:
                continue
            if m.isdir():
                _written(m.name, lambda: _folder(dest, parts))
                continue
            _written(m.name, lambda: _folder(dest, parts[:-1]))
            got = tf.extractfile(m)
            if got is None:
                raise Refused("special", m.name)
            src: IO[bytes] = got
            total = _written(m.name, lambda: _copy(src, os.path.join(dest, *parts), total, m.name))


def _filtered(m: tarfile.TarInfo, dest: str) -> None:
    """Refused when tarfile's own data filter (Python 3.11.4 and later) refuses M."""
    data_filter = getattr(tarfile, "data_filter", None)
    if data_filter is None:
        return
    try:
        data_filter(m, dest)
    except tarfile.FilterError:  # type: ignore[attr-defined]  # its words name this machine's paths
        raise Refused("escapes", m.name) from None


def unpack(path: str, dest: str) -> None:
    """The archive at PATH into the folder DEST, by its suffix; Refused, or "corrupt"
    for anything the archive's own format refuses."""
    os.umask(0o022)
    try:
        if path.lower().endswith(ZIP_SUFFIXES):
            unzip(path, dest)
        else:
            untar(path, dest)
    except Refused:
        raise
    except MemoryError:
        raise Refused("too_large") from None
    except RuntimeError as e:   # zipfile's word for a password it lacks
        key = "encrypted" if "password" in str(e).lower() else "corrupt"
        raise Refused(key, "", str(e)) from None
    except OSError as e:          # its text may hold this machine's paths; its reason does not
        raise Refused("corrupt", "", e.strerror or str(e) or type(e).__name__) from None
    except Exception as e:        # the formats' own refusals (BadZipFile, ReadError, zlib.error,
        # EOFError, ...), and whatever else hostile bytes make their readers raise
        raise Refused("corrupt", "", str(e) or type(e).__name__) from None


def _say(data: dict[str, object], status: int) -> NoReturn:
    """DATA as the one line of JSON on standard output, then exit with STATUS."""
    sys.stdout.write(json.dumps(data) + "\n")
    sys.stdout.flush()
    sys.exit(status)


def main(argv: list[str]) -> None:
    """As a program: unpack.py ARCHIVE DEST (see the module's docstring)."""
    if len(argv) != 2:
        sys.stderr.write("usage: unpack.py ARCHIVE DEST\n")
        sys.exit(2)
    try:
        unpack(argv[0], argv[1])
    except Refused as e:
        _say({"problem": e.key, "path": e.path, "detail": e.detail}, 1)
    _say({"problem": None}, 0)


if __name__ == "__main__":
    main(sys.argv[1:])
