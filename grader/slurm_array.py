"""Running the grader's tasks on a Slurm cluster: one array job, one array task per argv.

The job's files live in a state folder on a file system that every node sees:
  tasks.jsonl          one JSON argv per line; line i is array task i
  logs/<i>.out, .err   the task's stdout and stderr (Slurm writes them)
  status/<i>           the task's exit status, written by the batch script when it ends
  job                  the job id, once sbatch has accepted the job
A task's status is its status file, once squeue says that its batch script ran to its end.
Slurm's accounting may be off (it is on the one-node cluster of grader/slurm/cluster.sh), so
the files are the only record of exit statuses; squeue is what tells a task that finished
from one that Slurm ended (time limit, cancel, node failure): such a task is LOST, even if
it caught the signal and recorded 0, and so is one that is over but recorded nothing.
"""

from __future__ import annotations

import json
import shutil
import subprocess
import time
from pathlib import Path
from typing import Callable, Sequence

PROJECT_ROOT = Path(__file__).resolve().parent.parent
BATCH_SCRIPT = Path(__file__).resolve().parent / "slurm" / "array_task.py"

# Status of a task that did not finish: Slurm killed it or it never ran.
LOST = -1

# squeue states of a task whose batch script ran to its end: its status file is its record.
_RAN = {"COMPLETED", "FAILED"}
# squeue states of a task that Slurm ended itself (or never started): whatever the task
# recorded, it did not finish (a task may catch the SIGTERM of a time limit and exit 0).
_KILLED = {"TIMEOUT", "CANCELLED", "NODE_FAIL", "OUT_OF_MEMORY", "BOOT_FAIL", "DEADLINE",
           "PREEMPTED", "SPECIAL_EXIT", "REVOKED"}


class SlurmError(Exception):
    """Slurm cannot be used: its commands are missing, or refused or lost the job."""


def log_paths(state_dir: Path, index: int) -> tuple[Path, Path]:
    """Contract: the stdout and stderr logs of task INDEX of the job in STATE_DIR."""
    return state_dir / "logs" / f"{index}.out", state_dir / "logs" / f"{index}.err"


def _slurm_pattern(path: Path) -> str:
    """Contract: PATH as an sbatch file name pattern that means PATH itself, with '%a' still
    to be added by the caller; SlurmError when PATH holds a backslash (which would turn
    every pattern off, so that all tasks would write one file)."""
    text = str(path)
    if "\\" in text:
        raise SlurmError(f"a Slurm log path cannot hold a backslash: {text}")
    return text.replace("%", "%%")


def largest_node_cpus(partition: str | None) -> int | None:
    """Contract: the most processors that one node of PARTITION (None: every partition) has,
    as sinfo reports them; None when sinfo cannot tell."""
    argv = ["sinfo", "-h", "-o", "%c"] + (["-p", partition] if partition else [])
    try:
        done = subprocess.run(argv, capture_output=True, text=True, timeout=60, check=False)
    except (OSError, subprocess.TimeoutExpired):
        return None
    counts = [int(w.rstrip("+")) for w in done.stdout.split() if w.rstrip("+").isdigit()]
    return max(counts) if done.returncode == 0 and counts else None


def sbatch_argv(count: int, *, cpus_per_task: int, exclusive: bool, partition: str | None,
                account: str | None, time_limit: str | None, max_running: int | None,
                state_dir: Path, cwd: Path, extra: Sequence[str] = ()) -> list[str]:
    """Contract: the sbatch command line that submits COUNT tasks of the job in STATE_DIR,
    with the site's own options EXTRA after ours (so that they win)."""
    array = f"0-{count - 1}" + (f"%{max_running}" if max_running else "")
    logs = _slurm_pattern(state_dir / "logs")
    argv = ["sbatch", "--parsable", f"--array={array}", f"--cpus-per-task={cpus_per_task}",
            "--ntasks=1", "--nodes=1", "--job-name=buscar-grade",
            f"--chdir={cwd}", f"--output={logs}/%a.out", f"--error={logs}/%a.err",
            # The state folder names the tasks, so the job must not be requeued to run again
            # over status files that an earlier run left.
            "--no-requeue"]
    if exclusive:
        argv.append("--exclusive")
    if partition:
        argv.append(f"--partition={partition}")
    if account:
        argv.append(f"--account={account}")
    if time_limit:
        argv.append(f"--time={time_limit}")
    argv += list(extra)
    argv += [str(BATCH_SCRIPT), str(state_dir / "tasks.jsonl"), str(state_dir / "status")]
    return argv


