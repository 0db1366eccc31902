"""Routines that look alike: the tokens the comparison reads, what it takes out
as everyone's code, the pairs it finds in a class of routines written apart
and of their copies, and what the instructor, and only the instructor, sees
of them when ./grade grades a class with the fake kit."""
from __future__ import annotations

import csv
import json
import os
import shutil
import unittest
from pathlib import Path
from unittest import mock

from grader import cpp_tokens, sandbox, similarity, similarity_report
from grader.submissions import read_class
from grader.tests.gradelib import FAKE_SLURM, TempCase, fake_env, make_class, run_grade, summary

FIXTURES = Path(__file__).resolve().parent / "similarity_fixtures"
APART = sorted((FIXTURES / "apart").glob("*.cpp"))
COPIES = {  # the copy: the routine it was made from, and how
    "ana_renamed": "ana",        # every name changed, another comment
    "bruno_reordered": "bruno",  # functions in another order, names and layout changed
    "diego_layout": "diego",     # another layout and comments, names changed
    "hugo_edited": "hugo",       # comments gone, names changed, one function written anew
}
TOOL = shutil.which(similarity.TOOL) is not None
NO_TOOL = "similarity-tester (sim_c++) is not installed"


def words(text: str) -> list[str]:
    return [t.text for t in cpp_tokens.tokens(text)]


class Tokens(unittest.TestCase):
    def test_comments_and_layout_aside(self) -> None:
        cases = [  # two texts that must read as the same tokens
            ("int a = 1; // one", "int  a=1;/* one */"),
            ('s = "// not a comment";', 's="// not a comment" ;'),
            ("c = '\"'; d = 2;", "c='\"';\n d =\t2;"),
            ('r = R"x(a "quoted" )" text)x"; e = 3;', 'r=R"x(a "quoted" )" text)x";e=3;'),
            ("x = 0x1F'FF + 1.5e-3;", "x=0x1F'FF+1.5e-3;"),
            ("/* unclosed", ""),
        ]
        for a, b in cases:
            with self.subTest(a=a):
                self.assertEqual(words(a), words(b))
        self.assertEqual(words('s = "a // b";'), ["s", "=", '"a // b"', ";"])
        self.assertNotEqual(words("a = b;"), words("a = c;"))

    def test_everyones_code_is_taken_out(self) -> None:
        cases = [  # text, what must be left of it
            ('#include "buscar.h"\nint x;', "int x ;"),
            ("#include <buscar.h>\nint x;", "int x ;"),
            ('#include "other.h"\n', '# include "other.h"'),
            ("std::uint64_t buscar(const std::int32_t a[], std::int32_t n) { return 0; }", "{ return 0 ; }"),
            ("uint64_t buscar(const int32_t *v, int32_t k);", ";"),
            ('extern "C" unsigned long long buscar(const int* a, int n) {}', "{ }"),
            ("x = buscar(a, n) + 1;", "x = buscar ( a , n ) + 1 ;"),
        ]
        for text, left in cases:
            with self.subTest(text=text):
                own, kept = cpp_tokens.own_code(text, set())
                self.assertEqual(" ".join(kept), left)
                self.assertEqual(own.count("\n"), text.count("\n"))

    def test_starter_code_is_taken_out_in_runs(self) -> None:
        base = "struct BuscarArgs { const int32_t* a; int32_t n; uint64_t res; };\nfor (int i = 0; i < 8; ++i) {}"
        grams = cpp_tokens.base_grams([base])
        text = "struct BuscarArgs {\n const int32_t* a;\n int32_t n; uint64_t res; };\nint mine = 1; int i = 0;"
        _, kept = cpp_tokens.own_code(text, grams)
        self.assertEqual(" ".join(kept), "int mine = 1 ; int i = 0 ;")


def routines(folder: Path, names: dict[str, Path | str]) -> Path:
    """A class in FOLDER: each NAME.cpp a copy of a file, or the text given."""
    return make_class(folder, {f"{n}.cpp": src if isinstance(src, str) else src.read_text(encoding="utf-8")
                               for n, src in names.items()})


