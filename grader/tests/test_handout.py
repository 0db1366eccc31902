"""What a student gets (./grade --handout): the guide on top in the course's
language, the skeleton in place of the project's routine, the check and the
program's presets, and no file that defines a working buscar; the course
platform's package holds none either. Then the handout at work, unpacked
into a folder of its own: its check fails on the skeleton with the
judge's sentence, refuses a one-line include of the instructor's routine,
and passes a right routine. That last run is timed: it holds the timed
tests' lock and runs pinned, and a timed criterion that misses on a busy
moment is tried again.
"""

from __future__ import annotations

import json
import os
import re
import subprocess
import sys
import zipfile
from pathlib import Path
from typing import Sequence

from grader import handout
from grader.tests.gradelib import GRADE, ROOT, TempCase, fake_env
from grader.tests.test_gradescope import build_package, timed_alone, toolchain_missing, unpack

POINTS = "[points]\nanswers = 40\nprogram = 0\n"
# A definition of buscar: its name, its parameters, then a body.
DEFINITION = re.compile(rb"\bbuscar\s*\([^;{}()]*\)\s*\{")
SOURCES = (".cpp", ".cc", ".cxx", ".C", ".h", ".hpp", ".hh", ".inc", ".inl")
CHECK_TIMEOUT = 1800
TRIES = 3


def write_handout(zip_path: Path, *extra: str) -> subprocess.CompletedProcess:
    """./grade --handout ZIP_PATH EXTRA..., the judge's table read from the fake kit."""
    return subprocess.run([sys.executable, str(GRADE), "--handout", str(zip_path), *extra], capture_output=True,
                          text=True, env=fake_env(), stdin=subprocess.DEVNULL, timeout=120)


def definitions(names_and_bytes: list[tuple[str, bytes]]) -> list[str]:
    """The names of the C++ files among NAMES_AND_BYTES that define buscar."""
    return sorted(name for name, data in names_and_bytes
                  if name.endswith(SOURCES) and DEFINITION.search(data))


def zip_files(zip_path: Path) -> list[tuple[str, bytes]]:
    with zipfile.ZipFile(zip_path) as z:
        return [(i.filename, z.read(i)) for i in z.infolist()]


def tree_files(root: Path) -> list[tuple[str, bytes]]:
    return [(p.relative_to(root).as_posix(), p.read_bytes()) for p in sorted(root.rglob("*")) if p.is_file()]


class Contents(TempCase):
    def test_the_definitions_are_found_where_the_project_has_them(self) -> None:
        found = definitions(tree_files(ROOT / "search") + tree_files(ROOT / "tests" / "routines"))
        self.assertEqual(found, ["buscar.cpp", "other_buscar.cpp"])

    def test_the_handout_holds_the_guide_the_skeleton_and_the_check_and_no_other_buscar(self) -> None:
        (self.tmp / "points.ini").write_text(POINTS)
        for lang, heading, answers in (("es", "# buscar: su rutina y su revisión", "- Respuestas: 40"),
                                       ("en", "# buscar: your routine and its check", "- Answers: 40")):
            with self.subTest(lang):
                zip_path = self.tmp / lang / "handout.zip"
                done = write_handout(zip_path, "--lang", lang, "--points", str(self.tmp / "points.ini"))
                self.assertEqual(done.returncode, 0, done.stderr)
                files = dict(zip_files(zip_path))
                guide = files["README.md"].decode()
                self.assertTrue(guide.startswith(heading + "\n"), guide[:80])
                self.assertIn(answers, guide)
                self.assertIn("cmake --workflow --preset check", guide)
                self.assertNotIn("{points}", guide)
                self.assertEqual(files["search/buscar.cpp"], handout.skeleton(lang).read_bytes())
                self.assertEqual(files["search/buscar.h"], (ROOT / "search" / "buscar.h").read_bytes())
                for name in ("CMakeLists.txt", "judge/routine_check/check.py", "judge/routine_build/build_routine.py",
                             "judge/routine_build/catalogue.py", "po/buscar.pot", "po/es.po",
                             "harness/main.cpp", "cmake/timing_flags.cmake"):
                    self.assertIn(name, files)
                for name in files:
                    parts = name.split("/")
                    self.assertFalse({"tests", "bench", "grader", "build", "__pycache__", ".git"} & set(parts), name)
                self.assertEqual(sorted(n for n in files if n.startswith("search/")),
                                 ["search/buscar.cpp", "search/buscar.h"])
                presets = json.loads(files["CMakePresets.json"])
                self.assertEqual({p["name"] for p in presets["workflowPresets"]}, {"check", "program"})
                self.assertEqual([p["name"] for p in presets["testPresets"]], ["check-status"])
                self.assertEqual(definitions(list(files.items())), ["search/buscar.cpp"])

    def test_the_package_carries_the_skeleton_and_no_working_routine(self) -> None:
        done = build_package(self.tmp / "pkg.zip", "--lang", "en")
        self.assertEqual(done.returncode, 0, done.stderr)
        files = dict(zip_files(self.tmp / "pkg.zip"))
        self.assertEqual(files["project/search/buscar.cpp"], handout.skeleton("en").read_bytes())
        skeletons = {handout.skeleton(lang).read_bytes() for lang in ("es", "en")}
        for name in definitions(list(files.items())):
            self.assertIn(files[name], skeletons, name)

    def test_the_handout_goes_alone(self) -> None:
        for extra in ([str(self.tmp)], ["--out", str(self.tmp / "out")], ["--gradescope", str(self.tmp / "p.zip")]):
            with self.subTest(extra):
                done = write_handout(self.tmp / "h.zip", *extra)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertFalse((self.tmp / "h.zip").exists())


