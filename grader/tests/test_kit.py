"""The project's own kit is built from the project as it is now: a kit built
before is built again (a build with nothing to do is quick), so that a
changed judge never goes unused, and a rebuild that fails is said. A fake
cmake, run as a process from PATH, records what it was asked.
"""

from __future__ import annotations

import os
import shutil
import stat
import tempfile
import unittest
from pathlib import Path
from unittest import mock

from grader import kit as kitmod
from grader.usage import UsageError

FAKE_CMAKE = """#!/bin/sh
echo "$*" >> "{calls}"
exit {status}
"""


class OwnKit(unittest.TestCase):
    def setUp(self) -> None:
        self.tmp = Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.kit_dir = self.tmp / "build" / "grader" / "judge"
        self.calls = self.tmp / "calls"
        self.said: list[str] = []

    def fake_cmake(self, status: int) -> None:
        bin_dir = self.tmp / "bin"
        bin_dir.mkdir(exist_ok=True)
        cmake = bin_dir / "cmake"
        cmake.write_text(FAKE_CMAKE.format(calls=self.calls, status=status), encoding="utf-8")
        cmake.chmod(cmake.stat().st_mode | stat.S_IXUSR)
        patcher = mock.patch.dict(os.environ, {"PATH": f"{bin_dir}:{os.environ.get('PATH', '')}"})
        patcher.start()
        self.addCleanup(patcher.stop)

    def built_kit(self, configured: bool) -> kitmod.Kit:
        self.kit_dir.mkdir(parents=True)
        for name in ("judge", "kit.json", "build_routine.py", "report.schema.json"):
            (self.kit_dir / name).write_text("{}\n" if name == "kit.json" else "x\n", encoding="utf-8")
        (self.kit_dir / "judge").chmod(0o755)
        if configured:
            (self.kit_dir.parent / "CMakeCache.txt").write_text("", encoding="utf-8")
        return kitmod.Kit(self.kit_dir / "judge", self.kit_dir / "kit.json",
                          self.kit_dir / "build_routine.py", self.kit_dir / "report.schema.json",
                          self.kit_dir, own=True)

    def ensure(self, kit: kitmod.Kit) -> None:
        with mock.patch.object(kitmod, "KIT_DIR", self.kit_dir):
            kitmod.ensure_kit(kit, self.tmp / "kit-build.log", "en", self.said.append)

    def asked(self) -> list[str]:
        return self.calls.read_text(encoding="utf-8").splitlines() if self.calls.exists() else []

    def test_a_kit_built_before_is_built_again_without_a_word(self) -> None:
        self.fake_cmake(0)
        kit = self.built_kit(configured=True)
        self.ensure(kit)
        self.assertEqual(self.asked(), ["--build --preset grader"])
        self.assertEqual(self.said, [])

    def test_a_build_folder_never_configured_is_configured_first(self) -> None:
        self.fake_cmake(0)
        kit = self.built_kit(configured=False)
        self.ensure(kit)
        self.assertEqual(self.asked(), ["--preset grader", "--build --preset grader"])

    def test_a_rebuild_that_fails_is_said_and_the_kit_built_before_kept(self) -> None:
        self.fake_cmake(1)
        kit = self.built_kit(configured=True)
        self.ensure(kit)
        self.assertEqual(len(self.said), 1)
        self.assertIn("could not be built again", self.said[0])

    def test_no_kit_and_a_build_that_fails_is_an_error(self) -> None:
        self.fake_cmake(1)
        kit = kitmod.Kit(self.kit_dir / "judge", self.kit_dir / "kit.json",
                         self.kit_dir / "build_routine.py", self.kit_dir / "report.schema.json",
                         self.kit_dir, own=True)
        with self.assertRaises(UsageError):
            self.ensure(kit)
        self.assertEqual(self.said, ["Building the judge..."])


if __name__ == "__main__":
    unittest.main()
