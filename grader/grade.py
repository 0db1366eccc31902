# The class grader: grades every routine of a submissions folder with the
# trusted judge, the students' code always inside the sandbox, and writes each
# routine's results as soon as it is graded, so that an interrupted run loses
# only the routines under way and the same command goes on where it stopped.
#
# Each routine goes through three steps, each a process of its own:
#   build    python3 <build_routine.py> --kit ... --routine FILE --out WORK/build
#            inside the sandbox (only WORK/build writable, the routine's file
#            readable, the submissions and the results hidden);
#   untimed  <judge> --dir WORK/build --part untimed ... -- <sandbox prefix>
#            on the host (the judge is trusted); the prefix makes WORK/run-untimed
#            the only folder the routine's runners may write, WORK/build read-only,
#            so that a runner cannot replace what the timed part will run;
#   timed    the same with --part timed and WORK/run-timed, pinned to
#            processors of its own (grader/schedule.py decides which and when).
#
# Where the kit lives: build/grader/judge/{judge,kit.json} and
# judge/build_routine.py. The environment variable BUSCAR_GRADER_KIT, when
# set, names a folder holding all three (judge, kit.json, build_routine.py)
# instead; the tests use it to put a fake judge in, and the grader then never
# builds the kit itself.
from __future__ import annotations

import argparse
import errno
import hashlib
import importlib
import inspect
import json
import os
import random
import re
import shutil
import signal
import sys
import threading
from dataclasses import dataclass, field
from pathlib import Path
from typing import Any, Callable, Sequence

from grader import procs, results, sandbox
from grader.messages import DEFAULT_LANG, LANGS, t
from grader.points import CRITERIA, JUDGE_CRITERIA, KEPT_NAME, PointsError, dump, load
from grader.progress import Progress
from grader.schedule import TIMED_CPUS, Runner, make_plan
from grader.submissions import Class, Routine, read_class

ROOT = Path(__file__).resolve().parent.parent
KIT_ENV = "BUSCAR_GRADER_KIT"
KIT_DIR = ROOT / "build" / "grader" / "judge"
BUILD_TIMEOUT = 900.0          # seconds for building one routine (three variants)
# The judge's status when nothing failed but some criteria could not be judged
# on the processors it was given; the timed part is then tried again.
JUDGE_NOT_JUDGED = 3
TIMED_TRIES = 3
JUDGE_TIMEOUT = 1800.0         # seconds for one part; the judge's own limits end far sooner
KIT_BUILD_TIMEOUT = 3600.0
SLURM_CPUS = TIMED_CPUS        # processors of each Slurm task: a local timed part's


KIND = {"untimed": "kind_untimed", "timed": "kind_timed"}


class UsageError(Exception):
    """Bad usage or input: the run stops with status 2 and this message."""


# ---------------------------------------------------------------- the kit

@dataclass(frozen=True)
class Kit:
    judge: Path
    kit_json: Path
    build_script: Path
    folder: Path          # made readable in the sandbox when outside the project
    own: bool             # the grader may build it (not a BUSCAR_GRADER_KIT folder)


def find_kit() -> Kit:
    """The kit the environment names (BUSCAR_GRADER_KIT), else the project's."""
    other = os.environ.get(KIT_ENV)
    if other:
        d = Path(other).resolve()
        return Kit(d / "judge", d / "kit.json", d / "build_routine.py", d, own=False)
    return Kit(KIT_DIR / "judge", KIT_DIR / "kit.json", ROOT / "judge" / "build_routine.py",
               KIT_DIR, own=True)


def kit_ready(kit: Kit) -> bool:
    return kit.judge.is_file() and os.access(kit.judge, os.X_OK) and kit.kit_json.is_file() \
        and kit.build_script.is_file()


def ensure_kit(kit: Kit, log: Path, lang: str, say: Callable[[str], None]) -> None:
    """Make sure KIT is there: build the project's with its CMake preset when
    a piece is missing (output to LOG). Raises UsageError when it cannot."""
    if kit_ready(kit):
        return
    if kit.own:
        say(t(lang, "note_building_judge"))
        for argv in (["cmake", "--preset", "grader"], ["cmake", "--build", "--preset", "grader"]):
            done = procs.run(argv, log=log, timeout=KIT_BUILD_TIMEOUT, cwd=ROOT)
            if done.status != 0:
                break
    if not kit_ready(kit):
        raise UsageError(t(lang, "usage_judge_build", log=log))


def _kit_files(data: Any) -> list[Path]:
    """The existing files that kit.json's DATA names (objects, libraries),
    anywhere in it: a rebuilt runner object changes the verdicts even when
    kit.json reads the same."""
    if isinstance(data, dict):
        return [p for v in data.values() for p in _kit_files(v)]
    if isinstance(data, list):
        return [p for v in data for p in _kit_files(v)]
    if isinstance(data, str) and data.startswith("/") and len(data) < 4096:
        p = Path(data)
        try:
            return [p] if p.is_file() else []
        except OSError:
            return []
    return []


