"""What the instructor hands back and what is new: across two runs into the
same results, a file handed in late and one handed in again are marked on
the terminal and in summary.html with their file's time, a file touched but
not changed is not; --feedback-zip holds each student's own page, named as
the entry; the results are readable by the instructor's group, never by the
world; each row names its student; the class table has a legend for every
mark and column.
"""

from __future__ import annotations

import html
import json
import os
import re
import stat
import time
import unittest
import zipfile
from pathlib import Path

from grader import changes
from grader.entry_info import student_name
from grader.results import TERMINAL_WIDTH
from grader.tests.gradelib import TempCase, make_class, run_grade, summary

GOOD = "// a routine\n"


def at(path: Path, when: float) -> None:
    os.utime(path, (when, when))


class WhatIsNew(TempCase):
    def test_marked_across_two_runs(self) -> None:
        subs = make_class(self.tmp / "subs", {"Marta.cpp": GOOD, "Luis.cpp": GOOD, "Ana/buscar.cpp": GOOD,
                                              "Fede.c": "not c++"})
        out = self.tmp / "out"
        first = run_grade(subs, out, "--no-sandbox", "--lang", "en")
        self.assertEqual(first.returncode, 0, first.stderr)
        # The first run into a folder: nothing is new.
        self.assertNotIn("since the last run", first.stdout)
        self.assertNotIn('class="change', (out / "summary.html").read_text())
        late, again = time.time() - 3600, time.time() - 1800
        (subs / "Hugo.cpp").write_text(GOOD)                        # handed in late
        at(subs / "Hugo.cpp", late)
        (subs / "Marta.cpp").write_text("// fake: fail=answers\n")  # handed in again
        at(subs / "Marta.cpp", again)
        (subs / "Ana" / "buscar.cpp").write_text(GOOD + "// again\n")  # a folder's file edited
        at(subs / "Ana" / "buscar.cpp", again)
        at(subs / "Ana", again - 60)    # the latest of the folder and its files
        at(subs / "Luis.cpp", again)                                # touched, the same file
        second = run_grade(subs, out, "--no-sandbox", "--lang", "en")
        self.assertEqual(second.returncode, 0, second.stderr)
        when = {"Hugo": changes.shown_time(late), "Marta": changes.shown_time(again),
                "Ana": changes.shown_time(again)}
        lines = second.stdout.splitlines()
        cases = [("Hugo", "new", "+"), ("Marta", "changed", "*"), ("Ana", "changed", "*")]
        for name, kind, mark in cases:
            with self.subTest(routine=name):
                self.assertIn(f"{mark} {name}: {kind} since the last run (file of {when[name]})", lines)
                self.assertTrue(any(line.startswith(f"{mark} {name} ") for line in lines), second.stdout)
                self.assertTrue(any(line.startswith(("✔", "✘")) and f" {name}:" in line
                                    and line.endswith(f"[{kind} since the last run; file of {when[name]}]")
                                    for line in lines), second.stdout)
        self.assertNotIn("Luis: changed", second.stdout)
        self.assertNotIn("Fede.c: changed", second.stdout)
        page = (out / "summary.html").read_text()
        for name, kind, _ in cases:
            self.assertTrue(f'{name}</a> <span class="change {kind}" data-change="{kind}" '
                            f'data-time="{when[name]}"' in page, name)
        self.assertEqual(page.count('class="change '), 3)
        # A third run: what the second graded is no longer new.
        third = run_grade(subs, out, "--no-sandbox", "--lang", "en")
        self.assertNotIn("since the last run", third.stdout)
        self.assertNotIn('class="change', (out / "summary.html").read_text())

    def test_a_mark_stays_until_the_routine_is_graded(self) -> None:
        subs = make_class(self.tmp / "subs", {"Marta.cpp": GOOD})
        out = self.tmp / "out"
        self.assertEqual(run_grade(subs, out, "--no-sandbox", "--lang", "en").returncode, 0)
        (subs / "Hugo.cpp").write_text(GOOD)
        (subs / "Marta.cpp").write_text(GOOD + "// again\n")
        runs: list[list[str]] = [["--only", "Zed"], ["--only", "Zed"], []]
        for extra in runs:
            if extra:   # --only grades no other: both stay marked, Hugo pending
                (subs / "Zed.cpp").write_text(GOOD)
            done = run_grade(subs, out, "--no-sandbox", "--lang", "en", *extra)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertIn("Hugo: new since the last run", done.stdout)
            self.assertIn("Marta: changed since the last run", done.stdout)
        self.assertEqual(summary(out)["Hugo"]["passed"], "yes")
        self.assertNotIn("since the last run", run_grade(subs, out, "--no-sandbox", "--lang", "en").stdout)

    def test_an_interrupted_first_run_leaves_nothing_new(self) -> None:
        routines = [changes.Routine(name=n, safe=n, source=None, problem=None, sha256=n) for n in "abc"]
        out = self.tmp
        def write(p: Path, b: bytes) -> None:
            p.write_bytes(b)

        changes.remember(out, routines, {}, write)
        kept = {"a": {"sha256": "a"}}
        self.assertEqual(changes.find(out, routines, kept.get), {})
        (out / changes.SEEN).unlink()
        self.assertEqual(set(changes.find(out, routines, kept.get)), {"b", "c"})


