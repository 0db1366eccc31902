"""A routine's verdict record (see grader/results.py) from what its steps
found: the build's answer, the judge's reports of each part, or why
grading stopped. Pure: no process, no file.
"""

from __future__ import annotations

import re
from dataclasses import dataclass, field
from pathlib import Path
from typing import Any, Sequence

from grader import results
from grader.judge_table import BUILD_PART, JUDGE_PARTS, Table
from grader.messages import t
from grader.submissions import Routine
from judge.routine_check import states
from judge.routine_build import routine_files

JUDGE_STATUSES = states.IDS


@dataclass
class State:
    """What the steps of one routine found so far."""
    seed: int | None
    uid: int = 0                  # the sandbox's uid for every step of this routine
    seconds: float = 0.0
    steps: dict[str, float] = field(default_factory=dict)   # wall seconds of each step
    build: dict[str, Any] | None = None
    parts: dict[str, dict[str, Any]] = field(default_factory=dict)
    error: str | None = None      # why grading did not finish
    logs: list[tuple[str, str]] = field(default_factory=list)
    hidden: list[str] = field(default_factory=list)   # folders no student may see named
    timed_tries: int = 0          # runs of the timed part so far


@dataclass
class _Found:
    """The criteria decided so far, and what the others get."""
    crit: dict[str, dict[str, Any]]
    rest: str                     # the sentence of every criterion not decided
    complete: bool = True
    error: str | None = None
    speed: dict[str, float | None] = field(default_factory=lambda: {
        "speedup_own": None, "speedup_ref": None, "program_speedup": None})


def _criterion(cid: str, status: str, sentence: str | None, log: str = "") -> dict[str, Any]:
    c: dict[str, Any] = {"id": cid, "status": status, "sentence": sentence or None}
    if log:
        c["log"] = log
    return c


# An absolute path of two parts or more, up to a blank, a colon or a quote.
_PATH = re.compile(r"(?<![\w.~])/(?:[^\s/:'\"()<>\[\],;]+/)+([^\s/:'\"()<>\[\],;]*)")


def _own_name(text: str, source: Path) -> str:
    """TEXT with the paths of SOURCE (real and as found, raw or with their
    undecodable bytes escaped) reduced to its file's name, shown."""
    name = routine_files.shown(source.name)
    for path in (str(source.resolve()), str(source)):
        text = text.replace(path, name).replace(routine_files.shown(path), name)
    return text


def for_student(text: str, r: Routine, hidden: Sequence[str]) -> str:
    """TEXT with the paths of the instructor's machine reduced to file names:
    the routine's own file to its name, the HIDDEN folders (results,
    submissions, project: their names may hold blanks) cut off, and then any
    absolute path to its last part."""
    if r.source is not None:
        text = _own_name(text, r.source)
    for folder in sorted(hidden, key=len, reverse=True):
        text = text.replace(folder.rstrip("/") + "/", "/")
    return _PATH.sub(lambda m: m.group(1), text)


def make_verdict(r: Routine, st: State | None, lang: str, jid: str, table: Table) -> results.Verdict:
    """The verdict record of R from ST, what its steps found (None: nothing
    ran), with TABLE's criteria in its order. A routine that cannot be built,
    or that uses names it must not, fails every criterion: the judge never
    runs it. A grading that did not finish (ST.error, or a criterion the judge
    did not report) is marked incomplete, so that the next run grades it again."""
    found = _found(r, st, lang, table)
    criteria = [found.crit.get(c) or _criterion(c, "fail", found.rest) for c in table.ids]
    return {
        "routine": r.name, "student": r.student or r.name, "safe": r.safe, "sha256": r.sha256,
        "lang": lang, "judge_id": jid, "mtime": r.mtime,
        "complete": found.complete, "error": found.error if not found.complete else None,
        "seed": st.seed if st else None, "criteria": criteria, **found.speed,
        "execution_time": round(st.seconds, 1) if st else 0.0,
        "steps": dict(st.steps) if st else {},
    }


