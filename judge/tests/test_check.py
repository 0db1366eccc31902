"""Tests of the check of one routine (judge/routine_check/check.py), with a
fake build script and a fake judge run as processes: the last routine's report
is removed before anything runs, a routine that does not build gets a report
that says so, the judge's lines reach the terminal as they come and nothing
follows its last, and the language is the one rule's. And of the check's
configure step, which removes the report before it can fail.
"""

from __future__ import annotations

import json
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import textwrap
import unittest
from typing import Optional, Sequence

HERE = os.path.dirname(os.path.abspath(__file__))
JUDGE_DIR = os.path.dirname(HERE)
ROOT = os.path.dirname(JUDGE_DIR)
CHECK = os.path.join(JUDGE_DIR, "routine_check", "check.py")
sys.path.insert(0, os.path.join(JUDGE_DIR, "routine_check"))
sys.path.insert(0, os.path.join(JUDGE_DIR, "routine_build"))
import build_routine  # noqa: E402
import check  # noqa: E402

# A build that writes what build_routine.py writes, and ends with the status
# that FAKE_BUILD_STATUS names.
FAKE_BUILD = """
import json, os, sys
args = sys.argv[1:]
out = args[args.index("--out") + 1]
status = int(os.environ["FAKE_BUILD_STATUS"])
os.makedirs(out, exist_ok=True)
sentence = {"en": "The routine does not compile: x.cpp:1: error: no.",
            "es": "La rutina no compila: x.cpp:1: error: no."}[args[args.index("--lang") + 1]]
with open(os.path.join(out, "build.json"), "w") as f:
    json.dump({"compiles": status == 0, "names_ok": True if status == 0 else None,
               "sentence": "" if status == 0 else sentence, "first_error": None,
               "names": [], "log": "cc ..."}, f)
if status:
    print(sentence)
sys.exit(status)
"""

# A judge that says whether an old report is there and its language, prints
# a line, waits for the file GO beside it before its last line, and ends
# with status 3.
FAKE_JUDGE = """
import os, sys, time
args = sys.argv[1:]
rdir = args[args.index("--report-dir") + 1]
print("old report:", os.path.exists(os.path.join(rdir, "report.txt")), flush=True)
print("lang:", args[args.index("--lang") + 1], flush=True)
go = os.path.join(os.path.dirname(os.path.abspath(__file__)), "GO")
while not os.path.exists(go):
    time.sleep(0.02)
print("last line", flush=True)
sys.exit(3)
"""

OLD = "The routine passes every check.\n"