class HandBack(TempCase):
    def test_one_page_per_student_named_by_the_entry(self) -> None:
        subs = make_class(self.tmp / "subs", {"Marta.cpp": GOOD, "Luis.cpp": "// fake: fail=answers\n",
                                              "Ana María/buscar.cpp": GOOD, "Fede.c": "x", "marta/m.cpp": GOOD})
        out = self.tmp / "out"
        for target in ("hand/back.zip", "hand/folder"):
            with self.subTest(target=target):
                dest = self.tmp / target
                done = run_grade(subs, out, "--no-sandbox", "--lang", "en", "--feedback-zip", str(dest))
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertIn(f"The pages of 5 students, to hand back: {dest}", done.stdout)
                if target.endswith(".zip"):
                    with zipfile.ZipFile(dest) as z:
                        got = {n: z.read(n).decode() for n in z.namelist()}
                else:
                    got = {p.name: p.read_text() for p in dest.iterdir()}
                self.assertEqual(sorted(got), ["Ana María.html", "Fede.c.html", "Luis.html", "Marta.html",
                                               "marta (2).html"])
                owner = {"Ana María.html": "Ana María", "Fede.c.html": "Fede.c", "Luis.html": "Luis",
                         "Marta.html": "Marta", "marta (2).html": "marta"}
                for name, page in got.items():
                    # The page in RESULTS, whole: its student's, naming no other.
                    self.assertEqual(page, (out / name[:-len(".html")] / "feedback.html").read_text())
                    self.assertIn(f"<title>Result of {html.escape(owner[name])}</title>", page)
                    for other in {"Ana María", "Fede.c", "Luis"} - {owner[name]}:
                        self.assertNotIn(html.escape(other), page, name)
                self.assertIn("answers failed", got["Luis.html"])
                self.assertNotIn(str(subs), "".join(got.values()))
                self.assertEqual(stat.S_IMODE(dest.stat().st_mode), 0o640 if target.endswith(".zip") else 0o750)

    def test_refused_in_the_submissions_folder(self) -> None:
        subs = make_class(self.tmp / "subs", {"Marta.cpp": GOOD})
        for inside in ("back.zip", "pages", "."):
            with self.subTest(inside=inside):
                done = run_grade(subs, self.tmp / "out", "--no-sandbox", "--lang", "en",
                                 "--feedback-zip", str(subs / inside))
                self.assertEqual(done.returncode, 2)
                self.assertIn("cannot lie in the submissions folder", done.stderr)
        self.assertFalse((self.tmp / "out").exists())


class Modes(TempCase):
    def test_readable_by_the_group_never_by_the_world(self) -> None:
        subs = make_class(self.tmp / "subs", {"Marta.cpp": GOOD, "Fede.c": "x"})
        out = self.tmp / "deep" / "out"
        old = os.umask(0o077)   # even a umask that shares nothing lets the group read
        try:
            done = run_grade(subs, out, "--no-sandbox", "--lang", "en")
        finally:
            os.umask(old)
        self.assertEqual(done.returncode, 0, done.stderr)
        made = [out, out / "Marta", out / "Fede.c"]
        for p in made:
            self.assertEqual(stat.S_IMODE(p.stat().st_mode), 0o750, p)
        files = [p for p in out.rglob("*") if p.is_file() and ".work" not in p.parts]
        self.assertIn(out / "Marta" / "results.json", files)
        for p in files:
            self.assertEqual(stat.S_IMODE(p.stat().st_mode), 0o640, p)
        given = self.tmp / "given"
        given.mkdir(mode=0o700)
        self.assertEqual(run_grade(subs, given, "--no-sandbox").returncode, 0)
        # A folder the instructor made keeps the mode they gave it.
        self.assertEqual(stat.S_IMODE(given.stat().st_mode), 0o700)


