"""Routines handed in as archives (.zip, .tar, .tar.gz, .tgz): each is unpacked by
grader/unpack.py inside the sandbox, into a folder of the results' work area
(RESULTS/.work/.unpacked/NAME/, never beside the submissions), and then taken as a
folder: its one C++ file, at whatever depth, is the routine, compiled in its own folder
with the headers beside it, by the check's rule (judge/routine_build/routine_files.py).

What the unpacking step says is a claim: before the grader believes that an archive was
unpacked, it looks at the folder from outside (never following a link) and refuses what
should not be there: a link, a device, more files or bytes than unpack.py's limits. Every
refusal is a sentence of its own, naming the entry as the student handed it in.
"""
from __future__ import annotations

import json
import os
import stat
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path
from typing import Sequence

from grader import sandbox, unpack
from grader.kit import ROOT
from grader.messages import t
from grader.submissions import Routine, read_source, display_name
from judge.routine_build import routine_files

UNPACKED = ".unpacked"       # under RESULTS/.work: no routine's folder begins with '.'
STEP_SECONDS = 120.0         # unpacking 64 MiB takes a second or two
LIMITS = sandbox.Limits(cpu_seconds=int(STEP_SECONDS), memory=1 << 30, wall_seconds=STEP_SECONDS + 30,
                        workdir_size=2 * unpack.MAX_BYTES, workdir_files=unpack.MAX_FILES + 100)
SCRIPT = ROOT / "grader" / "unpack.py"


def is_archive(name: str) -> bool:
    """Whether an entry of that name is an archive the grader unpacks."""
    return unpack.archive_suffix(name) is not None