def judge_id(kit: Kit) -> str:
    """A fingerprint of the judge, the kit (kit.json and the files it names)
    and the build script: a verdict made by another judge is graded again."""
    h = hashlib.sha256()
    files = [kit.judge, kit.kit_json, kit.build_script]
    try:
        files += sorted(set(_kit_files(json.loads(kit.kit_json.read_text(encoding="utf-8")))))
    except ValueError:
        pass
    for p in files:
        h.update(str(p).encode() + b"\0" + hashlib.sha256(p.read_bytes()).digest())
    return h.hexdigest()[:16]


# ---------------------------------------------------------------- options

def _lang_of(argv: Sequence[str]) -> str:
    """The --lang that ARGV asks for, read before parsing so that the parser's
    own messages speak it; the default when it is missing or unknown."""
    for i, arg in enumerate(argv):
        value = argv[i + 1] if arg == "--lang" and i + 1 < len(argv) else \
            arg[len("--lang="):] if arg.startswith("--lang=") else None
        if value in LANGS:
            return value
    return DEFAULT_LANG


# argparse's own messages, and the sentence of each in the grader's table.
_ARGPARSE = [
    (re.compile(r"the following arguments are required: (?P<args>.*)"), "argparse_required"),
    (re.compile(r"unrecognized arguments: (?P<args>.*)"), "argparse_unrecognized"),
    (re.compile(r"argument (?P<arg>\S+): invalid choice: (?P<value>.*) \(choose from (?P<choices>.*)\)"),
     "argparse_choice"),
    (re.compile(r"argument (?P<arg>\S+): invalid \w+ value: (?P<value>.*)"), "argparse_invalid"),
    (re.compile(r"argument (?P<arg>\S+): expected one argument"), "argparse_expected"),
    (re.compile(r"ambiguous option: (?P<arg>\S+) could match (?P<choices>.*)"), "argparse_ambiguous"),
]


class _Parser(argparse.ArgumentParser):
    """argparse speaking the grading language: its usage line, headings and
    errors come from the grader's table of sentences."""

    def __init__(self, lang: str) -> None:
        prefix = t(lang, "argparse_usage")

        class Formatter(argparse.HelpFormatter):
            def add_usage(self, usage: Any, actions: Any, groups: Any, prefix_: Any = None) -> None:
                super().add_usage(usage, actions, groups, prefix if prefix_ is None else prefix_)

        super().__init__(prog="grade", description=t(lang, "help_description"), add_help=False,
                         formatter_class=Formatter)
        self.lang = lang
        self._positionals.title = t(lang, "argparse_positionals")
        self._optionals.title = t(lang, "argparse_options")

    def error(self, message: str) -> Any:
        for pattern, key in _ARGPARSE:
            m = pattern.fullmatch(message)
            if m:
                message = t(self.lang, key, **m.groupdict())
                break
        self.print_usage(sys.stderr)
        self.exit(2, f"{self.prog}: {message}\n")


def parse_args(argv: Sequence[str]) -> argparse.Namespace:
    lang = _lang_of(argv)
    h = lambda key: t(lang, key)
    p = _Parser(lang)
    p.add_argument("submissions", type=Path, metavar="SUBMISSIONS", help=h("help_submissions"))
    p.add_argument("-h", "--help", action="help", help=h("help_help"))
    p.add_argument("--out", type=Path, required=True, metavar="RESULTS", help=h("help_out"))
    p.add_argument("--jobs", type=int, default=None, metavar="N", help=h("help_jobs"))
    p.add_argument("--points", default=None, metavar="FILE", help=h("help_points"))
    p.add_argument("--lang", choices=LANGS, default=DEFAULT_LANG, help=h("help_lang"))
    p.add_argument("--again", action="store_true", help=h("help_again"))
    p.add_argument("--only", action="append", default=[], metavar="NAME", help=h("help_only"))
    p.add_argument("--no-sandbox", action="store_true", help=h("help_no_sandbox"))
    p.add_argument("--seed", type=int, default=None, metavar="N", help=h("help_seed"))
    p.add_argument("--slurm", action="store_true", help=h("help_slurm"))
    p.add_argument("--partition", default=None, metavar="P", help=h("help_partition"))
    p.add_argument("--account", default=None, metavar="A", help=h("help_account"))
    p.add_argument("--time-limit", default=None, metavar="T", help=h("help_time_limit"))
    p.add_argument("--exclusive", action="store_true", help=h("help_exclusive"))
    # The mode of a Slurm task: grade the routine at this index, nothing else.
    p.add_argument("--one", action="store_true", help=argparse.SUPPRESS)
    p.add_argument("--routine-index", type=int, default=None, help=argparse.SUPPRESS)
    a = p.parse_args(list(argv))
    if a.jobs is not None and a.jobs < 1:
        p.error(t(lang, "usage_jobs", value=a.jobs))
    if a.one and a.routine_index is None:
        p.error(t(lang, "usage_one_needs_index"))
    if a.again and a.only:
        p.error(t(lang, "usage_again_and_only"))
    # "default": the defaults, whatever the results folder keeps.
    a.default_points = a.points == "default"
    a.points = None if a.points is None or a.default_points else Path(a.points)
    if a.seed is None and os.environ.get("BUSCAR_SEED", "").strip().isdigit():
        a.seed = int(os.environ["BUSCAR_SEED"])   # as the judge itself would take it
    return a