class Check(unittest.TestCase):
    def setUp(self) -> None:
        self.tmp = tempfile.mkdtemp(prefix="check_")
        self.addCleanup(shutil.rmtree, self.tmp, ignore_errors=True)
        self.build = self.script("fake_build.py", FAKE_BUILD)
        self.judge = self.script("fake_judge", FAKE_JUDGE)
        self.pending = b""
        self.rdir = os.path.join(self.tmp, "rdir")
        os.makedirs(self.rdir)
        for name in ("report.txt", "report.json"):
            with open(os.path.join(self.rdir, name), "w") as f:
                f.write(OLD)

    def script(self, name: str, text: str) -> str:
        path = os.path.join(self.tmp, name)
        with open(path, "w") as f:
            f.write(f"#!{sys.executable}\n" + textwrap.dedent(text))
        os.chmod(path, 0o755)
        return path

    def start(self, status: int, lang: str = "en_US.UTF-8",
              more: Sequence[str] = ()) -> subprocess.Popen[str]:
        env = {k: v for k, v in os.environ.items() if k not in ("LC_ALL", "LC_MESSAGES")}
        env.update(LANG=lang, FAKE_BUILD_STATUS=str(status))
        return subprocess.Popen(
            [sys.executable, CHECK, "--build-script", self.build, "--kit", "kit.json",
             "--routine", "x.cpp", "--judged", os.path.join(self.tmp, "judged"),
             "--judge", self.judge, "--report-dir", self.rdir, *more],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)

    def read(self, name: str) -> Optional[str]:
        try:
            with open(os.path.join(self.rdir, name), encoding="utf-8") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def line(self, proc: subprocess.Popen[str]) -> str:
        """The next line of proc's output, which must come within 30 s; read
        from the pipe itself, so that nothing waits in a buffer of ours."""
        assert proc.stdout is not None
        fd = proc.stdout.fileno()
        while b"\n" not in self.pending:
            ready, _, _ = select.select([fd], [], [], 30)
            self.assertTrue(ready, "no line came")
            chunk = os.read(fd, 4096)
            self.assertTrue(chunk, "the output ended")
            self.pending += chunk
        line, _, self.pending = self.pending.partition(b"\n")
        return line.decode() + "\n"

    def test_the_judges_lines_come_as_they_are_written_and_end_the_output(self) -> None:
        proc = self.start(0)
        self.assertEqual(self.line(proc), "old report: False\n")
        self.assertEqual(self.line(proc), "lang: en\n")
        # The judge has not written its last line yet: the first have come.
        self.assertIsNone(proc.poll())
        open(os.path.join(self.tmp, "GO"), "w").close()
        self.assertEqual(self.line(proc), "last line\n")
        out, err = proc.communicate(timeout=30)
        self.assertEqual(self.pending.decode() + out, "", err)
        self.assertEqual(proc.returncode, 3)
        self.assertIsNone(self.read("report.json"))

    def test_with_a_status_file_the_check_succeeds_and_leaves_its_status_there(self) -> None:
        status_file = os.path.join(self.tmp, "status")
        open(os.path.join(self.tmp, "GO"), "w").close()
        # The judge's status, 3; 1 for a routine that did not build.
        for build, want, last in ((0, "3\n", "last line"), (3, "1\n", "This report is in ")):
            with self.subTest(build=build):
                with open(status_file, "w") as f:
                    f.write("0\n")  # an earlier check's
                proc = self.start(build, more=["--status-to", status_file])
                out, err = proc.communicate(timeout=60)
                self.assertEqual(proc.returncode, 0, err)
                with open(status_file) as f:
                    self.assertEqual(f.read(), want)
                self.assertTrue(out.endswith("\n") and out.splitlines()[-1].startswith(last), out)

    def test_a_stop_sent_to_the_check_alone_reaches_the_judge(self) -> None:
        proc = self.start(0)
        self.assertEqual(self.line(proc), "old report: False\n")
        self.assertEqual(self.line(proc), "lang: en\n")
        proc.send_signal(signal.SIGTERM)
        proc.communicate(timeout=30)
        self.assertEqual(proc.returncode, 128 + signal.SIGTERM)

    def test_a_routine_that_does_not_build_gets_a_report_that_says_so(self) -> None:
        for lang, words in (("en_US.UTF-8", "The routine did not build, so it was not judged."),
                            ("es_CL.UTF-8", "La rutina no se pudo construir, así que no se juzgó.")):
            with self.subTest(lang=lang):
                proc = self.start(3, lang)
                out, err = proc.communicate(timeout=60)
                self.assertEqual(proc.returncode, 1, err)
                text = self.read("report.txt")
                assert text is not None
                self.assertNotIn(OLD, text)
                self.assertEqual(out, text)
                first, status, where = text.splitlines()
                self.assertIn("x.cpp:1: error: no.", first)
                self.assertEqual(status, words)
                self.assertIn(os.path.join(self.rdir, "report.json"), where)
                report = json.loads(self.read("report.json") or "")
                self.assertEqual((report["built"], report["compiles"], report["lang"]),
                                 (False, False, lang[:2]))
                self.assertEqual(report["sentence"], first)

    def test_one_language_rule_with_the_build_script(self) -> None:
        cases: list[tuple[dict[str, str], str]] = [
                 ({"LANG": "en_US.UTF-8"}, "en"), ({"LANG": "es_ES.UTF-8"}, "es"),
                 ({"LC_ALL": "", "LC_MESSAGES": "en_GB", "LANG": "es_ES"}, "en"),
                 ({"LC_ALL": "C.UTF-8", "LANG": "en_US.UTF-8"}, "es"), ({"LANG": "de_DE"}, "es"), ({}, "es")]
        for env, want in cases:
            with self.subTest(env=env):
                self.assertEqual(check.lang_from_environment(env), want)
                self.assertIs(build_routine.catalogue.lang_from_environment, check.lang_from_environment)


