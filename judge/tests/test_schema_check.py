"""Tests of judge/routine_check/schema_check.py: each keyword of its subset on
values that hold and values that break it, and the judge's report schema on a
report that holds and on reports with one fault each.

  python3 -m unittest discover -s judge/tests -t judge     (project root)
"""

from __future__ import annotations

import copy
import json
import os
import sys
import unittest
from typing import Any

HERE = os.path.dirname(os.path.abspath(__file__))
JUDGE = os.path.join(os.path.dirname(HERE), "routine_check")
sys.path.insert(0, JUDGE)
import schema_check  # noqa: E402

REPORT_SCHEMA = os.path.join(JUDGE, "report.schema.json")
STATES = os.path.join(JUDGE, "states.json")


def report() -> dict[str, Any]:
    """A report as the judge writes one for --part all."""
    return {
        "seed": 18446744073709551615, "lang": "es", "part": "all", "routine": "r.cpp",
        "criteria": [
            {"id": "answers", "name": "respuestas", "status": "pass", "sentence": "", "log": ""},
            {"id": "program", "name": "p", "status": "not_judged", "sentence": "s", "log": "l"},
        ],
        "speedup_own": 2.5, "speedup_ref": None, "capacity": 0,
        "program": {"status": "fail", "verdict": "v", "speedup": None},
    }


class Keywords(unittest.TestCase):
    def test_each_keyword_on_values_that_hold_and_that_break_it(self) -> None:
        obj = {"type": "object", "required": ["a"], "additionalProperties": False,
               "properties": {"a": {"type": "integer", "minimum": 0}, "b": {"type": "string"}}}
        # schema, value, whether it holds
        cases: list[tuple[dict[str, Any], object, bool]] = [
            ({"type": "integer"}, 3, True),
            ({"type": "integer"}, 3.0, True),
            ({"type": "integer"}, 3.5, False),
            ({"type": "integer"}, True, False),
            ({"type": "number"}, 1.5, True),
            ({"type": "number"}, float("nan"), False),
            ({"type": "number"}, float("inf"), False),
            ({"type": "number"}, "1", False),
            ({"type": "boolean"}, False, True),
            ({"type": "boolean"}, 0, False),
            ({"type": "string"}, "", True),
            ({"type": "null"}, None, True),
            ({"type": "null"}, 0, False),
            ({"type": ["number", "null"]}, None, True),
            ({"type": ["number", "null"]}, "x", False),
            ({"type": "array"}, [], True),
            ({"type": "array"}, {}, False),
            ({"type": "object"}, [], False),
            ({"enum": ["en", "es"]}, "es", True),
            ({"enum": ["en", "es"]}, "fr", False),
            ({"enum": [1]}, True, False),
            ({"enum": [1]}, 1.0, True),
            ({"minimum": 0}, 0, True),
            ({"minimum": 0}, -1, False),
            ({"minimum": 0}, -0.5, False),
            ({"minimum": 0}, "-1", True),  # minimum is for numbers only
            ({"items": {"type": "string"}}, ["a", "b"], True),
            ({"items": {"type": "string"}}, ["a", 2], False),
            (obj, {"a": 1, "b": "x"}, True),
            (obj, {"b": "x"}, False),
            (obj, {"a": 1, "c": 2}, False),
            (obj, {"a": -1}, False),
            (obj, {"a": 1, "b": 2}, False),
            ({"additionalProperties": {"type": "integer"}}, {"x": 1}, True),
            ({"additionalProperties": {"type": "integer"}}, {"x": "1"}, False),
            ({"$comment": "ignored", "type": "string"}, "s", True),
        ]
        for schema, value, holds in cases:
            with self.subTest(schema=schema, value=value):
                found = schema_check.errors(schema, value)
                self.assertEqual(found == [], holds, found)
                self.assertTrue(all(isinstance(e, str) and e for e in found))

    def test_a_fault_names_where_it_is(self) -> None:
        schema = {"type": "object", "properties": {"criteria": {"type": "array", "items": {
            "type": "object", "properties": {"status": {"enum": ["pass"]}}}}}}
        found = schema_check.errors(schema, {"criteria": [{"status": "pass"}, {"status": "x"}]})
        self.assertEqual(len(found), 1, found)
        self.assertIn("criteria[1].status", found[0])

    def test_a_schema_beyond_the_subset_is_a_fault_of_its_own(self) -> None:
        # Even where the value has nothing for the keyword to check.
        schemas: list[dict[str, Any]] = [
            {"pattern": "^a"}, {"type": "object", "properties": {"a": {"maxLength": 1}}},
            {"type": "integr"}, {"items": []},
            {"items": {"properties": {"b": {"format": "x"}}}},
            {"additionalProperties": {"const": 1}}]
        for schema in schemas:
            with self.subTest(schema=schema):
                found = schema_check.errors(schema, {})
                self.assertEqual(len(found), 1, found)
                self.assertTrue(found[0].startswith("schema"), found)


class ReportSchema(unittest.TestCase):
    def setUp(self) -> None:
        with open(REPORT_SCHEMA, encoding="utf-8") as f:
            self.schema = json.load(f)

    def test_a_report_as_the_judge_writes_it_holds(self) -> None:
        self.assertEqual(schema_check.errors(self.schema, report()), [])
        untimed = report()
        untimed["program"] = None
        self.assertEqual(schema_check.errors(self.schema, untimed), [])

    def test_a_report_with_one_fault_does_not(self) -> None:
        def drop(key: str) -> Any:
            return lambda r: r.pop(key)

        faults: list[tuple[str, Any]] = [
            ("no seed", drop("seed")),
            ("a negative seed", lambda r: r.update(seed=-1)),
            ("a seed as text", lambda r: r.update(seed="1")),
            ("another language", lambda r: r.update(lang="fr")),
            ("another part", lambda r: r.update(part="some")),
            ("a key of its own", lambda r: r.update(extra=1)),
            ("a status of its own", lambda r: r["criteria"][0].update(status="not_run")),
            ("a criterion without its log", lambda r: r["criteria"][1].pop("log")),
            ("a negative speedup", lambda r: r.update(speedup_own=-1.0)),
            ("a program without its verdict", lambda r: r["program"].pop("verdict")),
            ("a program's speedup as text", lambda r: r["program"].update(speedup="2")),
        ]
        for name, change in faults:
            with self.subTest(name):
                r = copy.deepcopy(report())
                change(r)
                self.assertNotEqual(schema_check.errors(self.schema, r), [])

    def test_every_state_of_the_list_holds_in_a_criterion_and_in_the_program(self) -> None:
        with open(STATES, encoding="utf-8") as f:
            ids = [s["id"] for s in json.load(f)["states"]]
        props = self.schema["properties"]
        self.assertEqual(props["criteria"]["items"]["properties"]["status"]["enum"], ids)
        self.assertEqual(props["program"]["properties"]["status"]["enum"], ids)
        for state in ids:
            with self.subTest(state):
                r = report()
                r["criteria"][0]["status"] = state
                r["program"]["status"] = state
                self.assertEqual(schema_check.errors(self.schema, r), [])


if __name__ == "__main__":
    unittest.main()
