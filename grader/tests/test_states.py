"""Every state of judge/routine_check/states.json through the whole chain, with
the fake kit: a routine whose judge reports every criterion, and the program,
in one state; the grader takes the report as the schema allows it, and the row,
the score, the pages and results.json say what the list says of that state
(what it earns, whether it fails the routine, whether the row is finished).
"""

from __future__ import annotations

import json
import unittest

from grader import results
from grader.messages import t
from grader.points import load
from grader.tests.gradelib import TempCase, fake_table, make_class, run_grade, summary
from judge.routine_check import states

BUILD = ("compiles", "no_system_names")


class EveryState(TempCase):
    def test_each_state_through_report_check_row_page_and_results(self) -> None:
        subs = make_class(self.tmp / "subs", {f"{s}.cpp": f"// fake: state={s}\n" for s in states.IDS})
        out = self.tmp / "out"
        done = run_grade(subs, out, "--no-sandbox", "--lang", "en")
        self.assertNotIn("Traceback", done.stdout + done.stderr)
        # Only a state that is no final verdict leaves a routine to grade again.
        self.assertEqual(done.returncode, 0 if states.FINISHED == set(states.IDS) else 1)
        points = load(fake_table(), None)
        judged = [c for c in points if c not in BUILD]
        rows = summary(out)
        for s in states.IDS:
            with self.subTest(state=s):
                row = rows[s]
                report = (out / s / "report.txt").read_text(encoding="utf-8")
                self.assertNotIn("report.schema.json:", report)
                self.assertNotIn("the judge failed", row["first_failure"])
                self.assertEqual({row[c] for c in judged}, {s})
                self.assertEqual({row[c] for c in BUILD}, {"pass"})
                earned = sum(points[c] for c in BUILD) + (sum(points[c] for c in judged) if s in states.EARNS else 0)
                if s in states.FINISHED:
                    self.assertEqual(row["passed"], "no" if s in states.FAILS else "yes")
                    self.assertEqual(row["score"], results.fmt_points(earned))
                else:   # never a part of the points for a grade
                    self.assertEqual((row["passed"], row["score"]), ("error", ""))
                data = json.loads((out / s / "results.json").read_text(encoding="utf-8"))
                tests = {x["tags"][0]: x for x in data["tests"]}
                self.assertEqual(data["score"], earned)
                for c in judged:
                    self.assertEqual(tests[c]["status"], "passed" if s in states.EARNS else "failed")
                    self.assertEqual(tests[c]["score"], points[c] if s in states.EARNS else 0)
                self.assertEqual(data["extra_data"]["verdict"]["complete"], s in states.FINISHED)
                page = (out / s / "feedback.html").read_text(encoding="utf-8")
                self.assertIn(f'<td class="{s}">{states.MARK[s]} {t("en", "result_" + s)}</td>', page)
                self.assertIn(f"{t('en', 'status_' + s):10}  ", report)
        html = (out / "summary.html").read_text(encoding="utf-8")
        for s in states.IDS:
            with self.subTest(page=s):
                self.assertIn(f'class="{s}" data-v="{s}"', html)


if __name__ == "__main__":
    unittest.main()