# ---------------------------------------------------------------- grading one routine

@dataclass
class State:
    """What the steps of one routine found so far."""
    seed: int | None
    uid: int = 0                  # the sandbox's uid for every step of this routine
    seconds: float = 0.0
    steps: dict[str, float] = field(default_factory=dict)   # wall seconds of each step
    build: dict[str, Any] | None = None
    parts: dict[str, dict[str, Any]] = field(default_factory=dict)
    error: str | None = None      # why grading did not finish
    logs: list[tuple[str, str]] = field(default_factory=list)
    hidden: list[str] = field(default_factory=list)   # folders no student may see named
    timed_tries: int = 0          # runs of the timed part so far


def _read_json(path: Path) -> dict[str, Any] | None:
    try:
        data = json.loads(path.read_text(encoding="utf-8"))
    except (OSError, ValueError):
        return None
    return data if isinstance(data, dict) else None


def _read_text(path: Path) -> str:
    try:
        return path.read_text(encoding="utf-8", errors="replace")
    except OSError:
        return ""


class Grader:
    """Grades routines of one class into one results folder."""

    def __init__(self, opts: argparse.Namespace, kit: Kit, jid: str, points: dict[str, float],
                 klass: Class, use_sandbox: bool) -> None:
        self.opts, self.kit, self.jid, self.points = opts, kit, jid, points
        self.klass, self.use_sandbox = klass, use_sandbox
        self.lang: str = opts.lang
        self.subs: Path = opts.submissions.resolve()
        self.out: Path = opts.out.resolve()
        self.states: dict[str, State] = {}
        self.lock = threading.Lock()

    def work(self, r: Routine) -> Path:
        return self.out / ".work" / r.safe

    # -- sandbox

    def _prefix(self, r: Routine, workdir: Path, readable: list[Path], uid: int) -> list[str]:
        """The sandbox prefix for R's untrusted steps ([] without sandbox)."""
        if not self.use_sandbox:
            return []
        if self.kit.folder != ROOT and ROOT not in self.kit.folder.parents:
            readable = readable + [self.kit.folder]
        return sandbox.prefix(project=ROOT, workdir=workdir, readable=readable,
                              hide=[self.subs, self.out], limits=sandbox.Limits(), uid=uid)

    # -- steps

    def step_untimed(self, r: Routine, cpus: tuple[int, ...] | None) -> bool:
        """Build R and run its untimed part on CPUS. True when a timed part
        must follow. Never raises but procs.Stopped."""
        st = State(seed=self.opts.seed if self.opts.seed is not None else random.randrange(1, 2**31),
                   uid=sandbox.new_uid(), hidden=[str(self.out), str(self.subs), str(ROOT)])
        with self.lock:
            self.states[r.safe] = st
        try:
            return self._untimed(r, st, cpus)
        except procs.Stopped:
            raise
        except Exception as e:  # a fault of the grader's: this routine is not graded
            st.error = f"{type(e).__name__}: {e}"
            return False

    def _untimed(self, r: Routine, st: State, cpus: tuple[int, ...] | None) -> bool:
        assert r.source is not None
        work = self.work(r)
        shutil.rmtree(work, ignore_errors=True)
        bdir = work / "build"
        bdir.mkdir(parents=True)
        source = r.source.resolve()
        pre = self._prefix(r, bdir, [source], st.uid)
        py = "python3" if pre else sys.executable
        argv = pre + [py, str(self.kit.build_script), "--kit", str(self.kit.kit_json),
                      "--routine", str(source), "--out", str(bdir), "--lang", self.lang]
        log = work / "build-run.log"
        done = procs.run(argv, log=log, timeout=BUILD_TIMEOUT, cpus=cpus, cwd=bdir)
        st.seconds += done.seconds
        st.steps["build"] = round(done.seconds, 1)
        st.logs.append(("build", (_read_text(bdir / "build.log") or _read_text(log))))
        b = _read_json(bdir / "build.json")
        if done.timed_out:
            st.error = t(self.lang, "build_timeout", seconds=int(BUILD_TIMEOUT))
            return False
        if done.status == 2 or b is None or not isinstance(b.get("compiles"), bool):
            st.error = t(self.lang, "build_failed", status=done.status)
            st.logs.append(("build (grader)", _read_text(log)))
            return False
        st.build = b
        if not b["compiles"] or b.get("names_ok") is not True:
            return False
        return self._judge(r, st, "untimed", cpus, work, bdir)

    def step_timed(self, r: Routine, cpus: tuple[int, ...] | None) -> bool:
        """R's timed part on its lane; True when it must run again later.
        The judge may find the lane giving too little to judge speed (a
        machine busy with other work): the part then goes to the back of the
        queue, up to TIMED_TRIES tries in all; after that the routine is not
        graded to the end, and the next run grades it again."""
        st = self.states[r.safe]
        try:
            work = self.work(r)
            st.timed_tries += 1
            if not self._judge(r, st, "timed", cpus, work, work / "build"):
                return False
            timed = st.parts.get("timed")
            if not _not_judged(timed):
                return False
            if st.timed_tries < TIMED_TRIES:
                return True
            capacity = _num((timed or {}).get("capacity"))
            st.error = t(self.lang, "timed_not_judged", tries=TIMED_TRIES,
                         capacity=f"{capacity:.2f}" if capacity is not None else "?")
        except procs.Stopped:
            raise
        except Exception as e:
            st.error = f"{type(e).__name__}: {e}"
        return False

    def _judge(self, r: Routine, st: State, part: str, cpus: tuple[int, ...] | None,
               work: Path, bdir: Path) -> bool:
        """Run the judge's PART for R; True when it gave a usable verdict.
        Each part's runs get an empty folder of their own to write in, so
        that nothing the untimed runs leave (answers worked out ahead, say)
        reaches the timed ones."""
        rdir = work / f"run-{part}"
        shutil.rmtree(rdir, ignore_errors=True)
        rdir.mkdir()
        pre = self._prefix(r, rdir, [bdir], st.uid)
        out = work / f"{part}.json"
        out.unlink(missing_ok=True)
        argv = [str(self.kit.judge), "--dir", str(bdir), "--part", part, "--json", str(out),
                "--lang", self.lang, "--seed", str(st.seed)]
        if pre:
            argv += ["--", *pre]
        log = work / f"judge-{part}.log"
        done = procs.run(argv, log=log, timeout=JUDGE_TIMEOUT, cpus=cpus, cwd=ROOT)
        st.seconds += done.seconds
        st.steps[part] = round(done.seconds, 1)
        st.steps[f"{part}_cpus"] = len(cpus) if cpus is not None else len(os.sched_getaffinity(0))
        st.logs.append((f"judge ({part})", _read_text(log)))
        data = _read_json(out)
        if done.timed_out:
            st.error = t(self.lang, "judge_timeout", seconds=int(JUDGE_TIMEOUT))
            return False
        if (done.status not in (0, 1, JUDGE_NOT_JUDGED) or data is None
                or not isinstance(data.get("criteria"), list)):
            st.error = t(self.lang, "judge_failed", status=done.status)
            return False
        st.parts[part] = data
        return True

    # -- the verdict

    def verdict(self, r: Routine) -> results.Verdict:
        """R's verdict record from what its steps found."""
        st = self.states.get(r.safe)
        return make_verdict(r, st, self.lang, self.jid)

    def finish(self, r: Routine) -> results.Verdict:
        """Write R's results files (atomically) and return its verdict."""
        v = self.verdict(r)
        st = self.states.get(r.safe)
        logs: list[tuple[str, str]] = []
        for part in ("untimed", "timed"):
            for c in (st.parts.get(part, {}).get("criteria", []) if st else []):
                if isinstance(c, dict) and c.get("log"):
                    logs.append((str(c.get("id")), str(c["log"])))
        logs += st.logs if st else []
        results.write_routine(self.out, v, self.points, self.lang, logs)
        if v["complete"]:
            shutil.rmtree(self.work(r), ignore_errors=True)
        return v


