"""Everything checked before any routine is graded: the submissions, the
results folder, the sandbox, the kit and what its judge says of itself, the
values the judge takes too, the points. Each refusal is a UsageError, in
the grading language, and nothing has been graded yet.
"""

from __future__ import annotations

import argparse
import errno
import os
from pathlib import Path
from typing import Callable, Sequence

from grader import archives, inputs, results, results_files, sandbox, unpack
from grader.judge_table import Table
from grader.kit import describe, ensure_kit, find_kit, judge_id, report_schema
from grader.messages import t
from grader.points import KEPT_NAME, PointsError, dump, load
from grader.steps import Setup
from grader.submissions import Class, read_class
from grader.usage import UsageError
from judge.routine_build import routine_files

_REASONS = {errno.EACCES: "reason_permission", errno.EPERM: "reason_permission",
            errno.EROFS: "reason_read_only", errno.ENOSPC: "reason_no_space"}


def reason(e: OSError, lang: str) -> str:
    """Why E happened, in LANG when it is a common case."""
    key = _REASONS.get(e.errno or 0)
    return t(lang, key) if key else str(e.strerror or e)


def check_results(out: Path, lang: str) -> None:
    """Make OUT and check that files can be written in it; UsageError if not,
    saying what is wrong with the path given."""
    if out.exists() and not out.is_dir():
        raise UsageError(t(lang, "usage_results_not_folder", path=out))
    for parent in out.absolute().parents:
        if parent.exists() and not parent.is_dir():
            raise UsageError(t(lang, "usage_results_parent_file", path=out, parent=parent))
    try:
        results_files.make_folder(out)
        probe = out / f".probe-{os.getpid()}"
        probe.write_bytes(b"")
        probe.unlink()
    except OSError as e:
        raise UsageError(t(lang, "usage_results_unwritable", path=out, reason=reason(e, lang))) from None


def pick_only(klass: Class, names: Sequence[str], lang: str) -> set[str]:
    """The routines (their folder names) that --only NAMES picks: each NAME is
    a routine's name, its folder's name in RESULTS, or its entry in the
    submissions folder (Marta.cpp, Fede.cc, Hugo.zip). UsageError for a name not in the class."""
    picked: set[str] = set()
    for name in names:
        key = name.rstrip("/")
        stem = os.path.splitext(key)[0] if routine_files.is_cpp(key) else unpack.stem(key)
        found = [r.safe for r in klass.routines if key in (r.name, r.safe) or stem in (r.name, r.safe)]
        if not found:
            known = ", ".join(r.name for r in klass.routines[:8]) + (", ..." if len(klass.routines) > 8 else "")
            raise UsageError(t(lang, "usage_only_unknown", name=results.shown(name), known=known))
        picked.update(found)
    return picked


def load_class(opts: argparse.Namespace) -> Class:
    lang = opts.lang
    subs = opts.submissions
    if subs.exists() and not subs.is_dir():
        raise UsageError(t(lang, "usage_submissions_is_file", path=subs))
    if not subs.is_dir():
        raise UsageError(t(lang, "usage_no_submissions", path=subs))
    out, inside = opts.out.resolve(), subs.resolve()
    if out == inside or out in inside.parents:
        # Its routines' folders would be read back as submissions.
        raise UsageError(t(lang, "usage_out_holds_submissions", out=opts.out, path=subs))
    klass = read_class(subs, lang, exclude=opts.out)
    if not klass.routines:
        raise UsageError(t(lang, "usage_empty_submissions", path=subs))
    return klass


def load_points(opts: argparse.Namespace, table: Table, say: Callable[[str], None]) -> dict[str, float]:
    """The points in force: --points FILE, --points default, or else those
    that the results folder keeps from its last run (saying so), or else the
    defaults. They are kept in the results folder for the next run. Raises
    UsageError."""
    lang = opts.lang
    kept = opts.out.resolve() / KEPT_NAME
    path = opts.points
    if path is None and not opts.default_points and kept.is_file():
        path = kept
    try:
        points = load(table, path, lang)
    except PointsError as e:
        raise UsageError(t(lang, "usage_points", path=path, reason=e)) from None
    if path == kept:
        say(t(lang, "note_points_kept", path=kept))
    if not kept.is_file() or kept.read_text(encoding="utf-8", errors="replace") != dump(points):
        results_files.atomic_write(kept, dump(points).encode())
    return points


def setup(opts: argparse.Namespace, say: Callable[[str], None]) -> Setup:
    """Everything checked before any grading: submissions, results folder,
    sandbox, kit, the values the judge takes too, points. Raises UsageError,
    also for a path that the system cannot even look at (a name too long,
    a loop of links), whichever option or variable gave it."""
    try:
        return _setup(opts, say)
    except OSError as e:
        where = e.filename if e.filename is not None else "?"
        raise UsageError(t(opts.lang, "usage_path", path=results.shown(str(where)),
                           reason=reason(e, opts.lang))) from None


def unpack_archives(opts: argparse.Namespace, klass: Class, work: Path, use_sandbox: bool) -> None:
    """Unpacks the class's archives into WORK (grader/archives.py), in the
    sandbox unless it is off; a Slurm task (--one) only its own routine's."""
    picked = klass.routines
    if opts.one:
        i = opts.routine_index
        picked = klass.routines[i:i + 1] if i is not None and 0 <= i < len(picked) else []
    jobs = opts.jobs or len(os.sched_getaffinity(0))
    archives.unpack_class(picked, work, opts.lang, use_sandbox,
                          [opts.submissions.resolve(), opts.out.resolve()], jobs)


def _setup(opts: argparse.Namespace, say: Callable[[str], None]) -> Setup:
    lang = opts.lang
    klass = load_class(opts)
    check_results(opts.out, lang)
    use_sandbox = not opts.no_sandbox
    why = sandbox.refusal() if use_sandbox else None
    if why is not None:
        raise UsageError(f"{why.sentence(lang)} {t(lang, 'no_sandbox_else')}")
    work = opts.out.resolve() / ".work"
    unpack_archives(opts, klass, work, use_sandbox)
    kit = find_kit(lang)
    ensure_kit(kit, work / "kit-build.log", lang, say)
    table = describe(kit, work, lang)
    inputs.settle(opts, table.inputs)
    schema = report_schema(kit, lang)
    points = load_points(opts, table, say)
    return Setup(kit, judge_id(kit), table, schema, points, klass, use_sandbox)
