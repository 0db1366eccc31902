"""The time left on the progress line: while a part runs it falls or stays,
never climbs, over a class simulated second by second on each plan; and it
ends near nothing. The rate of ended routines, where no part can be seen
(Slurm), counts down between ends.
"""

from __future__ import annotations

import io
import unittest

from grader.local_run import lanes
from grader.progress import Progress
from grader.schedule import make_plan, simulate
from grader.time_left import CountDown, TimeLeft


def replay(cpus: int, parts: list[tuple[float, float]]) -> list[tuple[float, float | None, bool]]:
    """(second, time left, whether a part started or ended in the second
    before) over the simulated grading of PARTS on CPUS processors."""
    plan = make_plan(range(cpus), None)
    end, log = simulate(plan, parts)
    # simulate() starts untimed parts in routine order and timed parts in the
    # order their untimed parts ended.
    u = [x for x in log if x[2] == "untimed"]
    t = [x for x in log if x[2] == "timed"]
    by_end = sorted(range(len(u)), key=lambda i: (u[i][1], i))
    timed_of = [i for i in by_end if parts[i][1] > 0]
    spans = {(i, "untimed"): u[i][:2] for i in range(len(u))}
    spans.update({(timed_of[j], "timed"): t[j][:2] for j in range(len(t))})
    left = TimeLeft(len(parts), lanes(plan))
    out, now, step = [], 0.0, 0.5
    edges = sorted({x for s in spans.values() for x in s})
    while now <= end + 1:
        under = [(str(i), k) for (i, k), (a, b) in spans.items() if a <= now < b]
        done = [str(i) for i in range(len(parts))
                if max(b for (j, _), (a, b) in spans.items() if j == i) <= now]
        left.observe(now, under, done)
        moved = any(now - step < e <= now for e in edges)
        out.append((now, left.left(now), moved))
        now += step
    return out


class NeverClimbs(unittest.TestCase):
    CLASSES = {
        "right routines": [(7.0, 39.0)] * 12,
        "some do not build": [(2.0, 0.0), (7.0, 39.0), (6.0, 45.0), (2.0, 0.0)] * 4,
        "one runs long": [(7.0, 39.0)] * 5 + [(7.0, 160.0)] + [(8.0, 30.0)] * 6,
    }

    def test_a_part_in_progress_never_raises_it(self) -> None:
        for cpus in (2, 4, 15):
            for name, parts in self.CLASSES.items():
                with self.subTest(cpus=cpus, klass=name):
                    seen = replay(cpus, parts)
                    known = [(s, x, m) for s, x, m in seen if x is not None]
                    self.assertTrue(known)
                    for (s0, a, _), (s1, b, moved) in zip(known, known[1:]):
                        if not moved:
                            self.assertLessEqual(b, a + 1e-9, f"climbed at {s1} s: {a} -> {b}")
                    self.assertLess(known[-1][1], 1.0)

    def test_estimating_until_a_part_of_each_kind_ended(self) -> None:
        left = TimeLeft(3, lanes(make_plan(range(2), None)))
        left.observe(0.0, [("a", "untimed")], [])
        self.assertIsNone(left.left(0.0))
        left.observe(5.0, [], [])          # a's untimed part ended; its timed part is to come
        self.assertIsNone(left.left(5.0))
        left.observe(5.0, [("a", "timed")], [])
        left.observe(25.0, [], ["a"])
        # Two routines to come: their untimed parts side by side, their timed
        # parts one after the other (alone, on two processors).
        got = left.left(25.0)
        assert got is not None
        self.assertAlmostEqual(got, 2 * 5 / 2 + 2 * 20, delta=1e-6)


class RateCountsDown(unittest.TestCase):
    def test_between_two_ends_it_only_falls(self) -> None:
        c = CountDown(4, start=0.0)
        self.assertIsNone(c.left(3.0))
        c.ended(10.0)
        self.assertEqual([c.left(x) for x in (10.0, 20.0, 45.0)], [30.0, 20.0, 0.0])

    def test_the_line_says_it(self) -> None:
        now = [0.0]
        out = io.StringIO()
        p = Progress("en", 2, lambda: ["a (timed)"], out=out, clock=lambda: now[0])
        self.assertIn("time left: estimating", p.line())
        now[0] = 60.0
        p.finished("✔ b: passes")
        now[0] = 70.0
        self.assertIn("time left: ~50 s; running: a (timed)", p.line())


if __name__ == "__main__":
    unittest.main()
