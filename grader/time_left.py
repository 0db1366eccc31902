"""The time left of a class under way, for the progress line. It is worked out
from the parts (untimed, timed) that have ended in this run, and the parts
under way count at what is left of their expected length, never below
nothing: a part that runs long stops the count going down, but it never
raises it. So the time left falls, or stays, while the parts run, and moves
only when a part ends and teaches what parts take.
"""

from __future__ import annotations

from dataclasses import dataclass, field
from typing import Iterable

UNTIMED, TIMED = "untimed", "timed"


@dataclass(frozen=True)
class Lanes:
    """How many parts of each kind run at once, and whether the two kinds
    run together (pinned) or one after the other (alone)."""
    untimed: int
    timed: int
    together: bool


@dataclass
class TimeLeft:
    """The time left of TOTAL routines, from what observe() is told."""
    total: int
    lanes: Lanes
    running: dict[str, tuple[str, float]] = field(default_factory=dict)   # key -> kind, start
    waiting_timed: set[str] = field(default_factory=set)  # an untimed or timed part ended, more to come
    seen: set[str] = field(default_factory=set)
    done: set[str] = field(default_factory=set)
    lengths: dict[str, list[float]] = field(default_factory=lambda: {UNTIMED: [], TIMED: []})
    untimed_ends: int = 0
    followed: int = 0      # untimed parts that a timed part followed

    def observe(self, now: float, under_way: Iterable[tuple[str, str]], done: Iterable[str]) -> None:
        """Take in, at NOW, the parts UNDER_WAY ((key, kind) each) and the
        routines DONE so far (keys): a part no longer under way has ended."""
        self.done.update(done)
        current = dict(under_way)
        for key, (kind, start) in list(self.running.items()):
            if current.get(key) == kind:
                continue
            del self.running[key]
            self.lengths[kind].append(max(0.0, now - start))
            if kind == UNTIMED:
                self.untimed_ends += 1
                self.followed += key not in self.done
            if key not in self.done:
                self.waiting_timed.add(key)
        for key, kind in current.items():
            if key not in self.running:
                self.running[key] = (kind, now)
                self.seen.add(key)
                self.waiting_timed.discard(key)
        self.waiting_timed -= self.done

    def _expected(self, kind: str) -> float | None:
        got = self.lengths[kind]
        return sum(got) / len(got) if got else None

    def left(self, now: float) -> float | None:
        """Seconds left, or None while there is nothing yet to go by."""
        eu, et = self._expected(UNTIMED), self._expected(TIMED)
        share = self.followed / self.untimed_ends if self.untimed_ends else 1.0
        fresh = max(0, self.total - len(self.seen | self.done))
        in_untimed = [max(0.0, (eu or 0.0) - (now - s)) for k, s in self.running.values() if k == UNTIMED]
        in_timed = [max(0.0, (et or 0.0) - (now - s)) for k, s in self.running.values() if k == TIMED]
        if eu is None and (fresh or in_untimed):
            return None
        timed_to_come = (fresh + len(in_untimed)) * share + len(self.waiting_timed) + len(in_timed)
        if et is None and timed_to_come > 0:
            return None
        eu, et = eu or 0.0, et or 0.0
        untimed = fresh * eu + sum(in_untimed)
        timed = ((fresh + len(in_untimed)) * share + len(self.waiting_timed)) * et + sum(in_timed)
        # No routine ends before its own parts do, one after the other.
        chain = max([eu + share * et] * bool(fresh) + [u + share * et for u in in_untimed]
                    + [et] * bool(self.waiting_timed) + in_timed + [0.0])
        spread_u, spread_t = untimed / max(1, self.lanes.untimed), timed / max(1, self.lanes.timed)
        spread = max(spread_u, spread_t) if self.lanes.together else spread_u + spread_t
        return max(spread, chain)


@dataclass
class CountDown:
    """The time left when the parts cannot be seen (the routines of a Slurm
    job): the rate of the routines ended so far, worked out as each one ends
    and counted down from there until the next."""
    total: int
    start: float
    done: int = 0
    base: float | None = None
    at: float = 0.0

    def ended(self, now: float) -> None:
        self.done += 1
        self.base = (now - self.start) / self.done * (self.total - self.done)
        self.at = now

    def left(self, now: float) -> float | None:
        return None if self.base is None else max(0.0, self.base - (now - self.at))
