#!/usr/bin/env python3
"""The check's own benchmark: how long the check of this project's routine
takes, part by part and step by step, against the work that its verdict
needs, in units of the machine's own pace.

    python3 bench/check_bench.py [--cpus A,B] [--scans 4] [--work DIR]

It builds the check's tree if need be (cmake --preset check, on the other
processors), then runs on processors A and B alone (default: the two of
this process's that were least busy over the last second):

  - a plain scan of 2^26 masks (the reference search, built with the
    judge's flags) on A, half of --scans before the rest and half after:
    their median is the pace, one "scan";
  - the routine's build (judge/routine_build/build_routine.py, as the check
    runs it);
  - judge --part untimed, then judge --part timed;
  - the whole check, cmake --workflow --preset check, from the warm tree.

It watches every process that each one starts, from /proc, and stamps each
line that the judge prints as it arrives, so that the steps are told apart
from outside: the build's commands, each runner, the judge's capacity probe
(its eight threads), its reference timing (the judge alone before its first
runner), each criterion's decision, the program's runs. The watching runs on
the processors that the check is not given. It prints the machine, the
parts against the work and the goals, and the steps, as Markdown tables.
"""
from __future__ import annotations

import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import threading
import time
from dataclasses import dataclass
from pathlib import Path
from typing import Any, Callable, Iterable, Optional, Sequence

ROOT = Path(__file__).resolve().parent.parent

# The goals, on two processors: the timed part within this many times its
# work, the untimed part and the whole check within these many scans.
TIMED_GOAL = 1.25
UNTIMED_GOAL_SCANS = 3.0
WHOLE_GOAL_SCANS = 12.0

# The judge's capacity probe runs eight threads of its own at once.
PROBE_THREADS = 8
# The probe's tries are at most this far apart (a pause of 0.3 s).
PROBE_GAP = 0.5

# How often the watcher reads /proc, in seconds.
PERIOD = 0.01

# The line of the judge's English report that says it measures parallelism
# again.
_RETRY = re.compile(r"^\s*parallelism: .*; trying again \(\d+ of \d+\)\.$")

# The criterion lines of the judge's English report.
_CRITERION = re.compile(r"^(PASS|FAIL|SKIP|NOT JUDGED)  ([^:]+?)(?:: .*)?$")

# One plain scan: the reference search over the program's second test (no
# solution, so every one of its 2^26 - 1 masks), on the clock of the machine.
SCAN_SOURCE = r"""
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <iterator>

#include "data_sets.h"
#include "harness.h"

int main() {
  timespec from{};
  timespec to{};
  clock_gettime(CLOCK_MONOTONIC, &from);
  const std::uint64_t mask = buscarSeq(
      kSinSolucion, static_cast<std::int32_t>(std::size(kSinSolucion)));
  clock_gettime(CLOCK_MONOTONIC, &to);
  const double ms = static_cast<double>(to.tv_sec - from.tv_sec) * 1e3 +
                    static_cast<double>(to.tv_nsec - from.tv_nsec) / 1e6;
  std::printf("%llu %.3f\n", static_cast<unsigned long long>(mask), ms);
  return mask == 0 ? 0 : 1;
}
"""


# ---------------------------------------------------------------- the work

def program_work(processors: int) -> float:
    """One run of the course program, in scans: test 3's seven full ranges
    of 2^26 masks over the processors, and test 2's two reference searches
    (the program times the sequential search twice) with its threaded
    call."""
    return 7 / min(processors, 7) + 2 + 1 / min(processors, 8)


def parallelism_work(processors: int) -> float:
    """One attempt of the parallelism check, in scans: the reference search,
    the routine's own scan, and the threaded call over the processors, then
    the own scan and the threaded call again on two values fewer (a quarter
    of the masks), which show how the work grows, and two more threaded
    calls there, which show which thread scans which range: one with a
    start failing, over the processors, and one whose workers run one at a
    time."""
    threaded = 1 / min(processors, 8)
    return 2 + threaded + (1 + threaded) / 4 + (threaded + 1) / 4


def timed_work(processors: int, program_runs: int = 1,
               parallel_attempts: int = 1) -> float:
    """The timed part's work in scans, for the tries that it made (at least
    one each: what a routine that passes at the first try needs)."""
    return (max(program_runs, 1) * program_work(processors)
            + max(parallel_attempts, 1) * parallelism_work(processors))


