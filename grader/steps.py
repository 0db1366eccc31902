"""Grading one routine in three steps, each a process of its own:
  build    python3 <build_routine.py> --kit ... --routine ENTRY --out WORK/build
           inside the sandbox (only WORK/build writable, the routine's file,
           or its folder, readable, the submissions and the results hidden);
  untimed  <judge> --dir WORK/build --part untimed ... -- <sandbox prefix>
           on the host (the judge is trusted); the prefix makes WORK/run-untimed
           the only folder the routine's runners may write, WORK/build read-only,
           so that a runner cannot replace what the timed part will run;
  timed    the same with --part timed and WORK/run-timed, pinned to
           processors of its own (grader/schedule.py decides which and when).
"""

from __future__ import annotations

import argparse
import os
import random
import sys
import threading
from dataclasses import dataclass
from pathlib import Path
from typing import Any

from grader import procs, results, results_files, sandbox
from grader.interrupt import Interrupted
from grader.judge_report import read_json, read_report, read_text
from grader.judge_table import Table
from grader.kit import ROOT, Kit
from grader.messages import t
from grader.changes import Change
from grader.submissions import Class, Routine
from grader.verdict import State, make_verdict, not_judged, num

BUILD_TIMEOUT = 900.0          # seconds for building one routine (three variants)
# The judge's status when nothing failed but some criteria could not be judged
# on the processors it was given; the timed part is then tried again.
JUDGE_NOT_JUDGED = 3
TIMED_TRIES = 3
# The project's folders that hold working routines (its own, its tests',
# its benchmark's): masked in a routine's sandbox, which needs none of them
# (a routine's build reaches the contract's header in the kit's own folder),
# so that no routine can read one there, by an include or at run time.
WORKING_ROUTINES = ("search", "judge/tests", "tests", "bench")
JUDGE_TIMEOUT = 1800.0         # seconds for one part; the judge's own limits end far sooner


def printed_under(untimed: dict[str, Any] | None) -> str | None:
    """The criterion of the untimed part's report UNTIMED that failed
    because buscar printed (writes_nothing, which nothing else fails);
    None when none did."""
    for c in (untimed or {}).get("criteria", []):
        if isinstance(c, dict) and c.get("id") == "writes_nothing" and c.get("status") == "fail":
            return "writes_nothing"
    return None


@dataclass(frozen=True)
class Setup:
    """Everything a grading checked before it began."""
    kit: Kit
    jid: str                      # the judge's fingerprint (grader/kit.py)
    table: Table                  # the judge's criteria and inputs
    schema: dict[str, Any]        # what the judge's reports hold to
    points: dict[str, float]
    klass: Class
    use_sandbox: bool


