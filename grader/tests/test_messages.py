"""The grader's sentences: every language has every sentence, with the same
fields to fill in, and every sentence the code asks for exists.
"""

from __future__ import annotations

import gettext
import io
import os
import re
import shutil
import string
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path
from unittest import mock

from grader.messages import LANGS, keys, lang_from_environment, t, tn
from judge.routine_build import catalogue
from grader.options import parse_args
from grader.tests.gradelib import CRITERIA

GRADER = Path(__file__).resolve().parents[1]
ROOT = GRADER.parent


def fields(text: str) -> set[str]:
    return {f for _, f, _, _ in string.Formatter().parse(text) if f}


class Messages(unittest.TestCase):
    def test_every_language_has_every_sentence_with_its_fields(self) -> None:
        for lang in LANGS:
            for key, entry in keys().items():
                if key.startswith("argparse."):
                    continue
                with self.subTest(lang=lang, key=key):
                    text = catalogue.text("grader." + key, lang) if entry.plural is None else \
                        catalogue.plural_text("grader." + key, lang, 2)
                    self.assertEqual(fields(text), fields(entry.plural or entry.msgid))

    def test_spanish_translates_every_sentence(self) -> None:
        po = catalogue.parse_po((catalogue.po_dir() / "es.po").read_text(encoding="utf-8"))
        done = {e.ctxt for e in po if e.msgstr and all(e.msgstr) and "fuzzy" not in e.flags}
        self.assertEqual({"grader." + k for k in keys()} - done, set())

    def test_every_key_used_exists(self) -> None:
        used: set[str] = set()
        for src in GRADER.glob("*.py"):
            used |= set(re.findall(r"""\btn?\([^,()]+,\s*["']([a-z_]+)["']""", src.read_text(encoding="utf-8")))
        self.assertGreater(len(used), 20)
        known = set(keys())
        # A key built from a prefix ("status_" + the status) needs its family.
        families = {u for u in used if u.endswith("_")}
        self.assertEqual(used - families - known, set())
        self.assertEqual({f for f in families if not any(k.startswith(f) for k in known)}, set())

    def test_every_family_is_whole(self) -> None:
        known = set(keys())
        families = [("criterion_", CRITERIA), ("status_", ("pass", "fail", "skip")),
                    ("result_", ("pass", "fail", "skip")),
                    ("state_", ("pass", "fail", "incomplete", "pending")),
                    ("count_", ("routines", "passed", "failed", "incomplete", "pending"))]
        for prefix, members in families:
            with self.subTest(prefix=prefix):
                self.assertEqual({prefix + m for m in members} - known, set())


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


class AddedLanguage(unittest.TestCase):
    """A course adds a language with one catalogue and no code: the test
    language tests/po/xx.po, beside the project's, speaks in the grader, its
    command line and the build script; what it lacks, or holds fuzzy, is
    said in English."""

    def setUp(self) -> None:
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        self.po = Path(tmp.name)
        for p in [*(ROOT / "po").glob("*.po*"), ROOT / "tests" / "po" / "xx.po"]:
            shutil.copy(p, self.po)
        env = mock.patch.dict(os.environ, {catalogue.PO_ENV: str(self.po)})
        env.start()
        self.addCleanup(env.stop)

    def test_the_grader_speaks_it(self) -> None:
        self.assertIn("xx", catalogue.languages())
        self.assertEqual(t("xx", "passed"), "[[Passed.]]")
        self.assertEqual(t("xx", "html_feedback_title", name="ana"), "[[Result of ana]]")
        self.assertEqual(tn("xx", "note_feedback", 1, count=1, path="z"), "[[The page of 1 student: z]]")
        self.assertEqual(tn("xx", "note_feedback", 2, count=2, path="z"), "[[The pages of 2 students: z]]")
        # Lacking, and fuzzy: English.
        self.assertEqual(t("xx", "criterion_answers"), t("en", "criterion_answers"))
        self.assertEqual(t("xx", "html_criteria_bar", passed=1, of=2), "1 of 2")

    def test_its_command_line(self) -> None:
        with mock.patch("sys.stdout", new_callable=io.StringIO) as out, self.assertRaises(SystemExit):
            parse_args(["--help", "--lang", "xx"])
        self.assertTrue(out.getvalue().startswith("[[usage]]: grade"), out.getvalue())
        # argparse's words that the language lacks: the grader's English.
        self.assertIn(t("en", "help_help"), out.getvalue())
        self.assertEqual(parse_args(["subs", "--out", "o", "--lang", "xx"]).lang, "xx")

    def test_the_build_script_speaks_it(self) -> None:
        script = ("import sys; sys.path.insert(0, sys.argv[1]); import build_routine; "
                  "print(build_routine.text_of('no_compile', 'xx', error='E')); "
                  "print(build_routine.text_of('no_link', 'xx', error='E'))")
        done = subprocess.run([sys.executable, "-c", script, str(ROOT / "judge" / "routine_build")],
                              capture_output=True, text=True, check=True)
        self.assertEqual(done.stdout.splitlines(),
                         ["[[The routine does not compile: E]]", "The routine compiles but does not link: E"])


