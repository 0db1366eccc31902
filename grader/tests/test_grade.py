"""The grader as the instructor runs it (./grade, a process of its own) with
the fake kit: bad input gets its row and the rest is graded, bad usage stops
with status 2, an internal error leaves the routine to the next run, an
interrupted run goes on where it stopped, the sandbox keeps a routine away
from the others, and --slurm hands each routine to a task of its own.
"""

from __future__ import annotations

import contextlib
import io
import json
import os
import shutil
import signal
import subprocess
import sys
import time
import unittest
from pathlib import Path
from typing import Any
from unittest import mock

from grader import grade, sandbox, slurm_run
from grader.submissions import safe_name
from grader.tests.gradelib import (CRITERIA, FAKE_KIT, FAKE_SLURM, ROOT, TempCase, fake_env, grade_argv,
                                   graded, make_class, records, run_grade, summary)

GOOD = "// a routine\n"


class BadInput(TempCase):
    def test_every_entry_gets_a_row(self) -> None:
        subs = make_class(self.tmp / "subs", {
            "Muñoz Pérez, José.cpp": GOOD,
            "Ana María/buscar.cpp": "// fake: fail=no_race,program\n// fake: skip=parallelism\n",
            "empty/notes.txt": "x",
            "two/a.cpp": GOOD, "two/b.cpp": GOOD,
            "binary.cpp": b"\x7fELF\x00\x00",
            "broken.cpp": "// fake: compile=fail\n",
            "sneaky.cpp": "// fake: names=bad\n",
            # What the check accepts, the grader grades: any encoding, any
            # name the file system holds, the four suffixes, a folder with
            # headers; anything else gets a row that says what to hand in.
            "Latin1.cpp": "// Rutina de búsqueda\n".encode("latin-1"),
            "Nu\udcf1ez.cpp": GOOD, "Fede.cc": GOOD, "Gil.cxx": GOOD, "Hugo.C": GOOD,
            "Diego/crash.cpp": "// fake: build_reads=plain_parts.h\n", "Diego/plain_parts.h": "//\n",
            "Fede.c": GOOD,
        })
        log, out = self.tmp / "log", self.tmp / "out"
        done = run_grade(subs, out, "--no-sandbox", "--lang", "en", "--seed", "42", log=log)
        self.assertEqual(done.returncode, 0, done.stderr)
        rows = summary(out)
        cases = [  # routine, passed, score, first failure contains
            ("Muñoz Pérez, José", "yes", "100", ""),
            ("Ana María", "no", "85", "no_race failed."),
            ("empty", "no", "0", "holds no C++ file (.cpp, .cc, .cxx or .C)"),
            ("two", "no", "0", "a.cpp, b.cpp"),
            ("binary", "no", "0", "not a text file"),
            ("Latin1", "yes", "100", ""),
            ("Nu\\xf1ez", "yes", "100", ""),
            ("Fede", "yes", "100", ""), ("Gil", "yes", "100", ""), ("Hugo", "yes", "100", ""),
            ("Diego", "yes", "100", ""),
            ("Fede.c", "no", "0", "Fede.c is not a C++ file."),
            ("broken", "no", "0", "does not compile; the compiler's first error: broken.cpp:3:1: error:"),
            ("sneaky", "no", "2", "fake build sentence"),
        ]
        self.assertEqual(sorted(rows), sorted(c[0] for c in cases))
        for name, ok, score, first in cases:
            with self.subTest(routine=name):
                row = rows[name]
                self.assertEqual((row["passed"], row["score"]), (ok, score))
                self.assertIn(first, row["first_failure"])
                g = json.loads((out / safe_name(name) / "results.json").read_text())
                self.assertEqual(g["score"], float(score))
                self.assertEqual([(t["tags"], t["number"]) for t in g["tests"]],
                                 [([c], str(i)) for i, c in enumerate(CRITERIA, 1)])
                for file in ("feedback.html", "junit.xml", "report.txt"):
                    self.assertTrue((out / safe_name(name) / file).is_file())
        self.assertNotIn(str(subs), rows["broken"]["first_failure"])
        self.assertEqual(rows["Ana María"]["parallelism"], "skip")
        # The judge ran only what was built, with the seed given, both parts.
        self.assertEqual(graded(log), {"Muñoz Pérez, José.cpp", "buscar.cpp", "Latin1.cpp", "Nu\\xf1ez.cpp",
                                       "Fede.cc", "Gil.cxx", "Hugo.C", "crash.cpp"})
        self.assertNotIn("plain_parts.h", done.stdout)     # a header is part of its routine
        self.assertEqual({(r["seed"], r["lang"]) for r in records(log) if r["who"] != "build"}, {("42", "en")})
        self.assertIn("✘ two:", done.stdout)
        self.assertIn("✔ Muñoz Pérez, José", done.stdout)
        md = (out / "summary.md").read_text()
        self.assertIn("- Routines: 14", md)
        self.assertFalse((out / ".work" / "Muñoz Pérez, José").exists())  # done: its binaries go

    def test_the_timed_part_is_told_where_the_untimed_one_found_printing(self) -> None:
        subs = make_class(self.tmp / "subs", {
            "prints.cpp": "// fake: fail=writes_nothing\n", "wrong.cpp": "// fake: fail=answers\n"})
        log, out = self.tmp / "log", self.tmp / "out"
        done = run_grade(subs, out, "--no-sandbox", "--lang", "en", log=log)
        self.assertEqual(done.returncode, 0, done.stderr)
        told = {(r["routine"], r["who"]): r["printed_under"] for r in records(log) if r["who"] != "build"}
        self.assertEqual(told, {("prints.cpp", "untimed"): None, ("prints.cpp", "timed"): "writes_nothing",
                                ("wrong.cpp", "untimed"): None, ("wrong.cpp", "timed"): None})

    def test_a_timed_part_not_judged_goes_to_the_back_of_the_queue(self) -> None:
        # Once: judged on its second try. Always: not graded to the end
        # after three, and graded again by the next run.
        subs = make_class(self.tmp / "subs", {
            "once.cpp": "// fake: unjudged=parallelism,program\n// fake: unjudged_tries=1\n",
            "always.cpp": "// fake: unjudged=parallelism,program\n",
            "fine.cpp": GOOD})
        log, out = self.tmp / "log", self.tmp / "out"
        done = run_grade(subs, out, "--no-sandbox", "--lang", "en", log=log)
        self.assertEqual(done.returncode, 1, done.stderr)
        timed = [r["routine"] for r in records(log) if r["who"] == "timed"]
        self.assertEqual({n: timed.count(n) for n in set(timed)},
                         {"once.cpp": 2, "always.cpp": 3, "fine.cpp": 1})
        rows = summary(out)
        self.assertEqual((rows["once"]["passed"], rows["once"]["parallelism"]), ("yes", "pass"))
        self.assertEqual((rows["always"]["passed"], rows["always"]["score"]), ("error", ""))
        self.assertIn("could not be judged in 3 tries", rows["always"]["first_failure"])
        again = run_grade(subs, out, "--no-sandbox", "--lang", "en", log=log)
        self.assertEqual(again.returncode, 1, again.stderr)
        timed = [r["routine"] for r in records(log) if r["who"] == "timed"]
        self.assertEqual(timed.count("always.cpp"), 6)
        self.assertEqual(timed.count("once.cpp"), 2)

    def test_no_escape_sequence_reaches_the_terminal(self) -> None:
        subs = make_class(self.tmp / "subs", {"evil\x1b[2J.cpp": "// fake: fail=answers\n",
                                              "dir\x1b]0;x\x07/a.cpp": "\x1b[31m"})
        done = run_grade(subs, self.tmp / "out", "--no-sandbox")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertNotIn("\x1b", done.stdout)
        self.assertIn("evil?[2J", done.stdout)
        self.assertEqual(len(summary(self.tmp / "out")), 2)

    def test_spanish_by_default(self) -> None:
        subs = make_class(self.tmp / "subs", {"a.cpp": "// fake: compile=fail\n"})
        done = run_grade(subs, self.tmp / "out", "--no-sandbox")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("no compila", summary(self.tmp / "out")["a"]["first_failure"])


