"""The grader's sentences: every language has every sentence, with the same
fields to fill in, and every sentence the code asks for exists.
"""

from __future__ import annotations

import io
import os
import re
import string
import unittest
from pathlib import Path
from unittest import mock

from grader.messages import LANGS, MESSAGES, lang_from_environment
from grader.options import parse_args
from grader.tests.gradelib import CRITERIA

GRADER = Path(__file__).resolve().parents[1]


def fields(text: str) -> set[str]:
    return {f for _, f, _, _ in string.Formatter().parse(text) if f}


class Messages(unittest.TestCase):
    def test_same_keys_and_fields_in_every_language(self) -> None:
        base = MESSAGES[LANGS[0]]
        for lang in LANGS[1:]:
            with self.subTest(lang=lang):
                self.assertEqual(set(MESSAGES[lang]), set(base))
                for key, text in base.items():
                    self.assertEqual(fields(MESSAGES[lang][key]), fields(text), key)

    def test_every_key_used_exists(self) -> None:
        used: set[str] = set()
        for src in GRADER.glob("*.py"):
            used |= set(re.findall(r"""\bt\([^,()]+,\s*["']([a-z_]+)["']""", src.read_text(encoding="utf-8")))
        self.assertGreater(len(used), 20)
        keys = set(MESSAGES[LANGS[0]])
        # A key built from a prefix ("status_" + the status) needs its family.
        families = {u for u in used if u.endswith("_")}
        self.assertEqual(used - families - keys, set())
        self.assertEqual({f for f in families if not any(k.startswith(f) for k in keys)}, set())

    def test_every_family_is_whole(self) -> None:
        keys = set(MESSAGES[LANGS[0]])
        families = [("criterion_", CRITERIA), ("status_", ("pass", "fail", "skip")),
                    ("result_", ("pass", "fail", "skip")),
                    ("state_", ("pass", "fail", "incomplete", "pending")),
                    ("count_", ("routines", "passed", "failed", "incomplete", "pending"))]
        for prefix, members in families:
            with self.subTest(prefix=prefix):
                self.assertEqual({prefix + m for m in members} - keys, set())


if __name__ == "__main__":
    unittest.main()


class Language(unittest.TestCase):
    """The language that no --lang names: the locale's when it is English or
    Spanish, Spanish for any other, as the judge and the check choose."""

    CASES: list[tuple[dict[str, str], str]] = [
        ({"LANG": "en_US.UTF-8"}, "en"),
        ({"LANG": "es_CL.UTF-8"}, "es"),
        ({"LC_ALL": "", "LC_MESSAGES": "en_GB", "LANG": "es_ES"}, "en"),
        ({"LC_ALL": "es_AR.UTF-8", "LANG": "en_US.UTF-8"}, "es"),
        ({"LC_ALL": "C.UTF-8", "LANG": "en_US.UTF-8"}, "es"),
        ({"LANG": "fr_FR.UTF-8"}, "es"),
        ({}, "es"),
    ]

    def test_the_first_locale_that_is_set_decides(self) -> None:
        for env, want in self.CASES:
            with self.subTest(env=env):
                self.assertEqual(lang_from_environment(env), want)

    def test_the_option_defaults_to_it(self) -> None:
        for env, want in self.CASES:
            with self.subTest(env=env), mock.patch.dict(os.environ, env, clear=True):
                self.assertEqual(parse_args(["subs", "--out", "out"]).lang, want)
                self.assertEqual(parse_args(["subs", "--out", "out", "--lang", "es"]).lang, "es")


class Help(unittest.TestCase):
    """--help prints every option's sentence whole, in each language, and
    ends with status 0: a sentence's percent sign is no format of argparse's."""

    def test_help_prints_in_each_language(self) -> None:
        for lang in LANGS:
            with self.subTest(lang=lang), mock.patch("sys.stdout", new_callable=io.StringIO) as out:
                with self.assertRaises(SystemExit) as ended:
                    parse_args(["--help", "--lang", lang])
                self.assertEqual(ended.exception.code, 0)
                self.assertIn("--similarity-threshold", out.getvalue())
                self.assertRegex(out.getvalue(), r"P %\s")
