"""Reading a class folder: names kept as the instructor gave them, safe and
unique folder names, and every kind of bad entry turned into a routine with
one clear sentence instead of stopping the run.
"""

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
            "Fede.cc": "int z;\n", "Gil.cxx": "x", "Hugo.C": "x", "Ines.CPP": "x",
            "Diego/crash.cpp": "x", "Diego/plain_parts.h": "y", "Diego/README": "z",
            "Nu\udcf1ez.cpp": "x",
        })
        (subs / "nothing").mkdir()
        c = read_class(subs, "en")
        by = {r.name: r for r in c.routines}
        self.assertEqual(sorted(by), sorted(["Muñoz Pérez, José", "Ana María", "empty", "two",
                                             "binary", "latin1", "controls", "nothing", "notes.txt",
                                             "Fede", "Gil", "Hugo", "Ines", "Diego", "Nu\\xf1ez"]))
        cases = [  # name, problem contains (None: no problem)
            ("Muñoz Pérez, José", None), ("Ana María", None),
            ("empty", "no C++ file"), ("nothing", "no C++ file"), ("two", "a.cpp, b.cpp"),
            ("binary", "not a text file"), ("latin1", None), ("controls", None),
            ("notes.txt", "notes.txt is not a C++ file. Hand in one file whose name ends in .cpp, .cc, .cxx or .C"),
            ("Fede", None), ("Gil", None), ("Hugo", None), ("Ines", None), ("Diego", None), ("Nu\\xf1ez", None),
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
        ana = by["Ana María"].source
        assert ana is not None
        self.assertEqual(ana.name, "buscar.cpp")
        self.assertTrue(any("notes.txt" in n for n in by["Ana María"].notes))
        self.assertEqual(c.notes, [])              # every entry is a row; hidden files are nobody's
        # A folder is built whole: its headers are part of the routine, and
        # are not ignored; what else it holds is.
        diego = by["Diego"]
        assert diego.source is not None
        self.assertEqual((diego.source.name, diego.entry, [h.name for h in diego.headers]),
                         ("crash.cpp", subs / "Diego", ["plain_parts.h"]))
        self.assertEqual(len(diego.notes), 1)
        self.assertIn("README", diego.notes[0])
        self.assertEqual(by["Fede"].entry, subs / "Fede.cc")

    def test_a_changed_header_is_a_changed_routine(self) -> None:
        subs = make_class(self.tmp / "subs", {"D/r.cpp": "x", "D/p.h": "1"})
        before = read_class(subs, "en").routines[0].sha256
        (subs / "D" / "p.h").write_text("2")
        self.assertNotEqual(read_class(subs, "en").routines[0].sha256, before)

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


class OnlyNames(TempCase):
    def test_an_entry_by_any_of_the_suffixes(self) -> None:
        from grader.preflight import pick_only
        c = read_class(make_class(self.tmp / "subs", {"Fede.cc": "x", "Hugo.C": "x", "Marta/x.cpp": "x"}), "en")
        self.assertEqual(pick_only(c, ["Fede.cc", "Hugo.C", "Marta/"], "en"), {"Fede", "Hugo", "Marta"})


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
        self.assertEqual(display_name(b"caf\xe9".decode("utf-8", "surrogateescape")), "caf\\xe9")


if __name__ == "__main__":
    unittest.main()
