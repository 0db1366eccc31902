# The grader's sentences: every language has every sentence, with the same
# fields to fill in, and every sentence the code asks for exists.
from __future__ import annotations

import re
import string
import unittest
from pathlib import Path

from grader.messages import LANGS, MESSAGES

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
        self.assertEqual(used - set(MESSAGES[LANGS[0]]), set())


if __name__ == "__main__":
    unittest.main()
