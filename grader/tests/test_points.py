"""The points file: defaults for every criterion of the judge's table, partial
overrides, and a clear reason for every file that cannot be used; the
instructor's copy (points.default.ini) and the fake kit's table held to the
real judge's table.
"""

from __future__ import annotations

import json
import unittest
from pathlib import Path

from grader import points
from grader.judge_table import parse_table
from grader.points import DEFAULT_FILE, PointsError, dump, parse
from grader.tests.gradelib import CRITERIA, FAKE_KIT, TempCase, fake_table, real_describe, real_kit_missing


def load(path: Path | None, lang: str = "es") -> dict[str, float]:
    """The points in force with the fake judge's table."""
    return points.load(fake_table(), path, lang)


def default_file() -> dict[str, float]:
    return parse(DEFAULT_FILE.read_text(encoding="utf-8"), str(DEFAULT_FILE), fake_table().ids)


class Points(TempCase):
    def test_defaults_cover_every_criterion(self) -> None:
        p = load(None)
        self.assertEqual(list(p), list(CRITERIA))
        self.assertEqual(sum(p.values()), 100)
        # The instructor's copy says what the table says, in its order.
        self.assertEqual(list(default_file().items()), list(p.items()))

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


class AgainstTheRealJudge(unittest.TestCase):
    """The fake kit and points.default.ini against what the built judge says."""

    def setUp(self) -> None:
        why = real_kit_missing()
        if why:
            self.skipTest(why)
        done = real_describe()
        self.assertEqual(done.returncode, 0, done.stderr)
        self.real = json.loads(done.stdout)

    def test_the_fake_judge_tells_the_real_table(self) -> None:
        fake = json.loads((FAKE_KIT / "describe.json").read_text(encoding="utf-8"))
        self.assertEqual(fake, self.real)

    def test_the_points_file_holds_the_real_defaults(self) -> None:
        self.assertEqual(list(default_file().items()), list(parse_table(self.real).defaults().items()))


if __name__ == "__main__":
    unittest.main()
