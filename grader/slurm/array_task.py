#!/usr/bin/env python3
"""The batch script of the grader's array job: one run of it is one array task.

  array_task.py TASKS_FILE STATUS_DIR      (SLURM_ARRAY_TASK_ID names the task)

Takes the argv on line SLURM_ARRAY_TASK_ID (from 0) of TASKS_FILE, a JSON list of strings,
runs it in the current folder (sbatch --chdir sets it) with this script's stdout and
stderr, and then writes its exit status (-N when signal N killed it; 127 when it could not
be started) to STATUS_DIR/<index>. The status file appears whole or not at all (written
aside, then renamed), so a reader never sees a half-written number; when Slurm kills the
task, this script dies with it and writes nothing, which is how the submitter knows the
task did not finish.

sbatch copies this file when the job is submitted, so it must not import anything that
lives beside it: standard library only.
"""

from __future__ import annotations

import json
import os
import subprocess
import sys


def task_argv(tasks_file: str, index: int) -> list[str]:
    """Contract: the argv on line INDEX of TASKS_FILE; ValueError when it is missing or is
    not a non-empty JSON list of strings."""
    with open(tasks_file, encoding="utf-8") as lines:
        for number, line in enumerate(lines):
            if number == index:
                argv = json.loads(line)
                if (not isinstance(argv, list) or not argv
                        or not all(isinstance(arg, str) for arg in argv)):
                    raise ValueError(f"line {index} of {tasks_file} is not an argv")
                return argv
    raise ValueError(f"{tasks_file} has no line {index}")


def write_status(status_dir: str, index: int, status: int) -> None:
    """Contract: STATUS_DIR/INDEX holds STATUS and a newline, put there by one rename."""
    final = os.path.join(status_dir, str(index))
    aside = os.path.join(status_dir, f".{index}.{os.getpid()}.tmp")
    with open(aside, "w", encoding="ascii") as out:
        out.write(f"{status}\n")
        out.flush()
        # The submitter reads this from another machine: the data must be on the server
        # before the name is.
        os.fsync(out.fileno())
    os.replace(aside, final)


def main(args: list[str]) -> int:
    """Contract: runs the task, records its status; returns that status clipped to 0..255
    (Slurm's own record of the task), or 2 on a usage error (nothing recorded)."""
    if len(args) != 2 or "SLURM_ARRAY_TASK_ID" not in os.environ:
        print("usage: array_task.py TASKS_FILE STATUS_DIR (as an array task)", file=sys.stderr)
        return 2
    tasks_file, status_dir = args
    index = int(os.environ["SLURM_ARRAY_TASK_ID"])
    try:
        argv = task_argv(tasks_file, index)
    except (OSError, ValueError) as error:
        print(f"array_task.py: {error}", file=sys.stderr)
        write_status(status_dir, index, 127)
        return 127
    sys.stdout.flush()
    try:
        status = subprocess.call(argv)
    except OSError as error:
        print(f"array_task.py: cannot run {argv[0]!r}: {error}", file=sys.stderr)
        status = 127
    write_status(status_dir, index, status)
    return status if 0 <= status <= 255 else 128 + (-status & 0x7F)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
