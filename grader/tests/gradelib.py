"""What the grader's tests share: a class folder made from a table, the grader
run as the instructor runs it (./grade, a process of its own) with the fake
kit, and the fake kit's record of what it ran.
"""

from __future__ import annotations

import json
import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from grader.judge_table import Table, parse_table

ROOT = Path(__file__).resolve().parents[2]
FAKE_KIT = Path(__file__).resolve().parent / "fake_kit"
FAKE_SLURM = Path(__file__).resolve().parent / "fake_slurm"   # sbatch, squeue, sinfo, scancel
GRADE = ROOT / "grade"
# The project's kit, once `cmake --workflow --preset grader` has built it.
KIT = ROOT / "build" / "grader" / "judge"


def own_routine() -> str:
    """The project's routine as one file, as a student hands it in: its
    record's header put in place, since a routine's build reaches no header
    of search/ but the contract's."""
    search = ROOT / "search"
    return (search / "buscar.cpp").read_text(encoding="utf-8").replace(
        '#include "buscar_args.h"\n', (search / "buscar_args.h").read_text(encoding="utf-8"))


def fake_table() -> Table:
    """The fake judge's table of criteria and inputs (its --describe)."""
    return parse_table(json.loads((FAKE_KIT / "describe.json").read_text(encoding="utf-8")))


CRITERIA = fake_table().ids


def real_describe() -> subprocess.CompletedProcess:
    """The built judge's answer to --describe."""
    return subprocess.run([str(KIT / "judge"), "--describe"], capture_output=True, text=True,
                          stdin=subprocess.DEVNULL, timeout=60)


def real_kit_missing() -> str | None:
    """Why the tests cannot use the project's built kit; None when they can.
    A judge built before it answered --describe refuses the option as
    unknown: that build is no kit for this grader (any other failure of
    --describe is for the tests to report)."""
    if not ((KIT / "judge").is_file() and (KIT / "kit.json").is_file()):
        return "the kit is not built (build/grader/judge/judge)"
    done = real_describe()
    if done.returncode == 2 and "unknown" in done.stderr:
        return "the built judge predates --describe: rebuild the kit (cmake --workflow --preset grader)"
    return None


def make_class(folder: Path, files: dict[str, str | bytes]) -> Path:
    """FOLDER with FILES ({relative path: text or bytes}) written in it."""
    for rel, content in files.items():
        p = folder / rel
        p.parent.mkdir(parents=True, exist_ok=True)
        if isinstance(content, bytes):
            p.write_bytes(content)
        else:
            p.write_text(content, encoding="utf-8")
    folder.mkdir(parents=True, exist_ok=True)
    return folder


def fake_env(log: Path | None = None, kit: Path = FAKE_KIT) -> dict[str, str]:
    env = dict(os.environ, BUSCAR_GRADER_KIT=str(kit))
    # A locale that names no language: the grader's default, whatever the
    # machine's.
    env.pop("LC_ALL", None)
    env.pop("LC_MESSAGES", None)
    env["LANG"] = "C.UTF-8"
    env.pop("FAKE_KIT_LOG", None)
    env.pop("BUSCAR_SEED", None)
    if log is not None:
        env["FAKE_KIT_LOG"] = str(log)
    return env


def grade_argv(subs: Path, out: Path, *extra: str, cpus: str | None = None) -> list[str]:
    argv = [sys.executable, str(GRADE), str(subs), "--out", str(out), *extra]
    return (["taskset", "-c", cpus] if cpus else []) + argv


def run_grade(subs: Path, out: Path, *extra: str, log: Path | None = None, cpus: str | None = None,
              env: dict[str, str] | None = None, timeout: float = 300) -> subprocess.CompletedProcess:
    """./grade SUBS --out OUT EXTRA... with the fake kit; output captured."""
    return subprocess.run(grade_argv(subs, out, *extra, cpus=cpus), capture_output=True, text=True,
                          env=env or fake_env(log), timeout=timeout, stdin=subprocess.DEVNULL)


def records(log: Path) -> list[dict]:
    """The fake kit's records (build, untimed, timed), in the order written."""
    if not log.exists():
        return []
    return [json.loads(line) for line in log.read_text().splitlines() if line.strip()]


def graded(log: Path) -> set[str]:
    """The routines (file names) whose untimed part the fake judge ran."""
    return {r["routine"] for r in records(log) if r["who"] == "untimed"}


def summary(out: Path) -> dict[str, dict[str, str]]:
    import csv
    with open(out / "summary.csv", encoding="utf-8-sig", newline="") as f:
        return {row["routine"]: row for row in csv.DictReader(f)}


class TempCase(unittest.TestCase):
    """A test with a fresh folder self.tmp."""

    def setUp(self) -> None:
        self._tmp = tempfile.TemporaryDirectory(prefix="grader-test-")
        self.tmp = Path(self._tmp.name)

    def tearDown(self) -> None:
        self._tmp.cleanup()
