"""The course platform's autograder package (./grade --gradescope): what it
holds, how it finds the routine of a submission and counts its processors,
and the package at work: unpacked into a folder laid out as the platform
lays out /autograder, its setup.sh run (no apt-get: the tools are here),
then its run_autograder on a right routine, a serial one and one that does
not compile, on two processors and on one, and on one that hangs when it
finds an answer, each results.json checked, and on an archive the platform
left packed and on a wrong upload. As
root, one more run where the container refuses namespaces (no user
namespaces, no CAP_SYS_ADMIN): the package grades on the judge's own
confinement. The runs on two processors are timed: they hold TIMED_LOCK, so
that no other timed test that takes it runs beside them.
"""

from __future__ import annotations

import fcntl
import io
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile
from contextlib import contextmanager
from pathlib import Path
from typing import Any, Iterator, Sequence

from grader.gradescope import run as platform
from grader.gradescope.processors import cgroup_quota
from grader.messages import has
from grader.tests.gradelib import CRITERIA, GRADE, TempCase, fake_env, fake_table, own_routine

FIXTURES = Path(__file__).resolve().parent / "gradescope_fixtures"
GRADER = Path(__file__).resolve().parents[1]
TIMED_LOCK = Path(tempfile.gettempdir()) / "buscar-timed-tests.lock"
BROKEN = '#include "buscar.h"\nint f( {\n'
POINTS = "[points]\nanswers = 40\nprogram = 0\n"


@contextmanager
def timed_alone() -> Iterator[None]:
    """Hold the timed tests' lock while the body runs."""
    with open(TIMED_LOCK, "a") as f:
        fcntl.flock(f, fcntl.LOCK_EX)
        try:
            yield
        finally:
            fcntl.flock(f, fcntl.LOCK_UN)


def toolchain_missing() -> str | None:
    """Why the kit cannot be built here; None when it can."""
    lacking = [tool for tool in ("g++", "cmake", "ninja", "objcopy", "taskset") if shutil.which(tool) is None]
    return f"missing: {', '.join(lacking)}" if lacking else None


def build_package(zip_path: Path, *extra: str) -> subprocess.CompletedProcess:
    """./grade --gradescope ZIP_PATH EXTRA..., the judge's table read from the fake kit."""
    return subprocess.run([sys.executable, str(GRADE), "--gradescope", str(zip_path), *extra], capture_output=True,
                          text=True, env=fake_env(), stdin=subprocess.DEVNULL, timeout=120)


def unpack(zip_path: Path, dest: Path) -> None:
    """ZIP_PATH into DEST with each file's mode, as the platform's unzip does."""
    with zipfile.ZipFile(zip_path) as z:
        for info in z.infolist():
            path = z.extract(info, dest)
            mode = (info.external_attr >> 16) & 0o777
            if mode:
                os.chmod(path, mode)


def layout(root: Path, zip_path: Path) -> None:
    """ROOT as the platform lays out /autograder for the package ZIP_PATH."""
    unpack(zip_path, root / "source")
    shutil.copy2(root / "source" / "run_autograder", root / "run_autograder")
    (root / "submission").mkdir()
    (root / "results").mkdir()


def platform_env(root: Path) -> dict[str, str]:
    env = {k: v for k, v in os.environ.items() if k not in ("BUSCAR_GRADER_KIT", "BUSCAR_SEED")}
    return dict(env, BUSCAR_AUTOGRADER_ROOT=str(root), BUSCAR_SETUP_NO_APT="1", CMAKE_BUILD_PARALLEL_LEVEL="4")


def submit(root: Path, files: dict[str, str]) -> None:
    """A fresh submission of FILES ({relative path: text}), and no results yet."""
    for folder in ("submission", "results"):
        shutil.rmtree(root / folder)
        (root / folder).mkdir()
    for rel, text in files.items():
        (root / "submission" / rel).parent.mkdir(parents=True, exist_ok=True)
        (root / "submission" / rel).write_text(text, encoding="utf-8")


