"""The autograder package's run on the course platform, once per submission:
grades the one routine of ROOT/submission as ./grade grades one routine of a
class (the same build, judge, sandbox and verdict), and writes
ROOT/results/results.json in the platform's format.

  python3 -m grader.gradescope.run --root ROOT     (from ROOT/source/project)

ROOT/source holds the package: settings.json (the grading language),
points.ini (the points in force), both taken when it was built, and
project/ with the judge's kit that setup.sh built. Where the container
cannot start bubblewrap, the routine runs on the judge's own confinement
alone (the grader's --no-sandbox). Where it has fewer than two processors,
the timed part is not run: its criteria are not judged, and earn nothing.
"""

from __future__ import annotations

import argparse
import ctypes
import json
import os
import shutil
import sys
import tempfile
import time
import traceback
from pathlib import Path
from typing import Any, Sequence

from grader import archives, inputs, results, results_files, sandbox, scoring
from grader.gradescope.processors import processors, shown
from grader.gradescope.words import w
from grader.judge_table import Table
from grader.kit import describe, ensure_kit, find_kit, judge_id, report_schema
from grader.messages import DEFAULT_LANG, t
from grader.options import parse_args
from grader.points import load
from grader.steps import Grader, Setup
from grader.submissions import Class, Routine, display_name, read_source, safe_name
from judge.routine_build import routine_files

DEFAULT_ROOT = Path("/autograder")
SETTINGS = "settings.json"
POINTS = "points.ini"
# Eight threads on two processors reach a speedup near 2, above the 1.5 asked.
TIMED_CPUS = 2
TIMED_PART = "timed"
# landlock_create_ruleset, the same number on every architecture, asked for
# the version of Landlock that the kernel offers (LANDLOCK_CREATE_RULESET_VERSION).
_LANDLOCK_CREATE_RULESET = 444
_LANDLOCK_VERSION = 1


class Unconfined(Exception):
    """Neither bubblewrap nor Landlock here: the routine's code could change
    the judge's files, and with them its own verdict."""