@unittest.skipUnless(shutil.which("cmake"), "no cmake")
class Configure(unittest.TestCase):
    def test_a_configure_that_fails_removes_the_last_report(self) -> None:
        with tempfile.TemporaryDirectory(prefix="check_configure_") as tree:
            for name in ("report.txt", "report.json"):
                with open(os.path.join(tree, name), "w") as f:
                    f.write(OLD)
            done = subprocess.run(
                ["cmake", "-S", ROOT, "-B", tree, "-DBUSCAR_CHECK=ON", "-DBUSCAR_BUILD_TESTS=OFF",
                 "-DBUSCAR_BUILD_BENCH=OFF", f"-DBUSCAR_ROUTINE={tree}/no_such_routine.cpp"],
                capture_output=True, text=True, timeout=240)
            self.assertNotEqual(done.returncode, 0)
            self.assertIn("there is no such file", " ".join(done.stderr.split()))
            self.assertEqual([n for n in ("report.txt", "report.json") if os.path.exists(os.path.join(tree, n))],
                             [])

    def test_the_workflow_fails_in_silence_after_the_report(self) -> None:
        """The check workflow's last step is the quiet test of the status
        that the check left: it fails exactly when the check did not pass,
        and prints nothing, so that no build tool's lines follow the
        report."""
        with open(os.path.join(ROOT, "CMakePresets.json"), encoding="utf-8") as f:
            presets = json.load(f)
        workflow = next(w for w in presets["workflowPresets"] if w["name"] == "check")
        last = workflow["steps"][-1]
        self.assertEqual(last["type"], "test")
        test = next(t for t in presets["testPresets"] if t["name"] == last["name"])
        self.assertTrue(test["output"]["quiet"])
        self.assertEqual(test["filter"]["include"]["name"], r"^check\.status$")
        with tempfile.TemporaryDirectory(prefix="check_status_") as tree:
            done = subprocess.run(
                ["cmake", "-S", ROOT, "-B", tree, "-DBUSCAR_CHECK=ON", "-DBUSCAR_BUILD_TESTS=OFF",
                 "-DBUSCAR_BUILD_BENCH=OFF", "-DBUSCAR_RUNNER_SANITIZERS=OFF"],
                capture_output=True, text=True, timeout=240)
            self.assertEqual(done.returncode, 0, done.stderr)
            with open(os.path.join(tree, "check.sh"), encoding="utf-8") as f:
                self.assertIn("'--status-to' '" + os.path.join(tree, "status") + "'", f.read())
            for status, passes in (("0", True), ("1", False), ("3", False), (None, False)):
                with self.subTest(status=status):
                    path = os.path.join(tree, "status")
                    if status is None:
                        os.unlink(path)
                    else:
                        with open(path, "w") as f:
                            f.write(status + "\n")
                    ran = subprocess.run(
                        ["ctest", "--test-dir", tree, "-Q", "-R", test["filter"]["include"]["name"],
                         "--no-tests=error"], capture_output=True, text=True, timeout=60)
                    self.assertEqual(ran.returncode == 0, passes, ran.stdout + ran.stderr)
                    self.assertEqual(ran.stdout + ran.stderr, "")


if __name__ == "__main__":
    unittest.main()
