# The criteria and their points. The order of CRITERIA is the order of every
# report. The defaults live in points.default.ini, next to this file, so that
# the file an instructor copies is the one the grader reads.
from __future__ import annotations

import configparser
import math
from pathlib import Path

BUILD_CRITERIA = ("compiles", "no_system_names")
JUDGE_CRITERIA = ("answers", "threads", "failed_starts", "values_read_only",
                  "writes_nothing", "no_hang", "no_race", "no_memory_error",
                  "parallelism", "program")
TIMED_CRITERIA = ("parallelism", "program")
CRITERIA = BUILD_CRITERIA + JUDGE_CRITERIA

DEFAULT_FILE = Path(__file__).with_name("points.default.ini")


class PointsError(Exception):
    """A points file that cannot be used; the message says why."""


def _parse(text: str, where: str) -> dict[str, float]:
    """The [points] section of TEXT as {criterion: points}; raises PointsError
    on a syntax error, a missing section, an unknown criterion, or a value that
    is not a finite number >= 0."""
    cp = configparser.ConfigParser(interpolation=None)
    try:
        cp.read_string(text, source=where)
    except configparser.Error as e:
        raise PointsError(str(e).splitlines()[0]) from None
    if not cp.has_section("points"):
        raise PointsError("no [points] section")
    extra = [s for s in cp.sections() if s != "points"]
    if extra:
        raise PointsError(f"unknown section [{extra[0]}]")
    out: dict[str, float] = {}
    for key, raw in cp.items("points"):
        if key not in CRITERIA:
            raise PointsError(f"unknown criterion '{key}' (known: {', '.join(CRITERIA)})")
        try:
            value = float(raw)
        except ValueError:
            raise PointsError(f"'{key} = {raw}' is not a number") from None
        if not math.isfinite(value) or value < 0:
            raise PointsError(f"'{key} = {raw}' must be a number >= 0")
        out[key] = value
    return out


def load(path: Path | None) -> dict[str, float]:
    """Points for every criterion: the defaults, overridden by PATH's [points]
    section when PATH is given. Raises PointsError when PATH (or, a broken
    install, the defaults file) cannot be read or parsed."""
    points = _parse(DEFAULT_FILE.read_text(encoding="utf-8"), str(DEFAULT_FILE))
    missing = [c for c in CRITERIA if c not in points]
    if missing:
        raise PointsError(f"the defaults file lacks {missing[0]}")
    if path is not None:
        try:
            text = path.read_text(encoding="utf-8")
        except (OSError, UnicodeDecodeError) as e:
            raise PointsError(getattr(e, "strerror", None) or str(e)) from None
        points.update(_parse(text, str(path)))
    return points