def run_autograder(root: Path, cpus: list[int], wrap: Sequence[str] = ()) -> tuple[subprocess.CompletedProcess, dict]:
    """ROOT/run_autograder pinned to CPUS, under WRAP; its output and results.json."""
    done = subprocess.run([*wrap, "taskset", "-c", ",".join(map(str, cpus)), str(root / "run_autograder")],
                          capture_output=True, text=True, env=platform_env(root), stdin=subprocess.DEVNULL,
                          timeout=900)
    text = (root / "results" / "results.json").read_text(encoding="utf-8")
    return done, json.loads(text)


def by_tag(data: dict) -> dict[str, dict]:
    return {test["tags"][0]: test for test in data["tests"]}


class Contents(TempCase):
    def test_the_package_holds_the_scripts_on_top_the_settings_and_the_project_only(self) -> None:
        (self.tmp / "points.ini").write_text(POINTS)
        done = build_package(self.tmp / "out" / "pkg.zip", "--lang", "es", "--points", str(self.tmp / "points.ini"))
        self.assertEqual(done.returncode, 0, done.stderr)
        with zipfile.ZipFile(self.tmp / "out" / "pkg.zip") as z:
            infos = {i.filename: i for i in z.infolist()}
            for script in ("setup.sh", "run_autograder", "project/grade"):
                self.assertTrue((infos[script].external_attr >> 16) & 0o100, script)
            self.assertEqual(json.loads(z.read("settings.json")), {"lang": "es"})
            points = z.read("points.ini").decode()
        self.assertIn("answers = 40", points)
        self.assertIn("program = 0", points)
        for name in ("build_routine.py", "catalogue.py"):
            self.assertIn(f"project/judge/routine_build/{name}", infos)
        for name in ("buscar.pot", "es.po"):
            self.assertIn(f"project/po/{name}", infos)
        self.assertIn("project/grader/gradescope/run.py", infos)
        for name in infos:
            parts = name.split("/")
            self.assertFalse({"tests", "build", "__pycache__", ".git"} & set(parts), name)
            self.assertTrue(len(parts) == 1 or parts[0] == "project", name)

    def test_bad_points_or_other_options_write_nothing(self) -> None:
        (self.tmp / "bad.ini").write_text("[points]\nanswers = -1\n")
        cases = [["--points", str(self.tmp / "bad.ini")], [str(self.tmp), "--lang", "en"],
                 ["--out", str(self.tmp / "out")]]
        for extra in cases:
            with self.subTest(extra=extra):
                done = build_package(self.tmp / "pkg.zip", *extra)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertFalse((self.tmp / "pkg.zip").exists())


class Submission(TempCase):
    def routine(self, files: dict[str, str | None]) -> Any:
        """The routine found in a submission of FILES (None: a link to a file of the system)."""
        sub = self.tmp / "submission"
        shutil.rmtree(sub, ignore_errors=True)
        for rel, text in files.items():
            (sub / rel).parent.mkdir(parents=True, exist_ok=True)
            if text is None:
                (sub / rel).symlink_to("/etc/hostname")
            else:
                (sub / rel).write_text(text, encoding="utf-8")
        sub.mkdir(exist_ok=True)
        return platform.find_routine(sub, "en")

    def test_the_one_cpp_file_by_the_name_given_alone_or_in_a_folder(self) -> None:
        cases: list[tuple[dict[str, str | None], str]] = [({"a.cpp": "x"}, "a"), ({"Mi búsqueda.cc": "x"}, "Mi búsqueda"), ({"r.cxx": "x"}, "r"),
                 ({"R.C": "x"}, "R"), ({"entrega/buscar.cpp": "x", "entrega/notas.txt": "y"}, "buscar"),
                 ({"b.cpp": "x", ".b.cpp": "x", "__MACOSX/._b.cpp": "x", "b.h": "y"}, "b")]
        for files, name in cases:
            with self.subTest(files=files):
                r = self.routine(files)
                self.assertIsNone(r.problem)
                self.assertEqual(r.name, name)
                self.assertEqual(r.source.name, Path(next(iter(files))).name)

    def test_a_folder_brings_the_headers_beside_its_file(self) -> None:
        r = self.routine({"entrega/buscar.cpp": "x", "entrega/partes.h": "y", "otra.h": "z"})
        self.assertIsNone(r.problem)
        self.assertEqual(r.entry, r.source.parent)
        self.assertEqual([h.name for h in r.headers], ["partes.h"])
        alone = self.routine({"buscar.cpp": "x"})
        self.assertEqual((alone.entry, alone.headers), (alone.source, []))

    def test_none_several_a_link_or_binary_is_a_sentence(self) -> None:
        cases: list[tuple[dict[str, str | None], str]] = [({"notas.txt": "x", "b.c": "x"}, "holds no C++ file"),
                 ({"a.cpp": "x", "d/b.cc": "y"}, "several C++ files (a.cpp, d/b.cc)"),
                 ({"a.cpp": None}, "holds no C++ file"),
                 ({"a.cpp": "x\0y"}, "not a text file")]
        for files, words in cases:
            with self.subTest(files=files):
                self.assertIn(words, self.routine(files).problem or "")


