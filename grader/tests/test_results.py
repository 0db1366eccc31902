"""The files the grader writes from a verdict record: the class summary (CSV,
Markdown), and per routine Gradescope's results.json, JUnit XML and the
text report; rescoring with other points rewrites them without the logs.
"""

from __future__ import annotations

import csv
import io
import json
import unittest
import xml.etree.ElementTree as ET

from grader import results, results_files, scoring
from grader.points import load
from grader.tests.gradelib import CRITERIA, TempCase, fake_table


def verdict(name: str = "Muñoz Pérez, José", fails: dict[str, str] | None = None,
            skips: tuple[str, ...] = (), complete: bool = True) -> dict:
    fails = fails or {}
    crit = []
    for c in CRITERIA:
        status = "fail" if c in fails else "skip" if c in skips else "pass"
        crit.append({"id": c, "status": status, "sentence": fails.get(c) or (f"{c} not here." if c in skips else None)})
    return {"routine": name, "safe": name, "sha256": "0" * 64, "lang": "en", "judge_id": "j",
            "complete": complete, "criteria": crit, "speedup_own": 3.14159, "speedup_ref": None,
            "program_speedup": 2.0, "execution_time": 12.6}


RACE = "A data race between two threads. It was on x.\nmore"
CLASS = [verdict(), verdict("racy | one", fails={"no_race": RACE, "program": "Slow."}, skips=("parallelism",)),
         verdict("odd\x01name", fails={"answers": "Wrong <answer> & \x00 stuff."})]


class Summary(unittest.TestCase):
    def setUp(self) -> None:
        self.points = load(fake_table(), None)

    def test_csv(self) -> None:
        text = results.summary_csv(CLASS + [results.pending("later", "later")], self.points)
        # A byte order mark, so that spreadsheet programs read UTF-8.
        self.assertTrue(text.encode().startswith(b"\xef\xbb\xbfroutine,"))
        rows = list(csv.DictReader(io.StringIO(text.encode().decode("utf-8-sig"))))
        self.assertEqual(rows[3]["passed"], "pending")
        self.assertEqual({rows[3][c] for c in CRITERIA} | {rows[3]["score"]}, {""})
        rows = rows[:3]
        self.assertEqual(list(rows[0]), results.summary_columns(self.points))
        self.assertEqual([r["passed"] for r in rows], ["yes", "no", "no"])
        self.assertEqual(rows[0]["score"], "100")
        self.assertEqual(rows[1]["score"], str(100 - 5 - 10))      # skip keeps its points
        self.assertEqual((rows[1]["no_race"], rows[1]["parallelism"]), ("fail", "skip"))
        self.assertEqual(rows[1]["first_failure"], "A data race between two threads.")
        self.assertEqual((rows[0]["speedup_own"], rows[0]["speedup_ref"]), ("3.14", ""))

    def test_markdown(self) -> None:
        md = results.summary_md(CLASS, self.points)
        self.assertIn("- Passed: 1", md)
        self.assertIn("| No data race | 5 | 1 |", md)
        es = results.summary_md(CLASS + [results.pending("x", "x")], self.points, "es")
        for line in ("# Resultados", "- Pasan: 1", "- No pasan: 2", "- Pendientes (aún sin corregir): 1",
                     "| x | pendiente |", "| Sin carreras de datos | 5 | 1 |",
                     "| rutina | pasa | puntaje | Compila | Sin nombres del sistema | Respuestas | Hilos |"):
            self.assertIn(line, es)
        row = next(l for l in es.splitlines() if l.startswith("| racy"))
        self.assertTrue(row.startswith("| racy \\| one | no | 85 | aprobado |"), row)
        self.assertIn("| reprobado | aprobado | omitido | reprobado |", row)
        # Under a Spanish run no id nor English word is left in the table.
        for word in ("no_race", "pending", "| pass", "| yes", "| fail", "| skip"):
            self.assertNotIn(word, es)
        ncols = len(results.summary_columns(self.points))
        for line in md.splitlines()[-3:]:
            self.assertEqual(line.replace("\\|", "").count("|"), ncols + 1)

    def test_terminal_table_speaks_the_language_within_100_columns(self) -> None:
        long = verdict("Un nombre muy largo de estudiante, María José", fails={"answers": "Wrong."})
        unjudged = dict(verdict("u"), criteria=[dict(c, status="not_judged") for c in verdict()["criteria"]],
                        complete=False, speedup_own=123.456, speedup_ref=99.5, program_speedup=100.0)
        klass = CLASS + [long, unjudged, results.pending("later", "later")]
        for lang, words, absent in (
                ("es", ["rutina", "pasa", "puntaje", "sí", "pendiente", "4 Hilos", "9 Sin carreras de datos"],
                 ["routine", "yes", "pending", "no_race", "threads"]),
                ("en", ["routine", "passed", "score", "yes", "pending", "4 Threads", "9 No data race"],
                 ["rutina", "no_race"])):
            with self.subTest(lang=lang):
                text = results.terminal_table(klass, self.points, lang)
                self.assertLessEqual(max(len(line) for line in text.splitlines()), 100, text)
                for word in words:
                    self.assertIn(word, text)
                for word in absent:
                    self.assertNotIn(word, text)
                rows = text.splitlines()
                self.assertTrue(rows[1].startswith("Muñoz Pérez, José"))
                self.assertIn("✔ ✔ ✔ ✔ ✔ ✔ ✔ ✔ ✘ ✔  –  ✘", rows[2])

    def test_counts_add_up(self) -> None:
        v = verdict(complete=False)
        self.assertFalse(scoring.passed(v))
        n = results.counts(CLASS + [v, results.pending("p", "p")])
        self.assertEqual({k: n[k] for k in ("routines", "passed", "failed", "incomplete", "pending")},
                         {"routines": 5, "passed": 1, "failed": 2, "incomplete": 1, "pending": 1})

    def test_first_sentence(self) -> None:
        lost = ("en el caso 'x' (n = 8), buscar retornó 0 donde el primer subconjunto de suma cero es la "
                "máscara 0x80: sus rangos pierden máscaras: con la única solución en una máscara de 0x1 a "
                "0xff, buscar no la encontró en 0x80; revise que los rangos juntos contengan todas las "
                "máscaras de 1 a 2^n - 1.")
        cases = [  # text, its first sentence
            (lost, lost),
            (lost + " Y más.", lost),
            ("A data race between two threads. It was on x.\nmore", "A data race between two threads."),
            ("ThreadSanitizer found a race; read it after the join. Its report:", "ThreadSanitizer found a race; read it after the join."),
            ("Is it wrong? Yes.", "Is it wrong?"),
            ("  no period at all  ", "no period at all"),
            ("see e.g. the loop. Then", "see e.g. the loop."),
        ]
        for text, first in cases:
            with self.subTest(text=text[:30]):
                self.assertEqual(results.first_sentence(text), first)