class Usage(TempCase):
    def test_status_2_with_the_reason(self) -> None:
        make_class(self.tmp / "empty", {".keep": "x"})
        make_class(self.tmp / "subs", {"a.cpp": GOOD})
        (self.tmp / "file").write_text("x")
        (self.tmp / "bad.ini").write_text("[points]\nanswer = 1\n")
        cases: list[tuple[Any, ...]] = [  # submissions, out, extra, in stderr (English), in stderr (Spanish)
            ("missing", "out", [], "does not exist", "No existe la carpeta de entregas"),
            ("empty", "out", [], "empty", "está vacía"),
            ("subs/a.cpp", "out", [], "subs/a.cpp is a file, not a folder", "subs/a.cpp es un archivo, no una carpeta"),
            ("subs", "file", [], "file is a file; give a folder", "file es un archivo; indique una carpeta"),
            ("subs", "file/out", [], "file is a file, not a folder", "file es un archivo, no una carpeta"),
            ("subs", "out", ["--points", str(self.tmp / "bad.ini")], "unknown criterion 'answer'",
             "criterio desconocido 'answer'"),
            ("subs", "out", ["--points", str(self.tmp / "none.ini")], "none.ini: it does not exist", "none.ini: no existe"),
            ("subs", "out", ["--jobs", "0"], "--jobs 0: it must be", "--jobs 0: debe ser"),
            ("subs", "out", ["--jobs", "x"], "argument --jobs: 'x' is not a valid value",
             "argumento --jobs: 'x' no es un valor válido"),
            ("subs", "out", ["--frobnicate"], "unrecognized arguments: --frobnicate",
             "argumentos desconocidos: --frobnicate"),
            ("subs", "out", ["--only", "nobody"], "--only nobody: no routine", "--only nobody: no hay ninguna rutina"),
            ("subs", "out", ["--only", "a", "--again"], "give one of the two", "use una de las dos"),
            ("subs", "subs", [], "neither the submissions folder nor hold it", "no puede ser la de entregas"),
            ("subs", ".", [], "neither the submissions folder nor hold it", "no puede ser la de entregas"),
        ]
        for subs, out, extra, en, es in cases:
            for lang, reason in (("en", en), ("es", es)):
                with self.subTest(case=en, lang=lang):
                    log = self.tmp / "log"
                    done = run_grade(self.tmp / subs, self.tmp / out, "--no-sandbox", "--lang", lang, *extra, log=log)
                    self.assertEqual(done.returncode, 2, done.stdout + done.stderr)
                    self.assertIn(reason, done.stderr)
                    self.assertEqual(records(log), [])
        # Without --lang the parser's own complaints are Spanish too.
        done = run_grade(self.tmp / "subs", self.tmp / "out", "--jobs")
        self.assertEqual(done.returncode, 2)
        self.assertIn("uso: grade", done.stderr)
        self.assertIn("argumento --jobs: le falta su valor", done.stderr)

    def test_missing_kit(self) -> None:
        subs = make_class(self.tmp / "subs", {"a.cpp": GOOD})
        (self.tmp / "kit").mkdir()
        done = run_grade(subs, self.tmp / "out", "--no-sandbox", env=fake_env(kit=self.tmp / "kit"))
        self.assertEqual(done.returncode, 2)
        self.assertIn("cmake --preset grader", done.stderr)

    def test_no_sandbox_needs_the_option(self) -> None:
        subs = make_class(self.tmp / "subs", {"a.cpp": GOOD})
        with mock.patch.object(sandbox, "refusal", return_value=sandbox.Refusal("missing")), \
                mock.patch.dict(os.environ, fake_env()), \
                contextlib.redirect_stdout(io.StringIO()), contextlib.redirect_stderr(io.StringIO()) as err:
            self.assertEqual(grade.main([str(subs), "--out", str(self.tmp / "o1"), "--lang", "en"]), 2)
            self.assertIn("apt-get update && apt-get install -y bubblewrap", err.getvalue())
            self.assertEqual(grade.main([str(subs), "--out", str(self.tmp / "o1")]), 2)
            self.assertIn("No se encontró en PATH bubblewrap", err.getvalue())
            self.assertEqual(grade.main([str(subs), "--out", str(self.tmp / "o2"), "--no-sandbox"]), 0)
            self.assertIn("--no-sandbox", err.getvalue().splitlines()[-1])