class Processors(TempCase):
    def test_the_quota_of_the_cgroup_or_of_an_ancestor(self) -> None:
        v2 = "30 1 0:26 / {tmp}/cg rw - cgroup2 cgroup2 rw\n"
        v1 = "30 1 0:26 / {tmp}/cpu rw - cgroup cgroup rw,cpu,cpuacct\n"
        cases = [
            ("0::/box\n", v2, {"cg/box/cpu.max": "50000 100000\n", "cg/cpu.max": "max 100000\n"}, 0.5),
            ("0::/box/in\n", v2, {"cg/box/in/cpu.max": "max 100000\n", "cg/box/cpu.max": "200000 100000\n"}, 2.0),
            ("0::/\n", v2, {"cg/cpu.max": "max 100000\n"}, None),
            ("4:cpu,cpuacct:/docker/x\n", v1, {"cpu/docker/x/cpu.cfs_quota_us": "150000\n",
                                               "cpu/docker/x/cpu.cfs_period_us": "100000\n"}, 1.5),
            ("4:cpu,cpuacct:/\n", v1, {"cpu/cpu.cfs_quota_us": "-1\n", "cpu/cpu.cfs_period_us": "100000\n"}, None),
            ("4:memory:/x\n", v1, {"cpu/x/cpu.cfs_quota_us": "50000\n", "cpu/x/cpu.cfs_period_us": "100000\n"}, None),
        ]
        for i, (cgroup, mounts, files, quota) in enumerate(cases):
            with self.subTest(cgroup=cgroup, files=files):
                tmp = self.tmp / str(i)
                for rel, text in {"proc/cgroup": cgroup, "proc/mountinfo": mounts.format(tmp=tmp), **files}.items():
                    (tmp / rel).parent.mkdir(parents=True, exist_ok=True)
                    (tmp / rel).write_text(text)
                self.assertEqual(cgroup_quota(tmp / "proc"), quota)


class Words(unittest.TestCase):
    def test_every_sentence_asked_for_exists(self) -> None:
        used: set[str] = set()
        for src in (GRADER / "gradescope").glob("*.py"):
            used |= set(re.findall(r"""\bw\([^,()]+,\s*["']([a-z_]+)["']""", src.read_text(encoding="utf-8")))
        self.assertGreater(len(used), 10)
        self.assertEqual({k for k in used if not has(k)}, set())


