"""Reading what the judge and the routine's build leave behind: their JSON,
the judge's held to the kit's schema and to the judge's table of criteria.
A report that breaks either is no report: the routine's grading then ends
as when the judge fails, never with the grader's own traceback.
"""

from __future__ import annotations

import json
from pathlib import Path
from typing import Any

from grader.judge_table import JUDGE_PARTS, Table
from judge.routine_check.schema_check import errors


def read_json(path: Path) -> dict[str, Any] | None:
    """The JSON object in PATH; None when it is missing, broken or not an object."""
    try:
        data = json.loads(path.read_text(encoding="utf-8"))
    except (OSError, ValueError):
        return None
    return data if isinstance(data, dict) else None


def read_text(path: Path) -> str:
    try:
        return path.read_text(encoding="utf-8", errors="replace")
    except OSError:
        return ""


def read_report(path: Path, part: str, schema: dict[str, Any], table: Table
                ) -> tuple[dict[str, Any] | None, list[str]]:
    """Contract: the judge's report of PART in PATH and []; or None and what
    is wrong with it (nothing to say when there is no readable JSON there)."""
    try:
        data = json.loads(path.read_text(encoding="utf-8"))
    except (OSError, ValueError):
        return None, []
    problems = report_problems(data, part, schema, table)
    return (None, problems) if problems else (data, [])


def report_problems(data: object, part: str, schema: dict[str, Any], table: Table) -> list[str]:
    """Contract: what is wrong with DATA as the judge's report of PART: its
    breaches of SCHEMA, then a part other than PART, a criterion that the
    table does not give PART, or one reported twice; [] when it is sound."""
    broken = errors(schema, data)
    if broken or not isinstance(data, dict):
        return broken or ["$: not an object"]
    if data["part"] != part:
        return [f"$.part: {data['part']!r}, where {part!r} was asked"]
    allowed = set(table.ids_of(part) if part in JUDGE_PARTS else table.ids_of(*JUDGE_PARTS))
    ids = [c["id"] for c in data["criteria"]]
    out = [f"$.criteria: {cid!r} is not a criterion of the part {part}" for cid in ids if cid not in allowed]
    out += [f"$.criteria: {cid!r} is reported twice" for cid in sorted(set(ids)) if ids.count(cid) > 1]
    return out
