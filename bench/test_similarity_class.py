"""Tests of the similarity benchmark: the renaming that makes its class of
distinct texts, and the figures it prints."""
from __future__ import annotations

import shutil
import subprocess
import sys
import unittest
from pathlib import Path

import similarity_class as b

HERE = Path(__file__).resolve().parent


class RenamedTest(unittest.TestCase):
    def test_names_change_and_code_and_includes_stay(self) -> None:
        text = '#include "buscar.h"\nstatic int count_of(const int* a) { return a[0]; }\n'
        out = b.renamed(text, 7)
        self.assertEqual(out.split("\n")[0], '#include "buscar.h"')
        self.assertIn("static int count_of7(const int* a7) { return a7[0]; }", out)


@unittest.skipUnless(shutil.which("sim_c++"), "similarity-tester (sim_c++) is not installed")
class FiguresTest(unittest.TestCase):
    def test_copies_and_routines_written_apart_and_the_time(self) -> None:
        done = subprocess.run([sys.executable, str(HERE / "similarity_class.py"), "--class-size", "20",
                               "--no-sandbox"], capture_output=True, text=True, timeout=300)
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = done.stdout.splitlines()
        self.assertEqual(sum(1 for line in lines if line.lstrip().startswith("copy ")), 5)
        self.assertTrue(any(line.startswith("a class of 20 (no sandbox): ") for line in lines), lines)


if __name__ == "__main__":
    unittest.main()
