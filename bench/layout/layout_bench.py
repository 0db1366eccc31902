#!/usr/bin/env python3
"""The layout benchmark: does a loop's speed hang on where it lands?

Builds each shape of the per-mask loop after 16 paddings (16 placements, each
its own program), with each compiler and each set of flags, and times every
placement pinned to one processor, against the reference buscarSeq linked at
the same address in all of them (harness/buscar_seq.cpp, built with the same
flags). Prints a Markdown table: per compiler, flags and shape, the fastest
and slowest placement in ns per mask, slowest over fastest, and buscarSeq's
time over the placement's (lowest and highest); then whether the project's
flags met the goal (slowest/fastest at most 1.10 for every shape, and
buscarSeq/loop within 0.9-1.1 for the plain loop). The exit status is 0
either way: the figures are for people to read, not a test.

    python3 bench/layout/layout_bench.py [--cpus 13,14] [--opt=-O3]

The project's flags are read from cmake/timing_flags.cmake, as CMake sets them
for each compiler, so the table always measures what every build uses. The
builds run on the other processors. On two idle processors the run takes two
to three minutes; on a busy machine a placement can come out slow by chance,
so judge a single high figure by running again.
"""
from __future__ import annotations

import argparse
import concurrent.futures
import dataclasses
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import threading
from pathlib import Path
from typing import Callable, Iterable, Sequence

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
HARNESS = ROOT / "harness"
FLAGS_SCRIPT = HERE / "print_timing_flags.cmake"

SHAPES = ("plain", "int_shift", "shift_out", "record")
SHAPE_NAMES = {
    "plain": "plain loop",
    "int_shift": "int shift (1 << k)",
    "shift_out": "shift right until 0",
    "record": "answer into its record",
}
# Steps of 16 bytes, the alignment of a function: every start that a linker
# can give the unit's first function, four times over modulo 64.
PADDINGS = tuple(16 * i for i in range(16))

# The goal that the project's flags must meet.
MAX_SPREAD = 1.10
SEQ_RATIO = (0.9, 1.1)


@dataclasses.dataclass(frozen=True)
class FlagSet:
    """A named list of compiler flags, the optimisation level included."""

    name: str
    flags: tuple[str, ...]


@dataclasses.dataclass(frozen=True)
class Compiler:
    """A C++ compiler: how to call it, its CMake id and its version line."""

    command: str
    cmake_id: str
    version: str


@dataclasses.dataclass(frozen=True)
class Placement:
    """One program to time: a shape after a padding, built one way."""

    compiler: Compiler
    flag_set: FlagSet
    shape: str
    padding: int


@dataclasses.dataclass(frozen=True)
class Timing:
    """What one placement's program printed: ns per mask of each search."""

    loop_ns: float
    seq_ns: float


@dataclasses.dataclass(frozen=True)
class Row:
    """The figures of one compiler, flag set and shape over its placements."""

    compiler: str
    flags: str
    shape: str
    fastest_ns: float
    slowest_ns: float
    seq_ratio_low: float
    seq_ratio_high: float

    @property
    def spread(self) -> float:
        """Slowest over fastest placement."""
        return self.slowest_ns / self.fastest_ns


_GENEX = re.compile(r"^\$<\$<CXX_COMPILER_ID:([^>]*)>:(.*)>$")


def parse_cmake_flags(output: str, cmake_id: str) -> list[str]:
    """Returns the flags in the line BUSCAR_TIMING_FLAGS=... of output, a
    CMake list, as a compiler with cmake_id gets them: items of the form
    $<$<CXX_COMPILER_ID:A,B>:flag> are kept for those ids only, and
    "SHELL:a b" items are split as a shell would. Raises ValueError when the
    line is missing or an item is a generator expression of another kind."""
    lines = [line for line in output.splitlines()
             if line.startswith("BUSCAR_TIMING_FLAGS=")]
    if not lines:
        raise ValueError("no BUSCAR_TIMING_FLAGS line in: " + output.strip())
    value = lines[-1].split("=", 1)[1].strip()
    flags: list[str] = []
    for item in (i for i in value.split(";") if i):
        match = _GENEX.match(item)
        if match:
            if cmake_id not in match.group(1).split(","):
                continue
            item = match.group(2)
        if "$<" in item:
            raise ValueError("generator expression not understood: " + item)
        if item.startswith("SHELL:"):
            flags.extend(shlex.split(item[len("SHELL:"):]))
        else:
            flags.append(item)
    return flags


