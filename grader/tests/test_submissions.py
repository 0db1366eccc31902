# Reading a class folder: names kept as the instructor gave them, safe and
# unique folder names, and every kind of bad entry turned into a routine with
# one clear sentence instead of stopping the run.
from __future__ import annotations

import unittest

from grader.submissions import read_class, safe_name, unique_names
from grader.tests.gradelib import TempCase, make_class


class ReadClass(TempCase):
    def test_entries_and_problems(self) -> None:
        subs = make_class(self.tmp / "subs", {
            "Muñoz Pérez, José.cpp": "int x;\n",
            "Ana María/buscar.cpp": "int y;\n",
            "Ana María/notes.txt": "hello",
            "empty/readme.md": "no code",
            "two/a.cpp": "a", "two/b.cpp": "b",
            "binary.cpp": b"\x7fELF\x00\x01",
            "latin1.cpp": "// ñ\n".encode("latin-1"),
            "controls.cpp": b"int x;\x01\x02\n",
            "notes.txt": "not a routine",
            ".DS_Store": b"\0",
        })
        (subs / "nothing").mkdir()
        c = read_class(subs, "en")
        by = {r.name: r for r in c.routines}
        self.assertEqual(sorted(by), sorted(["Muñoz Pérez, José", "Ana María", "empty", "two",
                                             "binary", "latin1", "controls", "nothing"]))
        cases = [  # name, problem contains (None: no problem)
            ("Muñoz Pérez, José", None), ("Ana María", None),
            ("empty", "no .cpp"), ("nothing", "no .cpp"), ("two", "a.cpp, b.cpp"),
            ("binary", "not text"), ("latin1", "UTF-8"), ("controls", "not text"),
        ]
        for name, problem in cases:
            with self.subTest(name=name):
                r = by[name]
                if problem is None:
                    self.assertIsNone(r.problem)
                    self.assertIsNotNone(r.source)
                    self.assertEqual(len(r.sha256 or ""), 64)
                else:
                    self.assertIn(problem, r.problem or "")
        self.assertEqual(by["Ana María"].source.name, "buscar.cpp")
        self.assertTrue(any("notes.txt" in n for n in by["Ana María"].notes))
        self.assertEqual(len(c.notes), 1)          # notes.txt; hidden files are not noted
        self.assertIn("notes.txt", c.notes[0])

    def test_results_folder_inside_is_not_a_routine(self) -> None:
        subs = make_class(self.tmp / "subs", {"a.cpp": "x", "results/a/results.json": "{}"})
        names = [r.name for r in read_class(subs, "es", exclude=subs / "results").routines]
        self.assertEqual(names, ["a"])

    def test_same_content_same_hash_changed_content_new_hash(self) -> None:
        subs = make_class(self.tmp / "subs", {"a.cpp": "x", "b/b.cpp": "x"})
        r = {x.name: x for x in read_class(subs, "es").routines}
        self.assertEqual(r["a"].sha256, r["b"].sha256)
        (subs / "a.cpp").write_text("y")
        self.assertNotEqual(read_class(subs, "es").routines[0].sha256, r["b"].sha256)


class Names(unittest.TestCase):
    def test_safe_name(self) -> None:
        cases = [("Muñoz Pérez, José", "Muñoz Pérez, José"), ("a\nb", "a_b"), ("..x", "_.x"),
                 ("", "_"), ("a\u200bb", "a_b"), ("ñ" * 300, "ñ" * 100)]
        for raw, want in cases:
            with self.subTest(raw=raw[:20]):
                self.assertEqual(safe_name(raw), want)

    def test_unique_ignoring_case_and_reserved(self) -> None:
        self.assertEqual(unique_names(["Ana", "ana", "ANA", "summary.csv", "b"]),
                         ["Ana", "ana (2)", "ANA (3)", "summary.csv (2)", "b"])

    def test_undecodable_file_name(self) -> None:
        from grader.submissions import display_name
        self.assertEqual(display_name(b"caf\xe9".decode("utf-8", "surrogateescape")), "caf\ufffd")


if __name__ == "__main__":
    unittest.main()
