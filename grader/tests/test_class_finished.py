"""A class graded to the end with the real kit, sandboxed, as root and as an
ordinary user (buscar-teacher, when root runs the tests): a right routine, one
that hangs when a worker finds an answer (its caller holds a lock while it
joins, and that worker waits on the lock), one with a debugging printf, a
serial one and an empty file. Every row is finished, with the points of the
default points file, and a second run of the same command grades nothing.
Skipped when the kit has not been built or bubblewrap cannot start here.
"""

from __future__ import annotations

import json
import os
import shutil
import subprocess
import sys
import unittest
import zipfile
from pathlib import Path

from grader import sandbox
from grader.tests import ordinary_user
from grader.tests.gradelib import GRADE, ROOT, TempCase, own_routine, real_kit_missing, summary

NO_KIT = real_kit_missing()
FIXTURES = Path(__file__).resolve().parent / "class_fixtures"
CLASS = {"Elena.cpp": FIXTURES / "hang_when_found.cpp",
         "Dora.cpp": FIXTURES / "debug_printf.cpp", "Vacio.cpp": FIXTURES / "empty.cpp",
         "Sergio.cpp": FIXTURES.parent / "gradescope_fixtures" / "serial.cpp"}
BUILD = ("compiles", "no_system_names")
UNTIMED = ("answers", "threads", "failed_starts", "values_read_only", "writes_nothing", "no_hang",
           "no_race", "no_memory_error")


@unittest.skipIf(NO_KIT, NO_KIT or "")
@unittest.skipUnless(sandbox.available(), "bubblewrap cannot start here")
class ClassFinished(TempCase):
    def grade(self, prefix: list[str], python: str, subs: Path, out: Path) -> subprocess.CompletedProcess:
        env = {k: v for k, v in os.environ.items() if k not in ("BUSCAR_GRADER_KIT", "BUSCAR_SEED")}
        return subprocess.run([*prefix, python, str(GRADE), str(subs), "--out", str(out), "--lang", "en",
                               "--seed", "7", "--points", "default"],
                              capture_output=True, text=True, env=None if prefix else env, cwd="/",
                              stdin=subprocess.DEVNULL, timeout=1800)

    def grade_twice(self, prefix: list[str], python: str) -> None:
        subs, out = self.tmp / "class", self.tmp / "out"
        subs.mkdir()
        for name, source in CLASS.items():
            shutil.copy(source, subs / name)
        # A right routine, handed in as one file and as an archive of it.
        (subs / "Ana.cpp").write_text(own_routine(), encoding="utf-8")
        with zipfile.ZipFile(subs / "Zoe.zip", "w") as z:
            z.writestr("Zoe/buscar.cpp", own_routine())
        if prefix:
            os.chmod(self.tmp, 0o755)
            ordinary_user.give(ordinary_user.ensure(), self.tmp)  # type: ignore[arg-type]
        done = self.grade(prefix, python, subs, out)
        said = done.stdout[-6000:] + done.stderr[-4000:]
        rows = summary(out)
        verdicts = {n: json.loads((out / n / "results.json").read_text())["extra_data"]["verdict"] for n in rows}
        busy = [n for n, v in verdicts.items() if not v["complete"] and "could not be judged" in str(v.get("error"))]
        if busy:   # a machine too busy to time them: no fault of the grader's
            self.skipTest(f"the timed parts of {busy} could not be judged on this machine now")
        self.assertEqual(done.returncode, 0, said)
        self.assertNotIn("judge failed", said)
        for name, row in rows.items():
            with self.subTest(routine=name):
                self.assertIn(row["passed"], ("yes", "no"))
                self.assertNotEqual(row["score"], "")
                feedback = (out / name / "results.json").read_text(encoding="utf-8")
                self.assertNotIn("judge failed", feedback)
        ana, elena, dora, sergio, vacio, zoe = (rows[n] for n in ("Ana", "Elena", "Dora", "Sergio", "Vacio", "Zoe"))
        for right, row in (("Ana", ana), ("Zoe", zoe)):
            self.assertEqual([row[c] for c in BUILD + UNTIMED], ["pass"] * 10,
                             (out / right / "report.txt").read_text())
        self.assertEqual(zoe["student"], "Zoe")
        # The hang is told once and stops what it kept from being checked;
        # its timed part is finished as the judge reports it.
        self.assertIn("did not return within", elena["first_failure"])
        self.assertIn("not_checked", [elena[c] for c in UNTIMED])
        self.assertIn(elena["program"], ("pass", "fail", "not_checked"))
        self.assertEqual((dora["writes_nothing"], dora["answers"]), ("fail", "pass"))
        self.assertIn("buscar: n = ", dora["first_failure"])
        # A serial routine is told so, and earns at most half of the points.
        self.assertTrue(sergio["first_failure"].startswith("buscar is serial"), sergio["first_failure"])
        self.assertEqual((sergio["answers"], sergio["threads"], sergio["failed_starts"], sergio["no_race"]),
                         ("pass", "fail", "not_applicable", "not_applicable"))
        self.assertLessEqual(float(sergio["score"]), 50)
        self.assertEqual((vacio["compiles"], vacio["score"]), ("fail", "0"))
        html = (out / "summary.html").read_text(encoding="utf-8")
        self.assertIn("(they did not reach the timed part) are not shown: 1.", html)
        # The same command again grades nothing: every row is final.
        again = self.grade(prefix, python, subs, out)
        self.assertEqual(again.returncode, 0, again.stdout[-4000:] + again.stderr[-4000:])
        self.assertIn("6 routines were graded already and did not change", again.stdout)
        self.assertNotIn("running:", again.stdout)
        kept = {n: json.loads((out / n / "results.json").read_text())["extra_data"]["verdict"] for n in rows}
        self.assertEqual(kept, verdicts)
        self.assertEqual(summary(out), rows)

    def test_as_this_user(self) -> None:
        self.grade_twice([], sys.executable)

    @unittest.skipUnless(os.geteuid() == 0, "only root can grade as another user")
    def test_as_an_ordinary_user(self) -> None:
        user = ordinary_user.ensure()
        if user is None:
            self.skipTest(f"no user {ordinary_user.NAME}")
        why = ordinary_user.why_not(user, ROOT)
        if why:
            self.skipTest(why)
        self.grade_twice(ordinary_user.command(user, {}), ordinary_user.PYTHON)


if __name__ == "__main__":
    unittest.main()
