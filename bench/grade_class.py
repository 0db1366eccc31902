#!/usr/bin/env python3
"""The grader's benchmark: a class of 44 routines, right and faulty, graded
several times by ./grade, against the check of one right routine alone.

It prints, for the processors it is given (all of this process's, or
--cpus): the time of each class run, the time of one check alone, their
ratio to 44 such checks, and every verdict that differed between the runs.

    python3 bench/grade_class.py --work /tmp/bench [--cpus 0,1] [--runs 3]
    python3 bench/grade_class.py --compare RUN/summary.csv ...

The second form compares runs made apart, for instance side by side on
processors of their own.

The class is made from the project's own routines: this project's search,
the other routine with each of its switchable faults, and the judge's
cheating routines, with right routines filling it up to 44, as in a class
where most of the work is right.
"""
from __future__ import annotations

import argparse
import csv
import os
import re
import shutil
import subprocess
import sys
import time
from pathlib import Path
from typing import Sequence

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
    right = [("own", OWN.read_text(encoding="utf-8")),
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
    o = p.parse_args(args)
    if o.compare:
        return report([verdicts(s) for s in o.compare])
    if o.work is None:
        p.error("--work is needed to grade")
    o.work.mkdir(parents=True, exist_ok=True)
    write_class(o.work / "class")
    where = f"processors {o.cpus}" if o.cpus else f"{len(os.sched_getaffinity(0))} processors"
    print(f"grader benchmark: a class of {CLASS_SIZE}, {o.runs} runs, on {where}", flush=True)
    single = None if o.no_single else single_check(o.work, o.cpus)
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
        ratio = f", {seconds / (CLASS_SIZE * single):.2f} of 44 checks" if single else ""
        print(f"run {i}: {seconds:.0f} s{ratio}; {passed} of {len(runs[-1])} passed", flush=True)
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