@dataclass
class PartRow:
    """One part of the check against its work and goal, in scans."""
    part: str
    seconds: float
    scans: float
    work: Optional[float]  # in scans; None where the goal is in scans alone
    goal: str
    met: Optional[bool]
    status: int = 0  # the part's exit status: 3, not judged here

    def ratio(self) -> Optional[float]:
        return self.scans / self.work if self.work else None


def part_rows(walls: dict[str, float], pace_s: float, work: float,
              statuses: Optional[dict[str, int]] = None) -> list[PartRow]:
    """The parts table from the wall times of "build", "untimed", "timed"
    and "whole" (any may be missing), the pace (one scan, in seconds), the
    timed work in scans, and each part's exit status (default 0)."""
    statuses = statuses or {}
    rows = []
    goals: dict[str, tuple[Optional[float], str,
                           Callable[[float], Optional[bool]]]] = {
        "build": (None, "", lambda s: None),
        "untimed": (None, f"within {UNTIMED_GOAL_SCANS:g} scans",
                    lambda s: s <= UNTIMED_GOAL_SCANS),
        "timed": (work, f"within {TIMED_GOAL:g} x its work",
                  lambda s: s <= TIMED_GOAL * work),
        "whole": (work, f"within {WHOLE_GOAL_SCANS:g} scans",
                  lambda s: s <= WHOLE_GOAL_SCANS),
    }
    for part, (part_work, goal, met) in goals.items():
        if part not in walls:
            continue
        scans = walls[part] / pace_s
        rows.append(PartRow(part, walls[part], scans, part_work, goal,
                            met(scans), statuses.get(part, 0)))
    return rows


PART_NAMES = {
    "build": "the routine's build (build_routine.py)",
    "untimed": "`judge --part untimed`",
    "timed": "`judge --part timed`",
    "whole": "the whole check (`cmake --workflow --preset check`)",
}


def met_text(r: PartRow) -> str:
    """Whether the part met its goal; a part that was not judged to the
    end (status 3) or failed meets none."""
    if r.status == 3:
        return "not judged"
    if r.status != 0:
        return f"status {r.status}"
    return "" if r.met is None else ("pass" if r.met else "miss")


def parts_table(rows: Sequence[PartRow]) -> str:
    """The parts as a Markdown table."""
    out = ["| part | wall, s | scans | work, scans | wall / work | goal | met |",
           "|---|---|---|---|---|---|---|"]
    for r in rows:
        ratio = r.ratio()
        out.append("| {} | {:.1f} | {:.1f} | {} | {} | {} | {} |".format(
            PART_NAMES.get(r.part, r.part), r.seconds, r.scans,
            "" if r.work is None else f"{r.work:.1f}",
            "" if ratio is None else f"{ratio:.2f}", r.goal,
            met_text(r)))
    return "\n".join(out)


# --------------------------------------------------------- the processors

def cpu_times(stat_text: str) -> dict[int, tuple[int, int]]:
    """Each processor's (busy, total) jiffies from the text of /proc/stat;
    idle and iowait are not busy."""
    out = {}
    for line in stat_text.splitlines():
        fields = line.split()
        if not fields or not re.fullmatch(r"cpu\d+", fields[0]):
            continue
        values = [int(x) for x in fields[1:]]
        # guest and guest_nice are counted in user and nice already.
        total = sum(values[:8])
        idle = values[3] + (values[4] if len(values) > 4 else 0)
        out[int(fields[0][3:])] = (total - idle, total)
    return out


def busy_shares(before: dict[int, tuple[int, int]],
                after: dict[int, tuple[int, int]]) -> dict[int, float]:
    """Each processor's busy share, 0 to 1, between two readings."""
    out = {}
    for cpu, (busy, total) in after.items():
        if cpu not in before:
            continue
        d_total = total - before[cpu][1]
        out[cpu] = (busy - before[cpu][0]) / d_total if d_total > 0 else 0.0
    return out


def least_busy(shares: dict[int, float], allowed: Iterable[int],
               count: int = 2) -> list[int]:
    """The count processors of allowed that were least busy, in order."""
    ranked = sorted(allowed, key=lambda c: (shares.get(c, 1.0), c))
    return sorted(ranked[:count])