class StudentResults(unittest.TestCase):
    def verdict(self, statuses: dict[str, str]) -> dict[str, Any]:
        crit = [{"id": c, "status": statuses.get(c, "pass"), "sentence": f"{c} at /autograder/source/x.cpp"}
                for c in CRITERIA]
        return {"routine": "r", "safe": "r", "complete": False, "criteria": crit, "seed": 7, "execution_time": 3.2}

    def test_criteria_not_judged_earn_nothing_and_are_named_in_the_summary(self) -> None:
        points = fake_table().defaults()
        timed = points["parallelism"] + points["program"]
        cases = [({"parallelism": "not_judged", "program": "not_judged"}, None,
                  f"passes every criterion judged: {100 - timed:g} of 100"),
                 ({"threads": "fail", "parallelism": "not_judged", "program": "not_judged"}, 1.2,
                  f"passes 9 of the 10 criteria judged: {100 - timed - points['threads']:g} of 100")]
        for statuses, capacity, head in cases:
            with self.subTest(statuses=statuses):
                data = platform.student_results(self.verdict(statuses), points, "en", fake_table(), capacity)
                self.assertIn(head, data["output"])
                self.assertIn("Not judged on this machine, and so without points: Parallelism, The program's three "
                              "tests.", data["output"])
                tests = by_tag(data)
                for cid in ("parallelism", "program"):
                    self.assertEqual((tests[cid]["score"], tests[cid]["status"]), (0, "failed"))
                    self.assertTrue(tests[cid]["output"].startswith("Not judged: "))
                    self.assertEqual("too busy" in tests[cid]["output"], capacity is not None)
                self.assertNotIn("extra_data", data)
                self.assertEqual(data["stdout_visibility"], "hidden")

    def test_the_seed_is_offered_only_when_the_timed_part_ran(self) -> None:
        points = fake_table().defaults()
        for steps, offered in [({"build": 1.0}, False), ({"build": 1.0, "untimed": 2.0}, False),
                               ({"build": 1.0, "untimed": 2.0, "timed": 9.0}, True)]:
            with self.subTest(steps=steps):
                v = dict(self.verdict({}), steps=steps)
                data = platform.student_results(v, points, "en", fake_table(), None)
                self.assertEqual("Seed of the timed values: 7" in data["output"], offered)

    def test_no_path_of_the_layout_is_left(self) -> None:
        data = {"a": ["/autograder/source/project/x.cpp:1", {"b": "at /autograder"}]}
        self.assertEqual(platform.without_root(data, Path("/autograder")), {"a": ["source/project/x.cpp:1", {"b": "at "}]})


# Root as in a container that refuses namespaces (see the fixture).
CONTAINER = [sys.executable, str(FIXTURES / "no_namespaces.py")]


def container_missing() -> str | None:
    """Why CONTAINER cannot run here; None when it can."""
    if os.geteuid() != 0 or shutil.which("setpriv") is None:
        return "needs root and setpriv"
    done = subprocess.run([*CONTAINER, "true"], capture_output=True, text=True, timeout=60)
    return None if done.returncode == 0 else f"no user namespace of its own: {done.stderr.strip()}"


CONTAINER_MISSING = container_missing()
FIELDS = ("name", "number", "score", "max_score", "status", "output", "visibility")


