"""The judge's own account of itself (judge --describe): its criteria, in the
order every report shows them, each with its part and default points, and
the inputs it takes (the seed's range, its languages, its parts). The grader
reads it once per grading, so that its criteria and its refusals are the
judge's, never a copy that could drift from them.
"""

from __future__ import annotations

from dataclasses import dataclass
from typing import Any

from judge.routine_check.schema_check import errors

BUILD_PART = "build"
JUDGE_PARTS = ("untimed", "timed")   # the parts the grader runs, one after the other
# What the routine's build answers (build.json): the grader words these two
# itself, so a table must hold them, and first.
BUILD_CRITERIA = ("compiles", "no_system_names")

_NAMES = {"type": "array", "items": {"type": "string"}}
SCHEMA: dict[str, Any] = {
    "type": "object", "required": ["criteria", "inputs"],
    "properties": {
        "criteria": {"type": "array", "items": {
            "type": "object", "required": ["id", "part", "points", "sentences"],
            "properties": {"id": {"type": "string"},
                           "part": {"enum": [BUILD_PART, *JUDGE_PARTS]},
                           "points": {"type": "number", "minimum": 0},
                           "sentences": _NAMES}}},
        "inputs": {"type": "object", "required": ["seed", "lang", "part"],
                   "properties": {"seed": {"type": "object", "required": ["min", "max"],
                                           "properties": {"min": {"type": "integer", "minimum": 0},
                                                          "max": {"type": "integer", "minimum": 0}}},
                                  "lang": _NAMES, "part": _NAMES}},
    },
}


class TableError(ValueError):
    """What the judge printed is not a table the grader can use; says why."""


@dataclass(frozen=True)
class Criterion:
    id: str
    part: str          # "build", "untimed" or "timed"
    points: float      # its default points
    sentences: tuple[str, ...]


@dataclass(frozen=True)
class Inputs:
    seed_min: int
    seed_max: int
    langs: tuple[str, ...]
    parts: tuple[str, ...]


@dataclass(frozen=True)
class Table:
    criteria: tuple[Criterion, ...]
    inputs: Inputs

    @property
    def ids(self) -> tuple[str, ...]:
        return tuple(c.id for c in self.criteria)

    def ids_of(self, *parts: str) -> tuple[str, ...]:
        """The ids of the criteria of PARTS, in the table's order."""
        return tuple(c.id for c in self.criteria if c.part in parts)

    def defaults(self) -> dict[str, float]:
        """Every criterion's default points, in the table's order."""
        return {c.id: float(c.points) for c in self.criteria}


def parse_table(data: object) -> Table:
    """Contract: the Table that DATA (the parsed JSON of judge --describe)
    states; TableError when it breaks SCHEMA, names a criterion twice, puts
    the build's criteria after the judge's, or lacks a part the grader runs."""
    broken = errors(SCHEMA, data)
    if broken:
        raise TableError("; ".join(broken[:3]))
    assert isinstance(data, dict)
    criteria = tuple(Criterion(c["id"], c["part"], c["points"], tuple(c["sentences"]))
                     for c in data["criteria"])
    seed, inputs = data["inputs"]["seed"], data["inputs"]
    table = Table(criteria, Inputs(seed["min"], seed["max"], tuple(inputs["lang"]), tuple(inputs["part"])))
    _check_shape(table)
    return table


def _check_shape(table: Table) -> None:
    """Contract: TableError when TABLE's criteria or parts cannot be graded by."""
    ids = table.ids
    if not ids or len(set(ids)) != len(ids):
        raise TableError("the criteria are missing or one is named twice")
    if ids[:len(BUILD_CRITERIA)] != BUILD_CRITERIA or table.ids_of(BUILD_PART) != BUILD_CRITERIA:
        raise TableError(f"the build's criteria are not {', '.join(BUILD_CRITERIA)}, first")
    lacking = [p for p in JUDGE_PARTS if p not in table.inputs.parts]
    if lacking:
        raise TableError(f"the judge does not take --part {lacking[0]}")
    if table.inputs.seed_min > table.inputs.seed_max:
        raise TableError("the seed's range is empty")
