"""The Slurm path of the grader against a real one-node cluster (grader/slurm/cluster.sh),
started once for the class in a temporary state folder on a free port. Skipped when the
Slurm packages are missing or this is not root, unless BUSCAR_REQUIRE_SLURM=1 (then those
are failures).
"""

from __future__ import annotations

import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path
from typing import Any

from grader import slurm_array

CLUSTER_SH = slurm_array.PROJECT_ROOT / "grader" / "slurm" / "cluster.sh"
PROGRAMS = ("slurmctld", "slurmd", "sbatch", "squeue", "scancel", "munged")
# Every tool of a task ends in a second or two; these are only the bounds of a hang.
HANG = 60.0


def _find(program: str) -> str | None:
    """Contract: PROGRAM's path on PATH or in the sbin folders (daemons live there)."""
    return shutil.which(program, path=os.environ.get("PATH", "") + ":/usr/sbin:/sbin")


def _free_port_pair() -> int:
    """Contract: a port P such that P and P+1 were free on 127.0.0.1 just now."""
    for _ in range(50):
        with socket.socket() as first:
            first.bind(("127.0.0.1", 0))
            port = first.getsockname()[1]
            if port >= 65535:
                continue
            with socket.socket() as second:
                try:
                    second.bind(("127.0.0.1", port + 1))
                except OSError:
                    continue
                return port
    raise RuntimeError("no two consecutive free ports")


def _unavailable() -> str | None:
    """Contract: why a cluster cannot be started here, or None when it can."""
    missing = [program for program in PROGRAMS if _find(program) is None]
    if missing:
        return "slurm is not installed (missing " + ", ".join(missing) + ")"
    if os.geteuid() != 0:
        return "starting the cluster needs root"
    return None


def _run(argv: list[str]) -> subprocess.CompletedProcess[str]:
    """Contract: ARGV's completed run, output captured as text; TimeoutExpired on a hang."""
    return subprocess.run(argv, capture_output=True, text=True, timeout=HANG)


def _job_field(job: str, field: str) -> str:
    """Contract: FIELD=value of the (first) record of JOB in scontrol show job."""
    shown = _run(["scontrol", "--oneliner", "show", "job", job]).stdout
    for word in shown.split():
        if word.startswith(field + "="):
            return word.split("=", 1)[1]
    raise AssertionError(f"no {field} in: {shown}")


