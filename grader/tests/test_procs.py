"""Stopping the grader's children leaves nothing behind. procs.run() on a fake
judge (a process that gives its "runner" a group of its own, as the judge
does, and starts a daemon in a session of its own), ended by itself, by its
time, or by stop_all(); and ./grade with the real kit on a routine that
sleeps in every call, stopped by SIGINT while a runner is up, with and
without the sandbox: no process of the run is left.
"""

from __future__ import annotations

import ctypes
import json
import os
import shutil
import signal
import subprocess
import sys
import textwrap
import time
import unittest
from pathlib import Path

from grader import sandbox
from judge.routine_build.procfs import children, descendants, ended
from grader.tests.gradelib import ROOT, TempCase, grade_argv

KIT = ROOT / "build" / "grader" / "judge"
SLEEPER = Path(__file__).resolve().parent / "stop_fixtures" / "sleeps_forever.cpp"
PR_SET_CHILD_SUBREAPER = 36

# The fake judge: argv[1] gets the pids of its runner (a group of its own,
# SIGTERM ignored, no tie to its parent) and of a daemon (a session of its
# own); then it ends at once ("exit") or sleeps until a signal ends it
# ("hang"; SIGTERM kills it, as it does the real judge).
FAKE_JUDGE = textwrap.dedent("""
    import os, signal, sys, time
    pids = []
    for where in ("own_group", "own_session"):
        pid = os.fork()
        if pid == 0:
            os.setpgid(0, 0) if where == "own_group" else os.setsid()
            signal.signal(signal.SIGTERM, signal.SIG_IGN)
            while True:
                time.sleep(60)
        pids.append(pid)
    with open(sys.argv[1] + ".tmp", "w") as f:
        f.write(" ".join(map(str, pids)))
    os.rename(sys.argv[1] + ".tmp", sys.argv[1])
    while sys.argv[2] == "hang":
        time.sleep(60)
""")

# A grader of its own (procs' stop is for good, once per process): runs the
# fake judge through procs.run, stops it as argv[2] says, prints what run()
# gave as JSON.
DRIVER = textwrap.dedent("""
    import json, os, sys, threading, time
    from pathlib import Path
    sys.path.insert(0, sys.argv[1])
    from grader import procs
    how, pids, judge = sys.argv[2], sys.argv[3], sys.argv[4]
    got = {}
    def go():
        try:
            done = procs.run([sys.executable, "-c", judge, pids, "exit" if how == "exit" else "hang"],
                             log=Path(pids + ".log"), timeout=1.0 if how == "timeout" else 600)
            got.update(status=done.status, timed_out=done.timed_out)
        except procs.Stopped:
            got.update(stopped=True)
    worker = threading.Thread(target=go)
    worker.start()
    if how in ("stop", "kill -9"):
        while not os.path.exists(pids):
            time.sleep(0.01)
        if how == "kill -9":
            os.kill(os.getpid(), 9)
        procs.stop_all()
    worker.join()
    print(json.dumps(got))
""")


def command(pid: int) -> list[str]:
    try:
        return Path(f"/proc/{pid}/cmdline").read_bytes().decode(errors="replace").split("\0")[:-1]
    except OSError:
        return []


def runs_from(pid: int, folder: str) -> bool:
    """Whether the program that pid runs lies in folder. The command is read
    once: a process may end between two reads, and an ended one has none."""
    argv = command(pid)
    return bool(argv) and argv[0].startswith(folder)


def stop(proc: subprocess.Popen) -> None:
    """Kills proc if it still runs and reaps it, so that a failed test leaves
    neither a process nor a warning behind."""
    if proc.poll() is None:
        proc.kill()
        proc.wait()


