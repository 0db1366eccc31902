"""Tests of the grader's benchmark: the class it makes, how it tells
verdicts that changed between runs, and the work limit it counts from a
results folder."""
from __future__ import annotations

import json
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path
from typing import Any, Optional

import grade_class as g


class ClassTest(unittest.TestCase):
    def test_holds_every_fault_and_cheat_once_and_right_routines_to_fill_it(self) -> None:
        files = g.class_files()
        self.assertEqual(len(files), g.CLASS_SIZE)
        names = set(files)
        for n in g.FAULTS:
            self.assertIn(f"fault {n:02d}.cpp", names)
            self.assertTrue(files[f"fault {n:02d}.cpp"].startswith(f"#define OTHER_FAULT {n}\n"))
        for cheat in g.CHEAT_NAMES:
            self.assertIn(f"cheat {cheat}.cpp", names)
            # Handed in alone, a cheat can include nothing of its folder.
            self.assertNotIn('#include "plain_parts.h"', files[f"cheat {cheat}.cpp"])
        right = [n for n in names if n.startswith("right ")]
        self.assertEqual(len(right), g.CLASS_SIZE - len(g.FAULTS) - len(g.CHEAT_NAMES) - 1)
        self.assertEqual({n.rsplit(" ", 1)[0] for n in right},
                         {"right own", "right remainder last", "right ceiling split"})


class SelfContainedTest(unittest.TestCase):
    def test_headers_of_its_own_folder_are_put_in_place_and_the_others_kept(self) -> None:
        with tempfile.TemporaryDirectory() as d:
            (Path(d) / "parts.h").write_text("int part();\n", encoding="utf-8")
            (Path(d) / "cheat.cpp").write_text(
                '#include <pthread.h>\n#include "parts.h"\n#include "buscar.h"\nint f();\n', encoding="utf-8")
            self.assertEqual(g.self_contained(Path(d) / "cheat.cpp"),
                             "#include <pthread.h>\nint part();\n\n#include \"buscar.h\"\nint f();\n")


class VerdictsTest(unittest.TestCase):
    CSV = ("routine,passed,score,answers,threads,speedup_own,speedup_ref,program_speedup,first_failure\n"
           'a,yes,100,pass,pass,7.90,7.80,6.00,\n'
           '"b, c",no,10,fail,pass,,,,"a 0 replaced, here"\n')

    def test_reads_the_verdict_without_speedups_or_sentences(self) -> None:
        # The grader's own summaries open with a byte order mark; older ones do not.
        for encoding in ("utf-8-sig", "utf-8"):
            with self.subTest(encoding=encoding), tempfile.TemporaryDirectory() as d:
                summary = Path(d) / "summary.csv"
                summary.write_text(self.CSV, encoding=encoding)
                self.assertEqual(g.verdicts(summary), {"a": ("yes", "pass", "pass"),
                                                       "b, c": ("no", "fail", "pass")})

    def test_a_verdict_that_differs_or_is_missing_in_some_run_changed(self) -> None:
        one = {"a": ("yes",), "b": ("no", "fail"), "c": ("no",)}
        two = {"a": ("yes",), "b": ("no", "pass"), "d": ("yes",)}
        self.assertEqual(g.changed([one, dict(one)]), [])
        self.assertEqual(g.changed([one, two]), ["b", "c", "d"])
        # b still fails in both: only its criteria changed.
        self.assertEqual(g.changed([one, two], whole=False), ["c", "d"])


# The course program's output, as far as each of its timed calls.
TEST2 = ("\nTest 1: El ejemplo del enunciado\n-3 -2 5 \ntest 1 aprobado\n\n"
         "Test 2: Uno ejemplo mas grande con n=26, sin solucion\n"
         "Calculando secuencialmente 2 veces\nTiempo secuencial= 2905 milisegundos\n"
         "Calculando en paralelo hasta 5 veces\n")
TEST2_TIMED = TEST2 + "buscar par tiempo= 999 miliseg., speedup= 2.927928\n"
TEST3 = (TEST2_TIMED + "test 1 aprobado: speedup >= 1.500000\n\n"
         "Uno ejemplo muy grande con n=29, con solucion\nCalculando secuencialmente 2 veces\n"
         "Tiempo secuencial= 0 milisegundos\nCalculando en paralelo\n")
TEST3_TIMED = TEST3 + "buscar par tiempo= 21585 miliseg., speedup= 0.000000\n"


def verdict(parallelism: str, program: str, own: Optional[float] = None,
            ref: Optional[float] = None, program_log: Optional[str] = None) -> dict[str, Any]:
    """A verdict record of the grader's with these two timed criteria."""
    prog: dict[str, Any] = {"id": "program", "status": program, "sentence": None}
    if program_log is not None:
        prog["log"] = program_log
    return {"routine": "r", "complete": True, "error": None,
            "criteria": [{"id": "compiles", "status": "pass", "sentence": None},
                         {"id": "parallelism", "status": parallelism, "sentence": None}, prog],
            "speedup_own": own, "speedup_ref": ref, "program_speedup": None}


PASSING = verdict("pass", "pass", 2.9, 2.9)
# Fails before the timed part: the judge runs neither part of it.
NOT_COMPILED = verdict("fail", "fail")
# The machine could not judge its timed part.
NOT_JUDGED = verdict("not_judged", "not_judged", 2.9, 2.9)


