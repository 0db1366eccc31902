"""Routines of one class that look alike, for the instructor alone.

Exact copies are found here, by their tokens (comments and layout aside);
everything else by Debian's similarity tester (`sim_c++`, package
similarity-tester), a tool made for finding copies in students' programs: it
reads C++ as tokens with every name alike, so a copy with renamed variables,
other comments, another layout or its functions in another order still shares
long runs with its original. It parses the students' files, so it runs in the
sandbox, on staged copies, never on the verdict's path: nothing here changes
a grade, a row or a verdict, and no student's page names another student.

What every student is given or must write alike is taken out first
(grader/cpp_tokens.py): the include of the contract's header, buscar's
signature, and the course's starter code (--similarity-base).
"""
from __future__ import annotations

import re
import shutil
import time
from dataclasses import dataclass, field
from pathlib import Path
from typing import Sequence

from grader import procs, sandbox
from grader.cpp_tokens import base_grams, own_code
from grader.kit import ROOT
from grader.submissions import Class, Routine
from judge.routine_build import routine_files

TOOL = "sim_c++"
# Pairs at or above this percent are listed. Measured (docs/grading.md,
# *Copies*): routines written apart reach at most 45, copies 80 and more.
DEFAULT_THRESHOLD = 60.0
# A routine with fewer tokens of its own than the tool's shortest run (24
# tokens) has nothing to be copied: two stubs alike are no copy.
MIN_TOKENS = 24


def default_base(lang: str) -> Path:
    """The handout's skeleton in the course's language (what ./grade
    --handout hands out as search/buscar.cpp): the default starter code, left
    out of every comparison. Absent, there is none."""
    return ROOT / "grader" / "handout" / f"buscar.{lang}.cpp"

TOOL_TIMEOUT = 300.0
# Runs of a pair kept for the instructor's page, the longest first.
RUNS_SHOWN = 5


@dataclass(frozen=True)
class Line:
    label: str    # the file's name in its entry (Marta.cpp, or parts.h in a folder)
    number: int   # 1-based, in that file
    text: str


@dataclass
class Entry:
    """One routine as it is compared: its files together, one text."""
    name: str               # the routine's name, as in every result
    own: str                # the text with the shared code blanked out (same lines)
    words: list[str]        # its tokens left, comments and layout aside
    lines: list[Line]       # line k of `own` (0-based) is lines[k] of the files


@dataclass(frozen=True)
class Run:
    """A run of tokens two routines share: its length and the lines it
    takes in each (0-based indices into Entry.lines, both ends included)."""
    tokens: int
    a: tuple[int, int]
    b: tuple[int, int]


@dataclass
class Pair:
    a: Entry
    b: Entry
    percent_a: float        # how much of a lies in b
    percent_b: float        # how much of b lies in a
    exact: bool             # the same tokens, comments and layout aside
    runs: list[Run] = field(default_factory=list)

    @property
    def percent(self) -> float:
        """The pair's figure: the larger share, so that a routine copied
        whole into a longer one is still a copy."""
        return max(self.percent_a, self.percent_b)


@dataclass
class Report:
    pairs: list[Pair]           # at or above the threshold, the highest first
    threshold: float
    routines: int               # compared
    problem: str | None = None  # why the tool did not run: "missing", "failed"
    seconds: float = 0.0


def _decoded(data: bytes) -> str:
    """A student's bytes as text: UTF-8, else Latin-1 (every byte a
    character), the encodings the compiler is most often given."""
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return data.decode("latin-1")


def entry(r: Routine, grams: set[tuple[str, ...]]) -> Entry | None:
    """R's files as one Entry (its C++ file, then the headers beside it, by
    name), or None when it has none to compare or they cannot be read as
    text."""
    if r.source is None:
        return None
    parts: list[tuple[str, str]] = []
    for path in [r.source, *sorted(r.headers, key=lambda p: p.name)]:
        try:
            with open(path, "rb") as fh:
                data = fh.read(routine_files.MAX_ROUTINE_BYTES + 1)
        except OSError:
            return None
        if routine_files.text_problem(data):
            return None
        parts.append((routine_files.shown(path.name), _decoded(data).replace("\r\n", "\n").replace("\r", "\n")))
    lines: list[Line] = []
    for label, text in parts:
        lines += [Line(label, k, line) for k, line in enumerate(text.split("\n"), 1)]
    own, words = own_code("\n".join(text for _, text in parts), grams)
    return Entry(name=r.name, own=own, words=words, lines=lines)


def base_texts(base: Path | None) -> list[str]:
    """The starter code: the contract's header and BASE when it is a file
    (a missing default is no starter code)."""
    texts = []
    for path in [ROOT / "search" / "buscar.h", *([base] if base is not None else [])]:
        try:
            texts.append(_decoded(path.read_bytes()))
        except OSError:
            continue
    return texts


def exact_pairs(entries: Sequence[Entry]) -> dict[tuple[int, int], Pair]:
    """Every pair of ENTRIES with the same tokens of their own, at least
    MIN_TOKENS of them, keyed by their indices (the lower first)."""
    groups: dict[tuple[str, ...], list[int]] = {}
    for i, e in enumerate(entries):
        if len(e.words) >= MIN_TOKENS:
            groups.setdefault(tuple(e.words), []).append(i)
    out = {}
    for members in groups.values():
        for x, i in enumerate(members):
            for j in members[x + 1:]:
                a, b = entries[i], entries[j]
                whole = Run(len(a.words), (0, len(a.lines) - 1), (0, len(b.lines) - 1))
                out[(i, j)] = Pair(a, b, 100.0, 100.0, True, [whole])
    return out