class InternalError(TempCase):
    def test_left_to_the_next_run(self) -> None:
        subs = make_class(self.tmp / "subs", {"ok.cpp": GOOD, "judge2.cpp": "// fake: status_timed=2\n",
                                              "omitted.cpp": "// fake: omit=threads\n",
                                              "build2.cpp": "// fake: build_status=2\n"})
        out = self.tmp / "out"
        done = run_grade(subs, out, "--no-sandbox", "--lang", "en", log=self.tmp / "log1")
        self.assertEqual(done.returncode, 1, done.stderr)
        rows = summary(out)
        self.assertEqual(rows["ok"]["passed"], "yes")
        for name, reason in [("judge2", "the judge failed (status 2)"), ("omitted", "no verdict"),
                             ("build2", "building the routine failed (status 2)")]:
            with self.subTest(routine=name):
                self.assertEqual((rows[name]["passed"], rows[name]["score"]), ("error", ""))
                self.assertIn(reason, rows[name]["first_failure"])
                self.assertIn(f"⚠ {name}:", done.stdout)
        self.assertTrue((out / ".work" / "judge2").is_dir())  # kept for a look
        again = run_grade(subs, out, "--no-sandbox", "--lang", "en", log=self.tmp / "log2")
        self.assertEqual(again.returncode, 1)
        self.assertEqual(graded(self.tmp / "log2"), {"judge2.cpp", "omitted.cpp"})