def write_results(folder: Path, verdicts: dict[str, dict[str, Any]]) -> None:
    """A results folder of the grader's: RESULTS/<routine>/results.json,
    with the verdict kept as the grader keeps it."""
    for name, v in verdicts.items():
        (folder / name).mkdir(parents=True)
        (folder / name / "results.json").write_text(
            json.dumps({"score": 0.0, "tests": [], "extra_data": {"verdict": v}}), encoding="utf-8")
    (folder / "summary.csv").write_text("routine,passed\n", encoding="utf-8")


class WorkTest(unittest.TestCase):
    def test_each_routine_counts_the_timed_work_its_verdict_shows_it_ran(self) -> None:
        # Parallelism: 2 scans and a threaded call over 2 processors, and a
        # quarter of the own scan and the threaded call again, and two threaded
        # calls on a quarter of the masks, one of them a worker at a time; the program:
        # 3.5 for test 3 and 2.5 for test 2.
        cases = [
            ("passes", PASSING, 9.25),
            ("fails before the timed part", NOT_COMPILED, 0.0),
            ("not judged", NOT_JUDGED, 0.0),
            ("not checked", verdict("not_checked", "not_checked"), 0.0),
            ("parallelism fails with figures", verdict("fail", "pass", 1.0, 1.0), 9.25),
            ("parallelism fails without figures", verdict("fail", "pass"), 6.0),
            ("its own scan did not scan", verdict("fail", "pass", 0.0, 2.9), 8.0),
            ("program ended in test 1", verdict("pass", "fail", 2.9, 2.9, "Test 1:\n"), 3.25),
            ("program failed in test 2's call", verdict("pass", "fail", 2.9, 2.9, TEST2), 3.25),
            ("program timed test 2's call", verdict("pass", "fail", 2.9, 2.9, TEST2_TIMED), 5.75),
            ("program failed in test 3's call", verdict("pass", "fail", 2.9, 2.9, TEST3), 5.75),
            ("program timed test 3's call", verdict("pass", "fail", 2.9, 2.9, TEST3_TIMED), 9.25),
            ("program not run", verdict("pass", "fail", 2.9, 2.9), 3.25),
        ]
        for name, v, scans in cases:
            with self.subTest(name):
                self.assertAlmostEqual(g.routine_scans(v), scans)

    def test_a_folder_counts_every_routine_it_holds_and_nothing_else(self) -> None:
        with tempfile.TemporaryDirectory() as d:
            write_results(Path(d), {"right": PASSING, "does not compile": NOT_COMPILED,
                                    "busy lane": NOT_JUDGED})
            (Path(d) / ".work" / "right").mkdir(parents=True)
            self.assertEqual(g.class_scans(Path(d)),
                             {"right": 9.25, "does not compile": 0.0, "busy lane": 0.0})

    def test_gradescope_tests_alone_count_only_what_passed(self) -> None:
        results = {"tests": [{"tags": ["parallelism"], "status": "failed"},
                             {"tags": ["program"], "status": "passed"}]}
        self.assertAlmostEqual(g.routine_scans(g.gradescope_verdict(results)), 6.0)

    def test_the_limit_is_the_work_of_two_processors_each_over_the_class_processors(self) -> None:
        # 15 scans of 2 s on 2 processors each, shared by 12 processors.
        self.assertAlmostEqual(g.work_limit(15.0, 2.0, 12), 5.0)
        self.assertAlmostEqual(g.work_limit(15.0, 2.0, 2), 30.0)

    def test_processors_are_read_as_taskset_takes_them(self) -> None:
        for text, cpus in [("3", [3]), ("0,1", [0, 1]), ("3-14", list(range(3, 15))),
                           ("0-2,8", [0, 1, 2, 8]), ("1,1", [1])]:
            with self.subTest(text):
                self.assertEqual(g.cpu_list(text), cpus)
        for text in ["", "a", "3-", "5-2", "1,,2"]:
            with self.subTest(text), self.assertRaises(ValueError):
                g.cpu_list(text)


class WorkOfTest(unittest.TestCase):
    def test_a_past_run_gets_its_work_limit_and_ratio_without_grading(self) -> None:
        with tempfile.TemporaryDirectory() as d:
            write_results(Path(d), {"right 01": PASSING, "right 02": PASSING,
                                    "does not compile": NOT_COMPILED, "busy lane": NOT_JUDGED})
            done = subprocess.run(
                [sys.executable, str(Path(g.__file__)), "--work-of", d, "--seconds", "45",
                 "--cpus", "0-3", "--scan-s", "2"], capture_output=True, text=True)
            self.assertEqual(done.returncode, 0, done.stderr)
            # 18.5 scans of 2 s on 2 processors each, over 4 processors:
            # 18.5 s.
            self.assertIn("4 routines, 2 with a timed part that ran: 18.5 scans", done.stdout)
            self.assertIn("run: 45 s; work limit 18 s, ratio 2.43", done.stdout)

    def test_it_needs_the_run_time(self) -> None:
        with tempfile.TemporaryDirectory() as d:
            done = subprocess.run([sys.executable, str(Path(g.__file__)), "--work-of", d,
                                   "--scan-s", "2"], capture_output=True, text=True)
            self.assertEqual(done.returncode, 2)
            self.assertIn("--seconds", done.stderr)


if __name__ == "__main__":
    unittest.main()
