"""The class grader: grades every routine of a submissions folder with the
trusted judge, the students' code always inside the sandbox, and writes each
routine's results as soon as it is graded, so that an interrupted run loses
only the routines under way and the same command goes on where it stopped.

Where each concern lives:
  options.py    the command line         preflight.py  the checks before grading
  kit.py        the judge's kit          inputs.py     values the judge takes too
  steps.py      one routine's steps      verdict.py    its verdict record
  local_run.py  grading here             slurm_run.py  grading on Slurm
  terminal.py   the instructor's screen  interrupt.py  Ctrl-C and SIGTERM
  similarity.py routines that look alike, for the instructor alone
"""

from __future__ import annotations

import argparse
import os
import signal
import sys
import time
from typing import Callable, Sequence

from grader import (changes, handback, procs, results, results_files, scoring, similarity,
                    similarity_report)
from grader.interrupt import Interrupted, forget, on_signal
from grader.local_run import run_local
from grader.messages import t, tn
from grader.options import parse_args
from grader.preflight import pick_only, setup
from grader.slurm_run import run_slurm
from grader.steps import Grader, Setup
from grader.submissions import Routine
from grader.terminal import Terminal, change_lines, class_table, done_line
from grader.usage import UsageError
from grader.verdict import reusable


def grade_one(opts: argparse.Namespace) -> int:
    """The Slurm task's mode: grade the routine at --routine-index fully on
    this process's processors. 0 graded, 1 not graded, 2 bad usage."""
    s = setup(opts, lambda line: None)
    i = opts.routine_index
    if not 0 <= i < len(s.klass.routines):
        n = len(s.klass.routines)
        raise UsageError(tn(opts.lang, "usage_routine_index", n, index=i, count=n))
    r = s.klass.routines[i]
    g = Grader(opts, s)
    cpus = tuple(sorted(os.sched_getaffinity(0)))
    if r.problem is None and g.step_untimed(r, None):
        while g.step_timed(r, cpus):
            pass
    v = g.finish(r)
    print(done_line(v, s.points, opts.lang), flush=True)
    return 0 if v["complete"] else 1


def grade_class(opts: argparse.Namespace) -> int:
    """The instructor's command. 0 graded to the end, 1 some routine could
    not be graded, 2 bad usage or input; 128+N when signal N stopped it."""
    old_int = signal.signal(signal.SIGINT, on_signal)
    old_term = signal.signal(signal.SIGTERM, on_signal)
    try:
        return _grade_class(opts)
    except Interrupted as e:   # before grading began (building the kit, say)
        procs.stop_all()
        return 128 + e.signum
    finally:
        signal.signal(signal.SIGINT, old_int)
        signal.signal(signal.SIGTERM, old_term)


def _say(line: str) -> None:
    print(line, file=sys.stdout, flush=True)


def _kept(g: Grader, only: set[str], verdicts: dict[str, results.Verdict]) -> list[Routine]:
    """The routines to grade; the verdicts that stand go into VERDICTS
    (rescored with the points in force), saying so. --again grades every
    routine again, but a run of it that was interrupted is gone on with:
    what it graded again since it began stands."""
    opts, lang, todo = g.opts, g.lang, []
    began = results_files.again_began(g.out) if opts.again else None
    if opts.again and began is None:
        results_files.mark_again(g.out)
    for r in g.klass.routines:
        for note in r.notes:
            _say(results.shown(note))
        regraded = began is not None and results_files.written_since(g.out, r.safe, began)
        old = None if (opts.again and not regraded) or r.safe in only \
            else results_files.load_verdict(g.out, r.safe)
        if old is not None and (reusable(old, r, g.jid, lang) or (only and r.safe not in only)):
            old["student"] = r.student or r.name
            results_files.write_routine(g.out, old, g.points, lang, None)
            verdicts[r.safe] = old
        elif not only or r.safe in only:
            todo.append(r)
    if verdicts:
        key = "note_kept_only" if only else "note_again_goes_on" if opts.again else "note_resumed"
        _say(tn(lang, key, len(verdicts), count=len(verdicts)))
    return todo


def _mark_changes(g: Grader) -> None:
    """Find, say and record the routines new or changed since the last run."""
    g.changes = changes.find(g.out, g.klass.routines, lambda safe: results_files.load_verdict(g.out, safe))
    changes.remember(g.out, g.klass.routines, g.changes, results_files.atomic_write)
    for line in change_lines(g.klass.routines, g.changes, g.lang):
        _say(line)


def _say_removed(g: Grader) -> None:
    """Name the routines that RESULTS holds but the submissions no longer do."""
    known = {r.safe for r in g.klass.routines}
    for d in sorted(g.out.iterdir()) if g.out.is_dir() else []:
        if d.is_dir() and not d.name.startswith(".") and d.name not in known:
            old = results_files.load_verdict(g.out, d.name)
            if old is not None:
                _say(results.shown(t(g.lang, "note_removed", name=old.get("routine", d.name))))


def _written(g: Grader, todo: list[Routine], verdicts: dict[str, results.Verdict], since: float) -> None:
    """Into VERDICTS, those of TODO whose results this run wrote (after SINCE)
    but a signal cut off before they were returned: the summary then says
    what RESULTS holds."""
    for r in todo:
        try:
            fresh = r.safe not in verdicts and (g.out / r.safe / "results.json").stat().st_mtime >= since
        except OSError:
            continue
        v = results_files.load_verdict(g.out, r.safe) if fresh else None
        if v is not None and v.get("sha256") == r.sha256 and v.get("judge_id") == g.jid:
            verdicts[r.safe] = v