def project_flags(compiler: Compiler) -> list[str]:
    """Returns the project's timing flags for compiler, as CMake sets them."""
    done = subprocess.run(
        ["cmake", f"-DCMAKE_CXX_COMPILER_ID={compiler.cmake_id}",
         "-P", str(FLAGS_SCRIPT)],
        capture_output=True, text=True, check=True)
    return parse_cmake_flags(done.stdout + done.stderr, compiler.cmake_id)


def find_compiler(command: str) -> Compiler | None:
    """Returns command as a Compiler, or None when it cannot be run."""
    if shutil.which(command) is None:
        return None
    done = subprocess.run([command, "--version"], capture_output=True,
                          text=True, check=False)
    if done.returncode != 0:
        return None
    version = done.stdout.splitlines()[0] if done.stdout else command
    cmake_id = "Clang" if "clang" in done.stdout.lower() else "GNU"
    return Compiler(command, cmake_id, version)


def parse_timing(output: str) -> Timing:
    """Returns the two figures of a placement's output ("loop NS", "seq NS").
    Raises ValueError when either is missing or not a positive number."""
    found: dict[str, float] = {}
    for line in output.splitlines():
        parts = line.split()
        if len(parts) == 2 and parts[0] in ("loop", "seq"):
            found[parts[0]] = float(parts[1])
    if set(found) != {"loop", "seq"} or min(found.values()) <= 0:
        raise ValueError("not a placement's output: " + output.strip())
    return Timing(found["loop"], found["seq"])


def summarize(timings: dict[Placement, Timing]) -> list[Row]:
    """Returns one Row per compiler, flag set and shape, in the order in which
    they first appear in timings."""
    groups: dict[tuple[str, str, str], list[Timing]] = {}
    for p, t in timings.items():
        key = (p.compiler.command, " ".join(p.flag_set.flags), p.shape)
        groups.setdefault(key, []).append(t)
    rows = []
    for (compiler, flags, shape), ts in groups.items():
        ratios = [t.seq_ns / t.loop_ns for t in ts]
        rows.append(Row(compiler, flags, shape,
                        min(t.loop_ns for t in ts), max(t.loop_ns for t in ts),
                        min(ratios), max(ratios)))
    return rows


def markdown_table(rows: Iterable[Row]) -> str:
    """Returns rows as a Markdown table."""
    lines = [
        "| compiler | flags | shape | ns per mask, fastest - slowest "
        "| slowest / fastest | buscarSeq / loop |",
        "|---|---|---|---|---|---|",
    ]
    for r in rows:
        lines.append(
            f"| {r.compiler} | `{r.flags}` | {SHAPE_NAMES.get(r.shape, r.shape)} "
            f"| {r.fastest_ns:.1f} - {r.slowest_ns:.1f} | {r.spread:.2f} "
            f"| {r.seq_ratio_low:.2f} - {r.seq_ratio_high:.2f} |")
    return "\n".join(lines)


def detail_table(timings: dict[Placement, Timing]) -> str:
    """Returns every placement's figures as a Markdown table."""
    lines = ["| compiler | flags | shape | padding | loop ns | buscarSeq ns "
             "| buscarSeq / loop |",
             "|---|---|---|---|---|---|---|"]
    for p, t in timings.items():
        lines.append(f"| {p.compiler.command} | `{' '.join(p.flag_set.flags)}` "
                     f"| {p.shape} | {p.padding} | {t.loop_ns:.1f} "
                     f"| {t.seq_ns:.1f} | {t.seq_ns / t.loop_ns:.2f} |")
    return "\n".join(lines)


def goal_misses(rows: Iterable[Row], flags: str) -> list[str]:
    """Returns a line for each row built with flags that misses the goal:
    slowest/fastest above MAX_SPREAD, or for the plain loop buscarSeq/loop
    outside SEQ_RATIO. Empty when every such row meets it. Ratios are judged
    as the table shows them, to two decimals."""
    misses = []
    for r in rows:
        if r.flags != flags:
            continue
        name = f"{r.compiler} {SHAPE_NAMES.get(r.shape, r.shape)}"
        if round(r.spread, 2) > MAX_SPREAD:
            misses.append(f"{name}: slowest/fastest {r.spread:.2f}")
        if r.shape == "plain" and not (
                SEQ_RATIO[0] <= round(r.seq_ratio_low, 2)
                and round(r.seq_ratio_high, 2) <= SEQ_RATIO[1]):
            misses.append(f"{name}: buscarSeq/loop {r.seq_ratio_low:.2f}"
                          f" - {r.seq_ratio_high:.2f}")
    return misses


