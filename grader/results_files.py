"""The results folder: each routine's files (RESULTS/<safe>/: report.txt,
junit.xml, feedback.html, results.json, the last written, which marks the
routine as done) and the class's summaries, each written whole, and the
verdicts read back from it; and RESULTS/.again, there while a run of
--again has not reached its end, since when it began. What each file holds is grader/results.py's
and grader/pages.py's.
"""

from __future__ import annotations

import json
import os
from pathlib import Path
from typing import Iterable, Sequence

from grader import pages
from grader.changes import Change
from grader.markup import Markup
from grader.results import (Verdict, gradescope, junit, report, summary_csv,
                            summary_md)
from judge.routine_build import osops


# The results are the instructor's and their group's (a course's staff),
# never the world's, whatever the umask: they hold every student's grade.
FILE_MODE = 0o640
FOLDER_MODE = 0o750


def make_folder(folder: Path) -> None:
    """Make FOLDER (and its parents) when missing, each folder made with
    FOLDER_MODE; a folder that is there keeps its mode."""
    if folder.is_dir():
        return
    make_folder(folder.parent)
    try:
        folder.mkdir()
    except FileExistsError:
        return
    os.chmod(folder, FOLDER_MODE)


def atomic_write(path: Path, data: bytes) -> None:
    """Replace PATH by DATA, with FILE_MODE, so that a crash at any moment
    leaves either the old file or the new one, whole (see
    judge/routine_build/osops.py); its folder is made when missing."""
    make_folder(path.parent)
    osops.atomic_write(path, data, mode=FILE_MODE)


def write_routine(results: Path, v: Verdict, points: dict[str, float], lang: str,
                  logs: Iterable[tuple[str, str]] | None) -> None:
    """Write V's files into RESULTS/<safe>/. LOGS None keeps the report that
    is there (a rescore), rewriting only its head. results.json is written
    last: it marks the routine as done."""
    folder = results / v["safe"]
    if logs is None:
        old = folder / "report.txt"
        tail = ""
        if old.exists():
            text = old.read_text(encoding="utf-8", errors="replace")
            i = text.find("\n===== ")
            tail = text[i:] if i >= 0 else ""
        atomic_write(old, (report(v, points, lang, []).rstrip("\n") + tail.rstrip("\n") + "\n").encode())
    else:
        atomic_write(folder / "report.txt", report(v, points, lang, logs).encode())
    atomic_write(folder / "junit.xml", junit(v, points, lang))
    atomic_write(folder / "feedback.html", pages.feedback_html(v, points, lang).encode())
    atomic_write(folder / "results.json",
                 (json.dumps(gradescope(v, points, lang), ensure_ascii=False, indent=2) + "\n").encode())


def load_verdict(results: Path, safe: str) -> Verdict | None:
    """The verdict stored in RESULTS/<safe>/results.json, or None when there
    is none or it is unreadable (so that the routine is graded again)."""
    try:
        data = json.loads((results / safe / "results.json").read_text(encoding="utf-8"))
        v = data["extra_data"]["verdict"]
        if isinstance(v, dict) and isinstance(v.get("criteria"), list):
            return v
    except (OSError, ValueError, KeyError, TypeError):
        pass
    return None


AGAIN_MARK = ".again"


def again_began(results: Path) -> float | None:
    """When the run of --again that has not reached its end yet began (the
    time of its mark), or None when there is none."""
    try:
        return (results / AGAIN_MARK).stat().st_mtime
    except OSError:
        return None


def mark_again(results: Path) -> None:
    """Marks RESULTS as under a run of --again, begun now."""
    atomic_write(results / AGAIN_MARK, b"--again\n")


def clear_again(results: Path) -> None:
    (results / AGAIN_MARK).unlink(missing_ok=True)


def written_since(results: Path, safe: str, since: float) -> bool:
    """Whether RESULTS/<safe>/results.json was written at or after SINCE."""
    try:
        return (results / safe / "results.json").stat().st_mtime >= since
    except OSError:
        return False


def write_summary(results: Path, verdicts: list[Verdict], points: dict[str, float],
                  lang: str = "en", marks: dict[str, Change] | None = None,
                  sections: Sequence[Markup] = ()) -> None:
    """The class's summaries; MARKS, the routines new or changed since the
    last run (grader/changes.py), are marked in summary.html, and SECTIONS,
    HTML made with grader/markup.py, go at its end."""
    atomic_write(results / "summary.csv", summary_csv(verdicts, points).encode())
    atomic_write(results / "summary.md", summary_md(verdicts, points, lang).encode())
    atomic_write(results / "summary.html",
                 pages.summary_html(verdicts, points, lang, marks or {}, sections).encode())