def _ordered(g: Grader, verdicts: dict[str, results.Verdict]) -> list[results.Verdict]:
    return [verdicts.get(r.safe) or results.pending(r.name, r.safe, r.student) for r in g.klass.routines]


def _grade_class(opts: argparse.Namespace) -> int:
    since = time.time()
    if opts.feedback_zip is not None:
        handback.check(opts.feedback_zip, opts.submissions, opts.lang)
    s = setup(opts, _say)
    if not s.use_sandbox:
        print(t(opts.lang, "warn_no_sandbox"), file=sys.stderr, flush=True)
    for note in s.klass.notes:
        _say(results.shown(note))
    g = Grader(opts, s)
    only = pick_only(s.klass, opts.only, g.lang)
    _mark_changes(g)
    verdicts: dict[str, results.Verdict] = {}
    todo = _kept(g, only, verdicts)
    _say_removed(g)
    summary: Callable[[], None] = lambda: results_files.write_summary(g.out, _ordered(g, verdicts), s.points,
                                                                      g.lang, g.changes)
    for r in [r for r in todo if r.problem is not None]:
        verdicts[r.safe] = g.finish(r)
        _say(done_line(verdicts[r.safe], s.points, g.lang, g.changes.get(r.safe)))
    try:
        _run(opts, g, [r for r in todo if r.problem is None], verdicts, summary)
    except Interrupted as e:
        procs.stop_all()
        _written(g, todo, verdicts, since)
        summary()
        _say(t(g.lang, "interrupted", done=len(verdicts), total=len(s.klass.routines)))
        return 128 + e.signum
    summary()
    # The whole class went through, each routine graded again (a verdict that
    # stood for want of a new one is not): a run of --again is done with.
    if not only and not any(v.get("kept_error") for v in verdicts.values()):
        results_files.clear_again(g.out)
    status = _final(g, _ordered(g, verdicts))
    _similarity(opts, g, s, _ordered(g, verdicts))
    if opts.feedback_zip is not None:
        n = handback.write(opts.feedback_zip, _ordered(g, verdicts), s.points, g.lang)
        _say(tn(g.lang, "note_feedback", n, count=n, path=opts.feedback_zip))
    return status


def _run(opts: argparse.Namespace, g: Grader, todo: list[Routine], verdicts: dict[str, results.Verdict],
         summary: Callable[[], None]) -> None:
    if opts.slurm:
        run_slurm(opts, g, todo, verdicts, _say)
    else:
        run_local(g, opts.jobs, todo, verdicts, summary)


def _final(g: Grader, ordered: list[results.Verdict]) -> int:
    """The closing table and counts; the command's status."""
    _say("")
    sys.stdout.write(class_table(ordered, g.points, g.lang, g.changes))
    n = results.counts(ordered)
    _say(tn(g.lang, "final_counts", n["routines"], total=n["routines"],
           passed=n["passed"], failed=n["failed"], incomplete=n["incomplete"] + n["pending"], path=g.out))
    # Pending rows are routines that --only left alone, not failures.
    return 0 if all(v.get("complete") for v in ordered if not scoring.is_pending(v)) else 1


def _similarity(opts: argparse.Namespace, g: Grader, s: Setup, ordered: list[results.Verdict]) -> None:
    """The routines that look alike, over the whole class, once every routine
    has its result (on Slurm too: here, on the submitting machine):
    similarity.csv, a section of summary.html and the terminal's last lines.
    It changes no result; a fault of its own is said, and the grading's
    status stands."""
    csv_path = g.out / "similarity.csv"
    if opts.no_similarity:
        csv_path.unlink(missing_ok=True)
        return
    base = opts.similarity_base
    if base is None and similarity.default_base(g.lang).is_file():
        base = similarity.default_base(g.lang)
    prefix_for = similarity.PrefixFor([g.subs, g.out]) if s.use_sandbox else None
    try:
        report = similarity.compare(s.klass, base=base, threshold=opts.similarity_threshold,
                                    work=g.out / ".work" / "similarity", prefix_for=prefix_for)
        results_files.atomic_write(csv_path, similarity_report.csv_text(report).encode())
        section = similarity_report.section_html(report, g.lang, None if base is None else str(base))
        results_files.write_summary(g.out, ordered, s.points, g.lang, g.changes, section)
    except (Interrupted, procs.Stopped):
        raise
    except Exception as e:  # a fault of the grader's own, which no grade waits for
        _say(results.shown(t(g.lang, "sim_error", reason=f"{type(e).__name__}: {e}")))
        return
    for line in similarity_report.terminal_lines(report, g.lang):
        _say(line)


def main(argv: Sequence[str] | None = None) -> int:
    opts = parse_args(sys.argv[1:] if argv is None else argv)
    saved = sys.stdout
    sys.stdout = Terminal(saved)  # type: ignore[assignment]
    forget()
    try:
        if opts.gradescope is not None:
            from grader.gradescope import package
            return package.build(opts, _say)
        if opts.handout is not None:
            from grader import handout
            return handout.build(opts, _say)
        return grade_one(opts) if opts.one else grade_class(opts)
    except UsageError as e:
        print(f"grade: {e}", file=sys.stderr, flush=True)
        return 2
    finally:
        sys.stdout = saved


if __name__ == "__main__":
    sys.exit(main())
