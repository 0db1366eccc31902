"""Grading the routines on a Slurm cluster: one array task per routine, each
`./grade --one` grading it whole on its node and writing its results; this
process collects them as the tasks end.
"""

from __future__ import annotations

import argparse
import threading
from typing import Callable

from grader import results, results_files, slurm_array
from grader.interrupt import Interrupted
from grader.messages import t, tn
from grader.points import KEPT_NAME
from grader.progress import Progress
from grader.schedule import TIMED_CPUS
from grader.steps import Grader
from grader.submissions import Routine
from grader.terminal import done_line
from grader.usage import UsageError
from grader.verdict import State, make_verdict

SLURM_CPUS = TIMED_CPUS        # processors of each Slurm task: a local timed part's


def slurm_task(opts: argparse.Namespace, index: int) -> list[str]:
    """The argv of the Slurm task that grades routine INDEX (cwd = project root)."""
    # The points in force are kept in RESULTS before the job is submitted.
    argv = ["./grade", "--one", str(opts.submissions.resolve()), "--routine-index", str(index),
            "--out", str(opts.out.resolve()), "--lang", opts.lang,
            "--points", str(opts.out.resolve() / KEPT_NAME)]
    if opts.seed is not None:
        argv += ["--seed", str(opts.seed)]
    if opts.no_sandbox:
        argv.append("--no-sandbox")
    return argv


def task_cpus(partition: str | None) -> int:
    """Processors of each task: a timed part's, or fewer on nodes smaller than
    that, which give what they have, as a machine of that size would locally."""
    largest = slurm_array.largest_node_cpus(partition)
    return SLURM_CPUS if largest is None else max(1, min(SLURM_CPUS, largest))


class _Collector:
    """The verdicts of the tasks, as each one ends."""

    def __init__(self, g: Grader, todo: list[Routine], verdicts: dict[str, results.Verdict],
                 prog: Progress) -> None:
        self.g, self.todo, self.verdicts, self.prog = g, todo, verdicts, prog
        self.lock = threading.Lock()

    def verdict(self, i: int, status: int) -> results.Verdict:
        """The verdict task I left, or one that says the task failed."""
        g, r = self.g, self.todo[i]
        v = results_files.load_verdict(g.out, r.safe)
        if v is None or not (v.get("sha256") == r.sha256 and v.get("judge_id") == g.jid):
            st = State(seed=None, error=t(g.lang, "slurm_task_failed", status=status))
            v = make_verdict(r, st, g.lang, g.jid, g.setup.table)
            results_files.write_routine(g.out, v, g.points, g.lang, [])
        return v

    def on_done(self, i: int, status: int) -> None:
        with self.lock:
            v = self.verdict(i, status)
            self.verdicts[self.todo[i].safe] = v
            self.prog.finished(done_line(v, self.g.points, self.g.lang, self.g.changes.get(self.todo[i].safe)))

    def on_submit(self, job: str) -> None:
        n = len(self.todo)
        self.prog.say(tn(self.g.lang, "note_slurm_submitted", n, job=job, count=n))


def run_slurm(opts: argparse.Namespace, g: Grader, todo: list[Routine],
              verdicts: dict[str, results.Verdict], say: Callable[[str], None]) -> None:
    """Grade TODO as one Slurm array job, each verdict into VERDICTS. UsageError,
    with Slurm's reason, when the job cannot be submitted or followed."""
    index = {r.safe: i for i, r in enumerate(g.klass.routines)}
    tasks = [slurm_task(opts, index[r.safe]) for r in todo]
    if not tasks:
        return
    prog = Progress(g.lang, len(todo), lambda: [])
    got = _Collector(g, todo, verdicts, prog)
    try:
        statuses = slurm_array.run_array(tasks, cpus_per_task=task_cpus(opts.partition),
                                         exclusive=opts.exclusive, partition=opts.partition,
                                         account=opts.account, time_limit=opts.time_limit,
                                         state_dir=g.out / ".slurm", on_done=got.on_done,
                                         on_submit=got.on_submit)
    except (Interrupted, KeyboardInterrupt):
        raise
    except Exception as e:
        raise UsageError(t(g.lang, "usage_slurm", reason=e)) from None
    finally:
        prog.close()
    for i, status in enumerate(statuses):
        if todo[i].safe not in verdicts:
            verdicts[todo[i].safe] = got.verdict(i, status)
            say(done_line(verdicts[todo[i].safe], g.points, g.lang, g.changes.get(todo[i].safe)))
