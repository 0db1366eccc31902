#!/usr/bin/env python3
"""The grader's benchmark: a class of 44 routines, right and faulty, graded
several times by ./grade, against the check of one right routine alone.

It prints, for the processors it is given (all of this process's, or
--cpus): the time of each class run, the time of one check alone, their
ratio to 44 such checks, each run's time against the class's work limit, and
every verdict that differed between the runs.

The work limit is the timed parts' work over the processors: for each
routine, the work of its timed part on its two processors where its results
show that part ran (counted from the masks, in plain scans of 2^26 masks on
one processor, as bench/check_bench.py counts it), times the two processors,
over the processors that the class run was given. The goal: each class run
within 1.25 times the work limit.

    python3 bench/grade_class.py --work /tmp/bench [--cpus 0,1] [--runs 3]
    python3 bench/grade_class.py --compare RUN/summary.csv ...
    python3 bench/grade_class.py --work-of RESULTS --seconds 311 [--cpus 3-14] [--scan-s 2.95]

The second form compares runs made apart, for instance side by side on
processors of their own. The third gives the work limit of a past run from
its results folder and its wall time, without grading; with --scan-s no
scan is timed.

The class is made from the project's own routines: this project's search,
the other routine with each of its switchable faults, and the judge's
cheating routines, with right routines filling it up to 44, as in a class
where most of the work is right.
"""
from __future__ import annotations

import argparse
import csv
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path
from typing import Any, Optional, Sequence

from check_bench import build_scan, kit_of, parallelism_work, program_work, scan_ms

ROOT = Path(__file__).resolve().parent.parent
CLASS_SIZE = 44

OTHER = ROOT / "tests" / "routines" / "other_buscar.cpp"
CHEATS = ROOT / "judge" / "tests" / "routines"
OWN = ROOT / "search" / "buscar.cpp"

# The other routine's faults, by the number that switches each one in.
FAULTS = range(1, 13)

# The judge's cheating routines that build; their build rejects the others.
CHEAT_NAMES = ("zero_taken", "shared_counter", "crash", "debug_print",
               "fake_success", "retry_forever", "leftover_thread", "std_thread",
               "own_clock", "lock_turns", "cache_answers")

NOT_CPP = "this is not C++\n"


_LOCAL_INCLUDE = re.compile(r'^#include "([^"/]+)"[ \t]*$', re.M)


def self_contained(path: Path) -> str:
    """The text of PATH with each header that it includes from its own folder
    ("name.h") put in place: a student hands in one file, and a cheat that
    shares parts with its neighbours must still build alone. Headers found
    elsewhere (buscar.h, the routine's interface) stay included."""
    def inline(m: re.Match[str]) -> str:
        header = path.parent / m.group(1)
        return header.read_text(encoding="utf-8") if header.is_file() else m.group(0)
    return _LOCAL_INCLUDE.sub(inline, path.read_text(encoding="utf-8"))


def variant(definitions: Sequence[str]) -> str:
    """The other routine as one self-contained file, with DEFINITIONS on."""
    head = "".join(f"#define {d}\n" for d in definitions)
    return head + OTHER.read_text(encoding="utf-8")


def class_files() -> dict[str, str]:
    """NAME.cpp -> text of each of the class's CLASS_SIZE routines."""
    faulty: dict[str, str] = {}
    for n in FAULTS:
        faulty[f"fault {n:02d}.cpp"] = variant([f"OTHER_FAULT {n}"])
    for name in CHEAT_NAMES:
        faulty[f"cheat {name}.cpp"] = self_contained(CHEATS / f"{name}.cpp")
    faulty["does not compile.cpp"] = NOT_CPP
    right = [("own", self_contained(OWN)),
             ("remainder last", variant([])),
             ("ceiling split", variant(["OTHER_CEILING_SPLIT"]))]
    files = dict(faulty)
    i = 0
    while len(files) < CLASS_SIZE:
        kind, text = right[i % len(right)]
        files[f"right {kind} {i // len(right) + 1:02d}.cpp"] = text
        i += 1
    return files