def _prepare(tasks: list[list[str]], state_dir: Path) -> None:
    """Contract: STATE_DIR holds the tasks file and empty logs/ and status/ folders."""
    for argv in tasks:
        if not argv or not all(isinstance(arg, str) for arg in argv):
            raise ValueError(f"a task must be a non-empty list of strings: {argv!r}")
    state_dir.mkdir(parents=True, exist_ok=True)
    for name in ("status", "logs"):
        shutil.rmtree(state_dir / name, ignore_errors=True)
        (state_dir / name).mkdir()
    (state_dir / "job").unlink(missing_ok=True)
    # ensure_ascii: the file is plain ASCII whatever the names hold; \n never appears inside
    # a line, so line i is task i.
    text = "".join(json.dumps(argv, ensure_ascii=True) + "\n" for argv in tasks)
    (state_dir / "tasks.jsonl").write_text(text, encoding="ascii")


def _submit(argv: list[str]) -> str:
    """Contract: runs sbatch ARGV and returns the job id; SlurmError with sbatch's message
    when it is missing or fails."""
    if shutil.which(argv[0]) is None:
        raise SlurmError(f"{argv[0]} is not on PATH: is Slurm installed here?")
    try:
        done = subprocess.run(argv, capture_output=True, text=True, timeout=120)
    except subprocess.TimeoutExpired as error:
        raise SlurmError("sbatch did not answer within 120 s") from error
    except OSError as error:
        raise SlurmError(f"cannot run sbatch: {error}") from error
    message = (done.stderr.strip() or done.stdout.strip())
    if done.returncode != 0:
        raise SlurmError(message or f"sbatch failed with status {done.returncode}")
    # --parsable prints "id" or "id;cluster".
    job = done.stdout.strip().split(";")[0]
    if not job.isdigit():
        raise SlurmError(f"sbatch gave no job id: {message}")
    return job


def _queue_states(job: str) -> dict[int, str] | None:
    """Contract: the state of every array task of JOB that squeue still knows ({} when the
    controller has forgotten the whole job), or None when squeue could not answer."""
    try:
        done = subprocess.run(["squeue", "--noheader", "--array", f"--jobs={job}",
                               "--states=all", "--format=%K %T"],
                              capture_output=True, text=True, timeout=60)
    except (OSError, subprocess.TimeoutExpired):
        return None
    if done.returncode != 0:
        # A job purged from the controller's memory is not an error of ours.
        return {} if "Invalid job id" in done.stderr else None
    states: dict[int, str] = {}
    for line in done.stdout.splitlines():
        fields = line.split()
        if len(fields) == 2 and fields[0].isdigit():
            states[int(fields[0])] = fields[1]
    return states


def _read_status(status_dir: Path, index: int) -> int | None:
    """Contract: the status task INDEX recorded, or None when it has recorded none yet."""
    try:
        text = (status_dir / str(index)).read_text(encoding="ascii").strip()
    except (OSError, UnicodeDecodeError):
        return None
    try:
        return int(text)
    except ValueError:
        return None


def cancel(job: str) -> None:
    """Contract: asks Slurm to cancel every task of JOB; never raises."""
    try:
        subprocess.run(["scancel", job], capture_output=True, timeout=60)
    except (OSError, subprocess.TimeoutExpired):
        pass


def _settle(state: str | None, recorded: int | None, over_for: float,
            grace_seconds: float) -> int | None:
    """Contract: the final status of a task that squeue last listed in STATE (None: not
    listed, the controller has forgotten it), that recorded RECORDED (None: nothing read
    yet) and that squeue has called over for OVER_FOR seconds; None while undecided."""
    if state in _KILLED:
        return LOST
    if state is not None and state not in _RAN:
        return None
    if recorded is not None:
        return recorded
    # Over without a record: the file may still be on its way through a shared file system.
    return LOST if over_for >= grace_seconds else None