class Grader:
    """Grades routines of one class into one results folder."""

    def __init__(self, opts: argparse.Namespace, setup: Setup) -> None:
        self.opts, self.setup = opts, setup
        self.kit, self.jid, self.points, self.klass = setup.kit, setup.jid, setup.points, setup.klass
        self.lang: str = opts.lang
        self.subs: Path = opts.submissions.resolve()
        self.out: Path = opts.out.resolve()
        self.states: dict[str, State] = {}
        self.lock = threading.Lock()
        # The routines new or changed since the last run (grader/changes.py).
        self.changes: dict[str, Change] = {}

    def work(self, r: Routine) -> Path:
        return self.out / ".work" / r.safe

    def _prefix(self, workdir: Path, readable: list[Path], uid: int) -> list[str]:
        """The sandbox prefix for a routine's untrusted steps ([] without sandbox)."""
        if not self.setup.use_sandbox:
            return []
        if self.kit.folder != ROOT and ROOT not in self.kit.folder.parents:
            readable = readable + [self.kit.folder]
        return sandbox.prefix(project=ROOT, workdir=workdir, readable=readable,
                              hide=[self.subs, self.out, *(ROOT / d for d in WORKING_ROUTINES)],
                              limits=sandbox.Limits(), uid=uid)

    def step_untimed(self, r: Routine, cpus: tuple[int, ...] | None) -> bool:
        """Build R and run its untimed part on CPUS. True when a timed part
        must follow. Never raises but procs.Stopped or Interrupted."""
        st = State(seed=self.opts.seed if self.opts.seed is not None else random.randrange(1, 2**31),
                   uid=sandbox.new_uid(), hidden=[str(self.out), str(self.subs), str(ROOT)])
        with self.lock:
            self.states[r.safe] = st
        try:
            return self._built(r, st, cpus) and self._judge(st, "untimed", cpus, self.work(r))
        except (procs.Stopped, Interrupted):
            # A stop, or the signal that began it, is the run's, not a fault.
            raise
        except Exception as e:  # a fault of the grader's: this routine is not graded
            st.error = f"{type(e).__name__}: {e}"
            return False

    def _built(self, r: Routine, st: State, cpus: tuple[int, ...] | None) -> bool:
        """Build R into WORK/build; True when it built and uses no names it must not."""
        assert r.entry is not None
        work = self.work(r)
        sandbox.remove_tree(work)
        bdir = work / "build"
        bdir.mkdir(parents=True)
        # A folder is readable whole: the headers beside its C++ file with it.
        source = r.entry.resolve()
        pre = self._prefix(bdir, [source], st.uid)
        py = "python3" if pre else sys.executable
        argv = pre + [py, str(self.kit.build_script), "--kit", str(self.kit.kit_json),
                      "--routine", str(source), "--out", str(bdir), "--lang", self.lang]
        log = work / "build-run.log"
        done = procs.run(argv, log=log, timeout=BUILD_TIMEOUT, cpus=cpus, cwd=bdir)
        st.seconds += done.seconds
        st.steps["build"] = round(done.seconds, 1)
        st.logs.append(("build", (read_text(bdir / "build.log") or read_text(log))))
        b = read_json(bdir / "build.json")
        if done.timed_out:
            st.error = t(self.lang, "build_timeout", seconds=int(BUILD_TIMEOUT))
            return False
        if done.status == 2 or b is None or not isinstance(b.get("compiles"), bool):
            st.error = t(self.lang, "build_failed", status=done.status)
            st.logs.append(("build (grader)", read_text(log)))
            return False
        st.build = b
        return bool(b["compiles"]) and b.get("names_ok") is True

    def step_timed(self, r: Routine, cpus: tuple[int, ...] | None) -> bool:
        """R's timed part on its lane; True when it must run again later.
        The judge may find the lane giving too little to judge speed (a
        machine busy with other work): the part then goes to the back of the
        queue, up to TIMED_TRIES tries in all; after that the routine is not
        graded to the end, and the next run grades it again."""
        st = self.states[r.safe]
        try:
            st.timed_tries += 1
            if not self._judge(st, "timed", cpus, self.work(r)) or not not_judged(st.parts.get("timed")):
                return False
            if st.timed_tries < TIMED_TRIES:
                return True
            capacity = num((st.parts.get("timed") or {}).get("capacity"))
            st.error = t(self.lang, "timed_not_judged", tries=TIMED_TRIES,
                         capacity=f"{capacity:.2f}" if capacity is not None else "?")
        except (procs.Stopped, Interrupted):
            # A stop, or the signal that began it, is the run's, not a fault.
            raise
        except Exception as e:
            st.error = f"{type(e).__name__}: {e}"
        return False

    def _judge(self, st: State, part: str, cpus: tuple[int, ...] | None, work: Path) -> bool:
        """Run the judge's PART on WORK/build; True when it gave a usable verdict.
        Each part's runs get an empty folder of their own to write in, so
        that nothing the untimed runs leave (answers worked out ahead, say)
        reaches the timed ones."""
        rdir = work / f"run-{part}"
        sandbox.remove_tree(rdir)
        rdir.mkdir()
        pre = self._prefix(rdir, [work / "build"], st.uid)
        out = work / f"{part}.json"
        out.unlink(missing_ok=True)
        argv = [str(self.kit.judge), "--dir", str(work / "build"), "--part", part, "--json", str(out),
                "--lang", self.lang, "--seed", str(st.seed)]
        # One printf is one fault, though the parts run apart: the timed one
        # is told where the untimed one found buscar printing.
        printed = printed_under(st.parts.get("untimed")) if part == "timed" else None
        if printed is not None:
            argv += ["--printed-under", printed]
        if pre:
            argv += ["--", *pre]
        log = work / f"judge-{part}.log"
        done = procs.run(argv, log=log, timeout=JUDGE_TIMEOUT, cpus=cpus, cwd=ROOT)
        st.seconds += done.seconds
        st.steps[part] = round(done.seconds, 1)
        st.steps[f"{part}_cpus"] = len(cpus) if cpus is not None else len(os.sched_getaffinity(0))
        st.logs.append((f"judge ({part})", read_text(log)))
        return self._report(st, part, done, out)

    def _report(self, st: State, part: str, done: procs.Finished, out: Path) -> bool:
        """Keep the JSON in OUT as the report of PART when the judge ended as it
        may and the report holds to the schema and the table; else say why in ST."""
        if done.timed_out:
            st.error = t(self.lang, "judge_timeout", seconds=int(JUDGE_TIMEOUT))
            return False
        data, problems = read_report(out, part, self.setup.schema, self.setup.table)
        if done.status not in (0, 1, JUDGE_NOT_JUDGED) or data is None or problems:
            if problems:   # for the instructor's record: the student sees "the judge failed"
                st.logs.append((f"judge ({part})", "\n".join(["report.schema.json:", *problems])))
            st.error = t(self.lang, "judge_failed", status=done.status)
            return False
        st.parts[part] = data
        return True

    def finish(self, r: Routine) -> results.Verdict:
        """Write R's results files (atomically) and return its verdict. A
        grading that could not finish never replaces a finished verdict of
        the same file (a busy machine, --again): that one stands, marked
        with why it was not replaced (kept_error, for the terminal only),
        and its files stay as they are, so the next run grades it again."""
        st = self.states.get(r.safe)
        v = make_verdict(r, st, self.lang, self.jid, self.setup.table)
        if not v["complete"]:
            old = results_files.load_verdict(self.out, r.safe)
            if old is not None and old.get("complete") and old.get("sha256") == r.sha256 \
                    and old.get("routine") == r.name:
                return dict(old, kept_error=v.get("error") or "")
        logs: list[tuple[str, str]] = []
        for part in ("untimed", "timed"):
            for c in (st.parts.get(part, {}).get("criteria", []) if st else []):
                if isinstance(c, dict) and c.get("log"):
                    logs.append((str(c.get("id")), str(c["log"])))
        logs += st.logs if st else []
        results_files.write_routine(self.out, v, self.points, self.lang, logs)
        if v["complete"]:
            sandbox.remove_tree(self.work(r))
        return v
