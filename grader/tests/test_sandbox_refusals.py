"""Why the sandbox cannot start, told apart: each cause its own sentence, status 2.

Fake bwrap programs on PATH stand for the failures this machine does not have; the kernel's
settings are read from a folder of the test's making (sandbox.PROC_SYS). One case is real:
./grade as an ordinary user in a user namespace whose limit of user namespaces is 0
(sandbox_fixtures/no_userns.py), where the real bwrap fails as on a machine at its limit.
"""

from __future__ import annotations

import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path
from typing import Any
from unittest import mock

from grader import sandbox
from grader.messages import LANGS, t
from grader.tests.gradelib import GRADE, fake_env, make_class

FIXTURES = Path(__file__).resolve().parent / "sandbox_fixtures"

# What bwrap says in each case (bubblewrap 0.8 and later).
DEBIAN_OFF = ("bwrap: No permissions to creating new namespace, likely because the kernel "
              "does not allow non-privileged user namespaces. On e.g. debian this can be "
              "enabled with 'sysctl kernel.unprivileged_userns_clone=1'.")
APPARMOR = "bwrap: setting up uid map: Permission denied"
ENOSPC = ("bwrap: Creating new namespace failed: nesting depth or "
          "/proc/sys/user/max_*_namespaces exceeded (ENOSPC)")
OTHER = "bwrap: Can't mount proc on /newroot/proc: Operation not permitted"


def fake_bwrap(folder: Path, error: str | None, mode: int = 0o755, version_fails: bool = False) -> Path:
    """A bwrap in FOLDER that answers --version (or fails it) and fails every sandbox with
    ERROR on stderr, status 1 (ERROR None: it runs the command after `--`)."""
    script = ["#!/bin/sh",
              'if [ "$1" = --version ]; then',
              "  echo 'bwrap: Unexpected capabilities but not setuid, old file caps config?' >&2; exit 1"
              if version_fails else "  echo 'bubblewrap 0.8.0'; exit 0",
              "fi"]
    if error is None:
        script += ["PATH=/usr/bin:/bin", 'while [ "$1" != -- ]; do shift; done', "shift",
                   'exec "$@"']
    else:
        script += [f"echo \"{error}\" >&2", "exit 1"]
    path = folder / "bwrap"
    path.write_text("\n".join(script) + "\n")
    path.chmod(mode)
    return path


class DiagnoseTest(unittest.TestCase):
    """sandbox.diagnose() with fake bwraps and fake kernel settings."""

    def setUp(self) -> None:
        self.tmp = Path(tempfile.mkdtemp(prefix="refusals-"))
        self.addCleanup(shutil.rmtree, self.tmp)
        self.bin = self.tmp / "bin"
        self.bin.mkdir()
        self.sys = self.tmp / "sys"
        # PATH holds the fake alone; a fake that works finds the system's programs itself.
        patches: list[Any] = [mock.patch.dict(os.environ, {"PATH": str(self.bin)}),
                              mock.patch.object(sandbox, "PROC_SYS", self.sys)]
        for patch in patches:
            patch.start()
            self.addCleanup(patch.stop)

    def settings(self, values: dict[str, str]) -> None:
        for name, value in values.items():
            (self.sys / name).parent.mkdir(parents=True, exist_ok=True)
            (self.sys / name).write_text(value + "\n")

    def diagnose(self, root: bool, release: str = "6.1.0-18-amd64") -> sandbox.Refusal | None:
        with mock.patch.object(sandbox, "building_as_root", return_value=root), \
                mock.patch.object(sandbox, "kernel_release", return_value=release):
            return sandbox.diagnose()

    def test_each_cause_is_told_apart(self) -> None:
        users_on = {"user/max_user_namespaces": "63000"}
        cases: list[tuple[Any, ...]] = [
            # (what, bwrap's error or None when it works, settings, root, kernel, kind, detail)
            ("no bwrap on PATH", "missing", {}, False, "6.1.0", "missing", ""),
            ("bwrap not executable", "not executable", {}, False, "6.1.0", "not_runnable",
             "Permission denied"),
            ("bwrap that will not run", "version fails", {}, False, "6.1.0", "not_runnable",
             "old file caps config"),
            ("a kernel before 5.14", None, users_on, False, "5.10.0-28-amd64", "old_kernel",
             "5.10.0-28-amd64"),
            ("user namespaces off (older Debian)", DEBIAN_OFF,
             {**users_on, "kernel/unprivileged_userns_clone": "0"}, False, "6.1.0", "userns_off",
             "kernel.unprivileged_userns_clone=0"),
            ("AppArmor refuses them (Ubuntu)", APPARMOR,
             {**users_on, "kernel/apparmor_restrict_unprivileged_userns": "1"}, False, "6.8.0",
             "apparmor", "kernel.apparmor_restrict_unprivileged_userns=1"),
            ("no user namespace may be made", ENOSPC, {"user/max_user_namespaces": "0"}, False,
             "6.1.0", "userns_limit", "user.max_user_namespaces=0"),
            ("the limit of user namespaces reached", ENOSPC, users_on, False, "6.1.0",
             "userns_limit", "user.max_user_namespaces=63000"),
            # A setting that would refuse, but bwrap failed for another reason.
            ("user namespaces off, bwrap out of memory", "bwrap: Out of memory",
             {**users_on, "kernel/unprivileged_userns_clone": "0"}, False, "6.1.0", "failed",
             "Out of memory"),
            ("another failure, in bwrap's words", OTHER,
             {**users_on, "kernel/unprivileged_userns_clone": "1",
              "kernel/apparmor_restrict_unprivileged_userns": "0"}, False, "6.1.0", "failed",
             OTHER),
            # Root's sandbox makes no user namespace: the settings are no reason for root.
            ("root, with user namespaces off", OTHER,
             {"kernel/unprivileged_userns_clone": "0", "user/max_user_namespaces": "0"}, True,
             "6.1.0", "failed", OTHER),
            ("root, on a kernel before 5.14", None, {}, True, "5.10.0", None, ""),
            ("an ordinary user, all well", None, users_on, False, "5.14.0", None, ""),
        ]
        for what, error, settings, root, release, kind, detail in cases:
            with self.subTest(what):
                if root and os.geteuid() != 0:
                    self.skipTest("root's sandbox is built by root alone")
                shutil.rmtree(self.sys, ignore_errors=True)
                self.sys.mkdir()
                self.settings(settings)
                (self.bin / "bwrap").unlink(missing_ok=True)
                if error == "not executable":
                    fake_bwrap(self.bin, None, mode=0o644)
                elif error == "version fails":
                    fake_bwrap(self.bin, None, version_fails=True)
                elif error != "missing":
                    fake_bwrap(self.bin, error)
                found = self.diagnose(root, release)
                if kind is None:
                    self.assertIsNone(found)
                    continue
                assert found is not None
                self.assertEqual(found.kind, kind, found)
                self.assertIn(detail, found.detail)
                self.assertEqual(found.bwrap, "" if kind == "missing" else str(self.bin / "bwrap"))

    def test_every_cause_has_a_sentence_of_its_own_in_every_language(self) -> None:
        for lang in LANGS:
            with self.subTest(lang):
                sentences = {kind: sandbox.Refusal(kind, "/usr/bin/bwrap", "DETAIL").sentence(lang)
                             for kind in sandbox.REFUSALS}
                self.assertEqual(len(set(sentences.values())), len(sandbox.REFUSALS))
                for kind, sentence in sentences.items():
                    if kind != "missing":
                        # Never a present bwrap called missing: its path is in the sentence.
                        self.assertIn("/usr/bin/bwrap", sentence, kind)
                        self.assertIn("DETAIL", sentence, kind)
                        self.assertNotIn(t(lang, "no_sandbox_missing")[:20], sentence, kind)


