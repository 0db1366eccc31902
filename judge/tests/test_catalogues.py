"""tools/check-catalogues on copies of po/: it passes the catalogues as they
are, and fails one whose translation lost a placeholder, and one gone stale
because an English sentence of the template changed."""

import os
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CHECK = os.path.join(ROOT, "tools", "check-catalogues")


@unittest.skipUnless(shutil.which("msgfmt") and shutil.which("msgmerge"),
                     "gettext's tools are not installed")
class CheckCatalogues(unittest.TestCase):
    """The check run on a copy of po/, changed as each test says."""

    def setUp(self) -> None:
        self.dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.dir)
        for name in os.listdir(os.path.join(ROOT, "po")):
            shutil.copy(os.path.join(ROOT, "po", name), self.dir)

    def replace(self, name: str, old: str, new: str) -> None:
        """Replaces old, which must be there, with new in catalogue name."""
        path = os.path.join(self.dir, name)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        self.assertIn(old, text)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text.replace(old, new, 1))

    def check(self) -> "subprocess.CompletedProcess[str]":
        """The check's run on the copy."""
        return subprocess.run([CHECK, self.dir], capture_output=True, text=True,
                              check=False)

    def test_the_catalogues_pass(self) -> None:
        run = self.check()
        self.assertEqual(run.returncode, 0, run.stderr)

    def test_a_lost_placeholder_fails(self) -> None:
        self.replace("es.po", 'msgstr "buscar se cayó con la señal {0}"',
                     'msgstr "buscar se cayó con una señal"')
        run = self.check()
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("es.po: msgfmt --check fails", run.stderr)

    def test_an_english_sentence_changed_makes_its_translation_stale(self) -> None:
        self.replace("buscar.pot", 'msgid "buscar crashed with signal {0}"',
                     'msgid "buscar crashed, with signal {0}"')
        run = self.check()
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("es.po: stale against buscar.pot", run.stderr)
        self.assertIn("buscar crashed, with signal {0}", run.stderr)

    def test_a_sentence_new_in_the_template_makes_it_stale(self) -> None:
        self.replace("buscar.pot", 'msgctxt "judge.pass"',
                     'msgctxt "judge.passes"\nmsgid "PASSES"\nmsgstr ""\n\n'
                     'msgctxt "judge.pass"')
        run = self.check()
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("PASSES", run.stderr)


if __name__ == "__main__":
    unittest.main()
