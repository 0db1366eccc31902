"""The autograder package for the course platform (./grade --gradescope ZIP):
a zip with the platform's two scripts at its top and the project inside,
  setup.sh        run once when the platform builds the image (builds the kit)
  run_autograder  run for each submission (grader/gradescope/run.py)
  settings.json   the grading language, points.ini the points in force,
                  both taken now, from --lang and --points
  project/        what the kit's build and the grading need, nothing else:
                  no build tree, no tests, no hidden file, nothing else the
                  instructor keeps in the project's folder (a class's results)
"""

from __future__ import annotations

import argparse
import json
import os
import zipfile
from pathlib import Path
from typing import Callable, Iterator

from grader.gradescope.run import POINTS, SETTINGS
from grader.gradescope.words import w
from grader.handout import ROUTINE, add_file, add_tree, skeleton, write_zip
from grader.kit import ROOT, course_points
from grader.points import dump
from grader.usage import UsageError

HERE = Path(__file__).resolve().parent
SCRIPTS = ("setup.sh", "run_autograder")
PROJECT = "project"
# The project's entries that building the kit and grading read.
ENTRIES = ("CMakeLists.txt", "CMakePresets.json", "README.md", "grade", "cmake", "search", "harness",
           "judge", "po", "grader", "tools/po_table.py")
SKIPPED = ("tests", "__pycache__", "build")


def project_files(root: Path = ROOT) -> Iterator[tuple[Path, str]]:
    """(file, its name in the zip) of every file of the project's ENTRIES,
    without hidden names, tests, build trees or links, in a stable order."""
    for entry in ENTRIES:
        top = root / entry
        if top.is_file() and not top.is_symlink():
            yield top, f"{PROJECT}/{entry}"
            continue
        for folder, dirs, files in os.walk(top):
            dirs[:] = sorted(d for d in dirs if not d.startswith(".") and d not in SKIPPED)
            for name in sorted(files):
                p = Path(folder) / name
                if not name.startswith(".") and not name.endswith(".pyc") and p.is_file() and not p.is_symlink():
                    yield p, f"{PROJECT}/{p.relative_to(root).as_posix()}"


def package_files(lang: str, root: Path = ROOT) -> Iterator[tuple[Path, str]]:
    """The project's files as the package carries them: the kit's build
    needs a search/buscar.cpp, and gets the students' skeleton there, so that
    the package holds no working routine for a submission to include."""
    for p, name in project_files(root):
        if name == f"{PROJECT}/{ROUTINE}":
            p = skeleton(lang)
        elif name.startswith(f"{PROJECT}/search/") and name != f"{PROJECT}/search/buscar.h":
            continue  # the project's routine's own parts
        yield p, name


def write_package(path: Path, lang: str, points: dict[str, float]) -> None:
    """Write the package into PATH whole (a file beside it, then renamed)."""
    def fill(z: zipfile.ZipFile) -> None:
        for script in SCRIPTS:
            add_file(z, script, (HERE / script).read_bytes(), True)
        add_file(z, SETTINGS, (json.dumps({"lang": lang}) + "\n").encode(), False)
        add_file(z, POINTS, dump(points).encode(), False)
        add_tree(z, package_files(lang))
    write_zip(path, fill)


def build(opts: argparse.Namespace, say: Callable[[str], None]) -> int:
    """./grade --gradescope ZIP [--lang L] [--points FILE]: the points are
    held to the judge's table (its kit is built first when missing), then
    the package is written. 0 written; UsageError on bad points or a path
    that cannot be written."""
    lang = opts.lang
    points = course_points(lang, opts.points, say)
    try:
        write_package(opts.gradescope, lang, points)
    except OSError as e:
        raise UsageError(w(lang, "usage_gradescope_write", path=opts.gradescope, reason=e.strerror or e)) from None
    say(w(lang, "package_written", path=opts.gradescope, language=lang,
          points=", ".join(f"{k} {v:g}" for k, v in points.items())))
    return 0