def parse_cpus(text: str) -> list[int]:
    """'A,B' as two different processor numbers; ValueError otherwise."""
    parts = text.split(",")
    if len(parts) != 2 or not all(p.strip().isdigit() for p in parts):
        raise ValueError("--cpus takes two processor numbers: A,B")
    cpus = [int(p) for p in parts]
    if cpus[0] == cpus[1]:
        raise ValueError("--cpus takes two different processors")
    return cpus


def read_stat() -> dict[int, tuple[int, int]]:
    return cpu_times(Path("/proc/stat").read_text())


def model_name(cpuinfo: str) -> str:
    """The first model name of /proc/cpuinfo's text, or "?"."""
    for line in cpuinfo.splitlines():
        key, _, value = line.partition(":")
        if key.strip() == "model name":
            return value.strip()
    return "?"


# ------------------------------------------------------------ the watcher

@dataclass
class Proc:
    """A process seen under the watched one: when it was first and last
    seen, from the run's start, in seconds."""
    pid: int
    ppid: int
    comm: str
    argv: list[str]
    start: float
    end: float

    def name(self) -> str:
        """What it runs: the script for an interpreter, else the program."""
        args = self.argv or [self.comm]
        base = os.path.basename(args[0])
        if base.startswith("python") and len(args) > 1:
            return os.path.basename(args[1])
        return base

    def seconds(self) -> float:
        return self.end - self.start

    def runs_its_program(self) -> bool:
        """Whether argv is that of the program that comm names; not while
        its exec is under way, when the two are read apart."""
        return bool(self.argv) and \
            os.path.basename(self.argv[0])[:15] == self.comm


def parse_stat(text: str) -> tuple[str, str, int]:
    """comm, state and parent from the text of /proc/PID/stat; comm may
    hold blanks and parentheses, so it ends at the last one."""
    close = text.rfind(")")
    rest = text[close + 2:].split()
    return text[text.find("(") + 1:close], rest[0], int(rest[1])


def _stat(pid: int) -> Optional[tuple[str, str, int]]:
    """comm, state and parent of pid, or None when it is gone."""
    try:
        return parse_stat(Path(f"/proc/{pid}/stat").read_text())
    except (OSError, IndexError, ValueError):
        return None


def _argv(pid: int) -> list[str]:
    try:
        raw = Path(f"/proc/{pid}/cmdline").read_bytes()
    except OSError:
        return []
    return [a.decode(errors="replace") for a in raw.split(b"\0") if a]


def _tasks(pid: int) -> tuple[list[int], int]:
    """The children of pid's threads, and how many threads it has."""
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return [], 0
    kids = []
    for tid in tids:
        try:
            kids += [int(k) for k in
                     Path(f"/proc/{pid}/task/{tid}/children").read_text().split()]
        except OSError:
            pass
    return kids, len(tids)


class Watch(threading.Thread):
    """Reads, every PERIOD seconds, the processes under root and how many
    threads each judge among them has, until stopped."""

    def __init__(self, root: int, t0: float) -> None:
        super().__init__(daemon=True)
        self.root = root
        self.t0 = t0
        self.live: dict[int, Proc] = {}
        self.done: list[Proc] = []
        self.threads: list[tuple[float, int, int]] = []  # (t, pid, count)
        self.stopping = threading.Event()

    def run(self) -> None:
        while not self.stopping.is_set():
            self.sample()
            self.stopping.wait(PERIOD)
        self.done += self.live.values()
        self.live = {}

    def sample(self) -> None:
        now = time.monotonic() - self.t0
        seen = set()
        stack = [self.root]
        while stack:
            pid = stack.pop()
            st = _stat(pid)
            if st is None or st[1] in "ZX":
                continue
            kids, count = _tasks(pid)
            stack += kids
            seen.add(pid)
            comm, _, ppid = st
            p = self.live.get(pid)
            if p is None:
                p = Proc(pid, ppid, comm, _argv(pid), now, now)
                self.live[pid] = p
            elif p.comm != comm or not p.runs_its_program():
                # It has started another program, or was read while it did.
                p.comm, p.argv = comm, _argv(pid) or p.argv
            p.end = now
            if comm == "judge":
                self.threads.append((now, pid, count))
        for pid in [pid for pid in self.live if pid not in seen]:
            self.done.append(self.live.pop(pid))

    def procs(self) -> list[Proc]:
        return sorted(self.done + list(self.live.values()),
                      key=lambda p: p.start)


