# The criteria and their points. The order of CRITERIA is the order of every
# report. The defaults live in points.default.ini, next to this file, so that
# the file an instructor copies is the one the grader reads.
from __future__ import annotations

import configparser
import math
from pathlib import Path

from grader.messages import DEFAULT_LANG, t

BUILD_CRITERIA = ("compiles", "no_system_names")
JUDGE_CRITERIA = ("answers", "threads", "failed_starts", "values_read_only",
                  "writes_nothing", "no_hang", "no_race", "no_memory_error",
                  "parallelism", "program")
TIMED_CRITERIA = ("parallelism", "program")
CRITERIA = BUILD_CRITERIA + JUDGE_CRITERIA

DEFAULT_FILE = Path(__file__).with_name("points.default.ini")


class PointsError(Exception):
    """A points file that cannot be used; the message says why."""


KEPT_NAME = "points.ini"   # in RESULTS: the points of the last run, used when --points is not given


def _parse(text: str, where: str, lang: str) -> dict[str, float]:
    """The [points] section of TEXT as {criterion: points}; raises PointsError
    on a syntax error, a missing section, an unknown criterion, or a value that
    is not a finite number >= 0. Its reasons are in LANG."""
    cp = configparser.ConfigParser(interpolation=None)
    try:
        cp.read_string(text, source=where)
    except configparser.DuplicateOptionError as e:
        raise PointsError(t(lang, "points_duplicate", name=e.option, line=e.lineno)) from None
    except configparser.DuplicateSectionError as e:
        raise PointsError(t(lang, "points_duplicate_section", section=e.section, line=e.lineno)) from None
    except configparser.MissingSectionHeaderError as e:
        raise PointsError(t(lang, "points_no_section_first", line=e.lineno)) from None
    except configparser.ParsingError as e:
        line = e.errors[0][0] if e.errors else "?"
        raise PointsError(t(lang, "points_syntax", line=line)) from None
    except configparser.Error as e:
        raise PointsError(str(e).splitlines()[0]) from None
    if not cp.has_section("points"):
        raise PointsError(t(lang, "points_no_section"))
    extra = [s for s in cp.sections() if s != "points"]
    if extra:
        raise PointsError(t(lang, "points_unknown_section", section=extra[0]))
    out: dict[str, float] = {}
    for key, raw in cp.items("points"):
        if key not in CRITERIA:
            raise PointsError(t(lang, "points_unknown_criterion", name=key, known=", ".join(CRITERIA)))
        try:
            value = float(raw)
        except ValueError:
            raise PointsError(t(lang, "points_not_a_number", name=key, value=raw)) from None
        if not math.isfinite(value) or value < 0:
            raise PointsError(t(lang, "points_negative", name=key, value=raw))
        out[key] = value
    return out


def load(path: Path | None, lang: str = DEFAULT_LANG) -> dict[str, float]:
    """Points for every criterion: the defaults, overridden by PATH's [points]
    section when PATH is given. Raises PointsError when PATH (or, a broken
    install, the defaults file) cannot be read or parsed."""
    points = _parse(DEFAULT_FILE.read_text(encoding="utf-8"), str(DEFAULT_FILE), lang)
    missing = [c for c in CRITERIA if c not in points]
    if missing:
        raise PointsError(t(lang, "points_defaults_lack", name=missing[0]))
    if path is not None:
        try:
            text = path.read_text(encoding="utf-8")
        except FileNotFoundError:
            raise PointsError(t(lang, "points_missing")) from None
        except IsADirectoryError:
            raise PointsError(t(lang, "points_is_folder")) from None
        except UnicodeDecodeError:
            raise PointsError(t(lang, "points_not_utf8")) from None
        except OSError as e:
            raise PointsError(e.strerror or str(e)) from None
        points.update(_parse(text, str(path), lang))
    return points


def dump(points: dict[str, float]) -> str:
    """POINTS as a points file that load() reads back the same."""
    return "[points]\n" + "".join(f"{c} = {points[c]:g}\n" for c in CRITERIA)