class AtWork(TempCase):
    def setUp(self) -> None:
        super().setUp()
        why = toolchain_missing()
        if why:
            self.skipTest(why)
        done = write_handout(self.tmp / "handout.zip", "--lang", "en")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.root = self.tmp / "student"
        unpack(self.tmp / "handout.zip", self.root)
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("BUSCAR_ROUTINE", "BUSCAR_SEED", "LC_ALL", "LC_MESSAGES")}
        self.env["LANG"] = "en_US.UTF-8"

    def check(self, routine: str, pinned: Sequence[str] = ()) -> tuple[int, str, dict]:
        """The handout's check on ROUTINE as its search/buscar.cpp: the
        status, what it printed, and its JSON report."""
        (self.root / "search" / "buscar.cpp").write_text(routine, encoding="utf-8")
        done = subprocess.run([*pinned, "cmake", "--workflow", "--preset", "check"], cwd=self.root,
                              capture_output=True, text=True, env=self.env, stdin=subprocess.DEVNULL,
                              timeout=CHECK_TIMEOUT)
        report = self.root / "build" / "check" / "report.json"
        return done.returncode, done.stdout + done.stderr, json.loads(report.read_text(encoding="utf-8"))

    def test_the_check_fails_the_skeleton_refuses_the_instructors_routine_and_passes_a_right_one(self) -> None:
        status, out, report = self.check(handout.skeleton("en").read_text(encoding="utf-8"))
        self.assertNotEqual(status, 0, out)
        verdicts = {c["id"]: c for c in report["criteria"]}
        self.assertEqual(verdicts["threads"]["status"], "fail", out)
        self.assertIn("buscar is serial: it started no thread (pthread_create) in any call",
                      verdicts["threads"]["sentence"])
        self.assertIn("The routine fails", out)

        status, out, report = self.check(f'#include "{ROOT}/search/buscar.cpp"\n')
        self.assertNotEqual(status, 0, out)
        self.assertFalse(report["built"], report)
        self.assertIn("which lies neither beside it nor among the system's headers", report["sentence"])

        right = (ROOT / "tests" / "routines" / "other_buscar.cpp").read_text(encoding="utf-8")
        cpus = sorted(os.sched_getaffinity(0))[:3]
        with timed_alone():
            for attempt in range(TRIES):
                status, out, report = self.check(right, ["taskset", "-c", ",".join(map(str, cpus))])
                verdicts = {c["id"]: c["status"] for c in report["criteria"]}
                timed = {k: verdicts.pop(k) for k in ("parallelism", "program") if k in verdicts}
                self.assertEqual(set(verdicts.values()), {"pass"}, out)
                if status == 0 or (status == 3 and "fail" not in timed.values()):
                    break
        self.assertIn(status, (0, 3), out)
        if status == 0:
            self.assertIn("The routine passes every check.", out)

