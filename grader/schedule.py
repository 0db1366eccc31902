"""Which processors each part of each routine runs on, and when.

Every routine has an untimed part (build + the judge's untimed criteria) and,
unless it did not build, a timed part (parallelism + program). Timed parts
measure speed, so they never share a processor with anything:
  - "pinned" (4 processors or more): each timed part gets TIMED_CPUS
    processors of its own (from 6 processors up, else 2), disjoint from
    every other running part; untimed parts get UNTIMED_CPUS processors of
    their own each, from the rest. While untimed work remains, one
    processor's worth is kept for it, so both kinds progress; a timed part
    that is ready and allowed waits for processors ahead of new untimed parts.
  - "alone" (fewer than 4): a timed part runs only when nothing else runs, on
    every processor; untimed parts run together (at most --jobs), unpinned.
The timed part of a routine gets the same number of processors whatever the
size of the class, so that its verdict does not depend on the class.
"""

from __future__ import annotations

import queue
import threading
from dataclasses import dataclass, field
from typing import Callable, Generic, Sequence, TypeVar

UNTIMED_CPUS = 1
PINNED_FROM = 4
# Processors of each timed part where there are enough: eight workers on
# three reach a speedup near 2.9, far enough above the 1.5 asked for that a
# busy machine does not change a verdict, while 15 processors hold four
# timed parts at once (four processors each would hold three).
TIMED_CPUS = 3


