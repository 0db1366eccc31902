# The instructor's terminal: the line each graded routine gets, and a
# standard output that never stops the grader.
from __future__ import annotations

import os
from typing import Any

from grader import results
from grader.messages import t


def done_line(v: results.Verdict, points: dict[str, float], lang: str) -> str:
    """The terminal line of a routine that has just been graded."""
    return results.shown(_done_line(v, points, lang))


def _done_line(v: results.Verdict, points: dict[str, float], lang: str) -> str:
    got, total = results.score(v, points)
    if v.get("kept_error"):
        return t(lang, "done_kept", name=v["routine"], reason=v["kept_error"],
                 score=results.fmt_points(got), max_score=results.fmt_points(total))
    if not v.get("complete"):
        return t(lang, "done_error", name=v["routine"], reason=v.get("error") or "")
    key = "done_pass" if results.passed(v) else "done_fail"
    return t(lang, key, name=v["routine"], score=results.fmt_points(got),
             max_score=results.fmt_points(total), first=results.first_failure(v))


class Terminal:
    """The standard output that never stops the grader: once a write fails
    (the pipe to `head` closed, the terminal gone) the rest is dropped, and
    grading goes on; the results are in files anyway."""

    def __init__(self, out: Any) -> None:
        self.out, self.broken = out, False
        try:  # a terminal that cannot show "✔" or "ñ" gets "?" instead
            out.reconfigure(errors="replace")
        except (AttributeError, ValueError, OSError):
            pass

    def write(self, text: str) -> int:
        if not self.broken:
            try:
                self.out.write(text)
            except (OSError, ValueError):
                self._break()
        return len(text)

    def flush(self) -> None:
        if not self.broken:
            try:
                self.out.flush()
            except (OSError, ValueError):
                self._break()

    def _break(self) -> None:
        # Point the descriptor at /dev/null, so that Python's own flush at
        # exit does not complain about the closed pipe either.
        self.broken = True
        try:
            null = os.open(os.devnull, os.O_WRONLY)
            os.dup2(null, self.out.fileno())
            os.close(null)
        except (OSError, ValueError, AttributeError):
            pass

    def isatty(self) -> bool:
        try:
            return self.out.isatty()
        except (OSError, ValueError):
            return False