PO = r'''msgid ""
msgstr ""
"Content-Type: text/plain; charset=UTF-8\n"
"Plural-Forms: nplurals=2; plural=(n != 1);\n"

# A translator's comment.
msgctxt "t.quoted"
msgid "a \"quoted\" \\ back\tslash\n"
msgstr "un \"citado\" \\ "
"barra\tinvertida\n"

#, fuzzy
msgctxt "t.fuzzy"
msgid "stale"
msgstr "viejo"

msgctxt "t.empty"
msgid "untranslated"
msgstr ""

msgctxt "t.plural"
msgid "{n} file"
msgid_plural "{n} files"
msgstr[0] "{n} archivo"
msgstr[1] "{n} archivos"

msgctxt "t.half"
msgid "{n} pair"
msgid_plural "{n} pairs"
msgstr[0] "{n} par"
msgstr[1] ""

msgid "no context"
msgstr "sin contexto"

#~ msgctxt "t.old"
#~ msgid "gone"
#~ msgstr "ido"
'''


class Compiled(unittest.TestCase):
    """The catalogues compiled in memory say what msgfmt's compiled files
    say, entry by entry: escapes, strings over several lines, plurals, and
    fuzzy, empty or obsolete entries left to the English."""

    QUERIES = [("t.quoted", 'a "quoted" \\ back\tslash\n', None, 1), ("t.fuzzy", "stale", None, 1),
               ("t.empty", "untranslated", None, 1), ("t.plural", "{n} file", "{n} files", 1),
               ("t.plural", "{n} file", "{n} files", 3),
               ("t.old", "gone", None, 1), (None, "no context", None, 1)]

    def say(self, tr: gettext.NullTranslations, ctxt: str | None, msgid: str, plural: str | None, n: int) -> str:
        if ctxt is None:
            return tr.gettext(msgid)
        return tr.pgettext(ctxt, msgid) if plural is None else tr.npgettext(ctxt, msgid, plural, n)

    def test_the_same_as_msgfmt(self) -> None:
        if not shutil.which("msgfmt"):
            self.skipTest("no msgfmt (Debian's gettext)")
        with tempfile.TemporaryDirectory() as tmp:
            po = Path(tmp) / "t.po"
            po.write_text(PO, encoding="utf-8")
            subprocess.run(["msgfmt", "-o", str(po.with_suffix(".mo")), str(po)], check=True)
            with open(po.with_suffix(".mo"), "rb") as fh:
                theirs = gettext.GNUTranslations(fh)
        ours = gettext.GNUTranslations(io.BytesIO(catalogue.compile_mo(catalogue.parse_po(PO))))
        for q in self.QUERIES:
            with self.subTest(q=q):
                self.assertEqual(self.say(ours, *q), self.say(theirs, *q))
        self.assertEqual(self.say(ours, *self.QUERIES[0]), 'un "citado" \\ barra\tinvertida\n')
        self.assertEqual(self.say(ours, *self.QUERIES[1]), "stale")
        # A plural with a form left empty is English, where msgfmt's says nothing.
        self.assertEqual(self.say(ours, "t.half", "{n} pair", "{n} pairs", 2), "{n} pairs")

    def test_the_project_catalogues_as_msgfmt_compiles_them(self) -> None:
        if not shutil.which("msgfmt"):
            self.skipTest("no msgfmt (Debian's gettext)")
        template = catalogue.entries("")
        for po in sorted((ROOT / "po").glob("*.po")):
            with self.subTest(po=po.name), tempfile.TemporaryDirectory() as tmp:
                mo = Path(tmp) / "c.mo"
                subprocess.run(["msgfmt", "-o", str(mo), str(po)], check=True)
                with open(mo, "rb") as fh:
                    theirs = gettext.GNUTranslations(fh)
                ours = gettext.GNUTranslations(io.BytesIO(
                    catalogue.compile_mo(catalogue.parse_po(po.read_text(encoding="utf-8")))))
                for ctxt, e in template.items():
                    for n in (1, 2):
                        self.assertEqual(self.say(ours, ctxt, e.msgid, e.plural, n),
                                         self.say(theirs, ctxt, e.msgid, e.plural, n), ctxt)

    def test_a_line_of_no_po_is_refused(self) -> None:
        for text in ('msgid "a"\nmsgstr "b"\nmsgwhat "c"\n', '"orphan"\n', 'msgid unquoted\n'):
            with self.subTest(text=text), self.assertRaises(ValueError):
                catalogue.parse_po(text)