@dataclass
class Run:
    """One watched command: its wall time, status, what it started, the
    lines it printed with the time of each, and its judges' thread counts."""
    wall: float
    status: int
    procs: list[Proc]
    lines: list[tuple[float, str]]
    threads: list[tuple[float, int, int]]
    root: int


def run_watched(argv: Sequence[str], cpus: Sequence[int],
                cwd: Optional[Path] = None,
                env: Optional[dict[str, str]] = None,
                log: Optional[Path] = None) -> Run:
    """Runs argv pinned to cpus, watched, stamping each line it prints (its
    standard error merged); the lines go to log too."""
    t0 = time.monotonic()
    child = subprocess.Popen(
        list(argv), cwd=cwd, env=env, stdin=subprocess.DEVNULL,
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
        preexec_fn=lambda: os.sched_setaffinity(0, cpus))
    watch = Watch(child.pid, t0)
    watch.start()
    lines = []
    assert child.stdout is not None
    with child.stdout:
        for raw in child.stdout:
            lines.append((time.monotonic() - t0,
                          raw.decode(errors="replace").rstrip("\n")))
    status = child.wait()
    wall = time.monotonic() - t0
    watch.stopping.set()
    watch.join()
    if log is not None:
        log.write_text("".join(f"{t:8.3f} {text}\n" for t, text in lines))
    return Run(wall, status, watch.procs(), lines, watch.threads, child.pid)


# ----------------------------------------------------------- the steps

@dataclass
class Step:
    """One step of a part: what it was, how many of it, its seconds, and a
    remark (when it was decided, ...)."""
    part: str
    step: str
    count: int
    seconds: float
    note: str = ""


def covered(spans: Iterable[tuple[float, float]]) -> float:
    """The time that the spans cover, overlaps counted once."""
    total = 0.0
    reach = float("-inf")
    for start, end in sorted(spans):
        if end > reach:
            total += end - max(start, reach)
            reach = end
    return total


def group(part: str, procs: Iterable[Proc],
          label: Callable[[Proc], str]) -> list[Step]:
    """Steps of part, one per label, in the order first seen: how many
    processes, their seconds summed."""
    steps: dict[str, Step] = {}
    for p in procs:
        key = label(p)
        s = steps.setdefault(key, Step(part, key, 0, 0.0))
        s.count += 1
        s.seconds += p.seconds()
    return list(steps.values())


def children(procs: Iterable[Proc], pid: int) -> list[Proc]:
    return [p for p in procs if p.ppid == pid]


UNSEEN = "a command seen only before it started its program"


def build_step(p: Proc) -> str:
    """What one command of the routine's build does."""
    if p.name() == "build_routine.py":
        return UNSEEN
    if not p.argv:  # read as it ended: a tool is told by its name alone
        return (p.comm if p.comm in ("nm", "objdump", "objcopy", "c++filt")
                else f"{p.comm}, its command not read in time")
    argv = p.argv
    tool = os.path.basename(argv[0])
    if any(a.startswith("-print-") for a in argv):
        return "ask the compiler for its libraries and tools"
    out = ""
    if "-o" in argv[:-1]:
        out = os.path.basename(argv[argv.index("-o") + 1])
    if "-c" in argv and out:
        return f"compile {out}"
    if out and tool != "objcopy":
        return f"link {out}"
    return tool


def build_steps(run: Run) -> list[Step]:
    """The routine's build: its commands, and the script's own time."""
    kids = children(run.procs, run.root)
    steps = group("build", kids, build_step)
    steps.append(Step("build", "the script itself, between its commands", 1,
                      run.wall - covered((p.start, p.end) for p in kids)))
    return steps


def criterion(line: str) -> Optional[tuple[str, str]]:
    """(status, criterion) of one of the report's criterion lines."""
    m = _CRITERION.match(line)
    return (m.group(1), m.group(2)) if m else None


def decisions(part: str, lines: Sequence[tuple[float, str]],
              since: float = 0.0) -> list[Step]:
    """One step per criterion line: when it came, and how long after the
    one before (the first: after since)."""
    steps = []
    last = since
    for t, text in lines:
        found = criterion(text)
        if found is None:
            continue
        status, name = found
        steps.append(Step(part, f"{name} decided ({status})", 1, t - last,
                          f"at {t:.1f} s"))
        last = t
    return steps