_PERCENT = re.compile(r"^(\d+)\.cpp consists for (\d+) % of (\d+)\.cpp material$")
_RUN = re.compile(r"^(\d+)\.cpp: line (\d+)-(\d+)\s*\|(\d+)\.cpp: line (\d+)-(\d+)\s*\[(\d+)\]$")


def parse_percents(text: str) -> dict[tuple[int, int], float]:
    """From `sim_c++ -p`: {(i, j): how much of file i lies in file j}."""
    out = {}
    for line in text.splitlines():
        m = _PERCENT.match(line.strip())
        if m:
            out[(int(m.group(1)), int(m.group(3)))] = float(m.group(2))
    return out


def parse_runs(text: str) -> dict[tuple[int, int], list[Run]]:
    """From `sim_c++ -n`: {(i, j), i < j: the runs they share, the longest
    first}, lines as 0-based indices."""
    out: dict[tuple[int, int], list[Run]] = {}
    for line in text.splitlines():
        m = _RUN.match(line.strip())
        if not m:
            continue
        i, a0, a1, j, b0, b1, n = (int(g) for g in m.groups())
        if i == j:
            continue
        if i > j:
            i, j, a0, a1, b0, b1 = j, i, b0, b1, a0, a1
        out.setdefault((i, j), []).append(Run(n, (a0 - 1, a1 - 1), (b0 - 1, b1 - 1)))
    for runs in out.values():
        runs.sort(key=lambda r: (-r.tokens, r.a))
    return out


def tool_argv(names: Sequence[str]) -> list[str]:
    """The tool's two passes in one shell: each file's share in each other
    file, compared pair by pair (-e -a), and the runs of each pair (-e -s)."""
    script = (f'{TOOL} -p -e -a -t 1 -o percents.txt "$@" && '
              f'{TOOL} -n -e -s -o runs.txt "$@"')
    return ["sh", "-c", script, "similarity", *names]


def run_tool(entries: Sequence[Entry], work: Path, prefix_for: PrefixFor | None) -> \
        tuple[dict[tuple[int, int], float], dict[tuple[int, int], list[Run]]] | str:
    """Runs the tool on ENTRIES' own code, staged in WORK (made afresh), in
    the sandbox that PREFIX_FOR gives for WORK (None: none, trusted code).
    Its percents and runs, or why it gave none: "missing", "failed"."""
    if shutil.which(TOOL) is None:
        return "missing"
    sandbox.remove_tree(work)
    work.mkdir(parents=True)
    names = [f"{i}.cpp" for i in range(len(entries))]
    for name, e in zip(names, entries):
        (work / name).write_text(e.own, encoding="utf-8", errors="replace")
    log = work.parent / "similarity.log"
    log.unlink(missing_ok=True)  # the last run's alone
    try:
        pre = prefix_for(work) if prefix_for is not None else []
        done = procs.run(pre + tool_argv(names), log=log, timeout=TOOL_TIMEOUT, cwd=work)
        if done.status != 0 or done.timed_out:
            return "failed"
        percents = parse_percents((work / "percents.txt").read_text(encoding="utf-8", errors="replace"))
        runs = parse_runs((work / "runs.txt").read_text(encoding="utf-8", errors="replace"))
    except (OSError, sandbox.SandboxError):
        return "failed"
    finally:
        sandbox.remove_tree(work)
    return percents, runs


class PrefixFor:
    """The sandbox for the tool: the project and system read-only, WORK
    its only folder, the submissions and results hidden."""

    def __init__(self, hide: Sequence[Path]) -> None:
        self.hide = list(hide)

    def __call__(self, work: Path) -> list[str]:
        return sandbox.prefix(project=ROOT, workdir=work, hide=self.hide, limits=sandbox.Limits())


def compare(klass: Class, *, base: Path | None, threshold: float, work: Path,
            prefix_for: PrefixFor | None) -> Report:
    """The pairs of KLASS's routines at or above THRESHOLD percent, the
    highest first (exact copies always), with BASE's code left out."""
    start = time.monotonic()
    grams = base_grams(base_texts(base))
    entries = [e for e in (entry(r, grams) for r in klass.routines) if e is not None]
    pairs = exact_pairs(entries)
    problem = None
    found = run_tool(entries, work, prefix_for) if len(entries) > 1 else ({}, {})
    if isinstance(found, str):
        problem = found
    else:
        percents, runs = found
        for (i, j), run_list in runs.items():
            if (i, j) in pairs:
                continue
            pa, pb = percents.get((i, j), 0.0), percents.get((j, i), 0.0)
            pairs[(i, j)] = Pair(entries[i], entries[j], pa, pb, False, run_list[:RUNS_SHOWN])
        for (i, j), pair in pairs.items():
            if pair.exact and (i, j) in runs:
                pair.runs = runs[(i, j)][:RUNS_SHOWN]
    kept = [p for p in pairs.values() if p.exact or p.percent >= threshold]
    kept.sort(key=lambda p: (-p.percent, not p.exact, -(p.runs[0].tokens if p.runs else 0), p.a.name, p.b.name))
    return Report(kept, threshold, len(entries), problem, time.monotonic() - start)


def all_pairs(klass: Class, *, base: Path | None, work: Path, prefix_for: PrefixFor | None) -> Report:
    """Every pair that shares a run at all, for measuring (threshold 0)."""
    return compare(klass, base=base, threshold=0.0, work=work, prefix_for=prefix_for)