def landlock() -> bool:
    """Whether this process may confine itself with Landlock, as the judge's
    runners do before any code of the routine's runs."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.syscall.restype = ctypes.c_long
    return libc.syscall(ctypes.c_long(_LANDLOCK_CREATE_RULESET), None, ctypes.c_size_t(0),
                        ctypes.c_uint32(_LANDLOCK_VERSION)) >= 1


def say(line: str) -> None:
    """LINE on the run's output, the instructor's record; an output that
    cannot be written (closed, full) must not cost the student the results."""
    try:
        print(line, flush=True)
    except OSError:
        pass


class UploadFault(Exception):
    """The submission holds no routine to grade (none, several, an archive that
    cannot be unpacked, a file that is not text): said once, in one sentence."""


def _packed(folder: Path) -> list[Path]:
    """The archives under FOLDER, at any depth, that the platform left packed
    (it unzips a .zip upload, not a .tar.gz); hidden names skipped, links never
    followed."""
    found = []
    for top, dirs, files in os.walk(folder):
        dirs[:] = sorted(d for d in dirs if not d.startswith(".") and d != "__MACOSX")
        found += [Path(top) / n for n in files if not n.startswith(".") and archives.is_archive(n)
                  and not (Path(top) / n).is_symlink() and (Path(top) / n).is_file()]
    return sorted(found)


def _faulty(problem: str) -> Routine:
    """A routine that is none: PROBLEM says why."""
    return Routine(name="submission", safe="submission", source=None, problem=problem)


def find_routine(folder: Path, lang: str, unpack_in: Path | None = None, use_sandbox: bool = False) -> Routine:
    """The routine that FOLDER (ROOT/submission) holds: its one C++ file, as
    the check's rule names them (judge/routine_build/routine_files.py), by the
    name the student gave it, alone or in a folder, with the headers beside it;
    where it holds no C++ file but one archive, the one C++ file in it, once
    unpacked into UNPACK_IN (in the sandbox when USE_SANDBOX: grader/archives.py).
    None, several, or an archive that cannot be unpacked make a routine with a
    problem: the upload is wrong."""
    files = archives.sources(folder) if folder.is_dir() else []
    base = folder
    packed = _packed(folder) if folder.is_dir() and not files else []
    if len(packed) > 1:
        return _faulty(w(lang, "several_archives", files=", ".join(
            display_name(str(p.relative_to(folder))) for p in packed)))
    if packed and unpack_in is not None:
        base = unpack_in / archives.UNPACKED / "submission"
        problem = archives.unpack_into(packed[0], base, lang, use_sandbox, [folder, unpack_in])
        if problem is not None:
            return _faulty(problem)
        files = archives.sources(base)
    if len(files) != 1:
        return _faulty(w(lang, "no_routine") if not files else w(
            lang, "several_routines", files=", ".join(display_name(str(p.relative_to(base))) for p in files)))
    source = files[0]
    # Its folder holds no other C++ file, so the rule finds this one there; a
    # link is never followed, as above.
    headers = [Path(h) for h in routine_files.find(str(source.parent)).headers if not Path(h).is_symlink()]
    name = display_name(source.name[: -len(source.suffix)]) or display_name(source.name)
    r = Routine(name=name, safe=safe_name(name), source=source, problem=None,
                entry=source.parent if headers else source, headers=headers)
    read_source(r, lang)
    return r


def _setup(root: Path, out: Path, r: Routine, lang: str) -> tuple[argparse.Namespace, Setup]:
    """The options and the setup of one routine's grading, as ./grade's
    preflight makes them for a class, with the package's language and points
    and the sandbox only where bubblewrap can start."""
    opts = parse_args([str(root / "submission"), "--out", str(out), "--lang", lang])
    work = out / ".work"
    work.mkdir(parents=True, exist_ok=True)
    kit = find_kit(lang)
    ensure_kit(kit, work / "kit-build.log", lang, say)
    table = describe(kit, work, lang)
    inputs.settle(opts, table.inputs)
    points = load(table, root / "source" / POINTS, lang)
    s = Setup(kit, judge_id(kit), table, report_schema(kit, lang), points, Class([r], []), sandbox.available())
    return opts, s


def _not_judged(table: Table, sentence: str) -> dict[str, Any]:
    """A timed part's report that judged none of its criteria, for SENTENCE's reason."""
    return {"criteria": [{"id": c, "status": "not_judged", "sentence": sentence} for c in table.ids_of(TIMED_PART)]}


def grade(root: Path, out: Path, lang: str) -> tuple[results.Verdict, dict[str, float], Setup, float | None, float]:
    """Grade the routine of ROOT/submission into OUT: its verdict, the points,
    the setup, when the timed part could not be judged on the processors it
    had, their capacity (None when it was judged or not run), and the
    processors. Unconfined when the routine could not be confined; UploadFault,
    before anything is built, when the submission holds no routine to grade."""
    r = find_routine(root / "submission", lang, out / ".work", sandbox.available())
    if r.problem is not None:
        raise UploadFault(r.problem)
    opts, s = _setup(root, out, r, lang)
    if not s.use_sandbox and not landlock():
        # Without either, a runner could replace the judge that runs the timed part.
        raise Unconfined(w(lang, "run_unconfined"))
    say(w(lang, "run_sandbox" if s.use_sandbox else "run_no_sandbox"))
    cpus = processors()
    say(w(lang, "run_processors", cpus=shown(cpus)))
    g = Grader(opts, s)
    capacity = None
    if r.problem is None and g.step_untimed(r, None):
        st = g.states[r.safe]
        if cpus >= TIMED_CPUS:
            lane = tuple(sorted(os.sched_getaffinity(0)))
            while g.step_timed(r, lane):
                pass
            timed = st.parts.get(TIMED_PART)
            if any(isinstance(c, dict) and c.get("status") == "not_judged" for c in (timed or {}).get("criteria", [])):
                value = (timed or {}).get("capacity")
                capacity = float(value) if isinstance(value, (int, float)) else 0.0
        else:
            say(w(lang, "run_timed_skipped"))
            st.parts[TIMED_PART] = _not_judged(s.table, w(lang, "timed_few_processors", cpus=shown(cpus)))
    return g.finish(r), s.points, s, capacity, cpus


def student_results(v: results.Verdict, points: dict[str, float], lang: str,
                    table: Table, capacity: float | None) -> dict[str, Any]:
    """V in the platform's format, as the grader writes it for a class, but
    for what a class on the instructor's machine has and the platform has
    not: no later run grades a criterion not judged, so its test says why
    in the student's words, and the summary names it; no verdict is kept for
    resuming; the run's own output (paths of the platform's layout) is the
    instructor's alone."""
    data = results.gradescope(v, points, lang)
    data.pop("extra_data", None)
    data["stdout_visibility"] = "hidden"
    timed = set(table.ids_of(TIMED_PART))
    missing = []
    for c, test in zip(v["criteria"], data["tests"]):
        if c["status"] != "not_judged":
            continue
        missing.append(test["name"])
        if c["id"] in timed and capacity is not None:
            test["output"] = t(lang, "not_judged", sentence=w(lang, "timed_busy", capacity=f"{capacity:.2f}"))
    if missing:
        got, total = scoring.score(v, points)
        judged = [c for c in v["criteria"] if c["status"] != "not_judged"]
        failed = sum(1 for c in judged if c["status"] == "fail")
        numbers = {"score": results.fmt_points(got), "max_score": results.fmt_points(total)}
        head = w(lang, "summary_fail", passed=sum(1 for c in judged if scoring.earns(c["status"])),
                 judged=len(judged),
                 first=results.first_failure(v), **numbers) if failed \
            else w(lang, "summary_pass_judged", **numbers)
        head += "\n" + w(lang, "summary_not_judged", names=", ".join(missing))
        if results.replay(v, lang):
            head += "\n" + results.replay(v, lang)
        data["output"] = results.clean(head)
    return data


