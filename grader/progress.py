# The terminal while a class is graded: one progress line (routines done of
# total, the ones under way, the time left) redrawn in place on a terminal and
# printed as plain lines when the output is a file or a pipe, and a line per
# routine as it finishes.
from __future__ import annotations

import shutil
import sys
import time
from typing import Callable, TextIO

from grader.messages import t


def duration(seconds: float) -> str:
    s = int(round(max(0.0, seconds)))
    if s < 60:
        return f"{s} s"
    if s < 3600:
        return f"{s // 60} min {s % 60:02d} s"
    return f"{s // 3600} h {(s % 3600) // 60:02d} min"


class Progress:
    """Progress of TOTAL routines, of which done() says how many ended.
    running() gives the names under way. The time left is estimated from the
    rate at which routines have ended so far in this run."""

    def __init__(self, lang: str, total: int, running: Callable[[], list[str]],
                 out: TextIO | None = None) -> None:
        self.lang, self.total, self.running = lang, total, running
        self.out = out or sys.stdout
        self.tty = self.out.isatty()
        self.count = 0
        self.start = time.monotonic()
        self.last = ""
        self.shown = False

    def line(self) -> str:
        names = self.running()
        running = ", ".join(names) if names else t(self.lang, "progress_none")
        if self.count == 0:
            left = t(self.lang, "progress_estimating")
        else:
            rate = (time.monotonic() - self.start) / self.count
            left = "~" + duration(rate * (self.total - self.count))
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

    def finished(self, text: str) -> None:
        self.count += 1
        self.say(text)
        self.draw()

    def close(self) -> None:
        if self.tty and self.shown:
            self.out.write("\r\x1b[K")
            self.out.flush()
            self.shown = False
