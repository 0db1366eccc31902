"""The judge's kit: where it lives, building it when it is the project's own,
the fingerprint that tells one judge from another, and what it says of
itself (its table of criteria and inputs, the schema of its reports).

Where the kit lives: build/grader/judge/{judge,kit.json}, with
judge/routine_build/build_routine.py and judge/routine_check/report.schema.json from the
project, whose po/ holds the catalogues that the build script speaks by
(judge/routine_build/catalogue.py). The environment variable
BUSCAR_GRADER_KIT, when set, names a folder holding all four (judge,
kit.json, build_routine.py, report.schema.json), with the build script's
modules beside it (catalogue.py, osops.py, procfs.py, routine_files.py) and
its catalogues in po/, instead; the tests use it to put a fake judge in, and
the grader then never builds the kit itself.
"""

from __future__ import annotations

import fcntl
import hashlib
import json
import os
import shutil
import tempfile
from dataclasses import dataclass
from pathlib import Path
from typing import Any, Callable

from grader import procs
from grader.judge_table import Table, TableError, parse_table
from grader.messages import t
from grader.points import PointsError, load
from grader.usage import UsageError
from judge.routine_build import catalogue

ROOT = Path(__file__).resolve().parent.parent
KIT_ENV = "BUSCAR_GRADER_KIT"
KIT_DIR = ROOT / "build" / "grader" / "judge"
KIT_BUILD_TIMEOUT = 3600.0
# The modules that the build script imports from its own folder.
MODULES = ("catalogue.py", "osops.py", "procfs.py", "routine_files.py")
DESCRIBE_TIMEOUT = 60.0


@dataclass(frozen=True)
class Kit:
    judge: Path
    kit_json: Path
    build_script: Path
    report_schema: Path
    folder: Path          # made readable in the sandbox when outside the project
    own: bool             # the grader may build it (not a BUSCAR_GRADER_KIT folder)


def find_kit(lang: str) -> Kit:
    """The kit the environment names (BUSCAR_GRADER_KIT), else the project's.
    UsageError when the folder named cannot even be looked up."""
    other = os.environ.get(KIT_ENV)
    if not other:
        return Kit(KIT_DIR / "judge", KIT_DIR / "kit.json",
                   ROOT / "judge" / "routine_build" / "build_routine.py",
                   ROOT / "judge" / "routine_check" / "report.schema.json", KIT_DIR, own=True)
    try:
        d = Path(other).resolve()
    except (OSError, RuntimeError, ValueError) as e:   # a loop of links, a name too long
        raise UsageError(t(lang, "usage_kit_folder", name=KIT_ENV, path=other, reason=e)) from None
    return Kit(d / "judge", d / "kit.json", d / "build_routine.py", d / "report.schema.json", d, own=False)


def kit_ready(kit: Kit) -> bool:
    try:
        return kit.judge.is_file() and os.access(kit.judge, os.X_OK) and kit.kit_json.is_file() \
            and kit.build_script.is_file() and kit.report_schema.is_file()
    except (OSError, ValueError):
        return False


def ensure_kit(kit: Kit, log: Path, lang: str, say: Callable[[str], None]) -> None:
    """Make sure KIT is there and, when it is the project's own, built from
    the project as it is now: its CMake preset is built again every time
    (a build with nothing to do takes a moment), so that a changed source
    is never judged by the judge of an older one (output to LOG). A rebuild
    that fails leaves a kit built before in use, with a note that says so;
    UsageError when there is no kit at all."""
    ready = kit_ready(kit)
    # A kit in a folder that this user may not write to (a shared install)
    # is kept current by whoever built it there.
    if kit.own and (not ready or os.access(KIT_DIR.parent, os.W_OK)):
        if not ready:
            say(t(lang, "note_building_judge"))
        built = _build_own_kit(log)
        if not built and ready:
            say(t(lang, "note_judge_not_rebuilt", log=log))
    if not kit_ready(kit):
        raise UsageError(t(lang, "usage_judge_build", log=log))


def _build_own_kit(log: Path) -> bool:
    """Configures (once) and builds the project's grader preset, one grader
    at a time: two gradings started together must not run two builds in
    one folder. Whether the build succeeded."""
    build = KIT_DIR.parent
    try:
        build.mkdir(parents=True, exist_ok=True)
        lock = open(build / ".kit-build.lock", "a+b")
    except OSError:
        return False
    with lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        steps = [] if (build / "CMakeCache.txt").is_file() else [["cmake", "--preset", "grader"]]
        steps.append(["cmake", "--build", "--preset", "grader"])
        for argv in steps:
            if procs.run(argv, log=log, timeout=KIT_BUILD_TIMEOUT, cwd=ROOT).status != 0:
                return False
    return True