def upload_results(sentence: str) -> dict[str, Any]:
    """The platform's results when the upload is wrong: no criterion is
    checked, and SENTENCE says what is wrong and what to upload."""
    return {"score": 0, "output": sentence, "output_format": "text", "stdout_visibility": "hidden", "tests": []}


def error_results(lang: str, why: str) -> dict[str, Any]:
    """The platform's results when the grading itself failed: no score, and
    the sentence WHY, which puts the fault where it is."""
    return {"score": 0, "output": w(lang, why), "output_format": "text",
            "stdout_visibility": "hidden", "tests": []}


def without_root(value: Any, root: Path) -> Any:
    """VALUE (JSON data) with ROOT's path cut out of every string: the
    student sees no path of the platform's layout, whatever a sentence
    quoted."""
    if isinstance(value, dict):
        return {k: without_root(x, root) for k, x in value.items()}
    if isinstance(value, list):
        return [without_root(x, root) for x in value]
    if isinstance(value, str):
        prefix = str(root).rstrip("/")
        return value.replace(prefix + "/", "").replace(prefix, "") if prefix else value
    return value


def _settings(root: Path) -> str:
    """The grading language the package was built with."""
    try:
        lang = json.loads((root / "source" / SETTINGS).read_text(encoding="utf-8")).get("lang")
    except (OSError, ValueError, AttributeError):
        return DEFAULT_LANG
    return lang if isinstance(lang, str) else DEFAULT_LANG


def run(root: Path) -> int:
    """Grade ROOT/submission and write ROOT/results/results.json, always
    (when the grading fails too). 0 graded, 1 the grading failed."""
    started = time.monotonic()
    lang = _settings(root)
    target = root / "results" / "results.json"
    out = Path(tempfile.mkdtemp(prefix="buscar-grade-"))
    status = 0
    try:
        v, points, s, capacity, cpus = grade(root, out, lang)
        data = student_results(v, points, lang, s.table, capacity)
        # Kept by the platform, not shown: how this submission was graded.
        data["extra_data"] = {"isolation": "bubblewrap" if s.use_sandbox else "judge", "processors": cpus}
        report = (out / v["safe"] / "report.txt").read_text(encoding="utf-8", errors="replace")
        say(report.split("\n===== ", 1)[0].rstrip("\n"))
        say(w(lang, "run_done", seconds=f"{time.monotonic() - started:.0f}", score=results.fmt_points(data["score"]),
              max_score=results.fmt_points(sum(points.values())), path=target))
    except UploadFault as e:
        say(w(lang, "run_upload_fault", sentence=e))
        data = upload_results(str(e))
    except Unconfined as e:
        say(w(lang, "run_failed", reason=e))
        data, status = error_results(lang, "unconfined"), 1
    except Exception as e:   # any fault of the grader's: the student still gets a results.json
        say(traceback.format_exc().rstrip("\n"))
        say(w(lang, "run_failed", reason=f"{type(e).__name__}: {e}"))
        data, status = error_results(lang, "grader_error"), 1
    finally:
        shutil.rmtree(out, ignore_errors=True)
    results_files.atomic_write(target, (json.dumps(without_root(data, root), ensure_ascii=False, indent=2)
                                        + "\n").encode())
    return status


def main(argv: Sequence[str] | None = None) -> int:
    p = argparse.ArgumentParser(prog="run_autograder")
    p.add_argument("--root", type=Path, default=DEFAULT_ROOT)
    a = p.parse_args(sys.argv[1:] if argv is None else argv)
    return run(a.root.resolve())


if __name__ == "__main__":
    sys.exit(main())