def _wait(job: str, count: int, state_dir: Path, on_done: Callable[[int, int], None] | None,
          poll_seconds: float, queue_seconds: float, grace_seconds: float,
          queue_give_up: float) -> list[int]:
    """Contract: waits until every task of JOB has its final status (see _settle), calling
    ON_DONE(i, status) as each one has; SlurmError when squeue fails for QUEUE_GIVE_UP
    seconds in a row. A recorded status counts once squeue says the task ran to its end,
    so squeue is asked soon (CONFIRM seconds) after a status file shows."""
    status_dir = state_dir / "status"
    confirm = min(1.0, queue_seconds)
    statuses: dict[int, int] = {}
    recorded: dict[int, int] = {}
    over_since: dict[int, float] = {}
    states: dict[int, str] | None = None
    next_queue = time.monotonic() + confirm
    failing_since: float | None = None
    while len(statuses) < count:
        now = time.monotonic()
        for index in range(count):
            if index not in statuses and index not in recorded:
                status = _read_status(status_dir, index)
                if status is not None:
                    recorded[index] = status
                    next_queue = min(next_queue, now + confirm)
        if now >= next_queue:
            next_queue = now + queue_seconds
            answer = _queue_states(job)
            if answer is None:
                failing_since = now if failing_since is None else failing_since
                if now - failing_since >= queue_give_up:
                    raise SlurmError(f"squeue has not answered about job {job} "
                                     f"for {queue_give_up:.0f} s")
            else:
                failing_since, states = None, answer
                for index in range(count):
                    state = states.get(index)
                    if state is None or state in _RAN or state in _KILLED:
                        over_since.setdefault(index, now)
                    else:
                        over_since.pop(index, None)
        if states is not None:
            for index in range(count):
                if index in statuses:
                    continue
                final = _settle(states.get(index), recorded.get(index),
                                now - over_since.get(index, now), grace_seconds)
                if final is not None:
                    statuses[index] = final
                    if on_done is not None:
                        on_done(index, final)
        if len(statuses) < count:
            time.sleep(poll_seconds)
    return [statuses[index] for index in range(count)]


def run_array(tasks: list[list[str]], *, cpus_per_task: int, exclusive: bool,
              partition: str | None, account: str | None, time_limit: str | None,
              state_dir: Path, on_done: Callable[[int, int], None] | None = None,
              on_submit: Callable[[str], None] | None = None,
              max_running: int | None = None, sbatch_options: Sequence[str] = (),
              cwd: Path = PROJECT_ROOT,
              poll_seconds: float = 0.5, queue_seconds: float = 5.0,
              grace_seconds: float = 15.0, queue_give_up: float = 600.0) -> list[int]:
    """Contract: runs TASKS as one Slurm array job (task i runs argv TASKS[i] in CWD, on a
    node, with CPUS_PER_TASK processors of its own, or a whole node when EXCLUSIVE) and
    returns the status of each: its exit status, -N when signal N killed it, 127 when it
    could not be started, LOST when it did not finish (Slurm ended it: time limit, scancel,
    node failure; or it ended without recording a status). PARTITION, ACCOUNT and
    TIME_LIMIT (sbatch's --time) are passed on when given; MAX_RUNNING caps the tasks
    running at once; SBATCH_OPTIONS are more sbatch options (e.g. --qos, --constraint,
    --hint=nomultithread). STATE_DIR (on a file system every node sees) receives the job's
    files; its earlier logs and statuses are removed. ON_SUBMIT(job id) is called once the
    job is accepted, ON_DONE(i, status) as each task ends. Raises SlurmError, with sbatch's
    message, when sbatch is missing or refuses the job, or when squeue stops answering for
    QUEUE_GIVE_UP seconds. Any exception while waiting, Ctrl-C included, cancels the job
    first. The waits: status files are read every POLL_SECONDS, squeue is asked every
    QUEUE_SECONDS (and a second after a status file shows); a task that squeue calls over
    without a status file gets GRACE_SECONDS for it to show (a shared file system may be
    slow to show it) before it is LOST."""
    if not tasks:
        return []
    state_dir = Path(state_dir).resolve()
    _prepare(tasks, state_dir)
    argv = sbatch_argv(len(tasks), cpus_per_task=cpus_per_task, exclusive=exclusive,
                       partition=partition, account=account, time_limit=time_limit,
                       max_running=max_running, state_dir=state_dir, cwd=Path(cwd).resolve(),
                       extra=sbatch_options)
    job = _submit(argv)
    try:
        (state_dir / "job").write_text(job + "\n", encoding="ascii")
        if on_submit is not None:
            on_submit(job)
        return _wait(job, len(tasks), state_dir, on_done, poll_seconds, queue_seconds,
                     grace_seconds, queue_give_up)
    except BaseException:
        cancel(job)
        raise