def streamed(lines: Sequence[tuple[float, str]]) -> bool:
    """Whether the criterion lines came apart (the judge printed each as
    it was decided) rather than all at once at its end."""
    times = [t for t, text in lines if criterion(text)]
    return len(times) > 1 and times[-1] - times[0] > 0.2


def probe_spans(threads: Sequence[tuple[float, int, int]],
                pid: int) -> list[tuple[float, float]]:
    """When the judge pid ran its capacity probe: its samples with eight
    threads more than its fewest, each try's within PROBE_GAP of the last
    joined into one span."""
    mine = [(t, n) for t, p, n in threads if p == pid]
    if not mine:
        return []
    fewest = min(n for _, n in mine)
    spans: list[tuple[float, float]] = []
    for t, n in mine:
        if n < fewest + PROBE_THREADS:
            continue
        if spans and t - spans[-1][1] <= PROBE_GAP:
            spans[-1] = (spans[-1][0], t)
        else:
            spans.append((t, t))
    return spans


def judge_of(run: Run) -> Optional[Proc]:
    """The judge of a run: the first process named judge whose parent is
    not one."""
    judges = {p.pid for p in run.procs if p.comm == "judge"}
    for p in run.procs:
        if p.comm == "judge" and p.ppid not in judges:
            return p
    return None


def runner_steps(part: str, kids: Sequence[Proc]) -> list[Step]:
    """The judge's children, one step each: what it ran, and its life."""
    return [Step(part, UNSEEN if p.comm == "judge" else f"{p.name()} running",
                 1, p.seconds(), f"{p.start:.1f} to {p.end:.1f} s")
            for p in kids]


def decision_steps(part: str, lines: Sequence[tuple[float, str]]) -> list[Step]:
    """Each criterion's decision where the judge printed them as they were
    made; else one step that says when they all came."""
    if streamed(lines):
        return decisions(part, lines)
    times = [t for t, text in lines if criterion(text)]
    if not times:
        return []
    return [Step(part, "every criterion, printed together at the end",
                 len(times), 0.0, f"at {times[-1]:.1f} s")]


def untimed_steps(run: Run) -> list[Step]:
    """The untimed part: its runners, the judge alone, each decision."""
    kids = children(run.procs, run.root)
    steps = runner_steps("untimed", kids)
    alone = run.wall - covered((p.start, p.end) for p in kids)
    steps.append(Step("untimed", "the judge with no runner alive", 1, alone))
    steps += decision_steps("untimed", run.lines)
    return steps


def timed_steps(run: Run) -> list[Step]:
    """The timed part: the capacity probe, the reference timing, the
    parallelism runners, the program's runs, each decision."""
    kids = children(run.procs, run.root)
    spans = probe_spans(run.threads, run.root)
    steps = []
    first_child = kids[0].start if kids else run.wall
    if spans:
        probe_end = spans[0][1]
        steps.append(Step("timed", "capacity probe (eight threads)", 1,
                          probe_end, "from the judge's start"))
        steps.append(Step("timed",
                          "reference timing (the judge alone, before its "
                          "first runner)", 1,
                          max(first_child - probe_end, 0.0)))
        if len(spans) > 1:
            steps.append(Step("timed", "capacity probe again, after a miss",
                              len(spans) - 1,
                              sum(e - s for s, e in spans[1:])))
    steps += runner_steps("timed", kids)
    steps += decision_steps("timed", run.lines)
    return steps


def whole_label(p: Proc, judge: Optional[Proc]) -> str:
    if judge is not None and p.pid == judge.pid:
        return "the judge, both parts (check.judge)"
    name = p.name()
    if name == "build_routine.py":
        return "the routine's build (check.build)"
    return name


