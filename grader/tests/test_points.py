# The points file: defaults for every criterion, partial overrides, and a
# clear reason for every file that cannot be used.
from __future__ import annotations

import unittest

from grader.points import CRITERIA, PointsError, load
from grader.tests.gradelib import TempCase


class Points(TempCase):
    def test_defaults_cover_every_criterion(self) -> None:
        p = load(None)
        self.assertEqual(set(p), set(CRITERIA))
        self.assertEqual(sum(p.values()), 100)

    def test_override_keeps_the_rest(self) -> None:
        f = self.tmp / "p.ini"
        f.write_text("[points]\nanswers = 40.5\nprogram = 0\n")
        p, d = load(f), load(None)
        self.assertEqual(p["answers"], 40.5)
        self.assertEqual(p["program"], 0)
        self.assertEqual(p["threads"], d["threads"])

    def test_bad_files(self) -> None:
        cases = [
            ("[points]\nanswer = 3\n", "unknown criterion 'answer'"),
            ("[points]\nanswers = -1\n", ">= 0"),
            ("[points]\nanswers = nan\n", ">= 0"),
            ("[points]\nanswers = many\n", "not a number"),
            ("answers = 3\n", "section"),
            ("[points]\n[extra]\n", "unknown section"),
            ("[points]\nanswers = 1\nanswers = 2\n", "answers"),
        ]
        for text, reason in cases:
            with self.subTest(text=text):
                f = self.tmp / "p.ini"
                f.write_text(text)
                with self.assertRaises(PointsError) as e:
                    load(f)
                self.assertIn(reason, str(e.exception))
        with self.assertRaises(PointsError):
            load(self.tmp / "missing.ini")


if __name__ == "__main__":
    unittest.main()
