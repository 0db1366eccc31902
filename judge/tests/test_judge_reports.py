"""Tests of what the built judge tells programs: judge --describe (its
criteria, in report order, with the build's and the grader's defaults; the
values its options take, tried on the options themselves) and the JSON
reports it writes on routines that the judge's routine tests build, held to
judge/routine_check/report.schema.json and to --describe's criteria.

CTest runs them with BUSCAR_TEST_JUDGE, the judge, and BUSCAR_TEST_JUDGED,
the folder of the routines' builds; without them (a plain discover run)
they are skipped.
"""

from __future__ import annotations

import configparser
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest
from typing import Any, Optional

HERE = os.path.dirname(os.path.abspath(__file__))
JUDGE_DIR = os.path.dirname(HERE)
ROOT = os.path.dirname(JUDGE_DIR)
sys.path.insert(0, os.path.join(JUDGE_DIR, "routine_check"))
sys.path.insert(0, os.path.join(JUDGE_DIR, "routine_build"))
import build_routine  # noqa: E402
import schema_check  # noqa: E402

JUDGE = os.environ.get("BUSCAR_TEST_JUDGE", "")
JUDGED = os.environ.get("BUSCAR_TEST_JUDGED", "")
SCHEMA = os.path.join(JUDGE_DIR, "routine_check", "report.schema.json")
POINTS = os.path.join(ROOT, "grader", "points.default.ini")
SNAKE = re.compile(r"[a-z][a-z0-9]*(_[a-z0-9]+)*")
FIELDS = {"id", "part", "points", "sentences"}


def no_constant(name: str) -> Any:
    """JSON has no NaN or infinity: a text that holds one is no JSON."""
    raise ValueError(f"not JSON: {name}")


def loads(text: str) -> Any:
    return json.loads(text, parse_constant=no_constant)


def run_judge(*args: str, cpu: Optional[int] = None,
              seed_env: Optional[str] = None) -> subprocess.CompletedProcess[str]:
    """The judge run with ARGS, on the one processor CPU when it is given,
    with BUSCAR_SEED set to SEED_ENV when that is given (and unset else)."""
    pin = None if cpu is None else (lambda: os.sched_setaffinity(0, {cpu}))
    env = {k: v for k, v in os.environ.items() if k != "BUSCAR_SEED"}
    if seed_env is not None:
        env["BUSCAR_SEED"] = seed_env
    return subprocess.run([JUDGE, *args], capture_output=True, text=True, timeout=240,
                          preexec_fn=pin, env=env)


def describe() -> dict[str, Any]:
    done = run_judge("--describe")
    if done.returncode != 0:
        raise AssertionError(f"judge --describe: status {done.returncode}: {done.stderr}")
    return loads(done.stdout)