def whole_steps(run: Run) -> list[Step]:
    """The whole check: the workflow's build and report steps (ninja), the
    routine's build, the judge and its split into its parts (at the start
    of its capacity probe), and cmake's and ctest's own time."""
    judge = judge_of(run)
    # A child shows its parent's name until it starts its own program.
    names = {p.pid: p.name() for p in run.procs}
    top = [p for p in run.procs
           if (p.name() in ("ninja", "build_routine.py")
               and names.get(p.ppid) != p.name())
           or (judge is not None and p.pid == judge.pid)]
    steps = []
    for p in top:
        label = whole_label(p, judge)
        if p.name() == "ninja":
            label = ("the report step (ninja)"
                     if judge is not None and p.start > judge.start
                     else "the build step (ninja)")
        steps.append(Step("whole", label, 1, p.seconds(),
                          f"from {p.start:.1f} s"))
    if judge is not None:
        spans = probe_spans(run.threads, judge.pid)
        if spans:
            split = spans[0][0]
            steps.append(Step("whole", "  of which the untimed part", 1,
                              split - judge.start))
            steps.append(Step("whole", "  of which the timed part", 1,
                              judge.end - split))
    # A build step with nothing to do may end between two readings; the
    # configure step ends no later than the first step after it begins.
    first = top[0].start if top else run.wall
    steps.append(Step("whole", "the configure step (cmake)", 1, first))
    steps.append(Step("whole", "cmake and ctest themselves otherwise", 1,
                      run.wall - first
                      - covered((p.start, p.end) for p in top)))
    return steps


def tries(run: Run) -> tuple[int, int]:
    """(program runs, parallelism attempts) that a timed part made: its
    tarea processes, and one attempt more than the times its report says
    that it tried parallelism again (a runner's life tells no attempt: the
    judge may start one and stop it at once)."""
    kids = children(run.procs, run.root)
    program = sum(1 for p in kids if p.name() == "tarea")
    again = sum(1 for _, text in run.lines if _RETRY.match(text))
    return program, 1 + again


def steps_table(steps: Sequence[Step], pace_s: float) -> str:
    """The steps as a Markdown table."""
    out = ["| part | step | count | s | scans | |", "|---|---|---|---|---|---|"]
    for s in steps:
        out.append(f"| {s.part} | {s.step} | {s.count} | {s.seconds:.2f} "
                   f"| {s.seconds / pace_s:.2f} | {s.note} |")
    return "\n".join(out)


# ------------------------------------------------------------ the runs

def kit_of(build: Path) -> dict[str, Any]:
    kit: dict[str, Any] = json.loads(
        (build / "judge" / "kit.json").read_text())
    return kit


def build_scan(kit: dict[str, Any], work: Path) -> Path:
    """The scan program, built as the judge's reference search is: the
    kit's compiler and the plain runner's flags, with the harness library
    that the kit links the program with."""
    work.mkdir(parents=True, exist_ok=True)
    source = work / "scan.cpp"
    source.write_text(SCAN_SOURCE)
    plain = next(v for v in kit["variants"] if v["name"] == "plain")
    harness = [o for o in kit["program"]["objects"]
               if o.endswith("libharness.a")]
    out = work / "scan"
    argv = ([kit["cxx"]] + kit["compile_flags"] + plain["compile_flags"]
            + ["-I", str(ROOT / "harness")]
            + [f"-I{d}" for d in kit["include_dirs"]]
            + [str(source)] + harness + ["-o", str(out)])
    subprocess.run(argv, check=True)
    return out


def scan_ms(scan: Path, cpu: int) -> float:
    """One scan's milliseconds on processor cpu."""
    done = subprocess.run([str(scan)], capture_output=True, text=True,
                          check=True,
                          preexec_fn=lambda: os.sched_setaffinity(0, [cpu]))
    mask, ms = done.stdout.split()
    if mask != "0":
        raise RuntimeError("the scan found a solution where there is none")
    return float(ms)


def warm_tree(source: Path, others: Sequence[int]) -> None:
    """Configures and builds the check's tree, on the other processors."""
    def pin() -> None:
        os.sched_setaffinity(0, others)
    env = dict(os.environ, BUSCAR_ROUTINE="")
    for argv in (["cmake", "--preset", "check"],
                 ["cmake", "--build", "--preset", "check", "-j4"]):
        subprocess.run(argv, cwd=source, env=env, check=True, preexec_fn=pin,
                       stdout=subprocess.DEVNULL)


def say(text: str) -> None:
    print(text, file=sys.stderr, flush=True)