@unittest.skipIf(toolchain_missing(), toolchain_missing() or "")
class OnThePlatform(unittest.TestCase):
    """One package, unpacked and set up once; each test submits routines to it."""

    _tmp: tempfile.TemporaryDirectory[str]
    root: Path
    two: list[int]
    one: list[int]
    points: dict[str, float]
    total: float

    @classmethod
    def setUpClass(cls) -> None:
        cls._tmp = tempfile.TemporaryDirectory(prefix="autograder-")
        cls.root = Path(cls._tmp.name) / "autograder"
        cls.root.mkdir()
        (cls.root.parent / "points.ini").write_text(POINTS)
        done = build_package(cls.root.parent / "pkg.zip", "--lang", "en", "--points", str(cls.root.parent / "points.ini"))
        assert done.returncode == 0, done.stderr
        layout(cls.root, cls.root.parent / "pkg.zip")
        (cls.root / "source" / "secret.txt").write_text("TOPSECRET42\n")
        setup = subprocess.run(["bash", str(cls.root / "source" / "setup.sh")], cwd=cls.root / "source",
                               capture_output=True, text=True, env=platform_env(cls.root), timeout=1800,
                               stdin=subprocess.DEVNULL)
        assert setup.returncode == 0, setup.stdout[-3000:] + setup.stderr[-3000:]
        cpus = sorted(os.sched_getaffinity(0))
        cls.two, cls.one = cpus[-2:], cpus[-1:]
        cls.points = dict(fake_table().defaults(), answers=40, program=0)
        cls.total = sum(cls.points.values())

    @classmethod
    def tearDownClass(cls) -> None:
        cls._tmp.cleanup()

    def check_shape(self, done: subprocess.CompletedProcess, data: dict) -> dict[str, dict]:
        """The platform's fields, no path of its layout; the tests by criterion."""
        self.assertEqual(done.returncode, 0, done.stdout[-3000:] + done.stderr[-3000:])
        for key in ("score", "tests", "output", "output_format", "leaderboard", "execution_time"):
            self.assertIn(key, data)
        self.assertEqual([t["tags"][0] for t in data["tests"]], list(CRITERIA))
        for test in data["tests"]:
            self.assertEqual([k for k in FIELDS if k not in test], [], test)
        text = json.dumps(data, ensure_ascii=False)
        self.assertNotIn(str(self.root), text)
        self.assertNotIn("/autograder", text)
        return by_tag(data)

    def grade(self, files: dict[str, str], cpus: list[int]) -> tuple[dict, dict[str, dict], str]:
        submit(self.root, files)
        if len(cpus) >= 2:
            with timed_alone():
                done, data = run_autograder(self.root, cpus)
        else:
            done, data = run_autograder(self.root, cpus)
        return data, self.check_shape(done, data), done.stdout

    def busy(self, test: dict) -> bool:
        """Whether TEST is a timed criterion that a busy machine left not
        judged (load, not a fault): said in the student's words, worth nothing."""
        return test["tags"][0] in ("parallelism", "program") and test["score"] == 0 and \
            test["output"].startswith("Not judged: the machine that graded your routine was too busy")

    def test_right_serial_and_broken_on_two_processors(self) -> None:
        right = own_routine()
        data, tests, _ = self.grade({"entrega/Mi búsqueda.cc": right}, self.two)
        self.assertEqual([c for c, t in tests.items() if t["status"] != "passed" and not self.busy(t)], [],
                         data["output"])
        self.assertEqual((tests["answers"]["max_score"], tests["program"]["max_score"]), (40, 0))
        if not self.busy(tests["parallelism"]):
            self.assertEqual(data["score"], self.total)
            self.assertGreater(data["leaderboard"][0]["value"], 1.5)

        # What only a routine with threads can meet is not applicable, and earns nothing.
        data, tests, _ = self.grade({"serial.cpp": (FIXTURES / "serial.cpp").read_text()}, self.two)
        lost = ("threads", "failed_starts", "no_race", "parallelism", "program")
        self.assertEqual([c for c, t in tests.items() if t["status"] == "failed" and not self.busy(t)],
                         [c for c in lost if not self.busy(tests[c])])
        self.assertEqual(tests["no_race"]["output"], "not applicable: buscar started no thread.")
        self.assertEqual(data["score"], self.total - sum(self.points[c] for c in lost))

        data, tests, _ = self.grade({"rota.cxx": BROKEN}, self.two)
        self.assertEqual(data["score"], 0)
        self.assertIn("rota.cxx:2", tests["compiles"]["output"])

    def test_a_routine_that_hangs_gets_a_finished_result(self) -> None:
        """Its caller holds a lock while it joins, and a worker that finds an
        answer waits on it: the hang is the routine's, told in its result."""
        hang = (Path(__file__).resolve().parent / "class_fixtures" / "hang_when_found.cpp").read_text()
        data, tests, stdout = self.grade({"hang.cpp": hang}, self.two)
        self.assertNotIn("judge failed", stdout + json.dumps(data, ensure_ascii=False))
        self.assertEqual(tests["answers"]["status"], "failed")
        self.assertIn("did not return within", tests["answers"]["output"])
        self.assertTrue(any(t["output"].startswith("not checked") for t in tests.values()), data)

    def test_on_one_processor_the_timed_criteria_are_not_judged(self) -> None:
        timed_cases: list[tuple[str, str, list[str]]] = [("buscar.cpp", own_routine(), []),
                                   ("serial.cpp", (FIXTURES / "serial.cpp").read_text(),
                                    ["threads", "failed_starts", "no_race"])]
        for name, text, failed in timed_cases:
            with self.subTest(routine=name):
                data, tests, stdout = self.grade({name: text}, self.one)
                self.assertIn("the timed part is not run", stdout)
                for cid in ("parallelism", "program"):
                    self.assertEqual(tests[cid]["score"], 0)
                    self.assertTrue(tests[cid]["output"].startswith("Not judged: the machine that graded your "
                                                                    "routine gave it fewer than two processors (1)"))
                self.assertEqual([c for c, t in tests.items() if t["status"] == "failed" and c not in
                                  ("parallelism", "program")], failed)
                self.assertEqual(data["score"],
                                 self.total - self.points["parallelism"] - sum(self.points[c] for c in failed))
                self.assertIn("Not judged on this machine, and so without points: Parallelism", data["output"])
        data, tests, _ = self.grade({"rota.cxx": BROKEN}, self.one)
        self.assertEqual((data["score"], tests["compiles"]["status"]), (0, "failed"))

    def test_an_archive_left_packed_is_graded_and_a_wrong_upload_said_once(self) -> None:
        right = own_routine().encode()
        submit(self.root, {})
        with tarfile.open(self.root / "submission" / "entrega.tar.gz", "w:gz") as tf:
            info = tarfile.TarInfo("entrega/buscar.cpp")
            info.size = len(right)
            tf.addfile(info, io.BytesIO(right))
        done, data = run_autograder(self.root, self.one)
        tests = self.check_shape(done, data)
        self.assertEqual([c for c, t in tests.items() if t["status"] == "failed"], ["parallelism", "program"])
        submit(self.root, {"a.cpp": right.decode(), "b.cpp": right.decode()})
        done, data = run_autograder(self.root, self.one)
        self.assertEqual(done.returncode, 0, done.stdout[-3000:] + done.stderr[-3000:])
        self.assertEqual((data["score"], data["tests"]), (0, []))
        self.assertEqual(data["output"], "Your submission is not graded: it holds several C++ files (a.cpp, b.cpp), "
                                         "and must hold one, your routine's. Submit that file alone, or a .zip, "
                                         ".tar, .tar.gz or .tgz holding it with the headers it includes.")

    @unittest.skipIf(CONTAINER_MISSING, CONTAINER_MISSING or "")
    def test_a_container_that_refuses_namespaces_grades_on_the_judges_confinement(self) -> None:
        """Root without user namespaces (user.max_user_namespaces=0) nor
        CAP_SYS_ADMIN, as in a container: bubblewrap cannot start. The
        routine still may not write outside its folder, nor forge results."""
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        probe = (FIXTURES / "escape.cpp.in").read_text().replace("@ROOT@", str(self.root)) \
            .replace("@PORT@", str(listener.getsockname()[1]))
        outcomes = {}
        try:
            for name, files in [("right", {"buscar.cpp": own_routine()}),
                                ("escape", {"escape.cpp": probe}),
                                ("include", {"include.cpp": f'#include "{self.root}/source/secret.txt"\n'})]:
                submit(self.root, files)
                done, data = run_autograder(self.root, self.one, CONTAINER)
                outcomes[name] = (self.check_shape(done, data), done.stdout)
                self.assertEqual(data["extra_data"], {"isolation": "judge", "processors": 1})
        finally:
            listener.close()
        tests, stdout = outcomes["right"]
        self.assertIn("bubblewrap cannot start in this container", stdout)
        self.assertEqual([c for c, t in tests.items() if t["status"] == "failed"], ["parallelism", "program"])
        tests, _ = outcomes["escape"]
        self.assertFalse((self.root / "planted.txt").exists())
        self.assertIn("write: Permission denied", tests["writes_nothing"]["output"])
        self.assertEqual(outcomes["include"][0]["compiles"]["status"], "failed")
        # What does not hold there (see docs/grading.md) is shown, not asserted:
        sys.stderr.write("\n[container without namespaces] " + tests["writes_nothing"]["output"][:600] + "\n"
                         + outcomes["include"][0]["compiles"]["output"][:300] + "\n")

    @unittest.skipIf(CONTAINER_MISSING, CONTAINER_MISSING or "")
    def test_without_landlock_either_nothing_is_graded(self) -> None:
        submit(self.root, {"buscar.cpp": own_routine()})
        done, data = run_autograder(self.root, self.one, [*CONTAINER, "--no-landlock"])
        self.assertEqual(done.returncode, 1, done.stdout[-3000:] + done.stderr[-3000:])
        self.assertIn("neither bubblewrap nor Landlock", done.stdout)
        self.assertEqual((data["score"], data["tests"]), (0, []))
        self.assertIn("could not be graded on this machine", data["output"])


if __name__ == "__main__":
    unittest.main()
