"""What the grader holds the judge to: the JSON Schema subset of its reports
(schema_check), the shape of its table (judge --describe), and each report
it reads, against the kit's schema and the table's ids. A report that breaks
them ends the routine's grading as a failing judge would: not graded to the
end, graded again on the next run, and never a traceback.
"""

from __future__ import annotations

import copy
import json
import unittest
from typing import Any

from grader.judge_table import TableError, parse_table
from judge.routine_check.schema_check import errors
from grader.tests.gradelib import FAKE_KIT, ROOT, TempCase, make_class, run_grade, summary

SCHEMA = json.loads((ROOT / "judge" / "routine_check" / "report.schema.json").read_text(encoding="utf-8"))
GOOD = {"seed": 7, "lang": "en", "part": "untimed", "routine": "a.cpp",
        "criteria": [{"id": "answers", "name": "Answers", "status": "pass", "sentence": "", "log": ""}],
        "speedup_own": None, "speedup_ref": None, "capacity": 2.9,
        "program": {"status": "pass", "verdict": "ok", "speedup": 2.0}}


def changed(path: str, value: object) -> dict:
    """GOOD with the member at PATH (dots; digits index lists; value ... drops it) set to VALUE."""
    out = copy.deepcopy(GOOD)
    *head, last = path.split(".")
    at: Any = out
    for key in head:
        at = at[int(key)] if key.isdigit() else at[key]
    if value is ...:
        del at[int(last) if last.isdigit() else last]
    else:
        at[int(last) if last.isdigit() else last] = value  # type: ignore[index]
    return out


class Schema(unittest.TestCase):
    def test_reports(self) -> None:
        cases: list[tuple[Any, ...]] = [  # the report, the errors (a part of each), in order
            (GOOD, []),
            (changed("program", None), []),
            (changed("speedup_own", 0), []),
            (changed("seed", "7"), ["seed: string where integer is wanted"]),
            (changed("seed", True), ["seed: boolean where integer is wanted"]),
            (changed("seed", -1), ["seed: -1 is below 0"]),
            (changed("seed", 18446744073709551615), []),
            (changed("lang", "fr"), ["lang: 'fr' is not one of"]),
            (changed("criteria.0.status", "maybe"), ["criteria[0].status: 'maybe' is not one of"]),
            (changed("criteria.0.log", ...), ["criteria[0]: lacks 'log'"]),
            (changed("criteria.0.more", 1), ["criteria[0]: 'more' is not one of its properties"]),
            (changed("criteria", {}), ["criteria: object where array is wanted"]),
            (changed("capacity", -0.5), ["capacity: -0.5 is below 0"]),
            (changed("capacity", "2"), ["capacity: string where number or null is wanted"]),
            (changed("program.speedup", -1), ["program.speedup: -1 is below"]),
            (changed("routine", ...), ["the value: lacks 'routine'"]),
            ([GOOD], ["the value: array where object is wanted"]),
            (changed("seed", ...) | {"extra": 1}, ["the value: lacks 'seed'", "the value: 'extra' is not one of its properties"]),
        ]
        for report, want in cases:
            with self.subTest(report=json.dumps(report)[:80]):
                got = errors(SCHEMA, report)
                self.assertEqual(len(got), len(want), got)
                for text, part in zip(got, want):
                    self.assertIn(part, text)

    def test_a_keyword_it_does_not_know_is_an_error(self) -> None:
        self.assertIn("pattern", errors({"type": "string", "pattern": "x"}, "x")[0])


class Table(unittest.TestCase):
    def test_shapes_that_are_refused(self) -> None:
        good = json.loads((FAKE_KIT / "describe.json").read_text(encoding="utf-8"))
        self.assertEqual(parse_table(good).ids[:2], ("compiles", "no_system_names"))

        def with_(change) -> dict:
            out = copy.deepcopy(good)
            change(out)
            return out

        cases = [  # the table, part of the reason
            ([], "array where object is wanted"),
            (with_(lambda d: d.pop("inputs")), "lacks 'inputs'"),
            (with_(lambda d: d["criteria"][3].update(part="later")), "'later' is not one of"),
            (with_(lambda d: d["criteria"][3].update(points=-1)), "-1 is below 0"),
            (with_(lambda d: d["criteria"].append(d["criteria"][4])), "named twice"),
            (with_(lambda d: d["criteria"].reverse()), "build's criteria"),
            (with_(lambda d: d["criteria"].pop(0)), "build's criteria"),
            (with_(lambda d: d["inputs"].update(part=["all"])), "--part untimed"),
            (with_(lambda d: d["inputs"]["seed"].update(min=5, max=4)), "range is empty"),
            (with_(lambda d: d["inputs"]["seed"].update(max="big")), "string where integer is wanted"),
        ]
        for data, reason in cases:
            with self.subTest(reason=reason):
                with self.assertRaises(TableError) as e:
                    parse_table(data)
                self.assertIn(reason, str(e.exception))


class BadReports(TempCase):
    def test_the_judge_failed(self) -> None:
        kinds = ["extra", "status", "id", "timed_id", "dup", "seed", "negative", "part", "no_log",
                 "criteria", "list"]
        subs = make_class(self.tmp / "subs", {"fine.cpp": "// fine\n",
                                              **{f"{k}.cpp": f"// fake: corrupt={k}\n" for k in kinds}})
        out = self.tmp / "out"
        done = run_grade(subs, out, "--no-sandbox", "--lang", "en", log=self.tmp / "log")
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertNotIn("Traceback", done.stdout + done.stderr)
        rows = summary(out)
        self.assertEqual(rows["fine"]["passed"], "yes")
        for k in kinds:
            with self.subTest(corrupt=k):
                # Not graded to the end: no score a gradebook could take.
                self.assertEqual((rows[k]["passed"], rows[k]["score"]), ("error", ""))
                self.assertIn("the judge failed (status ", rows[k]["first_failure"])
                self.assertIn(f"⚠ {k}:", done.stdout)
                # Why, for the instructor only.
                self.assertIn("report.schema.json:", (out / k / "report.txt").read_text())


if __name__ == "__main__":
    unittest.main()