def main(argv: Sequence[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cpus", help="the two processors: A,B")
    parser.add_argument("--scans", type=int, default=4,
                        help="plain scans that measure the pace (default 4)")
    parser.add_argument("--work", type=Path,
                        help="where its programs and logs go "
                             "(default build/check-bench)")
    args = parser.parse_args(argv)
    source = ROOT
    build = source / "build" / "check"
    work = args.work or source / "build" / "check-bench"
    own = sorted(os.sched_getaffinity(0))
    stat0 = read_stat()
    if args.cpus:
        try:
            cpus = parse_cpus(args.cpus)
        except ValueError as e:
            parser.error(str(e))
    else:
        time.sleep(1)
        cpus = least_busy(busy_shares(stat0, read_stat()), own)
    if len(cpus) < 2:
        parser.error("this process has fewer than two processors")
    if not set(cpus) <= set(own):
        parser.error(f"--cpus: this process may use only {own}")
    if args.scans < 1:
        parser.error("--scans takes 1 or more")
    others = [c for c in own if c not in cpus] or own
    os.sched_setaffinity(0, others)
    load0 = os.getloadavg()
    say(f"processors {cpus[0]},{cpus[1]}; building the check's tree")
    warm_tree(source, others)
    scan = build_scan(kit_of(build), work)
    stat1 = read_stat()
    paces = []
    before = max(args.scans // 2, 1)
    for _ in range(before):
        paces.append(scan_ms(scan, cpus[0]) / 1000)
    say(f"scans: {', '.join(f'{p:.2f}' for p in paces)} s")
    judged = build / "judged"
    judge = str(build / "judge" / "judge")
    runs: dict[str, Run] = {}
    commands = {
        "build": [sys.executable,
                  str(source / "judge" / "routine_build" / "build_routine.py"),
                  "--kit", str(build / "judge" / "kit.json"),
                  "--routine", str(source / "search" / "buscar.cpp"),
                  "--out", str(judged)],
        "untimed": [judge, "--dir", str(judged), "--part", "untimed",
                    "--lang", "en"],
        "timed": [judge, "--dir", str(judged), "--part", "timed",
                  "--lang", "en"],
        "whole": ["cmake", "--workflow", "--preset", "check"],
    }
    env = dict(os.environ, BUSCAR_ROUTINE="")
    for part, command in commands.items():
        runs[part] = run_watched(command, cpus, cwd=source, env=env,
                                 log=work / f"{part}.log")
        say(f"{part}: {runs[part].wall:.1f} s, status {runs[part].status}")
    for _ in range(max(args.scans - before, 0)):
        paces.append(scan_ms(scan, cpus[0]) / 1000)
    stat2 = read_stat()
    load1 = os.getloadavg()
    pace = statistics.median(paces)
    program_runs, attempts = tries(runs["timed"])
    work_scans = timed_work(2, program_runs, attempts)
    walls = {part: r.wall for part, r in runs.items()}
    shares = busy_shares(stat1, stat2)
    rest = [shares[c] for c in shares if c not in cpus]
    print(f"Machine: {model_name(Path('/proc/cpuinfo').read_text())}, "
          f"{os.cpu_count()} processors, Linux {os.uname().release}; "
          f"load average {load0[0]:.1f} before, {load1[0]:.1f} after; "
          f"processors {cpus[0]},{cpus[1]} busy "
          f"{100 * shares.get(cpus[0], 0):.0f} % and "
          f"{100 * shares.get(cpus[1], 0):.0f} % during the run (the check's "
          f"own work included), the others "
          f"{100 * statistics.mean(rest) if rest else 0:.0f} % on average.")
    print(f"Pace: one scan of 2^26 masks on processor {cpus[0]}, median of "
          f"{len(paces)}: {pace:.2f} s "
          f"({', '.join(f'{p:.2f}' for p in paces)}). Work counted for "
          f"{program_runs} program run(s) and {attempts} parallelism "
          f"attempt(s), {work_scans:.1f} scans.")
    for part, r in runs.items():
        if r.status != 0:
            print(f"Note: {part} ended with status {r.status} "
                  f"(see {work / (part + '.log')}).")
    if not streamed(runs["untimed"].lines + runs["timed"].lines):
        print("Note: the judge printed its criteria together at its end, "
              "so a decision's time is not its own.")
    print()
    statuses = {part: r.status for part, r in runs.items()}
    print(parts_table(part_rows(walls, pace, work_scans, statuses)))
    print()
    steps = (build_steps(runs["build"]) + untimed_steps(runs["untimed"])
             + timed_steps(runs["timed"]) + whole_steps(runs["whole"]))
    print(steps_table(steps, pace))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