def _criterion(cid: str, status: str, sentence: str | None, log: str = "") -> dict[str, Any]:
    c: dict[str, Any] = {"id": cid, "status": status, "sentence": sentence or None}
    if log:
        c["log"] = log
    return c


# An absolute path of two parts or more, up to a blank, a colon or a quote.
_PATH = re.compile(r"(?<![\w.~])/(?:[^\s/:'\"()<>\[\],;]+/)+([^\s/:'\"()<>\[\],;]*)")


def for_student(text: str, r: Routine, hidden: Sequence[str]) -> str:
    """TEXT with the paths of the instructor's machine reduced to file names:
    the routine's own file to its name, the HIDDEN folders (results,
    submissions, project: their names may hold blanks) cut off, and then any
    absolute path to its last part."""
    if r.source is not None:
        text = text.replace(str(r.source.resolve()), r.source.name).replace(str(r.source), r.source.name)
    for folder in sorted(hidden, key=len, reverse=True):
        text = text.replace(folder.rstrip("/") + "/", "/")
    return _PATH.sub(lambda m: m.group(1), text)


def make_verdict(r: Routine, st: State | None, lang: str, jid: str) -> results.Verdict:
    """The verdict record of R (see grader/results.py) from ST, what its steps
    found (None: nothing ran). A routine that cannot be built, or that uses
    names it must not, fails every criterion: the judge never runs it. A
    grading that did not finish (ST.error, or a criterion the judge did not
    report) is marked incomplete, so that the next run grades it again."""
    crit: dict[str, dict[str, Any]] = {}
    complete = True
    error = st.error if st else None
    speed: dict[str, Any] = {"speedup_own": None, "speedup_ref": None, "program_speedup": None}
    if r.problem is not None:
        crit["compiles"] = _criterion("compiles", "fail", r.problem)
        rest = t(lang, "not_run_bad_input")
    elif st is None or st.build is None:
        complete = False
        error = error or t(lang, "not_finished")
        rest = t(lang, "not_run_error", reason=error)
    else:
        b = st.build
        if not b.get("compiles"):
            # The student knows the file by its name, not by the instructor's path.
            first = str(b.get("first_error") or "").strip()
            if r.source is not None:
                first = first.replace(str(r.source.resolve()), r.source.name)
            crit["compiles"] = _criterion("compiles", "fail",
                                          t(lang, "does_not_compile", error=first) if first
                                          else t(lang, "does_not_compile_no_error"))
            rest = t(lang, "not_run_no_compile")
        else:
            crit["compiles"] = _criterion("compiles", "pass", None)
            if b.get("names_ok") is not True:
                names = ", ".join(str(n) for n in b.get("names") or []) or "?"
                crit["no_system_names"] = _criterion(
                    "no_system_names", "fail",
                    str(b.get("sentence") or "") or t(lang, "uses_system_names", names=names))
                rest = t(lang, "not_run_names")
            else:
                crit["no_system_names"] = _criterion("no_system_names", "pass", None)
                for part in ("untimed", "timed"):
                    data = st.parts.get(part)
                    if data is None:
                        continue
                    for c in data.get("criteria", []):
                        if (isinstance(c, dict) and c.get("id") in JUDGE_CRITERIA
                                and c.get("status") in ("pass", "fail", "skip", "not_judged")):
                            log = for_student(str(c.get("log") or ""), r, st.hidden)
                            sentence = for_student(str(c.get("sentence") or ""), r, st.hidden)
                            crit[c["id"]] = _criterion(c["id"], c["status"], sentence, log)
                    if part == "timed":
                        speed["speedup_own"] = _num(data.get("speedup_own"))
                        speed["speedup_ref"] = _num(data.get("speedup_ref"))
                        prog = data.get("program")
                        if isinstance(prog, dict):
                            speed["program_speedup"] = _num(prog.get("speedup"))
                if any(c not in crit for c in JUDGE_CRITERIA):
                    complete = False
                    error = error or t(lang, "no_verdict")
                # A criterion that the judge could not judge on its lane is
                # neither passed nor failed: the next run tries it again.
                if any(crit[c]["status"] == "not_judged" for c in crit):
                    complete = False
                    error = error or t(lang, "not_finished")
                rest = t(lang, "not_run_error", reason=error or "")
    criteria = [crit.get(c) or _criterion(c, "fail", rest) for c in CRITERIA]
    return {
        "routine": r.name, "safe": r.safe, "sha256": r.sha256, "lang": lang, "judge_id": jid,
        "complete": complete, "error": error if not complete else None,
        "seed": st.seed if st else None, "criteria": criteria, **speed,
        "execution_time": round(st.seconds, 1) if st else 0.0,
        "steps": dict(st.steps) if st else {},
    }