@dataclass(frozen=True)
class Plan:
    mode: str                 # "pinned" or "alone"
    cpus: tuple[int, ...]     # every processor the grader may use
    timed_cpus: int           # processors of each timed part
    untimed_cpus: int         # processors of each untimed part (pinned mode)
    jobs: int                 # most untimed parts at once

    def max_timed(self, untimed_left: bool) -> int:
        """Most timed parts at once: in pinned mode as many as fit, leaving
        UNTIMED_CPUS for untimed work while some is left; 1 when alone."""
        if self.mode == "alone":
            return 1
        room = len(self.cpus) - (self.untimed_cpus if untimed_left else 0)
        return max(1, room // self.timed_cpus)


def make_plan(cpus: Sequence[int], jobs: int | None) -> Plan:
    """The plan for CPUS (the grader's affinity) and JOBS (None: one per
    processor)."""
    cpus = tuple(sorted(set(cpus)))
    n = len(cpus)
    jobs = max(1, jobs if jobs is not None else n)
    if n < PINNED_FROM:
        return Plan("alone", cpus, n, n, jobs)
    return Plan("pinned", cpus, TIMED_CPUS if n >= 2 * TIMED_CPUS else 2, UNTIMED_CPUS, jobs)


@dataclass
class Scheduler:
    """The processors in use, and the choice of what starts next. Pure
    bookkeeping: no processes, so that it can be tested by simulation."""
    plan: Plan
    free: list[int] = field(default_factory=list)
    running_timed: int = 0
    running_untimed: int = 0

    def __post_init__(self) -> None:
        self.free = list(self.plan.cpus)

    def _take(self, k: int) -> tuple[int, ...]:
        got, self.free = tuple(self.free[:k]), self.free[k:]
        return got

    def pick(self, untimed_waiting: int, timed_waiting: int) -> list[tuple[str, tuple[int, ...] | None]]:
        """What to start now, given how many parts of each kind are ready:
        a list of (kind, cpus) with kind "timed" or "untimed"; cpus None
        means unpinned (alone mode, untimed). The processors returned are
        taken until release()."""
        p = self.plan
        starts: list[tuple[str, tuple[int, ...] | None]] = []
        if p.mode == "alone":
            if self.running_timed:
                return starts
            if timed_waiting:
                if self.running_untimed == 0:
                    self.running_timed += 1
                    starts.append(("timed", self._take(len(self.free))))
                return starts
            while untimed_waiting > len(starts) and self.running_untimed < p.jobs:
                self.running_untimed += 1
                starts.append(("untimed", None))
            return starts
        untimed_left = untimed_waiting > 0 or self.running_untimed > 0
        limit = p.max_timed(untimed_left)
        while timed_waiting > 0 and self.running_timed < limit and len(self.free) >= p.timed_cpus:
            timed_waiting -= 1
            self.running_timed += 1
            starts.append(("timed", self._take(p.timed_cpus)))
        reserve = p.timed_cpus if timed_waiting > 0 and self.running_timed < limit else 0
        while (untimed_waiting > 0 and self.running_untimed < p.jobs
               and len(self.free) - reserve >= p.untimed_cpus):
            untimed_waiting -= 1
            self.running_untimed += 1
            starts.append(("untimed", self._take(p.untimed_cpus)))
        return starts

    def release(self, kind: str, cpus: tuple[int, ...] | None) -> None:
        """Give back what pick() handed out for a part that ended."""
        if kind == "timed":
            self.running_timed -= 1
        else:
            self.running_untimed -= 1
        if cpus:
            self.free = sorted(self.free + list(cpus))


T = TypeVar("T")


class PartPool(Generic[T]):
    """Runs every item's untimed part, then (when it asks for one) its timed
    part, in threads, as the Scheduler decides.

    untimed(item, cpus) -> bool: True when a timed part must follow.
    timed(item, cpus) -> bool: True when it must run again later (it goes to
    the back of the timed queue).
    finished(item) is called in the calling thread, one item at a time, as
    each item ends; tick() is called at least every second and after each
    change. The part functions must not raise (an exception stops the run
    and is raised again from run()).
    """

    def __init__(self, plan: Plan, untimed: Callable[[T, tuple[int, ...] | None], bool],
                 timed: Callable[[T, tuple[int, ...] | None], bool],
                 finished: Callable[[T], None], tick: Callable[[], None]) -> None:
        self.sched = Scheduler(plan)
        self.untimed, self.timed, self.finished, self.tick = untimed, timed, finished, tick
        self.running: dict[int, tuple[T, str]] = {}   # id(thread slot) -> item, kind

    def run(self, items: Sequence[T]) -> None:
        events: queue.Queue = queue.Queue()
        waiting_untimed = list(items)
        waiting_timed: list[T] = []
        busy = 0
        slot = 0

        def work(n: int, item: T, kind: str, cpus: tuple[int, ...] | None) -> None:
            try:
                more = self.untimed(item, cpus) if kind == "untimed" else (self.timed(item, cpus) or False)
                events.put((n, item, kind, cpus, bool(more), None))
            except BaseException as e:  # handed to the main thread
                events.put((n, item, kind, cpus, False, e))

        while waiting_untimed or waiting_timed or busy:
            for kind, cpus in self.sched.pick(len(waiting_untimed), len(waiting_timed)):
                item = (waiting_timed if kind == "timed" else waiting_untimed).pop(0)
                slot += 1
                self.running[slot] = (item, kind)
                busy += 1
                threading.Thread(target=work, args=(slot, item, kind, cpus), daemon=True).start()
            self.tick()
            try:
                n, item, kind, cpus, more, err = events.get(timeout=1.0)
            except queue.Empty:
                continue
            busy -= 1
            del self.running[n]
            self.sched.release(kind, cpus)
            if err is not None:
                raise err
            if more:
                waiting_timed.append(item)
            else:
                self.finished(item)

    def under_way(self) -> list[tuple[T, str]]:
        return list(self.running.values())


def simulate(plan: Plan, parts: Sequence[tuple[float, float]]
             ) -> tuple[float, list[tuple[float, float, str, tuple[int, ...] | None]]]:
    """The makespan of PARTS ((untimed seconds, timed seconds) per routine,
    as measured with the processors the plan gives) under PLAN, and the
    intervals (start, end, kind, cpus) each part ran in. Timed seconds 0
    means no timed part. For tests and for sizing the plan."""
    sched = Scheduler(plan)
    now = 0.0
    waiting_u = list(range(len(parts)))
    waiting_t: list[int] = []
    running: list[tuple[float, int, str, tuple[int, ...] | None]] = []
    log = []
    while waiting_u or waiting_t or running:
        for kind, cpus in sched.pick(len(waiting_u), len(waiting_t)):
            i = (waiting_t if kind == "timed" else waiting_u).pop(0)
            d = parts[i][1] if kind == "timed" else parts[i][0]
            running.append((now + d, i, kind, cpus))
            log.append([now, now + d, kind, cpus])
        running.sort(key=lambda r: r[0])
        end, i, kind, cpus = running.pop(0)
        now = end
        sched.release(kind, cpus)
        if kind == "untimed" and parts[i][1] > 0:
            waiting_t.append(i)
    return now, [tuple(x) for x in log]  # type: ignore[misc]