def done_class(folder: Path, copies: bool) -> Path:
    """The class of the issue: a routine and its renamed copy, a byte-for-byte
    copy, and routines written apart (five besides the two copied)."""
    apart: dict[str, Path | str] = {p.stem: p for p in APART if p.stem in ("ana", "bruno", "carla", "diego", "elena", "fede", "gabi")}
    if copies:
        apart["ana_renamed"] = FIXTURES / "copies" / "ana_renamed.cpp"
        apart["carla copy"] = FIXTURES / "apart" / "carla.cpp"
    return routines(folder, apart)


@unittest.skipUnless(TOOL, NO_TOOL)
class Measured(TempCase):
    """The figures the default threshold stands on (docs/grading.md, *Copies*)."""

    def report(self, folder: Path) -> similarity.Report:
        return similarity.all_pairs(read_class(folder, "en"), base=None, work=self.tmp / "work", prefix_for=None)

    def test_copies_far_above_routines_written_apart(self) -> None:
        names: dict[str, Path | str] = {p.stem: p for p in APART}
        names.update({c: FIXTURES / "copies" / f"{c}.cpp" for c in COPIES})
        r = self.report(routines(self.tmp / "subs", names))
        self.assertIsNone(r.problem)
        copied = {(p.a.name, p.b.name): p.percent for p in r.pairs if COPIES.get(p.b.name) == p.a.name}
        apart = [p.percent for p in r.pairs if COPIES.get(p.b.name) != p.a.name]
        self.assertEqual(len(copied), len(COPIES), copied)
        self.assertGreaterEqual(min(copied.values()), 80, copied)
        self.assertLess(max(apart), 50)
        self.assertLess(max(apart), similarity.DEFAULT_THRESHOLD)
        self.assertGreater(min(copied.values()), similarity.DEFAULT_THRESHOLD)

    def test_a_folder_is_one_routine_and_stubs_are_no_copies(self) -> None:
        ana = (FIXTURES / "apart" / "ana.cpp").read_text(encoding="utf-8")
        body = ana[ana.index("static uint64_t buscarRango"):]
        subs = make_class(self.tmp / "subs", {
            "ana.cpp": ana,
            # The same code, split between a C++ file and a header beside it.
            "split/main.cpp": '#include "buscar.h"\n#include "parts.h"\n' + body[body.index("uint64_t buscar("):],
            "split/parts.h": "#include <pthread.h>\n#include <stdint.h>\n" + ana[ana.index("struct"):ana.index(
                "uint64_t buscar(")],
            "stub1.cpp": '#include "buscar.h"\nstd::uint64_t buscar(const std::int32_t a[], std::int32_t n) '
                         '{ return 0; }\n',
            "stub2.cpp": "// mine\n#include \"buscar.h\"\nuint64_t buscar(const int32_t *a, int32_t n) { return 0; }\n",
        })
        r = self.report(subs)
        pairs = {(p.a.name, p.b.name): p for p in r.pairs}
        self.assertGreaterEqual(pairs[("ana", "split")].percent, 95)
        self.assertEqual([x for x in pairs if "stub1" in x or "stub2" in x], [])
        split = pairs[("ana", "split")]
        files = {similarity_report.where(split.b, r.b).split(":")[0] for r in split.runs}
        self.assertEqual(files, {"main.cpp", "parts.h"})

    def test_starter_code_given_to_all_counts_for_none(self) -> None:
        skeleton = (FIXTURES / "apart" / "hugo.cpp").read_text(encoding="utf-8")
        subs = make_class(self.tmp / "subs", {
            "a.cpp": skeleton + "int extraA(int x) { return x * 3 + 1; }\n",
            "b.cpp": skeleton.replace("Autor: Hugo", "Autor: Bea") + "long extraB(long y) { while (y > 1) y /= 2; return y; }\n",
        })
        base = self.tmp / "skeleton.cpp"
        base.write_text(skeleton, encoding="utf-8")
        klass = read_class(subs, "en")
        alike = similarity.all_pairs(klass, base=None, work=self.tmp / "w", prefix_for=None)
        self.assertGreaterEqual(alike.pairs[0].percent, 80)
        given = similarity.all_pairs(klass, base=base, work=self.tmp / "w", prefix_for=None)
        self.assertEqual([p for p in given.pairs if p.percent >= 50 or p.exact], [])

    def test_without_the_tool_exact_copies_still_count(self) -> None:
        subs = done_class(self.tmp / "subs", copies=True)
        for tool, problem in (("no-such-sim-tool", "missing"), ("false", "failed")):
            with self.subTest(tool=tool), mock.patch.object(similarity, "TOOL", tool):
                r = similarity.compare(read_class(subs, "en"), base=None, threshold=60, work=self.tmp / "w",
                                       prefix_for=None)
                self.assertEqual(r.problem, problem)
                self.assertEqual([({p.a.name, p.b.name}, p.percent) for p in r.pairs],
                                 [({"carla", "carla copy"}, 100.0)])
                lines = similarity_report.terminal_lines(r, "en")
                self.assertIn("sim_c++", lines[0])
                self.assertEqual(lines[-1], "1 pair looks alike; see summary.html")


