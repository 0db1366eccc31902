"""The criteria's points. Which criteria there are, their order (the order of
every report) and their default points are the judge's (its table, judge
--describe); a points file only changes some of the numbers.
points.default.ini, next to this file, is the copy an instructor starts
from: the tests hold it to the judge's table.
"""

from __future__ import annotations

import configparser
import math
from pathlib import Path

from grader.judge_table import Table
from grader.messages import DEFAULT_LANG, t

DEFAULT_FILE = Path(__file__).with_name("points.default.ini")


class PointsError(Exception):
    """A points file that cannot be used; the message says why."""


KEPT_NAME = "points.ini"   # in RESULTS: the points of the last run, used when --points is not given


def parse(text: str, where: str, known: tuple[str, ...], lang: str = DEFAULT_LANG) -> dict[str, float]:
    """The [points] section of TEXT as {criterion: points}; raises PointsError
    on a syntax error, a missing section, a criterion not in KNOWN, or a value
    that is not a finite number >= 0. Its reasons are in LANG."""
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
        if key not in known:
            raise PointsError(t(lang, "points_unknown_criterion", name=key, known=", ".join(known)))
        try:
            value = float(raw)
        except ValueError:
            raise PointsError(t(lang, "points_not_a_number", name=key, value=raw)) from None
        if not math.isfinite(value) or value < 0:
            raise PointsError(t(lang, "points_negative", name=key, value=raw))
        out[key] = value
    return out


def load(table: Table, path: Path | None, lang: str = DEFAULT_LANG) -> dict[str, float]:
    """Points for every criterion of TABLE, in its order: its defaults,
    overridden by PATH's [points] section when PATH is given. Raises
    PointsError when PATH cannot be read or parsed."""
    points = table.defaults()
    if path is not None:
        try:
            text = path.read_text(encoding="utf-8")
        except FileNotFoundError:
            raise PointsError(t(lang, "points_missing")) from None
        except IsADirectoryError:
            raise PointsError(t(lang, "points_is_folder")) from None
        except UnicodeDecodeError:
            raise PointsError(t(lang, "points_not_utf8")) from None
        except (OSError, ValueError) as e:
            raise PointsError(getattr(e, "strerror", None) or str(e)) from None
        points.update(parse(text, str(path), table.ids, lang))
    return points


def dump(points: dict[str, float]) -> str:
    """POINTS as a points file that load() reads back the same."""
    return "[points]\n" + "".join(f"{c} = {points[c]:g}\n" for c in points)