def _sentence(lang: str, key: str, name: str, **values: object) -> str:
    """The sentence archive_KEY in LANG for the entry NAME, with the limits and VALUES."""
    limits = {"max_files": unpack.MAX_FILES, "mib": unpack.MAX_BYTES // unpack.MIB, "seconds": int(STEP_SECONDS)}
    return t(lang, f"archive_{key}", name=name, **limits, **values)


def sources(folder: Path) -> list[Path]:
    """The C++ files under FOLDER, at any depth, sorted; hidden names (and the
    __MACOSX folder of a zip made on a Mac) are skipped, and a link is never
    followed: a link to another file could show it to the student."""
    found = []
    for top, dirs, files in os.walk(folder):
        dirs[:] = sorted(d for d in dirs if not d.startswith(".") and d != unpack.SKIPPED_TOP)
        for name in files:
            p = Path(top) / name
            if not name.startswith(".") and routine_files.is_cpp(name) and not p.is_symlink() and p.is_file():
                found.append(p)
    return sorted(found)


def _looked_at(dest: Path) -> tuple[str, str] | None:
    """What DEST holds, seen from outside: the refusal (key, member) when it holds
    anything but files and folders, or more than the limits; None when it is sound."""
    count, size = 0, 0
    for top, dirs, files in os.walk(dest):
        for name in dirs + files:
            path = os.path.join(top, name)
            info = os.lstat(path)
            member = os.path.relpath(path, dest)
            if stat.S_ISLNK(info.st_mode):
                return "link", member
            if not (stat.S_ISREG(info.st_mode) or stat.S_ISDIR(info.st_mode)):
                return "special", member
            count += 1
            size += info.st_size if stat.S_ISREG(info.st_mode) else 0
            if count > unpack.MAX_FILES:
                return "too_many", ""
            if size > unpack.MAX_BYTES:
                return "too_large", ""
    return None


def _claimed(done: sandbox.CompletedRun) -> tuple[str, str, str] | None:
    """The step's own word: (key, member, detail) of its refusal, None for "unpacked";
    ("slow", ...) past its time, ("failed", "", why) when it said nothing that can be read."""
    if done.timed_out or done.limit_passed == "wall":
        return "slow", "", ""
    if done.limit_passed in ("workdir", "memory"):
        return "too_large", "", ""
    try:
        said = json.loads(done.stdout.decode("utf-8", "replace").strip().splitlines()[-1])
    except (ValueError, IndexError):
        said = None
    if not isinstance(said, dict) or done.returncode not in (0, 1):
        return "failed", "", f"status {done.returncode}"
    key = said.get("problem")
    if key is None and done.returncode == 0:
        return None
    if key not in unpack.PROBLEMS:
        return "failed", "", f"status {done.returncode}"
    return key, str(said.get("path") or ""), str(said.get("detail") or "")


def unpack_into(archive: Path, dest: Path, lang: str, use_sandbox: bool, hide: Sequence[Path]) -> str | None:
    """ARCHIVE unpacked into DEST (made afresh), inside the sandbox when USE_SANDBOX
    (HIDE hidden from it); None when it holds only files and folders within the
    limits, else the sentence, in LANG, that says what is wrong with it."""
    name = display_name(archive.name)
    sandbox.remove_tree(dest)
    try:
        info = os.stat(archive)
    except OSError:
        return routine_files.sentence("not_a_file", lang, name=name)
    if not stat.S_ISREG(info.st_mode):
        return routine_files.sentence("not_a_file", lang, name=name)
    if info.st_size > unpack.MAX_BYTES:
        return _sentence(lang, "too_large", name)
    dest.mkdir(parents=True)
    # Root's sandboxes take a uid each: the build's must read what the unpacking's wrote.
    dest.chmod(0o755)
    real = archive.resolve()
    if use_sandbox:
        argv = sandbox.prefix(project=ROOT, workdir=dest, readable=[real], hide=list(hide), limits=LIMITS)
        argv += ["python3", "-I", str(SCRIPT), str(real), str(dest)]
    else:
        argv = [sys.executable, "-I", str(SCRIPT), str(real), str(dest)]
    refused = _claimed(sandbox.run(argv, timeout=STEP_SECONDS, cwd=dest, max_output=64 * 1024))
    if refused is None:
        seen = _looked_at(dest)
        refused = (seen[0], seen[1], "") if seen else None
    if refused is None:
        return None
    sandbox.remove_tree(dest)       # a bomb's first 64 MiB are nobody's to keep
    key, member, detail = refused
    shown = routine_files.shown(member)
    if key in ("corrupt", "failed"):
        detail = ": ".join(x for x in (shown, detail) if x) or "?"
    return _sentence(lang, key, name, path=shown, detail=detail)


def unpack_routine(r: Routine, work: Path, lang: str, use_sandbox: bool, hide: Sequence[Path]) -> None:
    """Unpacks R's archive into WORK/UNPACKED/R.safe and makes R the routine it holds:
    its one C++ file, compiled in its own folder with the headers beside it, or the
    problem that says why there is none."""
    assert r.archive is not None
    dest = work / UNPACKED / r.safe
    name = display_name(r.archive.name)
    try:
        r.problem = unpack_into(r.archive, dest, lang, use_sandbox, hide)
    except (OSError, sandbox.SandboxError) as e:   # the grader's own machine: looked at again next run
        r.problem = _sentence(lang, "failed", name, detail=getattr(e, "strerror", None) or str(e))
    if r.problem is not None:
        return
    files = sources(dest)
    if len(files) != 1:
        shown = ", ".join(display_name(str(p.relative_to(dest))) for p in files)
        r.problem = _sentence(lang, "several_cpp" if files else "no_cpp", name, files=shown)
        sandbox.remove_tree(dest)
        return
    found = routine_files.find(str(files[0].parent))
    r.source, r.entry = files[0], files[0].parent
    r.headers = [Path(h) for h in found.headers]
    r.notes = [t(lang, "note_ignored_in_folder", path=display_name(os.path.basename(p)), name=r.name)
               for p in found.others]
    read_source(r, lang)


def unpack_class(routines: Sequence[Routine], work: Path, lang: str, use_sandbox: bool,
                 hide: Sequence[Path], jobs: int) -> None:
    """Unpacks the archive of every routine of ROUTINES that is one, JOBS at once."""
    todo = [r for r in routines if r.archive is not None]
    if not todo:
        return
    with ThreadPoolExecutor(max_workers=max(1, min(jobs, len(todo)))) as pool:
        for done in [pool.submit(unpack_routine, r, work, lang, use_sandbox, hide) for r in todo]:
            done.result()
