"""The students' pages to hand back: with --feedback-zip OUT, each student's
own feedback page (RESULTS/NAME/feedback.html, as it is written there) goes
into one zip file, or one folder, named as the routine's folder in RESULTS
(the entry without its suffix: Marta.cpp -> Marta.html), ready for the
course platform's upload of feedback files or for mail. Each file holds one
student's page alone, which names no other student.
"""

from __future__ import annotations

import os
import zipfile
from pathlib import Path
from typing import Sequence

from grader import pages, results, results_files, scoring
from grader.messages import t
from grader.preflight import reason
from grader.usage import UsageError
from judge.routine_build import osops


def is_zip(out: Path) -> bool:
    """Whether OUT is to be a zip file (its name ends in .zip and it is no
    folder already), rather than a folder."""
    return out.suffix.lower() == ".zip" and not out.is_dir()


def check(out: Path, submissions: Path, lang: str) -> None:
    """Refuse OUT (UsageError) before grading when it lies in SUBMISSIONS,
    where the next run would take it for a student's entry, or when its
    folder cannot be made or written."""
    where = out.absolute()
    subs = submissions.absolute()
    for a, b in ((where, subs), (where.resolve(), subs.resolve())):
        if a == b or b in a.parents:
            raise UsageError(t(lang, "usage_feedback_inside", path=out, subs=submissions))
    folder = where.parent if is_zip(out) else where
    try:
        results_files.make_folder(folder)
        probe = folder / f".probe-{os.getpid()}"
        probe.write_bytes(b"")
        probe.unlink()
    except OSError as e:
        raise UsageError(t(lang, "usage_feedback_unwritable", path=out, reason=reason(e, lang))) from None


def files(verdicts: Sequence[results.Verdict], points: dict[str, float], lang: str) -> list[tuple[str, bytes]]:
    """(file name, page) of every graded routine of VERDICTS: its student's
    page, named as its folder in RESULTS (unique, even ignoring case)."""
    return [(v["safe"] + ".html", pages.feedback_html(v, points, lang).encode())
            for v in verdicts if not scoring.is_pending(v)]


def write(out: Path, verdicts: Sequence[results.Verdict], points: dict[str, float], lang: str) -> int:
    """Write the pages of VERDICTS into OUT, a zip replaced whole or a folder
    (files of the same names replaced, others left as they are), readable by
    the instructor's group as the results are; how many. UsageError when it
    cannot be written."""
    got = files(verdicts, points, lang)
    try:
        if is_zip(out):
            _zip(out, got)
        else:
            results_files.make_folder(out)
            for name, data in got:
                results_files.atomic_write(out / name, data)
    except OSError as e:
        raise UsageError(t(lang, "usage_feedback_unwritable", path=out, reason=reason(e, lang))) from None
    return len(got)


def _zip(out: Path, got: list[tuple[str, bytes]]) -> None:
    """OUT as a zip of GOT, written whole or not at all (see
    judge/routine_build/osops.py): a crash leaves the old zip or the new one."""
    results_files.make_folder(out.absolute().parent)
    with osops.atomic_file(out, results_files.FILE_MODE) as fh, \
            zipfile.ZipFile(fh, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in got:
            z.writestr(name, data)