def read_csv(path: Path) -> list[dict[str, str]]:
    with open(path, encoding="utf-8-sig", newline="") as f:
        return list(csv.DictReader(f))


@unittest.skipUnless(TOOL, NO_TOOL)
class Graded(TempCase):
    """./grade with the fake kit, in the sandbox when it runs here."""

    def grade(self, subs: Path, out: Path, *extra: str) -> list[str]:
        args = ["--lang", "en", *extra] + ([] if sandbox.available() else ["--no-sandbox"])
        done = run_grade(subs, out, *args)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout.splitlines()

    def test_the_copies_are_shown_to_the_instructor_alone(self) -> None:
        plain = done_class(self.tmp / "plain", copies=False)
        copied = done_class(self.tmp / "copied", copies=True)
        # A grade that is not full, and a name that HTML must not read as markup.
        for folder in (plain, copied):
            (folder / "fede.cpp").write_text("// fake: fail=no_race\n" + (folder / "fede.cpp").read_text())
        shutil.copy(copied / "ana_renamed.cpp", copied / "<Zoe> & co.cpp")
        lines = self.grade(copied, self.tmp / "out")
        self.assertEqual(lines[-1], "4 pairs look alike; see summary.html")
        self.grade(plain, self.tmp / "out-plain")

        rows = read_csv(self.tmp / "out" / "similarity.csv")
        zoe = "<Zoe> & co"
        self.assertEqual({(r["routine_a"], r["routine_b"]) for r in rows},
                         {("carla copy", "carla"), ("ana", "ana_renamed"), (zoe, "ana"), (zoe, "ana_renamed")})
        self.assertTrue(all(float(r["percent"]) >= 80 for r in rows), rows)
        self.assertEqual([float(r["percent"]) for r in rows], sorted((float(r["percent"]) for r in rows), reverse=True))
        self.assertEqual({(r["routine_a"], r["routine_b"]) for r in rows if r["exact"] == "yes"},
                         {("carla copy", "carla"), (zoe, "ana_renamed")})
        for r in rows:
            self.assertRegex(r["longest_run_a"], r"\.cpp:\d+-\d+$")
            self.assertGreater(int(r["longest_run_tokens"]), 100)

        grades, before = summary(self.tmp / "out"), summary(self.tmp / "out-plain")
        for name, row in before.items():
            self.assertEqual(grades[name]["score"], row["score"], name)
        self.assertEqual(before["fede"]["passed"], "no")

        page = (self.tmp / "out" / "summary.html").read_text(encoding="utf-8")
        section = page[page.index('<section id="similarity">'):]
        self.assertIn('data-a="carla copy" data-b="carla"', section)
        self.assertIn("ana_renamed", section)
        self.assertNotIn("<Zoe>", section)
        self.assertIn("&lt;Zoe&gt; &amp; co", section)
        self.assertIn("<details>", section)

        others = {p.stem for p in APART} | {"ana_renamed", "carla copy"}
        for folder in (self.tmp / "out").iterdir():
            if not folder.is_dir() or folder.name.startswith("."):
                continue
            for page_name in ("results.json", "feedback.html"):
                text = (folder / page_name).read_text(encoding="utf-8")
                named = {o for o in others if o != folder.name and (f"{o}.cpp" in text or f'"{o}"' in text)}
                self.assertEqual(named, set(), (folder.name, page_name))
            data = json.loads((folder / "results.json").read_text(encoding="utf-8"))
            self.assertNotIn("similar", json.dumps(data))

    def test_every_run_compares_the_whole_class_and_can_be_told_not_to(self) -> None:
        subs = done_class(self.tmp / "subs", copies=True)
        out = self.tmp / "out"
        self.grade(subs, out)
        # --only grades one routine; the comparison still takes the whole class.
        lines = self.grade(subs, out, "--only", "elena")
        self.assertEqual(lines[-1], "2 pairs look alike; see summary.html")
        self.assertEqual(len(read_csv(out / "similarity.csv")), 2)
        # Every pair that shares a run: the two copies first, at 80 or more;
        # no pair written apart reaches 50.
        lines = self.grade(subs, out, "--similarity-threshold", "0")
        rows = read_csv(out / "similarity.csv")
        self.assertGreater(len(rows), 2)
        self.assertEqual({frozenset((r["routine_a"], r["routine_b"])) for r in rows[:2]},
                         {frozenset(("ana", "ana_renamed")), frozenset(("carla", "carla copy"))})
        self.assertTrue(all(float(r["percent"]) >= 80 for r in rows[:2]), rows[:2])
        self.assertTrue(all(float(r["percent"]) < 50 for r in rows[2:]), rows[2:])
        self.assertRegex(lines[-1], r"^\d+ pairs look alike; see summary\.html$")
        lines = self.grade(subs, out, "--no-similarity")
        self.assertFalse((out / "similarity.csv").exists())
        self.assertNotIn("look alike", "\n".join(lines))
        self.assertNotIn('id="similarity"', (out / "summary.html").read_text(encoding="utf-8"))

    def test_on_slurm_once_at_the_end_on_the_submitting_machine(self) -> None:
        subs = done_class(self.tmp / "subs", copies=True)
        here = self.tmp / "slurm"
        here.mkdir()
        (here / "lose").write_text("")
        env = dict(fake_env(None), FAKE_SLURM_DIR=str(here), PATH=f"{FAKE_SLURM}{os.pathsep}{os.environ['PATH']}")
        done = run_grade(subs, self.tmp / "out", "--no-sandbox", "--slurm", "--lang", "en", env=env)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.splitlines()[-1], "2 pairs look alike; see summary.html")
        self.assertEqual(len(read_csv(self.tmp / "out" / "similarity.csv")), 2)
        tasks = next(json.loads(c) for c in (here / "calls.jsonl").read_text().splitlines()
                     if json.loads(c)[0] == "sbatch")
        self.assertTrue(all("--one" in json.loads(line) for line in Path(tasks[-2]).read_text().splitlines()))

    def test_spanish_and_bad_options(self) -> None:
        subs = done_class(self.tmp / "subs", copies=True)
        done = run_grade(subs, self.tmp / "out", "--lang", "es", "--no-sandbox")
        self.assertEqual(done.stdout.splitlines()[-1], "2 pares se parecen; vea summary.html")
        for bad in (["--similarity-threshold", "101"], ["--similarity-base", str(self.tmp / "missing.cpp")]):
            with self.subTest(bad=bad):
                done = run_grade(subs, self.tmp / "out", "--lang", "en", *bad)
                self.assertEqual(done.returncode, 2)
                self.assertIn(bad[0], done.stderr)


if __name__ == "__main__":
    unittest.main()