def parse_cpus(text: str) -> list[int]:
    """Returns the processors of a list such as "13,14" or "0-3,8", in order,
    without repeats. Raises ValueError on anything else."""
    cpus: list[int] = []
    for part in text.split(","):
        low, sep, high = part.partition("-")
        first = int(low)
        last = int(high) if sep else first
        if first < 0 or last < first:
            raise ValueError("not a processor list: " + text)
        cpus.extend(c for c in range(first, last + 1) if c not in cpus)
    return cpus


def compile_object(compiler: Compiler, flags: Sequence[str], source: Path,
                   out: Path, defines: Sequence[str] = ()) -> None:
    """Compiles source into object out."""
    subprocess.run(
        [compiler.command, "-std=c++17", *flags, *defines, f"-I{HARNESS}",
         f"-I{HERE}", "-c", str(source), "-o", str(out)],
        check=True)


def link(compiler: Compiler, objects: Sequence[Path], out: Path) -> None:
    """Links objects, in this order, into program out."""
    subprocess.run([compiler.command, *map(str, objects), "-o", str(out)],
                   check=True)


def build_set(compiler: Compiler, flag_set: FlagSet, work: Path,
              pool: concurrent.futures.Executor,
              shapes: Sequence[str] = SHAPES,
              paddings: Sequence[int] = PADDINGS) -> dict[Placement, Path]:
    """Builds every placement of compiler and flag_set under work, in pool,
    and returns each one's program. The main unit and buscarSeq come first
    in every program, built once, so buscarSeq is at the same address in all
    of them and only the placement's loop moves."""
    slug = re.sub(r"[^A-Za-z0-9]+", "_", f"{compiler.command}_{flag_set.name}")
    out = work / slug
    out.mkdir(parents=True, exist_ok=True)
    flags = flag_set.flags
    main_obj, seq_obj = out / "main.o", out / "buscar_seq.o"
    common = [
        pool.submit(compile_object, compiler, flags, HERE / "layout_main.cpp",
                    main_obj),
        pool.submit(compile_object, compiler, flags,
                    HARNESS / "buscar_seq.cpp", seq_obj),
    ]
    for f in common:
        f.result()

    def one(shape: str, padding: int) -> Path:
        obj = out / f"{shape}_{padding}.o"
        program = out / f"{shape}_{padding}"
        compile_object(compiler, flags, HERE / f"shape_{shape}.cpp", obj,
                       [f"-DLAYOUT_PAD={padding}"])
        link(compiler, [main_obj, seq_obj, obj], program)
        return program

    futures = {Placement(compiler, flag_set, s, p): pool.submit(one, s, p)
               for s in shapes for p in paddings}
    return {p: f.result() for p, f in futures.items()}


def assign(count: int, cpus: int, rotation: int) -> list[list[int]]:
    """Returns, for each of cpus processors, the indices of the count items
    that it runs, in order: item i goes to processor (i + rotation) % cpus.
    Over as many rotations as there are processors, every item runs once on
    each of them, so a processor slower than the others (a busy neighbour, a
    lower clock) slows every placement alike instead of every other one."""
    return [[i for i in range(count) if (i + rotation) % cpus == c]
            for c in range(cpus)]