def _not_judged(data: dict[str, Any] | None) -> bool:
    """Whether the judge's report DATA holds a criterion it could not judge."""
    return data is not None and any(isinstance(c, dict) and c.get("status") == "not_judged"
                                    for c in data.get("criteria", []))


def _num(x: Any) -> float | None:
    return float(x) if isinstance(x, (int, float)) and not isinstance(x, bool) else None


# ---------------------------------------------------------------- the class

def reusable(old: results.Verdict | None, r: Routine, jid: str, lang: str) -> bool:
    """Whether OLD, the verdict stored for R, stands: graded to the end, by
    the same judge, in the same language, of the same file (sha256). Invalid
    submissions are always looked at again: it costs nothing."""
    return (old is not None and bool(old.get("complete")) and r.problem is None
            and old.get("routine") == r.name and old.get("sha256") == r.sha256
            and old.get("judge_id") == jid and old.get("lang") == lang)


_REASONS = {errno.EACCES: "reason_permission", errno.EPERM: "reason_permission",
            errno.EROFS: "reason_read_only", errno.ENOSPC: "reason_no_space"}


def reason(e: OSError, lang: str) -> str:
    """Why E happened, in LANG when it is a common case."""
    key = _REASONS.get(e.errno or 0)
    return t(lang, key) if key else str(e.strerror or e)


