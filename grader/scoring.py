"""What a verdict record (grader/results.py) scores, and whether it passes:
the scoring rules, the same for every file and page the grader writes.

A skip scores full points and does not fail the routine: this judge's build
cannot check the criterion (a sanitizer the compiler lacks), which is no
fault of the student's. A criterion not judged (not_judged) scores nothing
and leaves the routine not graded to the end: the machine could not judge it
then (a busy lane, a runtime that could not start), and a later run will.
A criterion not checked (not_checked) scores nothing: a fault of the
routine's, told under another criterion, kept the judge from checking it.
A criterion not applicable (not_applicable) scores nothing and fails
nothing: only a routine with threads can meet it, and this one started none.
What each state earns and fails is judge/routine_check/states.json's.
"""

from __future__ import annotations

from typing import Any

from judge.routine_check import states

Verdict = dict[str, Any]


def statuses(v: Verdict) -> dict[str, str]:
    """Each criterion's status in V, by its id."""
    return {c["id"]: c["status"] for c in v["criteria"]}


def is_pending(v: Verdict) -> bool:
    """Whether V stands for a routine not graded yet in this run."""
    return bool(v.get("pending"))


def passed(v: Verdict) -> bool:
    """Whether V passes: graded to the end, no criterion failed and none left
    not checked."""
    return bool(v.get("complete")) and all(c["status"] not in states.FAILS for c in v["criteria"])


def state(v: Verdict) -> str:
    """pass, fail, incomplete (not graded to the end) or pending."""
    if is_pending(v):
        return "pending"
    if not v.get("complete"):
        return "incomplete"
    return "pass" if passed(v) else "fail"


def earns(status: str) -> bool:
    """Whether a criterion of STATUS earns its points and counts as passed:
    a pass, or a skip (this judge cannot check it, no fault of the
    student's); not a fail, nor a criterion not judged, not checked or not
    applicable (judge/routine_check/states.json's earns)."""
    return status in states.EARNS


def criterion_score(c: dict[str, Any], points: dict[str, float]) -> float:
    """The points that criterion C of a verdict earns."""
    return points[c["id"]] if earns(c["status"]) else 0.0


def score(v: Verdict, points: dict[str, float]) -> tuple[float, float]:
    """(points earned, points possible) for V."""
    got = sum(criterion_score(c, points) for c in v["criteria"])
    return got, sum(points.values())