def _found(r: Routine, st: State | None, lang: str, table: Table) -> _Found:
    """What R's steps decided, from the first step that stopped it."""
    if r.problem is not None:
        return _Found({"compiles": _criterion("compiles", "fail", r.problem)}, t(lang, "not_run_bad_input"))
    if st is None or st.build is None:
        error = (st.error if st else None) or t(lang, "not_finished")
        return _Found({}, t(lang, "not_run_error", reason=error), complete=False, error=error)
    if not st.build.get("compiles"):
        return _no_compile(r, st.build, lang)
    if st.build.get("names_ok") is not True:
        return _system_names(st.build, lang)
    return _judged(r, st, lang, table)


def _no_compile(r: Routine, b: dict[str, Any], lang: str) -> _Found:
    # The student knows the file by its name, not by the instructor's path.
    first = str(b.get("first_error") or "").strip()
    if r.source is not None:
        first = _own_name(first, r.source)
    # The build's own sentence where no compiler spoke: an empty file, a
    # file without buscar, which does not link.
    own = str(b.get("sentence") or "").strip()
    sentence = (t(lang, "does_not_compile", error=first) if first
                else own if own else t(lang, "does_not_compile_no_error"))
    return _Found({"compiles": _criterion("compiles", "fail", sentence)}, t(lang, "not_run_no_compile"))


def _system_names(b: dict[str, Any], lang: str) -> _Found:
    names = ", ".join(str(n) for n in b.get("names") or []) or "?"
    sentence = str(b.get("sentence") or "") or t(lang, "uses_system_names", names=names)
    return _Found({"compiles": _criterion("compiles", "pass", None),
                   "no_system_names": _criterion("no_system_names", "fail", sentence)},
                  t(lang, "not_run_names"))


def _judged(r: Routine, st: State, lang: str, table: Table) -> _Found:
    """The judge's criteria from the reports of its parts; incomplete when one
    is missing or could not be judged (the next run tries it again)."""
    found = _Found({c: _criterion(c, "pass", None) for c in table.ids_of(BUILD_PART)}, "")
    judged = table.ids_of(*JUDGE_PARTS)
    for part in JUDGE_PARTS:
        data = st.parts.get(part)
        if data is not None:
            found.crit.update(_reported(data, judged, r, st))
            if part == "timed":
                found.speed = _speeds(data)
    found.error = st.error
    if any(c not in found.crit for c in judged):
        found.complete, found.error = False, found.error or t(lang, "no_verdict")
    if any(c["status"] not in states.FINISHED for c in found.crit.values()):
        found.complete, found.error = False, found.error or t(lang, "not_finished")
    found.rest = t(lang, "not_run_error", reason=found.error or "")
    return found


def _reported(data: dict[str, Any], judged: Sequence[str], r: Routine, st: State) -> dict[str, dict[str, Any]]:
    """The criteria of JUDGED in the report DATA, their texts fit for the student."""
    out = {}
    for c in data.get("criteria", []):
        if isinstance(c, dict) and c.get("id") in judged and c.get("status") in JUDGE_STATUSES:
            log = for_student(str(c.get("log") or ""), r, st.hidden)
            sentence = for_student(str(c.get("sentence") or ""), r, st.hidden)
            out[c["id"]] = _criterion(c["id"], c["status"], sentence, log)
    return out


def _speeds(data: dict[str, Any]) -> dict[str, float | None]:
    prog = data.get("program")
    return {"speedup_own": num(data.get("speedup_own")), "speedup_ref": num(data.get("speedup_ref")),
            "program_speedup": num(prog.get("speedup")) if isinstance(prog, dict) else None}


def not_judged(data: dict[str, Any] | None) -> bool:
    """Whether the judge's report DATA holds a criterion it could not judge."""
    return data is not None and any(isinstance(c, dict) and c.get("status") == "not_judged"
                                    for c in data.get("criteria", []))


def num(x: Any) -> float | None:
    return float(x) if isinstance(x, (int, float)) and not isinstance(x, bool) else None


def reusable(old: results.Verdict | None, r: Routine, jid: str, lang: str) -> bool:
    """Whether OLD, the verdict stored for R, stands: graded to the end, by
    the same judge, in the same language, of the same file (sha256). Invalid
    submissions are always looked at again: it costs nothing."""
    return (old is not None and bool(old.get("complete")) and r.problem is None
            and old.get("routine") == r.name and old.get("sha256") == r.sha256
            and old.get("judge_id") == jid and old.get("lang") == lang)