def write_class(folder: Path) -> None:
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    for name, text in class_files().items():
        (folder / name).write_text(text, encoding="utf-8")


def verdicts(summary: Path) -> dict[str, tuple[str, ...]]:
    """routine -> (passed, each criterion's status) from a summary.csv."""
    with summary.open(encoding="utf-8-sig", newline="") as f:
        rows = list(csv.reader(f))
    head, body = rows[0], rows[1:]
    last = head.index("speedup_own")
    return {r[0]: tuple(r[1:2] + r[3:last]) for r in body}


def changed(runs: Sequence[dict[str, tuple[str, ...]]], whole: bool = True) -> list[str]:
    """The routines whose verdict (whole: every criterion too; else passed
    or not) is not the same in every run; missing from a run counts as
    changed."""
    names = sorted(set().union(*runs)) if runs else []
    def key(v: tuple[str, ...] | None) -> tuple[str, ...] | None:
        return v if whole or v is None else v[:1]
    return [n for n in names if len({key(run.get(n)) for run in runs}) > 1]


# ------------------------------------------------------- the work limit

# Each routine's timed part runs on two processors of its own.
LANE = 2

# The goal: a class run within this many times its work limit.
WORK_GOAL = 1.25

# Plain scans timed for the pace, their median being one scan.
SCANS = 3

# The course program's lines (harness/main.cpp) that tell how far a run that
# failed went: each timed threaded call prints TIMED_CALL, and test 3 starts
# its threaded call with TEST3_CALL alone on its line.
TIMED_CALL = "buscar par tiempo="
TEST3_CALL = "Calculando en paralelo"

# Test 3's seven full ranges of 2^26 masks over the lane, in scans: the part
# of program_work that a run which stopped in test 3 did not do.
TEST3_SCANS = 7 / LANE


# The routine's own scan, on the full values and on two fewer, in scans: the
# part of parallelism_work that a routine whose own scan did not scan
# did not do.
OWN_SCANS = 1 + 1 / 4


def program_parts(output: str) -> tuple[bool, bool]:
    """(test 2's threaded call was timed, test 3's was) in the output of a
    run of the course program; a part cut short counts as not run."""
    lines = output.splitlines()
    test3 = lines.index(TEST3_CALL) if TEST3_CALL in lines else len(lines)
    timed = [i for i, line in enumerate(lines) if line.startswith(TIMED_CALL)]
    return any(i < test3 for i in timed), any(i > test3 for i in timed)


def routine_scans(verdict: dict[str, Any]) -> float:
    """The work of one routine's timed part on its LANE processors, in scans
    of wall time, counted only where its verdict shows it ran: the
    parallelism check where it was judged with figures (the reference
    search's, at least; the routine's own scan only where it scanned), each
    of the course program's tests 2 and 3 where the program passed or its
    output shows that test's threaded call timed.
    Retries are not counted (one attempt, one run at most), nor the work of
    a part that stopped early, so the work is a lower bound and a run's
    ratio to it an upper bound."""
    criteria = {c.get("id"): c for c in verdict.get("criteria", [])}
    scans = 0.0
    par = criteria.get("parallelism", {})
    judged = par.get("status") == "pass" or (
        par.get("status") == "fail" and verdict.get("speedup_ref") is not None)
    if judged:
        own = verdict.get("speedup_own")
        scans += parallelism_work(LANE) - (0.0 if own else OWN_SCANS)
    prog = criteria.get("program", {})
    if prog.get("status") == "pass":
        scans += program_work(LANE)
    elif prog.get("status") == "fail":
        two, three = program_parts(prog.get("log") or "")
        scans += ((program_work(LANE) - TEST3_SCANS if two else 0.0)
                  + (TEST3_SCANS if three else 0.0))
    return scans