class ClusterTest(unittest.TestCase):
    """Tasks run on the real cluster: statuses, quoting, processors, options, kills."""

    state: Path
    env: dict[str, str]
    old_conf: str | None
    node_cpus: int

    @classmethod
    def setUpClass(cls) -> None:
        reason = _unavailable()
        if reason is not None:
            if os.environ.get("BUSCAR_REQUIRE_SLURM") == "1":
                raise AssertionError(f"BUSCAR_REQUIRE_SLURM=1 but {reason}")
            raise unittest.SkipTest(reason)
        cls.state = Path(tempfile.mkdtemp(prefix="bslurm-", dir="/tmp"))
        env = dict(os.environ, SLURM_STATE_DIR=str(cls.state),
                   BUSCAR_SLURM_PORT=str(_free_port_pair()))
        env["PATH"] = env.get("PATH", "") + ":/usr/sbin:/sbin"
        cls.env = env
        started = subprocess.run(["bash", str(CLUSTER_SH), "start"], env=env,
                                 capture_output=True, text=True, timeout=180)
        if started.returncode != 0:
            cls._stop()
            raise AssertionError(f"cluster.sh start failed:\n{started.stdout}{started.stderr}")
        cls.old_conf = os.environ.get("SLURM_CONF")
        os.environ["SLURM_CONF"] = str(cls.state / "slurm.conf")
        try:
            cls.node_cpus = int(_run(["sinfo", "-h", "-N", "-o", "%c"]).stdout.split()[0])
        except BaseException:
            # tearDownClass does not run when setUpClass fails: leave no daemons behind.
            cls.tearDownClass()
            raise

    @classmethod
    def _stop(cls) -> None:
        subprocess.run(["bash", str(CLUSTER_SH), "stop"], env=cls.env,
                       capture_output=True, timeout=180)
        shutil.rmtree(cls.state, ignore_errors=True)

    @classmethod
    def tearDownClass(cls) -> None:
        cls._stop()
        if cls.old_conf is None:
            os.environ.pop("SLURM_CONF", None)
        else:
            os.environ["SLURM_CONF"] = cls.old_conf

    def setUp(self) -> None:
        # Spaces, UTF-8 and a '%' (which sbatch's file names would expand) in every path.
        self.work = Path(tempfile.mkdtemp(prefix="slurm test ñ 50%a ", dir=self.state))
        self.state_dir = self.work / "estado del trabajo"
        self.done: list[tuple[int, int]] = []

    def tearDown(self) -> None:
        shutil.rmtree(self.work, ignore_errors=True)

    def run_array(self, tasks: list[list[str]], **options: object) -> list[int]:
        settings: dict[str, Any] = dict(cpus_per_task=1, exclusive=False, partition=None, account=None,
                        time_limit=None, state_dir=self.state_dir,
                        on_done=lambda i, s: self.done.append((i, s)),
                        queue_seconds=1.0, grace_seconds=2.0)
        settings.update(options)
        return slurm_array.run_array(tasks, **settings)

    def test_statuses_quoting_processors_and_folder(self) -> None:
        cpus = 2 if self.node_cpus >= 2 else 1
        text = "naïve ñandú 名前 'single' \"double\" $HOME `date` \\ back\nnew line"
        target = self.work / "dónde está.txt"
        report = ("import json, os; print(json.dumps({'cpus': sorted(os.sched_getaffinity(0)),"
                  " 'cwd': os.getcwd()}))")
        tasks = [
            [sys.executable, "-c", "import sys; open(sys.argv[1], 'w', encoding='utf-8')"
             ".write(sys.argv[2])", str(target), text],
            [sys.executable, "-c", "raise SystemExit(3)"],
            [sys.executable, "-c", report],
        ]
        statuses = self.run_array(tasks, cpus_per_task=cpus)
        self.assertEqual(statuses, [0, 3, 0])
        self.assertEqual(sorted(self.done), [(0, 0), (1, 3), (2, 0)])
        self.assertEqual(target.read_text(encoding="utf-8"), text)
        out, _ = slurm_array.log_paths(self.state_dir, 2)
        seen = json.loads(out.read_text(encoding="utf-8"))
        self.assertEqual(len(seen["cpus"]), cpus)
        self.assertEqual(Path(seen["cwd"]), slurm_array.PROJECT_ROOT)

    def test_exclusive_and_options_reach_slurm(self) -> None:
        # A task of its own node sees all of the node's processors; the options the grader
        # was given are the job's.
        jobs: list[str] = []
        tasks = [[sys.executable, "-c", "import os; print(len(os.sched_getaffinity(0)))"]]
        statuses = self.run_array(tasks, exclusive=True, partition="main", account="curso",
                                  time_limit="7", sbatch_options=["--nice=5"],
                                  on_submit=jobs.append)
        self.assertEqual(statuses, [0])
        out, _ = slurm_array.log_paths(self.state_dir, 0)
        self.assertEqual(int(out.read_text()), self.node_cpus)
        self.assertEqual(len(jobs), 1)
        self.assertEqual((self.state_dir / "job").read_text().strip(), jobs[0])
        fields = {name: _job_field(jobs[0], name)
                  for name in ("Partition", "Account", "TimeLimit", "Nice")}
        self.assertEqual(fields, {"Partition": "main", "Account": "curso", "Nice": "5",
                                  "TimeLimit": "00:07:00"})

    def test_tasks_that_do_not_finish_are_not_successes(self) -> None:
        cancel_self = ("scancel \"${SLURM_ARRAY_JOB_ID}_${SLURM_ARRAY_TASK_ID}\"; "
                       "echo cancelled >&2; sleep 60")
        # Written so that the batch script, were it to outlive the task, would record 0.
        catch_term = ("import os, signal, subprocess, time\n"
                      "signal.signal(signal.SIGTERM, lambda *_: os._exit(0))\n"
                      "subprocess.run(['scancel', os.environ['SLURM_ARRAY_JOB_ID'] + '_'"
                      " + os.environ['SLURM_ARRAY_TASK_ID']])\n"
                      "time.sleep(60)\n")
        cases = [
            (["sh", "-c", "kill -KILL $$"], -signal.SIGKILL),
            # What Slurm does at the time limit: the whole task, batch script too, is killed.
            (["bash", "-c", cancel_self], slurm_array.LOST),
            # ... even when the task catches the signal and exits 0 at once.
            ([sys.executable, "-c", catch_term], slurm_array.LOST),
            (["/no/such/program", "x"], 127),
            (["true"], 0),
        ]
        statuses = self.run_array([argv for argv, _ in cases])
        self.assertEqual(statuses, [expected for _, expected in cases])
        self.assertEqual(sorted(self.done), list(enumerate(statuses)))

    def test_sbatch_refusal_is_a_slurm_error_with_its_message(self) -> None:
        with self.assertRaisesRegex(slurm_array.SlurmError, "(?i)partition"):
            self.run_array([["true"]], partition="no-such-partition")
        self.assertEqual(self.done, [])

    def test_interrupt_cancels_the_job(self) -> None:
        # Python leaves SIGINT ignored when it starts with it so (a test run started in
        # the background, say): the grader here takes it as a terminal would give it.
        program = (
            "import signal\nsignal.signal(signal.SIGINT, signal.default_int_handler)\n"
            "import sys\nfrom pathlib import Path\nfrom grader import slurm_array\n"
            "slurm_array.run_array([['sleep', '120'], ['sleep', '120']], cpus_per_task=1,"
            " exclusive=False, partition=None, account=None, time_limit=None,"
            " state_dir=Path(sys.argv[1]), on_submit=lambda job: print(job, flush=True))\n")
        grader = subprocess.Popen([sys.executable, "-c", program, str(self.state_dir)],
                                  cwd=slurm_array.PROJECT_ROOT, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True)
        assert grader.stdout is not None and grader.stderr is not None
        try:
            job = grader.stdout.readline().strip()
            self.assertTrue(job.isdigit(), grader.stderr.read() if not job else job)
            # Both tasks started (one is pending on a one-processor node): the cancel must
            # reach running and pending tasks alike.
            running = min(2, self.node_cpus)
            deadline = time.monotonic() + HANG
            while len(_run(["squeue", "-h", "-r", "-t", "R", "-j", job, "-o", "%i"])
                      .stdout.split()) < running:
                self.assertLess(time.monotonic(), deadline, "tasks never ran")
                time.sleep(0.2)
            grader.send_signal(signal.SIGINT)
            _, errors = grader.communicate(timeout=HANG)
        finally:
            if grader.poll() is None:
                grader.kill()
                grader.wait()
        self.assertNotEqual(grader.returncode, 0)
        self.assertIn("KeyboardInterrupt", errors)
        deadline = time.monotonic() + HANG
        while _run(["squeue", "-h", "-r", "-j", job, "-t", "all", "-o", "%T"]).stdout.split() \
                != ["CANCELLED", "CANCELLED"]:
            self.assertLess(time.monotonic(), deadline, "the job was not cancelled")
            time.sleep(0.2)


class NoSlurmTest(unittest.TestCase):
    """Without sbatch on PATH: a clear SlurmError, and no submission for no tasks."""

    def test_missing_sbatch(self) -> None:
        with tempfile.TemporaryDirectory() as empty:
            old_path = os.environ.get("PATH", "")
            os.environ["PATH"] = empty
            try:
                options: dict[str, Any] = dict(cpus_per_task=1, exclusive=False, partition=None, account=None,
                               time_limit=None, state_dir=Path(empty) / "state")
                self.assertEqual(slurm_array.run_array([], **options), [])
                with self.assertRaisesRegex(slurm_array.SlurmError, "sbatch is not on PATH"):
                    slurm_array.run_array([["true"]], **options)
            finally:
                os.environ["PATH"] = old_path


if __name__ == "__main__":
    unittest.main()
