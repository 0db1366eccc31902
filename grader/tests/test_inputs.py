"""Every value the grader reads from its options and its environment: what the
judge would refuse (the rules of its table's "inputs"), the grader refuses
at once, with status 2 and a sentence in the grading language, before any
routine is built; no value at all makes it end in a traceback.
"""

from __future__ import annotations

import json
import os
import shutil
import stat
import subprocess
import sys
import unittest
from typing import Any

from grader import inputs
from grader.tests.gradelib import FAKE_KIT, FAKE_SLURM, TempCase, fake_env, fake_table, make_class, records, run_grade

GOOD = "// a routine\n"
SEED_MAX = "18446744073709551615"


class SeedRule(unittest.TestCase):
    def test_the_judges_rule(self) -> None:
        table = fake_table().inputs
        cases = [("0", True), ("7", True), ("007", True), (SEED_MAX, True),
                 ("18446744073709551616", False), ("-1", False), ("+5", False), (" 5", False),
                 ("5 ", False), ("", False), ("1e3", False), ("0x10", False), ("²", False),
                 ("٣", False), ("５", False), ("9" * 5000, False), ("0" * 5000 + "1", True)]
        for text, ok in cases:
            with self.subTest(text=text[:30]):
                self.assertEqual(inputs.seed_ok(text, table), ok)


class Refused(TempCase):
    """./grade with bad values: status 2, the sentence, no traceback, nothing run."""

    def setUp(self) -> None:
        super().setUp()
        self.subs = make_class(self.tmp / "subs", {"a.cpp": GOOD})
        (self.tmp / "bin.ini").write_bytes(b"\xff\xfe[points]\n")
        self.kits = self.tmp / "kits"
        judges = [("silent", "#!/bin/sh\nexit 0\n"), ("not_a_program", "garbage\n"),
                  ("junk", "#!/bin/sh\necho '{\"criteria\": 3}'\n"), ("fails", "#!/bin/sh\nexit 2\n"),
                  ("short", None)]   # short: no report.schema.json
        for name, judge in judges:
            kit = self.kits / name
            shutil.copytree(FAKE_KIT, kit)
            if judge is None:
                (kit / "report.schema.json").unlink()
            else:
                (kit / "judge").unlink()
                (kit / "judge").write_text(judge)
                (kit / "judge").chmod(stat.S_IRWXU)
        one_lang = self.kits / "one_lang"
        shutil.copytree(FAKE_KIT, one_lang)
        table = json.loads((one_lang / "describe.json").read_text())
        table["inputs"]["lang"] = ["en"]
        (one_lang / "describe.json").write_text(json.dumps(table))

    def cases(self) -> list[tuple[list[str], dict[str, str], str, str]]:
        """(options, environment, the sentence in English, in Spanish)."""
        seed_en = "the judge takes as a seed only a number from 0 to " + SEED_MAX
        seed_es = "el juez solo acepta como semilla un número de 0 a " + SEED_MAX
        kit = lambda name: {"BUSCAR_GRADER_KIT": str(self.kits / name)}
        refusing = make_class(self.tmp / "slurm", {"refuse": "sbatch: error: Invalid partition name specified"})
        slurm = {"FAKE_SLURM_DIR": str(refusing), "PATH": f"{FAKE_SLURM}{os.pathsep}{os.environ.get('PATH', '')}"}
        return [
            (["--seed", "-1"], {}, "--seed -1: " + seed_en, "--seed -1: " + seed_es),
            (["--seed=18446744073709551616"], {}, "--seed 18446744073709551616: " + seed_en, seed_es),
            (["--seed", "²"], {}, "--seed ²: " + seed_en, "--seed ²: " + seed_es),
            (["--seed", "+5"], {}, "--seed +5: ", "--seed +5: "),
            (["--seed", "1e3"], {}, seed_en, seed_es),
            (["--seed", ""], {}, seed_en, seed_es),
            (["--seed", "9" * 5000], {}, seed_en, seed_es),
            (["--seed", "\x1b[2J"], {}, "--seed ?[2J: ", "--seed ?[2J: "),
            ([], {"BUSCAR_SEED": "²"}, "BUSCAR_SEED=²: " + seed_en, "BUSCAR_SEED=²: " + seed_es),
            ([], {"BUSCAR_SEED": "-1"}, "BUSCAR_SEED=-1: ", "BUSCAR_SEED=-1: "),
            ([], {"BUSCAR_SEED": "abc"}, "BUSCAR_SEED=abc: ", "BUSCAR_SEED=abc: "),
            ([], {"BUSCAR_SEED": "99999999999999999999"}, seed_en, seed_es),
            # As the judge takes it: set and not empty, it is the seed, blanks and all.
            ([], {"BUSCAR_SEED": " 12 "}, "BUSCAR_SEED= 12 : ", "BUSCAR_SEED= 12 : "),
            ([], {"BUSCAR_SEED": "   "}, seed_en, seed_es),
            (["--seed", "x"], {"BUSCAR_SEED": "7"}, "--seed x: ", "--seed x: "),   # the option first
            (["--jobs", "²"], {}, "argument --jobs: '²' is not a valid value", "argumento --jobs: '²' no es"),
            (["--jobs", "-3"], {}, "--jobs -3: it must be", "--jobs -3: debe ser"),
            (["--lang", "fr"], {}, "argument --lang: 'fr' is not a valid choice", "argumento --lang: 'fr' no es"),
            (["--points", str(self.tmp / "bin.ini")], {}, "it is not UTF-8 text", "no es texto UTF-8"),
            (["--points", str(self.tmp)], {}, "it is a folder", "es una carpeta"),
            (["--points", "x" * 5000], {}, "Bad points file", "Archivo de puntos inválido"),
            (["--only", ""], {}, "--only : no routine", "--only : no hay ninguna rutina"),
            (["--out", "x" * 5000], {}, "Cannot use the path xxx", "No se puede usar la ruta xxx"),
            (["--one", "--routine-index", "5"], {}, "--routine-index 5: the class has 1", "la clase tiene 1"),
            (["--one", "--routine-index", "²"], {}, "argument --routine-index: '²'", "argumento --routine-index"),
            ([], kit("not_a_program"), "(judge --describe): status 127", "(judge --describe): status 127"),
            ([], kit("silent"), "gave no table of its criteria", "no dio la tabla de sus criterios"),
            ([], kit("junk"), "criteria: number where array is wanted", "criteria: number where array is wanted"),
            ([], kit("fails"), "(judge --describe): status 2", "(judge --describe): status 2"),
            ([], kit("short"), "cmake --preset grader", "cmake --preset grader"),
            ([], kit("missing"), "cmake --preset grader", "cmake --preset grader"),
            ([], {"BUSCAR_GRADER_KIT": "x" * 5000}, "cmake --preset grader", "cmake --preset grader"),
            ([], {"BUSCAR_GRADER_KIT": str(self.subs / "a.cpp")}, "cmake --preset grader", "cmake --preset grader"),
            (["--slurm", "--partition", "nope"], slurm, "Could not submit the job to Slurm: sbatch: error: Invalid",
             "No se pudo enviar el trabajo a Slurm: sbatch: error: Invalid"),
        ]

    def test_status_2_and_the_sentence(self) -> None:
        for extra, env, en, es in self.cases():
            for lang, sentence in (("en", en), ("es", es)):
                with self.subTest(options=[x[:20] for x in extra], env={k: v[:20] for k, v in env.items()}, lang=lang):
                    log = self.tmp / "log"
                    log.unlink(missing_ok=True)
                    out = self.tmp / "out"
                    shutil.rmtree(out, ignore_errors=True)
                    done = run_grade(self.subs, out, "--no-sandbox", "--lang", lang, *extra,
                                     env=dict(fake_env(log), **env))
                    self.assertEqual(done.returncode, 2, done.stdout + done.stderr)
                    self.assertIn(sentence, done.stderr)
                    self.assertNotIn("Traceback", done.stderr + done.stdout)
                    self.assertEqual([r for r in records(log) if r["who"] != "build"], [])

    def test_a_judge_of_fewer_languages(self) -> None:
        env = dict(fake_env(), BUSCAR_GRADER_KIT=str(self.kits / "one_lang"))
        done = run_grade(self.subs, self.tmp / "out", "--no-sandbox", "--lang", "es", env=env)
        self.assertEqual(done.returncode, 2, done.stdout + done.stderr)
        self.assertIn("--lang es: el juez solo habla en", done.stderr)
        self.assertEqual(run_grade(self.subs, self.tmp / "out", "--no-sandbox", "--lang", "en",
                                   env=env).returncode, 0)


