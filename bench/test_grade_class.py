"""Tests of the grader's benchmark: the class it makes and how it tells
verdicts that changed between runs."""
from __future__ import annotations

import tempfile
import unittest
from pathlib import Path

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


if __name__ == "__main__":
    unittest.main()