def _kit_files(data: Any) -> list[Path]:
    """The existing files that kit.json's DATA names (objects, libraries),
    anywhere in it: a rebuilt runner object changes the verdicts even when
    kit.json reads the same."""
    if isinstance(data, dict):
        return [p for v in data.values() for p in _kit_files(v)]
    if isinstance(data, list):
        return [p for v in data for p in _kit_files(v)]
    if isinstance(data, str) and data.startswith("/") and len(data) < 4096:
        p = Path(data)
        try:
            return [p] if p.is_file() else []
        except OSError:
            return []
    return []


def catalogues(kit: Kit) -> list[Path]:
    """The catalogues that KIT's build script speaks by: those in po/ beside
    it, else the project's (as judge/routine_build/catalogue.py finds them)."""
    beside = kit.build_script.parent / "po"
    folder = beside if (beside / catalogue.TEMPLATE).is_file() else ROOT / "po"
    return sorted(p for p in folder.glob("*.po*") if p.suffix in (".po", ".pot"))


def judge_id(kit: Kit) -> str:
    """A fingerprint of the judge, the kit (kit.json and the files it names),
    the build script with the modules it imports beside it and the
    catalogues it speaks by, and the reports' schema: a verdict made by another judge is graded again."""
    h = hashlib.sha256()
    files = [kit.judge, kit.kit_json, kit.build_script, kit.report_schema]
    files += [p for p in [kit.build_script.with_name(n) for n in MODULES] if p.is_file()]
    files += catalogues(kit)
    try:
        files += sorted(set(_kit_files(json.loads(kit.kit_json.read_text(encoding="utf-8")))))
    except ValueError:
        pass
    for p in files:
        h.update(str(p).encode() + b"\0" + hashlib.sha256(p.read_bytes()).digest())
    return h.hexdigest()[:16]


def describe(kit: Kit, work: Path, lang: str) -> Table:
    """The table that KIT's judge gives of itself (judge --describe). Its
    output goes to a file in WORK of this process's own (the Slurm tasks of
    one class share WORK), kept only when it is no table: UsageError then,
    saying why and where that output is."""
    log = work / f"describe-{os.getpid()}.log"
    log.unlink(missing_ok=True)
    try:
        done = procs.run([str(kit.judge), "--describe"], log=log, timeout=DESCRIBE_TIMEOUT, cwd=ROOT)
        if done.timed_out or done.status != 0:
            raise TableError(f"status {done.status}" + (", timed out" if done.timed_out else ""))
        table = parse_table(json.loads(log.read_text(encoding="utf-8")))
    except (OSError, ValueError) as e:   # not a program, TableError, bad JSON, bad UTF-8
        raise UsageError(t(lang, "usage_judge_describe", judge=kit.judge, reason=e, log=log)) from None
    log.unlink(missing_ok=True)
    return table


def report_schema(kit: Kit, lang: str) -> dict[str, Any]:
    """The schema that KIT's judge reports hold to; UsageError when it cannot be read."""
    try:
        schema = json.loads(kit.report_schema.read_text(encoding="utf-8"))
        if not isinstance(schema, dict):
            raise ValueError("not a JSON object")
    except (OSError, ValueError) as e:
        raise UsageError(t(lang, "usage_kit_schema", path=kit.report_schema, reason=e)) from None
    return schema


def course_points(lang: str, path: Path | None, say: Callable[[str], None]) -> dict[str, float]:
    """The course's points, from PATH (None: the defaults), held to the
    judge's table, its kit built first when missing, for what the grader
    writes for a course without grading (the handout, the platform's
    package). UsageError on points the table refuses; the scratch folder is
    kept when the kit cannot be built or described, since the message names
    its log."""
    scratch = Path(tempfile.mkdtemp(prefix="buscar-course-"))
    kit = find_kit(lang)
    ensure_kit(kit, scratch / "kit-build.log", lang, say)
    table = describe(kit, scratch, lang)
    shutil.rmtree(scratch, ignore_errors=True)
    try:
        return load(table, path, lang)
    except PointsError as e:
        raise UsageError(t(lang, "usage_points", path=path, reason=e)) from None