class FakeJudge(TempCase):
    def test_nothing_the_judge_started_outlives_its_run(self) -> None:
        # (how the run ends, what run() must give; None: the grader is
        # killed with SIGKILL and gives nothing)
        cases = [("exit", {"status": 0, "timed_out": False}),
                 ("timeout", {"status": -signal.SIGKILL, "timed_out": True}),
                 ("stop", {"stopped": True}),
                 ("kill -9", None)]
        for how, want in cases:
            with self.subTest(how=how):
                pids = self.tmp / f"pids-{how.replace(' ', '')}"
                done = subprocess.run([sys.executable, "-c", DRIVER, str(ROOT), how, str(pids),
                                       FAKE_JUDGE], capture_output=True, text=True, timeout=300)
                left = [int(p) for p in pids.read_text().split()]
                if want is None:
                    self.assertEqual(done.returncode, -signal.SIGKILL, done.stderr)
                    # Nothing waits for the keeper's sweep: it ends them after
                    # the grader has gone.
                    deadline = time.monotonic() + 60
                    while any(not ended(p) for p in left) and time.monotonic() < deadline:
                        time.sleep(0.05)
                else:
                    self.assertEqual(done.returncode, 0, done.stderr)
                    self.assertEqual(json.loads(done.stdout), want)
                try:
                    self.assertEqual([p for p in left if not ended(p)], [],
                                     "the runner (a group of its own) or the daemon (a session of its own)")
                finally:
                    for p in left:
                        try:
                            os.kill(p, signal.SIGKILL)
                        except OSError:
                            pass


@unittest.skipUnless((KIT / "judge").is_file() and (KIT / "kit.json").is_file(),
                     "the kit is not built (cmake --workflow --preset grader)")
class Interrupt(TempCase):
    """./grade under this test as subreaper: whatever the run leaves is handed
    to this process once its parent is gone, so that this process's
    descendants after ./grade's exit are exactly what the run left."""

    def setUp(self) -> None:
        super().setUp()
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.assertEqual(self.libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0), 0)
        self.addCleanup(self.clean)

    def clean(self) -> None:
        self.libc.prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0)
        for pid in descendants(os.getpid()):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        deadline = time.monotonic() + 10
        for pid in children(os.getpid()):
            while time.monotonic() < deadline:
                try:
                    if os.waitpid(pid, os.WNOHANG)[0]:
                        break
                except ChildProcessError:
                    break
                time.sleep(0.01)

    def left_after_sigint(self, *extra: str) -> list[str]:
        """Grades a class of one routine that sleeps in every call, sends
        SIGINT once one of its runners is up, and gives the processes that
        still run after ./grade has exited (their pids and commands)."""
        subs = self.tmp / "class"
        subs.mkdir()
        shutil.copy(SLEEPER, subs / "dormida.cpp")
        out = self.tmp / "out"
        env = {k: v for k, v in os.environ.items() if k not in ("BUSCAR_GRADER_KIT", "BUSCAR_SEED")}
        with open(self.tmp / "grade.log", "wb") as log:
            proc = subprocess.Popen(grade_argv(subs, out, "--lang", "en", *extra), env=env,
                                    stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        self.addCleanup(stop, proc)
        work = str(out / ".work") + "/"
        deadline = time.monotonic() + 600
        while not any(runs_from(p, work) for p in descendants(os.getpid())):
            if proc.poll() is not None or time.monotonic() > deadline:
                self.fail("no runner came up: " + (self.tmp / "grade.log").read_text()[-3000:])
            time.sleep(0.05)
        proc.send_signal(signal.SIGINT)
        status = proc.wait(timeout=120)
        self.assertEqual(status, 128 + signal.SIGINT, (self.tmp / "grade.log").read_text()[-3000:])
        return [f"{p} {' '.join(command(p))}" for p in descendants(os.getpid()) if not ended(p)]

    def test_ctrl_c_without_the_sandbox_leaves_nothing(self) -> None:
        self.assertEqual(self.left_after_sigint("--no-sandbox"), [])

    def test_ctrl_c_in_the_sandbox_leaves_nothing(self) -> None:
        if not sandbox.available():
            self.skipTest("bubblewrap cannot run here (python3 grader/sandbox.py --check says why)")
        self.assertEqual(self.left_after_sigint(), [])


if __name__ == "__main__":
    unittest.main()
