"""The states that a criterion can have, as judge/routine_check/states.json
lists them: the one list that the judge mirrors, its report schema enumerates,
and the grader, its pages, its CSV and the course platform's package read.

    IDS              every state, in the list's order
    EARNS, FAILS     the states that score their points, that keep a routine from passing
    FINISHED         the states that are a criterion's final verdict
    MARK             each state's mark on the terminal

It needs nothing but the standard library, so that any tool can use it.
"""
from __future__ import annotations

import json
from pathlib import Path
from typing import Any

FILE = Path(__file__).resolve().parent / "states.json"


def _load() -> list[dict[str, Any]]:
    data = json.loads(FILE.read_text(encoding="utf-8"))
    return list(data["states"])


_STATES = _load()
IDS: tuple[str, ...] = tuple(s["id"] for s in _STATES)
EARNS: frozenset[str] = frozenset(s["id"] for s in _STATES if s["earns"])
FAILS: frozenset[str] = frozenset(s["id"] for s in _STATES if s["fails"])
FINISHED: frozenset[str] = frozenset(s["id"] for s in _STATES if s["finished"])
MARK: dict[str, str] = {s["id"]: s["mark"] for s in _STATES}