def gradescope_verdict(results: dict[str, Any]) -> dict[str, Any]:
    """The verdict that a routine's results.json holds; where it holds only
    Gradescope's tests, one made from their tags and statuses, in which a
    failed part shows no figures and so counts as not run."""
    kept = (results.get("extra_data") or {}).get("verdict")
    if isinstance(kept, dict):
        return kept
    status = {"passed": "pass", "failed": "fail"}
    criteria = [{"id": (t.get("tags") or [""])[0], "status": status.get(t.get("status"), "")}
                for t in results.get("tests", [])]
    return {"criteria": criteria, "speedup_own": None, "speedup_ref": None}


def class_scans(results: Path) -> dict[str, float]:
    """routine -> scans of its timed part, for each routine in RESULTS (a
    folder of the grader's, with RESULTS/<routine>/results.json)."""
    out: dict[str, float] = {}
    for path in sorted(results.glob("*/results.json")):
        data = json.loads(path.read_text(encoding="utf-8"))
        out[path.parent.name] = routine_scans(gradescope_verdict(data))
    return out


def cpu_list(text: str) -> list[int]:
    """The processors of a list as taskset -c takes it ("0,1", "3-14",
    "0-3,8"); ValueError if it is not one."""
    cpus: set[int] = set()
    for part in text.split(","):
        low, dash, high = part.strip().partition("-")
        if not low.isdigit() or (dash and not high.isdigit()):
            raise ValueError(f"not a list of processors: {text!r}")
        first, last = int(low), int(high or low)
        if last < first:
            raise ValueError(f"not a list of processors: {text!r}")
        cpus.update(range(first, last + 1))
    return sorted(cpus)


def class_processors(cpus: Optional[str]) -> list[int]:
    return cpu_list(cpus) if cpus else sorted(os.sched_getaffinity(0))


def work_limit(scans: float, scan_s: float, processors: int) -> float:
    """The timed parts' work over the processors, in seconds: SCANS of
    LANE processors each, shared by PROCESSORS."""
    return scans * scan_s * LANE / processors


def work_text(results: Path, seconds: float, scan_s: float, processors: int) -> str:
    """The run line's part about the work: the limit and the ratio to it."""
    limit = work_limit(sum(class_scans(results).values()), scan_s, processors)
    ratio = seconds / limit if limit > 0 else float("inf")
    return f"work limit {limit:.0f} s, ratio {ratio:.2f}"


def pace(work: Path, cpu: int) -> float:
    """One scan's seconds on processor CPU, the median of SCANS, with the
    scan built from the grader's kit."""
    kit = ROOT / "build" / "grader"
    if not (kit / "judge" / "kit.json").is_file():
        sys.exit(f"no kit in {kit} to build the scan with: run ./grade once, or give --scan-s")
    scan = build_scan(kit_of(kit), work)
    return statistics.median(scan_ms(scan, cpu) / 1000 for _ in range(SCANS))


def work_of(results: Path, seconds: float, cpus: list[int], scan_s: Optional[float],
            work: Path) -> int:
    """Prints a past run's work limit and its ratio to it."""
    if not results.is_dir():
        sys.exit(f"{results} is not a results folder")
    scans = class_scans(results)
    if scan_s is None:
        scan_s = pace(work, cpus[0])
    ran = sum(1 for s in scans.values() if s > 0)
    print(f"{len(scans)} routines, {ran} with a timed part that ran: "
          f"{sum(scans.values()):.1f} scans on {LANE} processors each; one scan "
          f"{scan_s:.2f} s; {len(cpus)} processors; goal within {WORK_GOAL} times the work limit")
    print(f"run: {seconds:.0f} s; {work_text(results, seconds, scan_s, len(cpus))}")
    return 0


def pinned(argv: list[str], cpus: str | None) -> list[str]:
    return (["taskset", "-c", cpus] if cpus else []) + argv


def timed_run(argv: list[str], log: Path, env: dict[str, str] | None = None) -> float:
    start = time.monotonic()
    with log.open("wb") as out:
        done = subprocess.run(argv, cwd=ROOT, stdout=out, stderr=subprocess.STDOUT, env=env)
    seconds = time.monotonic() - start
    if done.returncode not in (0, 1):
        sys.exit(f"{' '.join(argv)} ended with status {done.returncode}; see {log}")
    return seconds