@unittest.skipUnless(JUDGE, "BUSCAR_TEST_JUDGE names no judge")
class Describe(unittest.TestCase):
    def setUp(self) -> None:
        self.out = describe()
        self.criteria = self.out["criteria"]

    def test_it_is_one_object_of_the_criteria_and_the_inputs(self) -> None:
        done = run_judge("--describe")
        self.assertEqual(done.stderr, "")
        self.assertEqual(done.stdout.count("\n"), 1)
        self.assertEqual(set(self.out), {"criteria", "inputs"})
        for c in self.criteria:
            with self.subTest(c.get("id")):
                self.assertEqual(set(c), FIELDS)
                self.assertRegex(c["id"], SNAKE)
                self.assertIn(c["part"], ("build", "untimed", "timed"))
                self.assertIs(type(c["points"]), int)
                self.assertTrue(c["sentences"])
                for name in c["sentences"]:
                    self.assertRegex(name, SNAKE)
                self.assertEqual(len(set(c["sentences"])), len(c["sentences"]))

    def test_the_builds_two_come_first_then_untimed_then_timed(self) -> None:
        ids = [c["id"] for c in self.criteria]
        self.assertEqual(ids[:2], ["compiles", "no_system_names"])
        self.assertEqual(len(set(ids)), len(ids))
        parts = [c["part"] for c in self.criteria]
        self.assertEqual(parts, sorted(parts, key=("build", "untimed", "timed").index))
        self.assertEqual(parts.count("build"), 2)
        self.assertIn("untimed", parts)
        self.assertIn("timed", parts)

    def test_the_points_are_the_graders_defaults(self) -> None:
        ini = configparser.ConfigParser(interpolation=None)
        ini.read(POINTS, encoding="utf-8")
        defaults = {k: float(v) for k, v in ini.items("points")}
        self.assertEqual({c["id"]: c["points"] for c in self.criteria}, defaults)

    def test_the_builds_sentences_are_build_routines_each_under_one(self) -> None:
        listed = [n for c in self.criteria if c["part"] == "build" for n in c["sentences"]]
        # The build's own, and those of the rule for a routine's file.
        self.assertCountEqual(listed, [c.split(".", 1)[1] for c in build_routine.catalogue.entries("build.")]
                              + [c.split(".", 1)[1] for c in build_routine.catalogue.entries("files.")])

    def test_the_inputs_are_what_the_options_take(self) -> None:
        inputs = self.out["inputs"]
        self.assertEqual(set(inputs), {"seed", "lang", "part"})
        seed = inputs["seed"]
        self.assertEqual(set(seed), {"min", "max"})
        lo, hi = seed["min"], seed["max"]
        self.assertEqual((lo, hi), (0, 2**64 - 1))
        # option, value, whether the judge takes it
        tries = [("--seed", str(lo), True), ("--seed", str(hi), True),
                 ("--seed", str(hi + 1), False), ("--seed", str(lo - 1), False),
                 ("--lang", "fr", False), ("--part", "some", False)]
        tries += [("--lang", v, True) for v in inputs["lang"]]
        tries += [("--part", v, True) for v in inputs["part"]]
        self.assertEqual(inputs["lang"], ["en", "es"])
        self.assertEqual(inputs["part"], ["all", "untimed", "timed"])
        for option, value, taken in tries:
            with self.subTest(option=option, value=value):
                done = run_judge("--describe", option, value)
                self.assertEqual(done.returncode, 0 if taken else 2, done.stderr)
                if not taken:
                    self.assertIn(f"judge: {option} takes", done.stderr)
                    self.assertEqual(done.stdout, "")

    def test_buscar_seed_is_held_to_the_rule_of_seed(self) -> None:
        # Set and not empty, it is the seed: one that --seed would refuse is
        # refused, as the grader refuses it, never swapped for a drawn one.
        hi = self.out["inputs"]["seed"]["max"]
        for value, taken in (("", True), ("0", True), (str(hi), True), (str(hi + 1), False),
                             ("-1", False), (" 12 ", False), ("\u00b2", False), ("12x", False)):
            with self.subTest(value=value):
                done = run_judge("--describe", seed_env=value)
                self.assertEqual(done.returncode, 0 if taken else 2, done.stderr)
                if not taken:
                    self.assertIn("judge: BUSCAR_SEED takes a number", done.stderr)


class Reports(unittest.TestCase):
    """Reports of the routines' builds in JUDGED, held to the schema and to
    --describe's criteria."""

    def setUp(self) -> None:
        if not (JUDGE and JUDGED):
            self.skipTest("BUSCAR_TEST_JUDGE or BUSCAR_TEST_JUDGED names nothing")
        with open(SCHEMA, encoding="utf-8") as f:
            self.schema = json.load(f)
        self.criteria = describe()["criteria"]

    def check(self, routine: str, part: str, status: int, *args: str,
              cpu: Optional[int] = None) -> dict[str, Any]:
        """Judges the build ROUTINE's PART with ARGS, expects STATUS, and holds
        its JSON report to the schema and to --describe; returns the report."""
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "report.json")
            done = run_judge("--dir", os.path.join(JUDGED, routine), "--part", part,
                             "--json", path, *args, cpu=cpu)
            self.assertEqual(done.returncode, status, done.stdout + done.stderr)
            with open(path, encoding="utf-8") as f:
                report = loads(f.read())
        self.assertEqual(schema_check.errors(self.schema, report), [])
        want = [c["id"] for c in self.criteria
                if c["part"] != "build" and part in ("all", c["part"])]
        self.assertEqual([c["id"] for c in report["criteria"]], want)
        self.assertEqual(report["part"], part)
        return report