class Taken(TempCase):
    """The values the judge takes reach it as given; the grader's other
    variables do not stop it, whatever they hold."""

    def test_seeds_that_are_taken(self) -> None:
        subs = make_class(self.tmp / "subs", {"a.cpp": GOOD})
        cases: list[tuple[Any, ...]] = [(["--seed", "0"], {}, "0"), (["--seed", SEED_MAX], {}, SEED_MAX),
                 (["--seed", "007"], {}, "7"), ([], {"BUSCAR_SEED": "12"}, "12"),
                 ([], {"BUSCAR_SEED": ""}, None), (["--seed", "3"], {"BUSCAR_SEED": "x"}, "3"),
                 ([], {"LANG": "\udcff", "LC_ALL": "xx_YY.bogus", "SLURM_CONF": "/nonexistent"}, None)]
        for i, (extra, env, want) in enumerate(cases):
            with self.subTest(options=extra, env=env):
                log = self.tmp / f"log{i}"
                done = subprocess.run(
                    [sys.executable, str(FAKE_KIT.parents[2] / "grade"), str(subs), "--out", str(self.tmp / f"o{i}"),
                     "--no-sandbox", *extra], env=dict(fake_env(log), **env), capture_output=True,
                    text=True, timeout=300, stdin=subprocess.DEVNULL)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                seeds = {r["seed"] for r in records(log) if r["who"] != "build"}
                self.assertEqual(len(seeds), 1)
                if want is not None:
                    self.assertEqual(seeds, {want})


if __name__ == "__main__":
    unittest.main()
