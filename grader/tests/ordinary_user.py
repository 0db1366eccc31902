"""An ordinary user for the tests where root would hide a fault (the sandbox, Slurm): the
account is made when missing, by root only. .ci/run makes the same one.
"""

from __future__ import annotations

import os
import pwd
import shutil
import subprocess
from pathlib import Path

NAME = "buscar-teacher"
# What such a user runs the grader with: the system's Python (root's own may lie in root's
# closed home), the system's folders, Slurm's daemons' folders last.
PYTHON = "/usr/bin/python3"
PATH = "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"


def ensure() -> pwd.struct_passwd | None:
    """The ordinary user NAME, made (with a home) when missing and this is root; None when
    it is missing and cannot be made."""
    try:
        return pwd.getpwnam(NAME)
    except KeyError:
        pass
    useradd = shutil.which("useradd", path=PATH)
    if os.geteuid() != 0 or useradd is None:
        return None
    subprocess.run([useradd, "--create-home", "--shell", "/bin/sh", NAME], check=True,
                   capture_output=True, timeout=60)
    return pwd.getpwnam(NAME)


def command(user: pwd.struct_passwd, env: dict[str, str]) -> list[str]:
    """The prefix that runs a command as USER (its groups, a fresh environment: its HOME,
    PATH, LANG, plus ENV)."""
    setpriv = shutil.which("setpriv", path=PATH) or "setpriv"
    fixed = {"HOME": user.pw_dir, "USER": user.pw_name, "LOGNAME": user.pw_name, "PATH": PATH,
             "LANG": "C.UTF-8"}
    return [setpriv, f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}", "--init-groups",
            "env", "-i", *[f"{k}={v}" for k, v in {**fixed, **env}.items()]]


def why_not(user: pwd.struct_passwd, project: Path) -> str | None:
    """Why USER cannot grade with the project in PROJECT (it cannot read it, there is no
    system Python, its sandbox does not start); None when it can."""
    if not os.path.exists(PYTHON):
        return f"no {PYTHON} for an ordinary user"
    if os.geteuid() != 0:
        return "only root can run a command as another user"
    probe = subprocess.run([*command(user, {}), PYTHON, str(project / "grader" / "sandbox.py"),
                            "--check"], capture_output=True, text=True, timeout=120, check=False,
                           cwd="/")
    if probe.returncode != 0:
        return f"{NAME} cannot use the project at {project} sandboxed: {probe.stderr.strip()}"
    return None


def give(user: pwd.struct_passwd, folder: Path) -> None:
    """Hands FOLDER and everything in it to USER."""
    for where, dirs, files in os.walk(folder):
        for name in [where, *(os.path.join(where, n) for n in dirs + files)]:
            os.chown(name, user.pw_uid, user.pw_gid, follow_symlinks=False)