def check_results(out: Path, lang: str) -> None:
    """Make OUT and check that files can be written in it; UsageError if not,
    saying what is wrong with the path given."""
    if out.exists() and not out.is_dir():
        raise UsageError(t(lang, "usage_results_not_folder", path=out))
    for parent in out.absolute().parents:
        if parent.exists() and not parent.is_dir():
            raise UsageError(t(lang, "usage_results_parent_file", path=out, parent=parent))
    try:
        out.mkdir(parents=True, exist_ok=True)
        probe = out / f".probe-{os.getpid()}"
        probe.write_bytes(b"")
        probe.unlink()
    except OSError as e:
        raise UsageError(t(lang, "usage_results_unwritable", path=out, reason=reason(e, lang))) from None


def pick_only(klass: Class, names: Sequence[str], lang: str) -> set[str]:
    """The routines (their folder names) that --only NAMES picks: each NAME is
    a routine's name, its folder's name in RESULTS, or its entry in the
    submissions folder (Marta.cpp). UsageError for a name not in the class."""
    picked: set[str] = set()
    for name in names:
        key = name.rstrip("/")
        found = [r.safe for r in klass.routines
                 if key in (r.name, r.safe) or (key.endswith(".cpp") and key[:-4] in (r.name, r.safe))]
        if not found:
            known = ", ".join(r.name for r in klass.routines[:8]) + (", ..." if len(klass.routines) > 8 else "")
            raise UsageError(t(lang, "usage_only_unknown", name=name, known=known))
        picked.update(found)
    return picked


def load_class(opts: argparse.Namespace) -> Class:
    lang = opts.lang
    subs = opts.submissions
    if subs.exists() and not subs.is_dir():
        raise UsageError(t(lang, "usage_submissions_is_file", path=subs))
    if not subs.is_dir():
        raise UsageError(t(lang, "usage_no_submissions", path=subs))
    out, inside = opts.out.resolve(), subs.resolve()
    if out == inside or out in inside.parents:
        # Its routines' folders would be read back as submissions.
        raise UsageError(t(lang, "usage_out_holds_submissions", out=opts.out, path=subs))
    klass = read_class(subs, lang, exclude=opts.out)
    if not klass.routines:
        raise UsageError(t(lang, "usage_empty_submissions", path=subs))
    return klass


def done_line(v: results.Verdict, points: dict[str, float], lang: str) -> str:
    """The terminal line of a routine that has just been graded."""
    return results.shown(_done_line(v, points, lang))


def _done_line(v: results.Verdict, points: dict[str, float], lang: str) -> str:
    got, total = results.score(v, points)
    if not v.get("complete"):
        return t(lang, "done_error", name=v["routine"], reason=v.get("error") or "")
    key = "done_pass" if results.passed(v) else "done_fail"
    return t(lang, key, name=v["routine"], score=results.fmt_points(got),
             max_score=results.fmt_points(total), first=results.first_failure(v))


class Interrupted(Exception):
    def __init__(self, signum: int) -> None:
        super().__init__(signum)
        self.signum = signum


_signal_seen: list[int] = []


def _on_signal(signum: int, _frame: Any) -> None:
    """Ctrl-C or SIGTERM: stop every child group; the main loop then unwinds."""
    if not _signal_seen:
        _signal_seen.append(signum)
        threading.Thread(target=procs.stop_all, daemon=True).start()
        raise Interrupted(signum)


def load_points(opts: argparse.Namespace, say: Callable[[str], None]) -> dict[str, float]:
    """The points in force: --points FILE, --points default, or else those
    that the results folder keeps from its last run (saying so), or else the
    defaults. They are kept in the results folder for the next run. Raises
    UsageError."""
    lang = opts.lang
    kept = opts.out.resolve() / KEPT_NAME
    path = opts.points
    if path is None and not opts.default_points and kept.is_file():
        path = kept
    try:
        points = load(path, lang)
    except PointsError as e:
        raise UsageError(t(lang, "usage_points", path=path, reason=e)) from None
    if path == kept:
        say(t(lang, "note_points_kept", path=kept))
    if not kept.is_file() or kept.read_text(encoding="utf-8", errors="replace") != dump(points):
        results.atomic_write(kept, dump(points).encode())
    return points


def _setup(opts: argparse.Namespace, say: Callable[[str], None]
           ) -> tuple[Kit, str, dict[str, float], Class, bool]:
    """Everything checked before any grading: submissions, results folder,
    points, sandbox, kit. Raises UsageError."""
    lang = opts.lang
    klass = load_class(opts)
    check_results(opts.out, lang)
    points = load_points(opts, say)
    use_sandbox = not opts.no_sandbox
    if use_sandbox and not sandbox.available():
        raise UsageError(t(lang, "usage_no_sandbox", howto=t(lang, "sandbox_install")))
    kit = find_kit()
    ensure_kit(kit, opts.out.resolve() / ".work" / "kit-build.log", lang, say)
    return kit, judge_id(kit), points, klass, use_sandbox


