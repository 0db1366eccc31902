"""Fairness of the schedule: a timed part never shares a processor with
anything running at the same moment (with fewer than 4 processors it runs
with nothing else at all), untimed parts never exceed --jobs, and every part
runs. Checked on the plan's simulation, on real processes the PartPool starts
(their own record of their affinity), and on the grader with the fake kit.
"""

from __future__ import annotations

import os
import random
import sys
import unittest

from grader import procs
from grader.schedule import Plan, PartPool, make_plan, simulate
from grader.tests.gradelib import TempCase, make_class, records, run_grade

Interval = tuple[float, float, str, "tuple[int, ...] | None"]


def unfair(plan: Plan, log: list[Interval]) -> list[str]:
    """The breaches of fairness in LOG ((start, end, kind, cpus) per part):
    an empty list when the schedule was fair."""
    out = []
    for i, (s1, e1, k1, c1) in enumerate(log):
        if k1 == "timed" and plan.mode == "pinned" and len(c1 or ()) != plan.timed_cpus:
            out.append(f"timed part {i} got {c1}")
        for j, (s2, e2, k2, c2) in enumerate(log):
            if j <= i or not (s1 < e2 and s2 < e1):
                continue
            if "timed" in (k1, k2):
                if plan.mode == "alone":
                    out.append(f"{k1} {i} and {k2} {j} ran together")
                elif set(c1 or plan.cpus) & set(c2 or plan.cpus):
                    out.append(f"{k1} {i} {c1} and {k2} {j} {c2} shared processors")
            elif plan.mode == "pinned" and set(c1 or ()) & set(c2 or ()):
                out.append(f"untimed {i} {c1} and {j} {c2} shared processors")
    return out


def most_at_once(log: list[Interval], kind: str) -> int:
    points = sorted([(s, 1) for s, e, k, _ in log if k == kind] + [(e, -1) for s, e, k, _ in log if k == kind],
                    key=lambda p: (p[0], p[1]))
    best = now = 0
    for _, d in points:
        now += d
        best = max(best, now)
    return best


class PlanShape(unittest.TestCase):
    def test_modes(self) -> None:
        cases = [(1, "alone", 1), (2, "alone", 2), (3, "alone", 3), (4, "pinned", 2),
                 (5, "pinned", 2), (6, "pinned", 3), (15, "pinned", 3), (64, "pinned", 3)]
        for n, mode, per in cases:
            with self.subTest(cpus=n):
                p = make_plan(range(n), None)
                self.assertEqual((p.mode, p.timed_cpus, p.jobs), (mode, per, n))
        self.assertEqual(make_plan(range(8), 3).jobs, 3)


class Simulated(unittest.TestCase):
    def test_fair_and_complete(self) -> None:
        rng = random.Random(7)
        for n in (1, 2, 3, 4, 5, 8, 15):
            for jobs in (None, 1, 3):
                for _ in range(5):
                    parts = [(rng.uniform(1, 20), rng.choice([0, rng.uniform(1, 30)])) for _ in range(rng.randint(1, 25))]
                    plan = make_plan(range(n), jobs)
                    with self.subTest(cpus=n, jobs=jobs, parts=len(parts)):
                        _, log = simulate(plan, parts)
                        self.assertEqual(unfair(plan, log), [])
                        self.assertEqual(sum(1 for x in log if x[2] == "untimed"), len(parts))
                        self.assertEqual(sum(1 for x in log if x[2] == "timed"), sum(1 for p in parts if p[1]))
                        self.assertLessEqual(most_at_once(log, "untimed"), plan.jobs)

    def test_both_kinds_progress(self) -> None:
        # With work of both kinds waiting, timed parts start before every
        # untimed part is done, and untimed parts run beside timed ones.
        plan = make_plan(range(15), None)
        _, log = simulate(plan, [(10, 10)] * 40)
        first_timed = min(s for s, _, k, _ in log if k == "timed")
        last_untimed = max(s for s, _, k, _ in log if k == "untimed")
        self.assertLess(first_timed, last_untimed)
        self.assertGreaterEqual(most_at_once(log, "timed"), 2)


PROBE = ("import os, sys, time; t = time.time(); time.sleep(float(sys.argv[2])); "
         "open(sys.argv[1], 'w').write(repr((t, time.time(), sorted(os.sched_getaffinity(0)))))")


class RealProcesses(TempCase):
    """The PartPool starting real pinned processes that record where they ran."""

    def test_recorded_affinity_is_fair(self) -> None:
        mine = sorted(os.sched_getaffinity(0))
        for cpus in ([mine[:2]] + ([mine[:6]] if len(mine) >= 6 else [mine[:4]] if len(mine) >= 4 else [])):
            plan = make_plan(cpus, None)
            log: list[Interval] = []
            handed: list[tuple[str, tuple[int, ...] | None]] = []

            def part(kind: str, item: int, got: tuple[int, ...] | None) -> bool:
                out = self.tmp / f"{kind}-{item}"
                done = procs.run([sys.executable, "-c", PROBE, str(out), "0.2"], log=self.tmp / "log",
                                 timeout=60, cpus=got)
                self.assertEqual(done.status, 0)
                start, end, seen = eval(out.read_text())
                self.assertEqual(seen, sorted(got) if got is not None else mine)
                log.append((start, end, kind, tuple(seen) if got is not None else None))
                handed.append((kind, got))
                return False

            with self.subTest(cpus=cpus):
                PartPool[int](plan, lambda i, c: part("untimed", i, c) or i % 3 != 0,
                       lambda i, c: part("timed", i, c), lambda i: None, lambda: None).run(list(range(9)))
                self.assertEqual(unfair(plan, log), [])
                self.assertEqual(sum(1 for k, _ in handed if k == "timed"), 6)
                if plan.mode == "alone":
                    self.assertTrue(all(c is not None and tuple(c) == tuple(cpus)
                                    for k, c in handed if k == "timed"))


@unittest.skipUnless(len(os.sched_getaffinity(0)) >= 2, "needs 2 processors")
class ThroughTheGrader(TempCase):
    """./grade with the fake kit under taskset: the fake judge and build
    record their affinity and times."""

    def check(self, cpus: list[int]) -> None:
        subs = make_class(self.tmp / f"subs{len(cpus)}", {f"r{i}.cpp": "// fake: sleep=0.2\n" for i in range(8)})
        log = self.tmp / f"log{len(cpus)}"
        done = run_grade(subs, self.tmp / f"out{len(cpus)}", "--no-sandbox", log=log,
                         cpus=",".join(map(str, cpus)))
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        plan = make_plan(cpus, None)
        recs = records(log)
        self.assertEqual(sum(1 for r in recs if r["who"] == "timed"), 8)
        parts = [(r["start"], r["end"], "timed" if r["who"] == "timed" else "untimed",
                  tuple(r["cpus"]) if plan.mode == "pinned" or r["who"] == "timed" else None) for r in recs]
        self.assertEqual(unfair(plan, parts), [])
        for r in recs:
            self.assertTrue(set(r["cpus"]) <= set(cpus))

    def test_alone(self) -> None:
        self.check(sorted(os.sched_getaffinity(0))[:2])

    @unittest.skipUnless(len(os.sched_getaffinity(0)) >= 4, "needs 4 processors")
    def test_pinned(self) -> None:
        self.check(sorted(os.sched_getaffinity(0))[:min(6, len(os.sched_getaffinity(0)))])


if __name__ == "__main__":
    unittest.main()
