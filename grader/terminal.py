"""The instructor's terminal: the line each graded routine gets, and a
standard output that never stops the grader.
"""

from __future__ import annotations

import os
import textwrap
from typing import Any, Sequence

from grader import results, scoring
from grader.changes import CHANGED, MARK, NEW, Change, shown_time
from grader.messages import t
from grader.submissions import Routine


def done_line(v: results.Verdict, points: dict[str, float], lang: str, change: Change | None = None) -> str:
    """The terminal line of a routine that has just been graded; CHANGE, when
    it is new or changed since the last run, says so, with its file's time."""
    line = _done_line(v, points, lang)
    if change is not None:
        line += " " + t(lang, "done_" + change.kind, time=shown_time(change.mtime))
    return results.shown(line)


def change_lines(routines: Sequence[Routine], marks: dict[str, Change], lang: str) -> list[str]:
    """A line for each routine new or changed since the last run, before
    grading: what came in since, and when."""
    return [results.shown(t(lang, "note_" + marks[r.safe].kind, mark=MARK[marks[r.safe].kind], name=r.name,
                            time=shown_time(marks[r.safe].mtime)))
            for r in routines if r.safe in marks]


def class_table(verdicts: list[results.Verdict], points: dict[str, float], lang: str,
                marks: dict[str, Change]) -> str:
    """The table of the class at the end (results.terminal_table), each
    routine new or changed since the last run marked before its name, then
    the legend of every mark and column, once."""
    lines = results.terminal_table(verdicts, points, lang).rstrip("\n").split("\n")
    shown = any(v["safe"] in marks for v in verdicts)
    if shown:
        head = ["  " + lines[0]] + [MARK[marks[v["safe"]].kind] + " " + line if v["safe"] in marks else "  " + line
                                    for v, line in zip(verdicts, lines[1:1 + len(verdicts)])]
        lines = head + lines[1 + len(verdicts):]
    return "\n".join(lines + legend(points, lang, shown)) + "\n"


def legend(points: dict[str, float], lang: str, changes: bool) -> list[str]:
    """What each mark and each column of the class table means, in lines
    within results.TERMINAL_WIDTH; the marks of new and changed routines
    when CHANGES."""
    marks = {k: results.MARKS[k] for k in ("pass", "fail", "skip", "not_judged", "not_checked")}
    _, total = scoring.score({"criteria": []}, points)
    texts = [t(lang, "legend_marks", **marks),
             t(lang, "legend_columns", passed=t(lang, "table_passed"), yes=t(lang, "table_yes"),
               no=t(lang, "table_no"), error=t(lang, "table_error"), pending=t(lang, "table_pending"),
               score=t(lang, "table_score"), total=results.fmt_points(total),
               sp_own=t(lang, "table_sp_own"), sp_ref=t(lang, "table_sp_ref"),
               sp_program=t(lang, "table_sp_program"))]
    if changes:
        texts.append(t(lang, "legend_changes", new=MARK[NEW], changed=MARK[CHANGED]))
    return [line for text in texts
            for line in textwrap.wrap(text, width=results.TERMINAL_WIDTH, subsequent_indent="  ",
                                      break_long_words=False)]


def _done_line(v: results.Verdict, points: dict[str, float], lang: str) -> str:
    got, total = scoring.score(v, points)
    if v.get("kept_error"):
        return t(lang, "done_kept", name=v["routine"], reason=v["kept_error"],
                 score=results.fmt_points(got), max_score=results.fmt_points(total))
    if not v.get("complete"):
        return t(lang, "done_error", name=v["routine"], reason=v.get("error") or "")
    key = "done_pass" if scoring.passed(v) else "done_fail"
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