class PerRoutine(TempCase):
    def setUp(self) -> None:
        super().setUp()
        self.points = load(fake_table(), None)

    def test_gradescope(self) -> None:
        v = dict(CLASS[1], seed=77, speedup_ref=1.7)
        v["criteria"] = [dict(c, log="WARNING: ThreadSanitizer: data race\n  #0 worker buscar.cpp:12")
                         if c["id"] == "no_race" else c for c in v["criteria"]]
        g = results.gradescope(v, self.points, "en")
        self.assertEqual(g["score"], 85)
        self.assertEqual(g["execution_time"], 13)
        self.assertIn("First failure: A data race", g["output"])
        self.assertIn("BUSCAR_SEED=77", g["output"])
        self.assertEqual(g["leaderboard"], [{"name": "Speedup against the reference", "value": 1.7, "order": "desc"}])
        by = {t["tags"][0]: t for t in g["tests"]}
        self.assertEqual([t["tags"] for t in g["tests"]], [[c] for c in CRITERIA])
        self.assertEqual([t["number"] for t in g["tests"]], [str(i) for i in range(1, 13)])
        self.assertEqual((by["answers"]["name"], by["no_race"]["name"]), ("Answers", "No data race"))
        es = {t["tags"][0]: t for t in results.gradescope(v, self.points, "es")["tests"]}
        self.assertEqual((es["answers"]["name"], es["compiles"]["name"]), ("Respuestas", "Compila"))
        # A failure's output carries its supporting text; a pass shows its speedups.
        self.assertIn("#0 worker buscar.cpp:12", by["no_race"]["output"])
        self.assertEqual(by["program"]["output"], "Slow.")
        passing = results.gradescope(dict(CLASS[0], speedup_ref=1.7), self.points, "en")
        p = {t["tags"][0]: t for t in passing["tests"]}
        self.assertIn("speedup 3.14 against its own scan and 1.70 against the reference", p["parallelism"]["output"])
        self.assertIn("test 2's speedup is 2.00", p["program"]["output"])
        self.assertEqual(results.gradescope(CLASS[0], self.points, "en")["leaderboard"][0]["value"], 0)
        self.assertEqual((by["no_race"]["status"], by["no_race"]["score"], by["no_race"]["max_score"]),
                         ("failed", 0, 5))
        self.assertEqual((by["parallelism"]["status"], by["parallelism"]["score"]), ("passed", 20))
        self.assertTrue(by["parallelism"]["output"].startswith("Skipped"))
        json.dumps(g)

    def test_not_judged_earns_nothing_and_says_why(self) -> None:
        v = verdict(complete=False)
        v["criteria"] = [dict(c, status="not_judged", sentence="the lane was busy.")
                         if c["id"] in ("parallelism", "program") else c for c in v["criteria"]]
        v["error"] = "the timed part could not be judged in 3 tries"
        g = results.gradescope(v, self.points, "en")
        self.assertEqual(g["score"], 70)
        by = {t["tags"][0]: t for t in g["tests"]}
        self.assertEqual((by["parallelism"]["status"], by["parallelism"]["score"]), ("failed", 0))
        self.assertTrue(by["parallelism"]["output"].startswith("Not judged: the lane was busy."))
        self.assertIn("its grading did not finish: the timed part could not be judged", g["output"])
        self.assertEqual(results.first_failure(v), "the timed part could not be judged in 3 tries")

    def test_not_checked_earns_nothing_and_fails_the_routine(self) -> None:
        v = verdict()
        v["criteria"] = [dict(c, status="fail", sentence="buscar hung.") if c["id"] == "answers"
                         else dict(c, status="not_checked", sentence="not checked: buscar hung, as under answers.")
                         if c["id"] in ("threads", "failed_starts") else c for c in v["criteria"]]
        self.assertFalse(scoring.passed(v))
        g = results.gradescope(v, self.points, "en")
        by = {t["tags"][0]: t for t in g["tests"]}
        self.assertEqual((by["threads"]["status"], by["threads"]["score"]), ("failed", 0))
        self.assertEqual(by["threads"]["output"], "not checked: buscar hung, as under answers.")
        self.assertIn("passes 9 of 12 criteria", g["output"])
        self.assertIn("First failure: buscar hung.", g["output"])
        cases = ET.fromstring(results.junit(v, self.points, "en")).findall("testsuite/testcase")
        self.assertEqual([c.get("name") for c in cases if c.find("skipped") is not None],
                         ["threads", "failed_starts"])
        self.assertIn("NOT CHECKED", results.report(v, self.points, "en", []))
        self.assertIn("SIN REVISAR", results.report(v, self.points, "es", []))

    def test_junit_parses(self) -> None:
        for v in CLASS:
            with self.subTest(routine=v["routine"]):
                root = ET.fromstring(results.junit(v, self.points, "en"))
                suite = root.find("testsuite")
                assert suite is not None
                cases = suite.findall("testcase")
                self.assertEqual(len(cases), len(CRITERIA))
                fails = [c.get("name") for c in cases if c.find("failure") is not None]
                skips = [c.get("name") for c in cases if c.find("skipped") is not None]
                self.assertEqual(suite.get("failures"), str(len(fails)))
                self.assertEqual(sorted(fails), sorted(c["id"] for c in v["criteria"] if c["status"] == "fail"))
                self.assertEqual(skips, [c["id"] for c in v["criteria"] if c["status"] == "skip"])
        bad = ET.fromstring(results.junit(CLASS[2], self.points, "en")).find("testsuite/testcase/failure")
        assert bad is not None
        self.assertIn("Wrong <answer> &", bad.get("message", ""))

    def test_write_then_rescore_keeps_logs_and_verdict(self) -> None:
        v = CLASS[1]
        results_files.write_routine(self.tmp, v, self.points, "en", [("tsan", "WARNING: ThreadSanitizer: data race")])
        report = (self.tmp / v["safe"] / "report.txt").read_text()
        for c in v["criteria"]:
            self.assertIn(results.criterion_name(c["id"], "en"), report)
        self.assertIn("A data race between two threads.", report)
        self.assertIn("===== tsan =====\nWARNING: ThreadSanitizer", report)
        other = dict(self.points, no_race=50)
        results_files.write_routine(self.tmp, v, other, "en", None)
        report = (self.tmp / v["safe"] / "report.txt").read_text()
        self.assertIn("0/50", report)
        self.assertTrue((self.tmp / v["safe"] / "feedback.html").is_file())
        self.assertIn("WARNING: ThreadSanitizer", report)
        self.assertEqual(results_files.load_verdict(self.tmp, v["safe"]), v)
        g = json.loads((self.tmp / v["safe"] / "results.json").read_text())
        self.assertEqual(g["tests"][CRITERIA.index("no_race")]["max_score"], 50)
        self.assertEqual([p.name for p in (self.tmp / v["safe"]).iterdir() if p.name.startswith(".tmp")], [])

    def test_unreadable_results_mean_not_graded(self) -> None:
        (self.tmp / "x").mkdir()
        for text in ("", "{", '{"score": 1}', '{"extra_data": {"verdict": 3}}'):
            (self.tmp / "x" / "results.json").write_text(text)
            self.assertIsNone(results_files.load_verdict(self.tmp, "x"))

    def test_report_speaks_the_language(self) -> None:
        v = dict(CLASS[1], seed=5, error=None)
        cases = [("en", ["FAIL        No data race", "seed: 5", "score: 85/100", "===== build ====="]),
                 ("es", ["REPROBADO   Sin carreras de datos", "semilla: 5", "puntaje: 85/100",
                         "===== compilación ====="])]
        for lang, lines in cases:
            with self.subTest(lang=lang):
                text = results.report(v, self.points, lang, [("build", "log")])
                for line in lines:
                    self.assertIn(line, text)

    def test_long_log_is_cut(self) -> None:
        text = results.report(CLASS[0], self.points, "en", [("big", "x" * (results.LOG_LIMIT + 10))])
        self.assertIn("10 more characters cut", text)


if __name__ == "__main__":
    unittest.main()