def ordinary_python() -> tuple[list[str], str | None]:
    """The command prefix and the Python that run a program as an ordinary user: nothing
    and this Python for one; as root, setpriv to nobody and the system's Python (root's
    own may lie in root's closed home). (None when there is none.)"""
    if os.geteuid() != 0:
        return [], sys.executable
    system = shutil.which("python3", path="/usr/bin:/bin")
    setpriv = shutil.which("setpriv") or "setpriv"
    return [setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"], system


class GradeRefusesTest(unittest.TestCase):
    """./grade itself, as an ordinary user: status 2 and the sentence, nothing graded."""

    def setUp(self) -> None:
        self.tmp = Path(tempfile.mkdtemp(prefix="refusals-grade-"))
        self.addCleanup(shutil.rmtree, self.tmp)
        self.tmp.chmod(0o777)
        self.subs = make_class(self.tmp / "subs", {"a.cpp": "// fake: ok\n"})
        for path in (self.subs, self.subs / "a.cpp"):
            path.chmod(path.stat().st_mode | stat.S_IROTH | stat.S_IXOTH)

    def grade(self, wrapper: list[str], lang: str, path: str | None = None) -> subprocess.CompletedProcess:
        user, python = ordinary_python()
        if python is None:
            self.skipTest("no Python for an ordinary user here")
        env = fake_env()
        if path is not None:
            env["PATH"] = path
        out = self.tmp / f"out-{lang}-{len(wrapper)}"
        return subprocess.run([*user, *wrapper, python, str(GRADE), str(self.subs), "--out", str(out),
                               "--lang", lang], capture_output=True, text=True, env=env, timeout=120,
                              stdin=subprocess.DEVNULL)

    def test_the_limit_of_user_namespaces_reached(self) -> None:
        if sandbox.bwrap_path() is None:
            self.skipTest("bwrap is not installed")
        _, python = ordinary_python()
        wrapper = [str(python), str(FIXTURES / "no_userns.py")]
        for lang in LANGS:
            with self.subTest(lang):
                done = self.grade(wrapper, lang)
                if "no_userns.py: unshare" in done.stderr:
                    self.skipTest("this user cannot make a user namespace here at all")
                self.assertEqual(done.returncode, 2, done.stdout + done.stderr)
                want = sandbox.Refusal("userns_limit", sandbox.bwrap_path() or "",
                                       "user.max_user_namespaces=0").sentence(lang)
                self.assertIn(want, done.stderr)
                self.assertIn(t(lang, "no_sandbox_else"), done.stderr)

    def test_bwrap_missing(self) -> None:
        empty = self.tmp / "empty"
        empty.mkdir()
        for lang in LANGS:
            with self.subTest(lang):
                done = self.grade([], lang, path=str(empty))
                self.assertEqual(done.returncode, 2, done.stdout + done.stderr)
                self.assertIn(t(lang, "no_sandbox_missing"), done.stderr)


if __name__ == "__main__":
    unittest.main()