def grade_one(opts: argparse.Namespace) -> int:
    """The Slurm task's mode: grade the routine at --routine-index fully on
    this process's processors. 0 graded, 1 not graded, 2 bad usage."""
    kit, jid, points, klass, use_sandbox = _setup(opts, lambda s: None)
    i = opts.routine_index
    if not 0 <= i < len(klass.routines):
        raise UsageError(t(opts.lang, "usage_routine_index", index=i, count=len(klass.routines)))
    r = klass.routines[i]
    g = Grader(opts, kit, jid, points, klass, use_sandbox)
    cpus = tuple(sorted(os.sched_getaffinity(0)))
    if r.problem is None and g.step_untimed(r, None):
        while g.step_timed(r, cpus):
            pass
    v = g.finish(r)
    print(done_line(v, points, opts.lang), flush=True)
    return 0 if v["complete"] else 1


def grade_class(opts: argparse.Namespace) -> int:
    """The instructor's command. 0 graded to the end, 1 some routine could
    not be graded, 2 bad usage or input; 128+N when signal N stopped it."""
    old_int = signal.signal(signal.SIGINT, _on_signal)
    old_term = signal.signal(signal.SIGTERM, _on_signal)
    try:
        return _grade_class(opts)
    except Interrupted as e:   # before grading began (building the kit, say)
        procs.stop_all()
        return 128 + e.signum
    finally:
        signal.signal(signal.SIGINT, old_int)
        signal.signal(signal.SIGTERM, old_term)


def _grade_class(opts: argparse.Namespace) -> int:
    lang = opts.lang
    out = sys.stdout
    say = lambda s: print(s, file=out, flush=True)
    kit, jid, points, klass, use_sandbox = _setup(opts, say)
    if not use_sandbox:
        print(t(lang, "warn_no_sandbox"), file=sys.stderr, flush=True)
    for note in klass.notes:
        say(results.shown(note))
    g = Grader(opts, kit, jid, points, klass, use_sandbox)
    res = g.out
    only = pick_only(klass, opts.only, lang)
    verdicts: dict[str, results.Verdict] = {}
    todo: list[Routine] = []
    for r in klass.routines:
        for note in r.notes:
            say(results.shown(note))
        old = None if opts.again or r.safe in only else results.load_verdict(res, r.safe)
        if old is not None and (reusable(old, r, jid, lang) or (only and r.safe not in only)):
            results.write_routine(res, old, points, lang, None)   # rescored with these points
            verdicts[r.safe] = old
        elif not only or r.safe in only:
            todo.append(r)
    if verdicts:
        key = "note_kept_only" if only else "note_resumed"
        say(t(lang, key + ("_one" if len(verdicts) == 1 else ""), count=len(verdicts)))
    known = {r.safe for r in klass.routines}
    for d in sorted(res.iterdir()) if res.is_dir() else []:
        if d.is_dir() and not d.name.startswith(".") and d.name not in known:
            old = results.load_verdict(res, d.name)
            if old is not None:
                say(results.shown(t(lang, "note_removed", name=old.get("routine", d.name))))

    def summary() -> None:
        ordered = [verdicts.get(r.safe) or results.pending(r.name, r.safe) for r in klass.routines]
        results.write_summary(res, ordered, points, lang)

    for r in [r for r in todo if r.problem is not None]:
        v = g.finish(r)
        verdicts[r.safe] = v
        say(done_line(v, points, lang))
    todo = [r for r in todo if r.problem is None]

    try:
        if opts.slurm:
            _run_slurm(opts, g, todo, verdicts, points, say, summary)
        else:
            _run_local(opts, g, todo, verdicts, points, summary)
    except Interrupted as e:
        procs.stop_all()
        summary()
        say(t(lang, "interrupted", done=len(verdicts), total=len(klass.routines)))
        return 128 + e.signum
    summary()
    ordered = [verdicts.get(r.safe) or results.pending(r.name, r.safe) for r in klass.routines]
    say("")
    out.write(results.terminal_table(ordered, points, lang))
    n = results.counts(ordered)
    say(t(lang, "final_counts_one" if n["routines"] == 1 else "final_counts", total=n["routines"],
          passed=n["passed"], failed=n["failed"], incomplete=n["incomplete"] + n["pending"], path=res))
    # Pending rows are routines that --only left alone, not failures.
    return 0 if all(v.get("complete") for v in ordered if not results.is_pending(v)) else 1