class UntimedReports(Reports):
    def test_a_routine_that_passes(self) -> None:
        report = self.check("own", "untimed", 0, "--seed", str(2**64 - 1))
        status = {c["id"]: c["status"] for c in report["criteria"]}
        # A judge built under a sanitizer cannot run the sanitized runners:
        # it skips their criteria, which is no fault of the routine's.
        self.assertLessEqual(set(status.values()), {"pass", "skip"})
        self.assertEqual(status["answers"], "pass")
        self.assertIsNone(report["program"])
        self.assertEqual(report["seed"], 2**64 - 1)

    def test_a_routine_that_fails_judged_in_spanish(self) -> None:
        report = self.check("zero_taken", "untimed", 1, "--lang", "es")
        answers = report["criteria"][0]
        self.assertEqual((answers["status"], report["lang"]), ("fail", "es"))
        self.assertIn("un 0 reemplazó una respuesta real", answers["sentence"])

    def test_a_hang_is_told_once_and_keeps_the_rest_unchecked(self) -> None:
        # The routine hangs whenever it has no values, the first case of
        # every check: the hang is told in full once, where it was met first.
        report = self.check("hang_no_values", "untimed", 1, "--lang", "en")
        by = {c["id"]: c for c in report["criteria"]}
        self.assertEqual((by["answers"]["status"], by["no_hang"]["status"]), ("fail", "fail"))
        told = [c["id"] for c in report["criteria"] if "look for a join that never ends" in c["sentence"]]
        self.assertEqual(told, ["answers"])
        self.assertIn('see "answers"', by["no_hang"]["sentence"])
        for cid in ("threads", "failed_starts"):
            self.assertEqual(by[cid]["status"], "not_checked")
            self.assertTrue(by[cid]["sentence"].startswith("not checked: "))
        # A judge built under a sanitizer skips the sanitized checks.
        for cid in ("no_race", "no_memory_error"):
            self.assertIn(by[cid]["status"], ("not_checked", "skip"))

    def test_the_threads_sentence_for_no_values_names_n_0(self) -> None:
        report = self.check("early_return", "untimed", 1, "--lang", "es")
        threads = {c["id"]: c for c in report["criteria"]}["threads"]
        self.assertEqual(threads["status"], "fail")
        self.assertIn("donde debe crear ocho aun sin valores (n = 0", threads["sentence"])
        self.assertNotIn("número de procesadores", threads["sentence"])


class TimedReport(Reports):
    # On one processor the timed part is not judged: quick, and a report with
    # the program's record.
    def test_a_routine_on_one_processor(self) -> None:
        cpu = min(os.sched_getaffinity(0))
        report = self.check("own", "timed", 3, "--lang", "en", cpu=cpu)
        self.assertEqual({c["status"] for c in report["criteria"]}, {"not_judged"})
        self.assertEqual(report["program"]["status"], "not_judged")
        by = {c["id"]: c for c in report["criteria"]}
        self.assertEqual(by["parallelism"]["sentence"],
                         "This machine gives the judge one processor; the timed part needs two or more.")
        self.assertEqual(by["program"]["sentence"], 'not judged, as told under "parallelism".')

    # The timed part run apart, as the grader runs it, after an untimed part
    # that found buscar printing: its printing is no new fault there.
    def test_printing_told_by_the_untimed_part_leaves_the_timed_not_checked(self) -> None:
        if len(os.sched_getaffinity(0)) < 2:
            self.skipTest("on one processor the timed part is not judged")
        report = self.check("debug_print", "timed", 1, "--lang", "en",
                            "--printed-under", "writes_nothing")
        by = {c["id"]: c for c in report["criteria"]}
        for cid in ("parallelism", "program"):
            self.assertEqual(by[cid]["status"], "not_checked", by[cid])
            self.assertEqual(by[cid]["sentence"], 'not checked: buscar printed, as told under "writes nothing".')
            self.assertEqual(by[cid]["log"], "")

    def test_printed_under_takes_an_untimed_criterion_only(self) -> None:
        for value in ("parallelism", "nothing"):
            with self.subTest(value=value):
                done = run_judge("--dir", os.path.join(JUDGED, "own"), "--part", "timed",
                                 "--printed-under", value)
                self.assertEqual(done.returncode, 2)
                self.assertIn("--printed-under takes the id of an untimed criterion", done.stderr)


if __name__ == "__main__":
    unittest.main()
