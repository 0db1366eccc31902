"""Grading the routines on this machine: each routine's untimed part, then its
timed part, on the processors the plan gives (grader/schedule.py), with the
progress line on the terminal.
"""

from __future__ import annotations

import os
import sys
from typing import Callable

from grader import procs, results
from grader.interrupt import Interrupted, first_signal
from grader.messages import t
from grader.progress import Progress
from grader.schedule import PartPool, Plan, make_plan
from grader.steps import Grader
from grader.submissions import Routine
from grader.terminal import done_line
from grader.time_left import Lanes

KIND = {"untimed": "kind_untimed", "timed": "kind_timed"}


def _say_plan(prog: Progress, plan: Plan, lang: str) -> None:
    if plan.mode == "alone":
        prog.say(t(lang, "note_schedule_alone", cpus=len(plan.cpus)))
    else:
        prog.say(t(lang, "note_schedule_pinned", cpus=len(plan.cpus),
                   slots=plan.max_timed(False), per=plan.timed_cpus))


def lanes(plan: Plan) -> Lanes:
    """How many parts of each kind PLAN runs at once, for the time left."""
    if plan.mode == "alone":
        return Lanes(untimed=min(plan.jobs, len(plan.cpus)), timed=1, together=False)
    timed = plan.max_timed(True)
    room = len(plan.cpus) - timed * plan.timed_cpus
    return Lanes(untimed=max(1, min(plan.jobs, room // plan.untimed_cpus)), timed=timed, together=True)


def run_local(g: Grader, jobs: int | None, todo: list[Routine], verdicts: dict[str, results.Verdict],
              summary: Callable[[], None]) -> None:
    """Grade TODO here, at most JOBS untimed parts at once, each verdict into
    VERDICTS and the summary written again as each routine ends. Raises
    Interrupted when a signal stopped it."""
    lang = g.lang
    plan = make_plan(sorted(os.sched_getaffinity(0)), jobs)
    pool: PartPool[Routine]
    prog = Progress(lang, len(todo),
                    lambda: [results.shown(f"{r.name} ({t(lang, KIND[k])})") for r, k in pool.under_way()],
                    out=sys.stdout, parts=lambda: [(r.safe, k) for r, k in pool.under_way()],
                    lanes=lanes(plan))
    _say_plan(prog, plan, lang)

    def finished(r: Routine) -> None:
        v = g.finish(r)
        verdicts[r.safe] = v
        summary()
        prog.finished(done_line(v, g.points, lang, g.changes.get(r.safe)), key=r.safe)

    pool = PartPool(plan, g.step_untimed, g.step_timed, finished, prog.draw)
    try:
        pool.run(todo)
    except procs.Stopped:
        # A signal stopped the children first; the handler's Interrupted
        # may land here or in the caller, whichever comes first.
        raise Interrupted(first_signal()) from None
    finally:
        prog.close()