class Resume(TempCase):
    def start(self, subs: Path, out: Path, log: Path) -> subprocess.Popen:
        # Two processors: the timed parts run alone, so with --jobs 1 the
        # routines go one after the other.
        return subprocess.Popen(grade_argv(subs, out, "--no-sandbox", "--jobs", "1", cpus="0,1"
                                           if {0, 1} <= os.sched_getaffinity(0) else None),
                                env=fake_env(log), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def test_interrupted_run_goes_on(self) -> None:
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGKILL):
            with self.subTest(signal=sig.name):
                tmp = self.tmp / sig.name
                names = [f"r{i}" for i in range(6)]
                subs = make_class(tmp / "subs", {f"{n}.cpp": "// fake: sleep=0.4\n// fake: build_sleep=0.3\n" for n in names})
                out, log1, log2 = tmp / "out", tmp / "log1", tmp / "log2"
                proc = self.start(subs, out, log1)
                deadline = time.monotonic() + 120
                while not list(out.glob("*/results.json")) and time.monotonic() < deadline:
                    time.sleep(0.05)
                proc.send_signal(sig)
                status = proc.wait(timeout=60)
                killed_at = time.time()
                if sig != signal.SIGKILL:
                    self.assertEqual(status, 128 + sig)
                    self.assertTrue((out / "summary.csv").exists())
                done_first = {p.parent.name for p in out.glob("*/results.json")}
                self.assertTrue(0 < len(done_first) < len(names), done_first)
                if sig != signal.SIGKILL:
                    # The summaries list the whole class, the rest marked pending.
                    rows = summary(out)
                    self.assertEqual(sorted(rows), names)
                    self.assertEqual({n for n, r in rows.items() if r["passed"] == "pending"},
                                     set(names) - done_first)
                time.sleep(1.0)
                # Nothing the grader started outlives it, not even after kill -9.
                self.assertEqual([r for r in records(log1) if r["end"] > killed_at + 0.2], [])
                changed = sorted(done_first)[0]
                (subs / f"{changed}.cpp").write_text("// fake: sleep=0\n// changed\n")
                again = run_grade(subs, out, "--no-sandbox", log=log2)
                self.assertEqual(again.returncode, 0, again.stderr)
                want = {f"{n}.cpp" for n in names if n not in done_first} | {f"{changed}.cpp"}
                self.assertEqual(graded(log2), want)
                self.assertEqual(sorted(summary(out)), names)

    def test_an_interrupted_again_goes_on_with_the_same_command(self) -> None:
        names = [f"r{i}" for i in range(6)]
        subs = make_class(self.tmp / "subs", {f"{n}.cpp": "// fake: sleep=0.4\n" for n in names})
        out = self.tmp / "out"
        self.assertEqual(run_grade(subs, out, "--no-sandbox", "--lang", "en", log=self.tmp / "l1").returncode, 0)
        time.sleep(0.05)
        began = time.time()
        proc = subprocess.Popen(grade_argv(subs, out, "--no-sandbox", "--lang", "en", "--jobs", "1", "--again",
                                           cpus="0,1" if {0, 1} <= os.sched_getaffinity(0) else None),
                                env=fake_env(self.tmp / "l2"), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def regraded() -> set[str]:
            return {p.parent.name for p in out.glob("*/results.json") if p.stat().st_mtime >= began}

        deadline = time.monotonic() + 120
        while not regraded() and time.monotonic() < deadline:
            time.sleep(0.05)
        proc.send_signal(signal.SIGINT)
        self.assertEqual(proc.wait(timeout=60), 128 + signal.SIGINT)
        first = regraded()
        self.assertTrue(0 < len(first) < len(names), first)
        again = run_grade(subs, out, "--no-sandbox", "--again", "--lang", "en", log=self.tmp / "l3")
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertEqual(graded(self.tmp / "l3"), {f"{n}.cpp" for n in names if n not in first})
        self.assertIn("--again goes on where it was interrupted", again.stdout)
        # Done with: the next --again grades everything again.
        self.assertEqual(run_grade(subs, out, "--no-sandbox", "--again", "--lang", "en", log=self.tmp / "l4").returncode, 0)
        self.assertEqual(graded(self.tmp / "l4"), {f"{n}.cpp" for n in names})

    def test_a_finished_verdict_is_never_replaced_by_an_error(self) -> None:
        busy = self.tmp / "busy"
        subs = make_class(self.tmp / "subs", {"a.cpp": f"// fake: busy_if={busy}\n", "b.cpp": GOOD})
        out = self.tmp / "out"
        self.assertEqual(run_grade(subs, out, "--no-sandbox", "--lang", "en", log=self.tmp / "l1").returncode, 0)
        before = (out / "a" / "results.json").read_bytes()
        busy.write_text("")
        done = run_grade(subs, out, "--no-sandbox", "--again", "--lang", "en", log=self.tmp / "l2")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual((out / "a" / "results.json").read_bytes(), before)
        self.assertEqual((summary(out)["a"]["passed"], summary(out)["a"]["score"]), ("yes", "100"))
        line = next(x for x in done.stdout.splitlines() if x.startswith("⚠ a:"))
        self.assertEqual(line, "⚠ a: could not be graded again — the timed part could not be judged in 3 tries: "
                               "the processors of its lane gave only 1.20 times the work of one; its earlier "
                               "verdict stands (100/100); run the same command again to grade it again")
        # The same command goes on with the routine that kept its old verdict.
        busy.unlink()
        done = run_grade(subs, out, "--no-sandbox", "--again", "--lang", "en", log=self.tmp / "l3")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(graded(self.tmp / "l3"), {"a.cpp"})

    def test_a_reason_is_said_once(self) -> None:
        subs = make_class(self.tmp / "subs", {"a.cpp": "// fake: unjudged=parallelism,program\n"})
        done = run_grade(subs, self.tmp / "out", "--no-sandbox", "--lang", "en")
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertEqual(done.stdout.count("graded again on the next run"), 1, done.stdout)
        done = run_grade(subs, self.tmp / "out2", "--no-sandbox", "--lang", "es")
        self.assertEqual(done.stdout.count("se corregirá de nuevo en la próxima ejecución"), 1, done.stdout)

    def test_again_and_rescoring(self) -> None:
        subs = make_class(self.tmp / "subs", {"a.cpp": GOOD, "b.cpp": "// fake: fail=answers\n"})
        out = self.tmp / "out"
        self.assertEqual(run_grade(subs, out, "--no-sandbox", log=self.tmp / "l1").returncode, 0)
        self.assertEqual(summary(out)["b"]["score"], "85")
        pts = self.tmp / "p.ini"
        pts.write_text("[points]\nanswers = 0\nthreads = 30\n")
        done = run_grade(subs, out, "--no-sandbox", "--points", str(pts), log=self.tmp / "l2")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(graded(self.tmp / "l2"), set())
        self.assertEqual((summary(out)["a"]["score"], summary(out)["b"]["score"]), ("95", "95"))
        g = json.loads((out / "b" / "results.json").read_text())
        self.assertEqual(g["tests"][CRITERIA.index("threads")]["max_score"], 30)
        self.assertEqual(run_grade(subs, out, "--no-sandbox", "--again", log=self.tmp / "l3").returncode, 0)
        self.assertEqual(graded(self.tmp / "l3"), {"a.cpp", "b.cpp"})
        # A routine taken out leaves the summary, and the grader says so.
        (subs / "b.cpp").unlink()
        done = run_grade(subs, out, "--no-sandbox", "--lang", "en", log=self.tmp / "l4")
        self.assertIn("left out of the summary: b", done.stdout)
        self.assertEqual(sorted(summary(out)), ["a"])

    def test_other_judge_or_language_grades_again(self) -> None:
        kit = self.tmp / "kit"
        shutil.copytree(FAKE_KIT, kit)
        subs = make_class(self.tmp / "subs", {"a.cpp": GOOD, "b.cpp": GOOD})
        out = self.tmp / "out"
        obj = kit / "runner.o"
        obj.write_text("1")
        both = {"a.cpp", "b.cpp"}
        runs: list[tuple[int, list[str], tuple[str, str] | None, set[str]]]
        runs = [(1, [], None, both), (2, [], None, set()),
                (3, [], ("kit.json", json.dumps({"objects": [str(obj)]})), both),
                (4, [], ("runner.o", "2"), both),   # named by kit.json
                (5, [], ("other.o", "2"), set()),   # not named
                (6, ["--lang", "en"], None, both)]
        for n, extra, change, want in runs:
            with self.subTest(run=n):
                if change:
                    (kit / change[0]).write_text(change[1])
                log = self.tmp / f"log{n}"
                done = run_grade(subs, out, "--no-sandbox", *extra, env=fake_env(log, kit))
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(graded(log), want)


class StudentView(TempCase):
    def test_no_path_of_the_instructor_reaches_the_student(self) -> None:
        log = r"WARNING: ThreadSanitizer: data race\n  #0 worker {routine}:12:5 ({dir}/runner_tsan+0x12)\n  #1 start /usr/lib/x86_64-linux-gnu/libc.so.6"
        subs = make_class(self.tmp / "my subs", {"Marta/buscar.cpp": f"// fake: fail=no_race\n// fake: log={log}\n"})
        out = self.tmp / "out"
        done = run_grade(subs, out, "--no-sandbox", "--lang", "en", "--seed", "9")
        self.assertEqual(done.returncode, 0, done.stderr)
        page = (out / "Marta" / "feedback.html").read_text()
        student = json.loads((out / "Marta" / "results.json").read_text())
        shown = page + student["output"] + "".join(t["output"] for t in student["tests"])
        for text in ("#0 worker buscar.cpp:12:5 (runner_tsan+0x12)", "start libc.so.6", "BUSCAR_SEED=9"):
            self.assertIn(text, shown)
        for secret in (str(self.tmp), "/usr/lib", ".work", "fake build of"):
            self.assertNotIn(secret, shown)
        # The instructor's record keeps everything.
        self.assertIn("fake build of", (out / "Marta" / "report.txt").read_text())


class OnlyAndPoints(TempCase):
    def test_only_grades_those_again(self) -> None:
        subs = make_class(self.tmp / "subs", {"a.cpp": GOOD, "b.cpp": GOOD, "Marta/x.cpp": GOOD})
        out = self.tmp / "out"
        self.assertEqual(run_grade(subs, out, "--no-sandbox", "--lang", "en", log=self.tmp / "l1").returncode, 0)
        before = (out / "a" / "results.json").read_bytes()
        (subs / "a.cpp").write_text("// changed, but not picked\n")
        for n, picks, want in [(2, ["b"], {"b.cpp"}), (3, ["Marta", "b.cpp"], {"x.cpp", "b.cpp"})]:
            with self.subTest(run=n):
                extra = [x for name in picks for x in ("--only", name)]
                done = run_grade(subs, out, "--no-sandbox", "--lang", "en", *extra, log=self.tmp / f"l{n}")
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(graded(self.tmp / f"l{n}"), want)
                self.assertEqual((out / "a" / "results.json").read_bytes(), before)
                self.assertEqual(sorted(summary(out)), ["Marta", "a", "b"])
        self.assertIn("the other routine stays as it was", done.stdout)
        # A routine never graded stays pending under --only, and that is no error.
        (subs / "new.cpp").write_text(GOOD)
        done = run_grade(subs, out, "--no-sandbox", "--only", "a", log=self.tmp / "l4")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(graded(self.tmp / "l4"), {"a.cpp"})
        self.assertEqual((summary(out)["new"]["passed"], summary(out)["a"]["passed"]), ("pending", "yes"))

    def test_points_stay_until_changed(self) -> None:
        subs = make_class(self.tmp / "subs", {"a.cpp": GOOD, "b.cpp": "// fake: fail=answers\n"})
        out = self.tmp / "out"
        pts = self.tmp / "p.ini"
        pts.write_text("[points]\nanswers = 0\nthreads = 30\n")
        cases: list[tuple[Any, ...]] = [  # extra options, b's score, says the points were kept
            (["--points", str(pts)], "95", False),
            ([], "95", True),
            (["--only", "b"], "95", True),
            (["--points", "default"], "85", False),
            ([], "85", True),
        ]
        for i, (extra, score, kept) in enumerate(cases):
            with self.subTest(run=i, extra=extra):
                done = run_grade(subs, out, "--no-sandbox", "--lang", "en", *extra)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(summary(out)["b"]["score"], score)
                said = [line for line in done.stdout.splitlines() if line.startswith("Points: those of the last run")]
                self.assertEqual(len(said), 1 if kept else 0, done.stdout)
        self.assertIn("2 routines were graded already and did not change: their verdicts are kept and their "
                      "scores worked out again", done.stdout)


@unittest.skipUnless(sandbox.available(), "bubblewrap is not usable here")
class Sandboxed(TempCase):
    def test_a_routine_sees_only_its_own(self) -> None:
        subs = make_class(self.tmp / "subs", {"other.cpp": "// secret\n"})
        secret = subs / "other.cpp"
        (self.tmp / "key.txt").write_text("instructor's\n")
        out = self.tmp / "out"
        make_class(subs, {
            "plain.cpp": "// fake: runner=echo hello\n",
            "reads.cpp": f"// fake: runner=cat {secret}\n",
            "results.cpp": f"// fake: runner=ls {out}/plain\n",
            "writes.cpp": f"// fake: runner=touch {out}/.work/writes/build/runner\n",
            "host.cpp": f"// fake: runner=cat {self.tmp}/key.txt\n",
            "etc.cpp": "// fake: runner=cat /etc/hostname\n",
            "cwd.cpp": "// fake: runner=touch here && test -f here\n",
            "cache.cpp": '// fake: runner=if [ "$1" = untimed ]; then echo 1 > cache; else ! cat cache; fi\n',
            # Folders closed to their owner: an ordinary user's grader must still clear them.
            "closes.cpp": "// fake: runner=mkdir -p d && touch d/f && chmod 0 d .\n",
            # A folder's build sees the headers beside its file, and no other's.
            "Diego/crash.cpp": "// fake: build_reads=plain_parts.h\n", "Diego/plain_parts.h": "//\n",
            "peeks.cpp": "// fake: build_reads=Diego/plain_parts.h\n",
        })
        done = run_grade(subs, out, "--lang", "en", log=self.tmp / "log")
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        rows = summary(out)
        for name, ok in [("plain", "pass"), ("cwd", "pass"), ("reads", "fail"), ("results", "fail"),
                         ("writes", "fail"), ("host", "fail"), ("etc", "fail")]:
            with self.subTest(routine=name):
                self.assertEqual(rows[name]["answers"], ok, (out / name / "report.txt").read_text())
        self.assertEqual((rows["Diego"]["compiles"], rows["peeks"]["compiles"]), ("pass", "fail"))
        # What the untimed runs leave is not there for the timed ones.
        self.assertEqual((rows["cache"]["answers"], rows["cache"]["parallelism"]), ("pass", "pass"))
        self.assertTrue(all(r["prefix"] for r in records(self.tmp / "log")))
        self.assertEqual(rows["closes"]["passed"], "yes")
        again = run_grade(subs, out, "--lang", "en", "--only", "closes", log=self.tmp / "log2")
        self.assertEqual(again.returncode, 0, again.stdout + again.stderr)
        self.assertFalse((out / ".work" / "closes").exists())


class Slurm(TempCase):
    """--slurm with stand-ins for sbatch, squeue and sinfo (grader/tests/fake_slurm) that
    run each task here: the grader and its Slurm code run whole, as processes."""

    def grade(self, argv: list[str], log: Path, lose: tuple[int, ...] = (),
              node_cpus: int | None = None) -> tuple[subprocess.CompletedProcess, list[list[str]]]:
        """./grade ARGV... with the fake Slurm; its result and the calls of sbatch and sinfo."""
        here = self.tmp / f"slurm-{log.name}"
        here.mkdir()
        (here / "lose").write_text(" ".join(map(str, sorted(lose))))
        if node_cpus is not None:
            (here / "node_cpus").write_text(str(node_cpus))
        env = dict(fake_env(log), FAKE_SLURM_DIR=str(here),
                   PATH=f"{FAKE_SLURM}{os.pathsep}{os.environ.get('PATH', '')}")
        done = subprocess.run([sys.executable, str(ROOT / "grade"), *argv], capture_output=True, text=True,
                              env=env, timeout=300, stdin=subprocess.DEVNULL)
        calls = [json.loads(line) for line in (here / "calls.jsonl").read_text().splitlines()]
        return done, calls

    @staticmethod
    def submitted(calls: list[list[str]]) -> tuple[list[str], list[list[str]]]:
        """The sbatch call's argv and the tasks it submitted."""
        argv = next(c for c in calls if c[0] == "sbatch")
        tasks = Path(argv[-2]).read_text().splitlines()
        return argv, [json.loads(line) for line in tasks]

    def test_one_task_per_routine(self) -> None:
        subs = make_class(self.tmp / "subs", {"a b.cpp": GOOD, "c.cpp": "// fake: fail=program\n",
                                              "d.cpp": GOOD, "e/x.cpp": b"\0"})
        out = self.tmp / "out"
        argv = [str(subs), "--out", str(out), "--no-sandbox", "--slurm", "--partition", "p", "--exclusive",
                "--lang", "en"]
        done, calls = self.grade(argv, self.tmp / "log", lose=(2,))
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)   # the lost task's routine
        self.assertNotIn("Traceback", done.stderr)
        self.assertIn("Submitted to Slurm: job 4242, 3 tasks.", done.stdout)
        sbatch, tasks = self.submitted(calls)
        self.assertEqual(len(tasks), 3)                   # the invalid one is graded here
        self.assertTrue(all("--one" in t for t in tasks))
        self.assertTrue({"--exclusive", "--partition=p", f"--cpus-per-task={slurm_run.SLURM_CPUS}"} <= set(sbatch))
        self.assertIn(["sinfo", "-h", "-o", "%c", "-p", "p"], calls)
        rows = summary(out)
        self.assertEqual([rows[n]["passed"] for n in ("a b", "c", "d", "e")], ["yes", "no", "error", "no"])
        self.assertIn("Slurm", rows["d"]["first_failure"])
        # The next run submits only the routine that was lost.
        done, calls = self.grade(argv, self.tmp / "log2")
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(len(self.submitted(calls)[1]), 1)
        self.assertEqual(graded(self.tmp / "log2"), {"d.cpp"})
        self.assertEqual(summary(out)["d"]["passed"], "yes")

    def test_nodes_smaller_than_a_timed_part_give_what_they_have(self) -> None:
        subs = make_class(self.tmp / "subs", {"a.cpp": GOOD})
        for node_cpus, want in ((2, 2), (64, slurm_run.SLURM_CPUS)):
            argv = [str(subs), "--out", str(self.tmp / f"out{node_cpus}"), "--no-sandbox", "--slurm"]
            done, calls = self.grade(argv, self.tmp / f"log{node_cpus}", node_cpus=node_cpus)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            self.assertIn(f"--cpus-per-task={want}", self.submitted(calls)[0])


if __name__ == "__main__":
    unittest.main()
