"""A tiny class graded with the real kit (build/grader, the judge and
judge/routine_build/build_routine.py): the project's own routine passes,
another correct routine passes, one with a syntax error gets "does not
compile" with the compiler's first error. In the sandbox when bubblewrap
works here. Skipped when the kit has not been built, or was built before its
judge answered --describe
(cmake --preset grader && cmake --build --preset grader).
"""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
import unittest

from grader import sandbox
from grader.tests.gradelib import GRADE, ROOT, TempCase, real_kit_missing, summary, own_routine

NO_KIT = real_kit_missing()



@unittest.skipIf(NO_KIT, NO_KIT or "")
class RealJudge(TempCase):
    def test_small_class(self) -> None:
        subs = self.tmp / "class"
        subs.mkdir()
        (subs / "Muñoz Pérez, José.cpp").write_text(own_routine(), encoding="utf-8")
        (subs / "otra").mkdir()
        shutil.copy(ROOT / "tests" / "routines" / "other_buscar.cpp", subs / "otra" / "buscar.cpp")
        (subs / "rota.cpp").write_text("#include \"buscar.h\"\nint f( {\n")
        out = self.tmp / "out"
        env = {k: v for k, v in os.environ.items() if k not in ("BUSCAR_GRADER_KIT", "BUSCAR_SEED")}
        extra = [] if sandbox.available() else ["--no-sandbox"]
        done = subprocess.run([sys.executable, str(GRADE), str(subs), "--out", str(out), "--lang", "en",
                               "--seed", "7", *extra], capture_output=True, text=True, env=env,
                              stdin=subprocess.DEVNULL, timeout=3000)
        self.assertEqual(done.returncode, 0, done.stdout[-4000:] + done.stderr[-4000:])
        rows = summary(out)
        for name in ("Muñoz Pérez, José", "otra"):
            with self.subTest(routine=name):
                self.assertEqual(rows[name]["passed"], "yes", (out / name / "report.txt").read_text()[:4000])
        self.assertEqual(rows["rota"]["compiles"], "fail")
        self.assertIn("rota.cpp:2", rows["rota"]["first_failure"])
        self.assertEqual(rows["rota"]["score"], "0")


if __name__ == "__main__":
    unittest.main()