def _run_local(opts: argparse.Namespace, g: Grader, todo: list[Routine],
               verdicts: dict[str, results.Verdict], points: dict[str, float],
               summary: Callable[[], None]) -> None:
    lang = opts.lang
    plan = make_plan(sorted(os.sched_getaffinity(0)), opts.jobs)
    runner: Runner[Routine]
    prog = Progress(lang, len(todo),
                    lambda: [results.shown(f"{r.name} ({t(lang, KIND[k])})") for r, k in runner.under_way()],
                    out=sys.stdout)
    if plan.mode == "alone":
        prog.say(t(lang, "note_schedule_alone", cpus=len(plan.cpus)))
    else:
        prog.say(t(lang, "note_schedule_pinned", cpus=len(plan.cpus),
                   slots=plan.max_timed(False), per=plan.timed_cpus))

    def finished(r: Routine) -> None:
        v = g.finish(r)
        verdicts[r.safe] = v
        summary()
        prog.finished(done_line(v, points, lang))

    runner = Runner(plan, g.step_untimed, g.step_timed, finished, prog.draw)
    try:
        runner.run(todo)
    except procs.Stopped:
        # A signal stopped the children first; the handler's Interrupted
        # may land here or in the caller, whichever comes first.
        raise Interrupted(_signal_seen[0] if _signal_seen else signal.SIGTERM) from None
    finally:
        prog.close()


def slurm_task(opts: argparse.Namespace, index: int) -> list[str]:
    """The argv of the Slurm task that grades routine INDEX (cwd = project root)."""
    # The points in force are kept in RESULTS before the job is submitted.
    argv = ["./grade", "--one", str(opts.submissions.resolve()), "--routine-index", str(index),
            "--out", str(opts.out.resolve()), "--lang", opts.lang,
            "--points", str(opts.out.resolve() / KEPT_NAME)]
    if opts.seed is not None:
        argv += ["--seed", str(opts.seed)]
    if opts.no_sandbox:
        argv.append("--no-sandbox")
    return argv


def _run_slurm(opts: argparse.Namespace, g: Grader, todo: list[Routine],
               verdicts: dict[str, results.Verdict], points: dict[str, float],
               say: Callable[[str], None], summary: Callable[[], None]) -> None:
    lang = opts.lang
    index = {r.safe: i for i, r in enumerate(g.klass.routines)}
    tasks = [slurm_task(opts, index[r.safe]) for r in todo]
    if not tasks:
        return
    try:
        slurm = importlib.import_module("grader.slurm")
    except ImportError as e:
        raise UsageError(t(lang, "usage_slurm", reason=e)) from None
    prog = Progress(lang, len(todo), lambda: [])
    lock = threading.Lock()

    def collect(i: int, status: int) -> results.Verdict:
        r = todo[i]
        v = results.load_verdict(g.out, r.safe)
        if v is None or not (v.get("sha256") == r.sha256 and v.get("judge_id") == g.jid):
            st = State(seed=None, error=t(lang, "slurm_task_failed", status=status))
            v = make_verdict(r, st, lang, g.jid)
            results.write_routine(g.out, v, points, lang, [])
        return v

    def on_done(i: int, status: int) -> None:
        with lock:
            v = collect(i, status)
            verdicts[todo[i].safe] = v
            prog.finished(done_line(v, points, lang))

    extra: dict[str, Any] = {}
    if "on_submit" in inspect.signature(slurm.run_array).parameters:
        extra["on_submit"] = lambda job: prog.say(t(lang, "note_slurm_submitted_one" if len(tasks) == 1 else "note_slurm_submitted",
                                                job=job, count=len(tasks)))
    # Nodes smaller than a timed part's share give what they have, as a machine of
    # that size would locally.
    largest = slurm.largest_node_cpus(opts.partition)
    cpus = SLURM_CPUS if largest is None else max(1, min(SLURM_CPUS, largest))
    try:
        statuses = slurm.run_array(tasks, cpus_per_task=cpus, exclusive=opts.exclusive,
                                   partition=opts.partition, account=opts.account,
                                   time_limit=opts.time_limit, state_dir=g.out / ".slurm",
                                   on_done=on_done, **extra)
    except (Interrupted, KeyboardInterrupt):
        raise
    except Exception as e:
        raise UsageError(t(lang, "usage_slurm", reason=e)) from None
    finally:
        prog.close()
    for i, status in enumerate(statuses):
        if todo[i].safe not in verdicts:
            verdicts[todo[i].safe] = collect(i, status)
            say(done_line(verdicts[todo[i].safe], points, lang))


class _Terminal:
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


def main(argv: Sequence[str] | None = None) -> int:
    opts = parse_args(sys.argv[1:] if argv is None else argv)
    saved = sys.stdout
    sys.stdout = _Terminal(saved)  # type: ignore[assignment]
    _signal_seen.clear()
    try:
        return grade_one(opts) if opts.one else grade_class(opts)
    except UsageError as e:
        print(f"grade: {e}", file=sys.stderr, flush=True)
        return 2
    finally:
        sys.stdout = saved


if __name__ == "__main__":
    sys.exit(main())