def single_check(work: Path, cpus: str | None) -> float:
    """The check of one right routine alone, from a warm tree: the
    README's command, run once to warm the tree and once timed."""
    env = dict(os.environ, BUSCAR_ROUTINE=str(OWN))
    argv = pinned(["cmake", "--workflow", "--preset", "check"], cpus)
    timed_run(argv, work / "check-warm.log", env)
    return timed_run(argv, work / "check.log", env)


def main(args: Sequence[str] | None = None) -> int:
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--work", type=Path, help="folder for the class and its results")
    p.add_argument("--cpus", help="processors to pin everything to, as taskset -c takes them")
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--no-single", action="store_true", help="skip the check alone")
    p.add_argument("--compare", nargs="+", type=Path, metavar="SUMMARY",
                   help="only compare these summary.csv files of earlier runs")
    p.add_argument("--work-of", type=Path, metavar="RESULTS",
                   help="only give the work limit of a past run's results folder")
    p.add_argument("--seconds", type=float, help="with --work-of: the run's wall time")
    p.add_argument("--scan-s", type=float, help="one scan's seconds, instead of timing it")
    o = p.parse_args(args)
    if o.compare:
        return report([verdicts(s) for s in o.compare])
    try:
        cpus = class_processors(o.cpus)
    except ValueError as e:
        p.error(f"--cpus: {e}")
    if o.scan_s is not None and o.scan_s <= 0:
        p.error("--scan-s takes a time above 0")
    if o.work_of is not None:
        if o.seconds is None:
            p.error("--work-of needs --seconds")
        return work_of(o.work_of, o.seconds, cpus, o.scan_s,
                       o.work or ROOT / "build" / "grade-bench")
    if o.work is None:
        p.error("--work is needed to grade")
    o.work.mkdir(parents=True, exist_ok=True)
    write_class(o.work / "class")
    where = f"processors {o.cpus}" if o.cpus else f"{len(os.sched_getaffinity(0))} processors"
    print(f"grader benchmark: a class of {CLASS_SIZE}, {o.runs} runs, on {where}", flush=True)
    single = None if o.no_single else single_check(o.work, o.cpus)
    scan_s = o.scan_s
    if single is not None:
        print(f"one check alone: {single:.1f} s; 44 of them: {CLASS_SIZE * single:.0f} s", flush=True)
    runs: list[dict[str, tuple[str, ...]]] = []
    for i in range(1, o.runs + 1):
        out = o.work / f"results-{i}"
        argv = pinned([str(ROOT / "grade"), str(o.work / "class"), "--out", str(out),
                       "--again", "--lang", "en"], o.cpus)
        seconds = timed_run(argv, o.work / f"grade-{i}.log")
        runs.append(verdicts(out / "summary.csv"))
        passed = sum(1 for v in runs[-1].values() if v[0] == "yes")
        if scan_s is None:
            # Timed after the first run, which builds the grader's kit.
            scan_s = pace(o.work, cpus[0])
            print(f"one scan: {scan_s:.2f} s; goal: each run within {WORK_GOAL} "
                  f"times its work limit", flush=True)
        ratio = f", {seconds / (CLASS_SIZE * single):.2f} of 44 checks" if single else ""
        print(f"run {i}: {seconds:.0f} s{ratio}; {passed} of {len(runs[-1])} passed; "
              f"{work_text(out, seconds, scan_s, len(cpus))}", flush=True)
    return report(runs)


def report(runs: Sequence[dict[str, tuple[str, ...]]]) -> int:
    """Prints what changed between runs; 0 when nothing did."""
    verdict = changed(runs, whole=False)
    moved = changed(runs)
    print(f"over {len(runs)} runs: {len(verdict)} verdicts changed (passed or not), "
          f"{len(moved)} routines had a criterion that changed"
          + "".join(f"\n  {n}" for n in moved))
    return 0 if not moved else 1


if __name__ == "__main__":
    sys.exit(main())
