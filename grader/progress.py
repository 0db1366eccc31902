"""The terminal while a class is graded: one progress line (routines done of
total, the ones under way, the time left) redrawn in place on a terminal and
printed as plain lines when the output is a file or a pipe, and a line per
routine as it finishes.
"""

from __future__ import annotations

import shutil
import sys
import time
from typing import Callable, TextIO

from grader.messages import t
from grader.time_left import CountDown, Lanes, TimeLeft


def duration(seconds: float) -> str:
    s = int(round(max(0.0, seconds)))
    if s < 60:
        return f"{s} s"
    if s < 3600:
        return f"{s // 60} min {s % 60:02d} s"
    return f"{s // 3600} h {(s % 3600) // 60:02d} min"


class Progress:
    """Progress of TOTAL routines, of which finished() says which ended.
    running() gives the names under way. With PARTS (the parts under way,
    (key, kind) each) and LANES, the time left comes from the lengths of
    the parts (grader/time_left.py), and no part in progress raises it;
    without them, from the rate at which routines have ended, counted down
    between one end and the next. CLOCK is for tests."""

    def __init__(self, lang: str, total: int, running: Callable[[], list[str]],
                 out: TextIO | None = None, parts: Callable[[], list[tuple[str, str]]] | None = None,
                 lanes: Lanes | None = None, clock: Callable[[], float] = time.monotonic) -> None:
        self.lang, self.total, self.running = lang, total, running
        self.out = out or sys.stdout
        self.tty = self.out.isatty()
        self.count = 0
        self.clock = clock
        self.parts = parts
        self.ended: set[str] = set()
        self.by_parts = TimeLeft(total, lanes or Lanes(1, 1, False))
        self.by_rate = CountDown(total, clock())
        self.last = ""
        self.shown = False

    def seconds_left(self) -> float | None:
        """The time left now, in seconds; None while it cannot be told yet."""
        now = self.clock()
        if self.parts is None:
            return self.by_rate.left(now)
        self.by_parts.observe(now, self.parts(), self.ended)
        return self.by_parts.left(now)

    def line(self) -> str:
        names = self.running()
        running = ", ".join(names) if names else t(self.lang, "progress_none")
        seconds = self.seconds_left()
        left = t(self.lang, "progress_estimating") if seconds is None else "~" + duration(seconds)
        return t(self.lang, "progress", done=self.count, total=self.total, running=running, left=left)

    def draw(self) -> None:
        """Show the progress line: redrawn on a terminal, printed again
        elsewhere only when something but the time changed."""
        if self.total == 0:
            return
        text = self.line()
        if self.tty:
            width = shutil.get_terminal_size((100, 20)).columns
            self.out.write("\r" + text[: max(10, width - 1)] + "\x1b[K")
            self.shown = True
            self.out.flush()
        else:
            key = f"{self.count}|{text.split(';', 1)[-1]}"
            if key != self.last:
                self.last = key
                self.out.write(text + "\n")
                self.out.flush()

    def say(self, text: str) -> None:
        """Print TEXT on a line of its own, above the progress line."""
        if self.tty and self.shown:
            self.out.write("\r\x1b[K")
            self.shown = False
        self.out.write(text + "\n")
        self.out.flush()

    def finished(self, text: str, key: str | None = None) -> None:
        """A routine (KEY, as parts() names it) ended: its line, then the
        progress line again."""
        self.count += 1
        if key is not None:
            self.ended.add(key)
        self.by_rate.ended(self.clock())
        self.say(text)
        self.draw()

    def close(self) -> None:
        if self.tty and self.shown:
            self.out.write("\r\x1b[K")
            self.out.flush()
            self.shown = False