class Students(TempCase):
    def test_the_entry_without_its_suffix(self) -> None:
        subs = make_class(self.tmp / "subs", {"Marta.cpp": GOOD, "Ana.v2/buscar.cpp": GOOD, "Fede.c": "x",
                                              "Muñoz Pérez, José.cc": GOOD})
        cases = [("Marta.cpp", "Marta"), ("Ana.v2", "Ana.v2"), ("Fede.c", "Fede"),
                 ("Muñoz Pérez, José.cc", "Muñoz Pérez, José")]
        for entry, student in cases + [("Hugo.zip", "Hugo"), ("Gil.tar.gz", "Gil"), (".cpp", ".cpp")]:
            self.assertEqual(student_name(subs / entry), student)
        out = self.tmp / "out"
        self.assertEqual(run_grade(subs, out, "--no-sandbox", "--lang", "en").returncode, 0)
        rows = summary(out)
        self.assertEqual({r["student"] for r in rows.values()}, {s for _, s in cases})
        self.assertEqual(rows["Fede.c"]["student"], "Fede")
        for folder, student in [("Marta", "Marta"), ("Fede.c", "Fede")]:
            got = json.loads((out / folder / "results.json").read_text())["extra_data"]["student"]
            self.assertEqual(got, student)


class Legend(TempCase):
    def test_every_mark_and_column_explained_once(self) -> None:
        subs = make_class(self.tmp / "subs", {
            "a.cpp": "// fake: fail=answers\n// fake: skip=parallelism\n", "b.cpp": GOOD})
        for lang, words in [("en", ["Marks:", "✔ passed", "✘ failed", "– skipped", "? not judged", "· not checked",
                                    "sp.own: speedup against its own scan", "sp.ref.: speedup against the reference",
                                    "sp.prog.: speedup of the program's test 2", "ERROR (not graded to the end",
                                    "score: points out of 100"]),
                            ("es", ["Marcas:", "✔ aprobado", "✘ reprobado", "– omitido", "? sin juzgar", "· sin revisar",
                                    "sp.prop.: speedup contra su propio recorrido", "sp.ref.: speedup contra la búsqueda",
                                    "sp.prog.: speedup del test 2 del programa", "puntaje: puntos de 100"])]:
            with self.subTest(lang=lang):
                done = run_grade(subs, self.tmp / ("out-" + lang), "--no-sandbox", "--lang", lang)
                self.assertEqual(done.returncode, 0, done.stderr)
                tail = done.stdout[done.stdout.index("\n\n"):]
                flat = " ".join(line.strip() for line in tail.splitlines())
                for w in words:
                    self.assertEqual(flat.count(w), 1, (w, tail))
                self.assertTrue(all(len(line) <= TERMINAL_WIDTH for line in tail.splitlines()), tail)


class Plurals(unittest.TestCase):
    def test_every_count_has_its_singular(self) -> None:
        # A sentence that counts is a plural entry, in every language:
        # "1 rutina", never "1 rutinas".
        from grader.messages import LANGS, keys, tn
        plurals = [k for k, e in keys().items() if e.plural is not None]
        self.assertIn("note_feedback", plurals)
        self.assertIn("usage_routine_index", plurals)
        self.assertEqual([k for k in keys() if k.endswith("_one")], [])
        for lang in LANGS:
            for key in plurals:
                with self.subTest(lang=lang, key=key):
                    values = {f: "V" for f in re.findall(r"\{(\w+)\}", keys()[key].plural or "")}
                    self.assertNotEqual(tn(lang, key, 1, **values), tn(lang, key, 2, **values))

    def test_one_and_many(self) -> None:
        from grader.messages import tn
        for lang, one, many in [("en", "The page of 1 student", "The pages of 3 students"),
                                ("es", "La página de 1 estudiante", "Las páginas de 3 estudiantes")]:
            self.assertIn(one, tn(lang, "note_feedback", 1, count=1, path="x"))
            self.assertIn(many, tn(lang, "note_feedback", 3, count=3, path="x"))


if __name__ == "__main__":
    unittest.main()
