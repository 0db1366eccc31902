# The points file: defaults for every criterion, partial overrides, and a
# clear reason for every file that cannot be used.
from __future__ import annotations

import unittest

from grader.points import dump, CRITERIA, PointsError, load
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
        cases = [  # text, the reason in English, in Spanish
            ("[points]\nanswer = 3\n", "unknown criterion 'answer'", "criterio desconocido 'answer'"),
            ("[points]\nanswers = -1\n", ">= 0", ">= 0"),
            ("[points]\nanswers = nan\n", ">= 0", ">= 0"),
            ("[points]\nanswers = many\n", "'answers = many' is not a number", "'answers = many' no es un número"),
            ("answers = 3\n", "line 1 comes before any section", "la línea 1 está antes de toda sección"),
            ("[points]\n[extra]\n", "unknown section [extra]", "sección desconocida [extra]"),
            ("[points]\nanswers = 1\nanswers = 2\n", "'answers' is given twice (line 3)", "'answers' aparece dos veces (línea 3)"),
            ("[points]\nanswers\n", "line 2 is not", "la línea 2 no es"),
            ("[other]\n", "no [points] section", "no tiene la sección [points]"),
        ]
        f = self.tmp / "p.ini"
        for text, en, es in cases:
            for lang, reason in (("en", en), ("es", es)):
                with self.subTest(text=text, lang=lang):
                    f.write_text(text)
                    with self.assertRaises(PointsError) as e:
                        load(f, lang)
                    self.assertIn(reason, str(e.exception))
        for path, reason in ((self.tmp / "missing.ini", "no existe"), (self.tmp, "es una carpeta")):
            with self.assertRaises(PointsError) as e:
                load(path, "es")
            self.assertIn(reason, str(e.exception))

    def test_dump_reads_back(self) -> None:
        f = self.tmp / "p.ini"
        p = dict(load(None), answers=12.5, program=0)
        f.write_text(dump(p))
        self.assertEqual(load(f), p)

if __name__ == "__main__":
    unittest.main()