def run_pinned(programs: dict[Placement, Path], cpus: Sequence[int],
               args: Sequence[str], rotation: int,
               progress: Callable[[int, int], None]) -> dict[Placement, Timing]:
    """Runs every program with args, one at a time on each of cpus as
    assign(..., rotation) shares them out, and returns what each printed.
    Every runner thread pins itself before it starts a program, and the
    program inherits the pinning."""
    items = list(programs.items())
    shares = assign(len(items), len(cpus), rotation)
    results: dict[Placement, Timing] = {}
    errors: list[BaseException] = []
    lock = threading.Lock()

    def runner(cpu: int, share: list[int]) -> None:
        os.sched_setaffinity(0, {cpu})
        for i in share:
            placement, program = items[i]
            try:
                done = subprocess.run([str(program), *args], check=True,
                                      capture_output=True, text=True)
                timing = parse_timing(done.stdout)
            except (subprocess.CalledProcessError, ValueError) as e:
                with lock:
                    errors.append(e)
                return
            with lock:
                if errors:
                    return
                results[placement] = timing
                progress(len(results), len(items))

    threads = [threading.Thread(target=runner, args=(c, share))
               for c, share in zip(cpus, shares)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if errors:
        raise errors[0]
    # Back in the order of programs, so the table's order is fixed.
    return {p: results[p] for p in programs}


def best_of(
        passes: Sequence[dict[Placement, Timing]]) -> dict[Placement, Timing]:
    """Returns, per placement, the fastest loop and the fastest buscarSeq over
    all passes."""
    first = passes[0]
    return {p: Timing(min(r[p].loop_ns for r in passes),
                      min(r[p].seq_ns for r in passes)) for p in first}


def flag_sets(compiler: Compiler, opt: str, extra: Sequence[str],
              project: bool) -> list[FlagSet]:
    """Returns the flag sets to build with compiler: bare opt and opt with the
    project's flags (unless not project), then each of extra."""
    sets = []
    if project:
        sets = [FlagSet("bare", (opt,)),
                FlagSet("project", (opt, *project_flags(compiler)))]
    sets += [FlagSet(f"extra{i}", tuple(shlex.split(e)))
             for i, e in enumerate(extra)]
    return sets


def default_cpus(allowed: Sequence[int]) -> list[int]:
    """Returns the processors to time on when none are given: the last two of
    allowed, or the last one when there are fewer than four, so that the
    builds keep processors of their own."""
    return list(allowed[-2:]) if len(allowed) >= 4 else list(allowed[-1:])


def machine(cpuinfo: str | None = None) -> str:
    """Returns the processor's model name, family and model (from cpuinfo,
    by default /proc/cpuinfo) and this machine's processor count."""
    if cpuinfo is None:
        try:
            cpuinfo = Path("/proc/cpuinfo").read_text()
        except OSError:
            cpuinfo = ""
    fields: dict[str, str] = {}
    for line in cpuinfo.splitlines():
        key, sep, value = line.partition(":")
        if sep:
            fields.setdefault(key.strip(), value.strip())
    model = fields.get("model name", "unknown processor")
    if "cpu family" in fields and "model" in fields:
        model += f" (family {fields['cpu family']}, model {fields['model']})"
    return f"{model}, {os.cpu_count()} processors"


def parse_args(argv: Sequence[str]) -> argparse.Namespace:
    """Returns the command line's options."""
    parser = argparse.ArgumentParser(
        description=(__doc__ or "").split("\n\n", 1)[0])
    parser.add_argument("--cpus", default="",
                        help="processors to time on, one placement on each at "
                             "a time, e.g. 13,14 (default: the last two of "
                             "this process's)")
    parser.add_argument("--compilers", default="g++,clang++",
                        help="comma-separated (default: g++,clang++; those "
                             "not found are left out)")
    parser.add_argument("--opt", default="-O2",
                        help="optimisation level of both flag sets "
                             "(default: -O2; write --opt=-O3)")
    parser.add_argument("--extra", action="append", default=[],
                        metavar="FLAGS",
                        help="one more flag set to time, written as "
                             "--extra='-O2 -falign-functions=64' "
                             "(may be repeated)")
    parser.add_argument("--no-project", action="store_true",
                        help="time only the --extra flag sets")
    parser.add_argument("--shapes", default=",".join(SHAPES),
                        help="comma-separated shapes to time (default: all: "
                             + ",".join(SHAPES) + ")")
    parser.add_argument("--paddings", default=",".join(map(str, PADDINGS)),
                        help="comma-separated paddings in bytes (default: "
                             "0,16,...,240)")
    parser.add_argument("--values", type=int, default=20,
                        help="values searched: 2^VALUES - 1 masks per run, "
                             "1..26 (default: 20)")
    parser.add_argument("--rounds", type=int, default=3,
                        help="runs of each search per placement, the fastest "
                             "counts (default: 3)")
    # Short runs over more passes: the best of runs made apart in time
    # shakes off a spell of a busy neighbour better than longer runs do.
    parser.add_argument("--passes", type=int, default=4,
                        help="times over all placements, each on the next "
                             "processor; the fastest counts (default: 4, "
                             "best a multiple of the number of --cpus)")
    parser.add_argument("--detail", action="store_true",
                        help="also print every placement's figures")
    parser.add_argument("--work", type=Path, default=None,
                        help="directory for the builds, kept (default: a "
                             "temporary one, removed after)")
    return parser.parse_args(argv)


def build_all(args: argparse.Namespace, compilers: Sequence[Compiler],
              work: Path, build_cpus: Sequence[int]) -> dict[Placement, Path]:
    """Builds every placement that args ask for, on build_cpus, and returns
    each one's program. Leaves this thread's processors as they were."""
    allowed = os.sched_getaffinity(0)
    shapes = args.shapes.split(",")
    paddings = [int(p) for p in args.paddings.split(",")]
    programs: dict[Placement, Path] = {}
    # The pool's threads, and the compilers they start, inherit this.
    os.sched_setaffinity(0, build_cpus)
    try:
        with concurrent.futures.ThreadPoolExecutor(len(build_cpus)) as pool:
            for compiler in compilers:
                for fs in flag_sets(compiler, args.opt, args.extra,
                                    not args.no_project):
                    programs.update(build_set(compiler, fs, work, pool,
                                              shapes, paddings))
    finally:
        os.sched_setaffinity(0, allowed)
    return programs


def time_all(args: argparse.Namespace, programs: dict[Placement, Path],
             cpus: Sequence[int]) -> dict[Placement, Timing]:
    """Times every program over args.passes passes and returns the best."""
    show = sys.stderr.isatty()

    def progress(done: int, total: int) -> None:
        if show:
            print(f"\r{done}/{total}", end="", file=sys.stderr, flush=True)

    passes = []
    for n in range(args.passes):
        if show:
            print(f"\rpass {n + 1} of {args.passes}: ", file=sys.stderr)
        passes.append(run_pinned(programs, cpus,
                                 [str(args.values), str(args.rounds)], n,
                                 progress))
    if show:
        print(file=sys.stderr)
    return best_of(passes)


def report(args: argparse.Namespace, compilers: Sequence[Compiler],
           timings: dict[Placement, Timing], cpus: Sequence[int]) -> str:
    """Returns the Markdown that the run prints: the table (and with
    args.detail every placement first), how it was taken and whether the
    project's flags met the goal."""
    parts = [detail_table(timings), ""] if args.detail else []
    rows = summarize(timings)
    parts += [markdown_table(rows), ""]
    parts.append(f"- machine: {machine()}")
    parts += [f"- {c.command}: {c.version}" for c in compilers]
    parts.append(f"- 2^{args.values} - 1 masks per run, best of "
                 f"{args.rounds} runs in each of {args.passes} passes, "
                 f"pinned to processors {','.join(map(str, cpus))}")
    if not args.no_project:
        for c in compilers:
            project = " ".join((args.opt, *project_flags(c)))
            misses = goal_misses([r for r in rows if r.compiler == c.command],
                                 project)
            verdict = "met" if not misses else "missed: " + "; ".join(misses)
            parts.append(f"- goal with `{project}` ({c.command}): {verdict}")
    return "\n".join(parts)


def main(argv: Sequence[str]) -> int:
    """Builds, times and prints the table; returns the exit status."""
    args = parse_args(argv)
    allowed = sorted(os.sched_getaffinity(0))
    cpus = parse_cpus(args.cpus) if args.cpus else default_cpus(allowed)
    build_cpus = [c for c in allowed if c not in cpus] or allowed
    compilers = [c for c in map(find_compiler, args.compilers.split(",")) if c]
    if not compilers:
        print("no compiler found among " + args.compilers, file=sys.stderr)
        return 2
    work = args.work or Path(tempfile.mkdtemp(prefix="layout_"))
    try:
        programs = build_all(args, compilers, work, build_cpus)
        timings = time_all(args, programs, cpus)
    finally:
        if args.work is None:
            shutil.rmtree(work, ignore_errors=True)
    print(report(args, compilers, timings, cpus))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
