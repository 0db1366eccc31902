"""What a student gets (./grade --handout ZIP): the course program's harness,
the contract's header, the check with the judge and the routine's build,
and the presets that run them, with a skeleton in place of this project's
routine and a guide at the top, in the course's language:
  README.md            the student's guide (grader/handout/guide.LANG.md),
                       with the points in force
  search/buscar.cpp    the skeleton (grader/handout/buscar.LANG.cpp)
  search/buscar.h      the contract
  CMakePresets.json    the check and the program only, as a handout
and nothing that defines a working buscar: no test, no benchmark, no
routine of the project's.
"""

from __future__ import annotations

import argparse
import json
import os
import stat
import zipfile
from pathlib import Path
from typing import Callable, Iterable, Iterator

from grader import results
from grader.kit import ROOT, course_points
from grader.messages import t
from grader.usage import UsageError
from judge.routine_build import osops

HERE = Path(__file__).resolve().parent / "handout"
# The project's entries that the check and the program read: whole folders
# but for their tests, and the contract's header alone from search/.
ENTRIES = ("CMakeLists.txt", "cmake", "harness", "judge", "po", "search/buscar.h",
           "tools/po_table.py")
SKIPPED = ("tests", "__pycache__", "build")
# The presets a student runs, and what they need.
PRESETS = {
    "configurePresets": ("base", "check", "program"),
    "buildPresets": ("check", "check-run", "program", "program-run"),
    "testPresets": ("check-status",),
    "workflowPresets": ("check", "program"),
}
ROUTINE = "search/buscar.cpp"
GUIDE = "README.md"


def skeleton(lang: str) -> Path:
    """The skeleton of the routine, its comments in LANG."""
    return HERE / f"buscar.{lang}.cpp"


def handout_files(root: Path = ROOT) -> Iterator[tuple[Path, str]]:
    """(file, its name in the zip) of every file of ENTRIES, without hidden
    names, tests, build trees or links, in a stable order."""
    for entry in ENTRIES:
        top = root / entry
        if top.is_file() and not top.is_symlink():
            yield top, entry
            continue
        for folder, dirs, files in os.walk(top):
            dirs[:] = sorted(d for d in dirs if not d.startswith(".") and d not in SKIPPED)
            for name in sorted(files):
                p = Path(folder) / name
                if not name.startswith(".") and not name.endswith(".pyc") and p.is_file() and not p.is_symlink():
                    yield p, p.relative_to(root).as_posix()


def presets(root: Path = ROOT) -> str:
    """The project's presets cut to those of PRESETS, the student's routine
    in them taken as the student's (BUSCAR_HANDOUT)."""
    raw = json.loads((root / "CMakePresets.json").read_text(encoding="utf-8"))
    for kind, names in PRESETS.items():
        raw[kind] = [p for p in raw.get(kind, []) if p["name"] in names]
    for p in raw["configurePresets"]:
        if "BUSCAR_ROUTINE" in p.get("cacheVariables", {}):
            p["cacheVariables"]["BUSCAR_HANDOUT"] = "ON"
    return json.dumps(raw, indent=2, ensure_ascii=False) + "\n"


def guide(lang: str, points: dict[str, float]) -> str:
    """The student's guide in LANG, with each criterion's points."""
    rows = [f"- {results.criterion_name(c, lang)}: {results.fmt_points(p)}" for c, p in points.items()]
    rows.append(t(lang, "handout_total", total=results.fmt_points(sum(points.values()))))
    text = (HERE / f"guide.{lang}.md").read_text(encoding="utf-8")
    return text.replace("{points}", "\n".join(rows))


def add_file(z: zipfile.ZipFile, name: str, data: bytes, executable: bool) -> None:
    """DATA into Z as NAME, with a fixed date and a plain file's mode, so that
    the same files make the same zip."""
    info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
    info.compress_type = zipfile.ZIP_DEFLATED
    info.external_attr = (stat.S_IFREG | (0o755 if executable else 0o644)) << 16
    z.writestr(info, data)


def add_tree(z: zipfile.ZipFile, files: Iterable[tuple[Path, str]]) -> None:
    """Each (file, name) of FILES into Z, executable where the file is."""
    for p, name in files:
        add_file(z, name, p.read_bytes(), bool(p.stat().st_mode & stat.S_IXUSR))


def write_zip(path: Path, fill: Callable[[zipfile.ZipFile], None]) -> None:
    """The zip that FILL writes, into PATH whole or not at all (see
    judge/routine_build/osops.py); its folder is made when missing."""
    path.parent.mkdir(parents=True, exist_ok=True)
    with osops.atomic_file(path) as f, zipfile.ZipFile(f, "w") as z:
        fill(z)


def write_handout(path: Path, lang: str, points: dict[str, float]) -> None:
    """Write the handout into PATH whole (a file beside it, then renamed)."""
    def fill(z: zipfile.ZipFile) -> None:
        add_file(z, GUIDE, guide(lang, points).encode(), False)
        add_file(z, "CMakePresets.json", presets().encode(), False)
        add_file(z, ROUTINE, skeleton(lang).read_bytes(), False)
        add_tree(z, handout_files())
    write_zip(path, fill)


def build(opts: argparse.Namespace, say: Callable[[str], None]) -> int:
    """./grade --handout ZIP [--lang L] [--points FILE]: the points are held
    to the judge's table (its kit is built first when missing), then the
    handout is written. 0 written; UsageError on bad points or a path that
    cannot be written."""
    lang = opts.lang
    points = course_points(lang, opts.points, say)
    try:
        write_handout(opts.handout, lang, points)
    except OSError as e:
        raise UsageError(t(lang, "usage_handout_write", path=opts.handout, reason=e.strerror or e)) from None
    say(t(lang, "handout_written", path=opts.handout, language=lang))
    return 0
