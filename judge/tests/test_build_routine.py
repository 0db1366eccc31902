"""Tests of judge/routine_build/build_routine.py, run as a process on a fake kit
that is built here with the real compiler: a runner whose main calls buscar
through a --wrap seam, the seam as an archive, a harness and a course
program. The sanitizer variants are in the kit only when the compiler can
build them, and their runners are run only when such a program runs here.

  python3 -m unittest discover -s judge/tests -t judge     (project root)
"""

from __future__ import annotations

import concurrent.futures
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest
from typing import Callable, Optional, Sequence

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "build_fixtures")
JUDGE = os.path.dirname(HERE)
ROOT = os.path.dirname(JUDGE)
ROUTINE_BUILD = os.path.join(JUDGE, "routine_build")
SCRIPT = os.path.join(ROUTINE_BUILD, "build_routine.py")

sys.path.insert(0, ROUTINE_BUILD)
import build_routine  # noqa: E402

# CXX picks another compiler for the fake kit and the routines (clang++).
CXX = shutil.which(os.environ.get("CXX", "c++"))
WRAP = ["-Wl,--wrap=pthread_create", "-Wl,--wrap=pthread_join"]
BASE_FLAGS = ["-std=c++17", "-pthread"]
VARIANTS = [
    ("plain", "runner", ["-O2", "-DNDEBUG"], []),
    ("tsan", "runner_tsan", ["-O1", "-g", "-fsanitize=thread"],
     ["-fsanitize=thread"]),
    ("asan", "runner_asan",
     ["-O1", "-g", "-fsanitize=address,undefined", "-fno-sanitize-recover=all",
      "-fno-omit-frame-pointer"],
     ["-fsanitize=address,undefined"]),
]
IS_CLANG = CXX is not None and "clang" in subprocess.run(
    [CXX, "--version"], capture_output=True, text=True).stdout
# LeakSanitizer needs ptrace, which containers often refuse.
RUN_ENV = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
# The sanitizers' runtimes (g++ 12, clang++ 14) cannot always map their
# shadow under the address randomisation of newer kernels
# (vm.mmap_rnd_bits = 32): they then hang at start. A sanitized program
# runs without it, as the judge runs its runners.
NO_RANDOMISATION = ["setarch", os.uname().machine, "-R"]


def run_as(path: str) -> list[str]:
    """The command that runs the program at PATH, a sanitized build (its
    name ending in tsan or asan) without address randomisation."""
    sanitized = path.endswith(("tsan", "asan"))
    return [*NO_RANDOMISATION, path] if sanitized else [path]
VALUES = [9, 4, -7, 12, 5, -3, -8, 6, 11, -2]
PARALLEL = min(8, max(2, os.cpu_count() or 2))


def smallest_zero_mask(values: Sequence[int]) -> int:
    """The answer buscar must give, the slow way."""
    for mask in range(1, 1 << len(values)):
        if sum(v for k, v in enumerate(values) if mask >> k & 1) == 0:
            return mask
    return 0


def must_run(argv: Sequence[str], cwd: str) -> None:
    done = subprocess.run(list(argv), cwd=cwd, capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError(f"{argv}: {done.stdout}{done.stderr}")


def parallel(function: Callable, items: Sequence) -> list:
    with concurrent.futures.ThreadPoolExecutor(PARALLEL) as pool:
        return list(pool.map(function, items))


class FakeKit:
    """The kit's pieces, compiled once, and two kit files: "full" with every
    variant the compiler can build, "plain" with the plain one only."""

    def __init__(self) -> None:
        self.dir = tempfile.mkdtemp(prefix="fake_kit_")
        probes = dict(zip([v[0] for v in VARIANTS],
                          parallel(self._probe, VARIANTS)))
        self.variants = [v for v in VARIANTS if probes[v[0]] != "none"]
        self.runnable = {name for name, p in probes.items() if p == "runs"}
        self._compile()
        self.full = self._write("full.json", self.variants)
        self.plain = self._write("plain.json", self.variants[:1])

    def _probe(self, variant: tuple) -> str:
        """"none" when the compiler cannot build the variant, "builds" when
        it can but such a program does not run here, else "runs"."""
        name, _, flags, link = variant
        src = os.path.join(self.dir, f"probe_{name}.cpp")
        exe = os.path.join(self.dir, f"probe_{name}")
        with open(src, "w") as f:
            f.write("#include <thread>\nint main() { std::thread t([] {}); "
                    "t.join(); }\n")
        try:
            must_run([CXX] + BASE_FLAGS + flags + [src, "-o", exe] + link,
                     self.dir)
        except RuntimeError:
            return "none"
        try:
            subprocess.run(run_as(exe), check=True, env=RUN_ENV,
                           capture_output=True, timeout=60)
        except subprocess.SubprocessError:
            return "builds"
        return "runs"

    def path(self, name: str) -> str:
        return os.path.join(self.dir, name)

    def _compile(self) -> None:
        def one(job: tuple[str, list[str], str]) -> None:
            source, flags, obj = job
            assert CXX is not None
            must_run([CXX] + BASE_FLAGS + flags
                     + ["-I", os.path.join(ROOT, "search"), "-I", FIXTURES,
                        "-c", os.path.join(FIXTURES, source), "-o",
                        self.path(obj)], self.dir)

        jobs = [("kit_harness.cpp", ["-O2"], "harness.o"),
                ("kit_main.cpp", ["-O2"], "main.o")]
        for name, _, flags, _ in self.variants:
            jobs.append(("kit_runner.cpp", flags, f"runner_{name}.o"))
            jobs.append(("kit_seam.cpp", flags, f"seam_{name}.o"))
        parallel(one, jobs)
        must_run(["ar", "rcs", "libharness.a", "harness.o"], self.dir)
        for name, *_ in self.variants:
            must_run(["ar", "rcs", f"libseam_{name}.a", f"seam_{name}.o"],
                     self.dir)

    def contract(self) -> str:
        """A folder holding the contract's header alone, as CMake makes it."""
        folder = self.path(os.path.join("contract", "search"))
        os.makedirs(folder, exist_ok=True)
        shutil.copy(os.path.join(ROOT, "search", "buscar.h"), folder)
        return folder

    def _write(self, file_name: str, variants: list) -> str:
        objects = {name: [self.path(f"runner_{name}.o"),
                          self.path(f"libseam_{name}.a")]
                   for name, *_ in variants}
        kit = {
            "cxx": CXX,
            "compile_flags": BASE_FLAGS,
            "include_dirs": [self.contract()],
            "refused_includes": [os.path.join(ROOT, "search", "buscar.cpp"),
                                 os.path.join(ROOT, "judge", "tests"),
                                 os.path.join(ROOT, "tests")],
            "variants": [{"name": name, "output": output,
                          "compile_flags": flags,
                          "link_flags": link + ["-pthread"] + WRAP,
                          "objects": objects[name]}
                         for name, output, flags, link in variants],
            "program": {"output": "tarea", "variant": "plain",
                        "link_flags": ["-pthread"],
                        "objects": [self.path("main.o"),
                                    self.path("libharness.a")]},
            "reserved_objects": [o for name in objects for o in objects[name]]
            + [self.path("main.o"), self.path("libharness.a")],
        }
        path = self.path(file_name)
        with open(path, "w") as f:
            json.dump(kit, f, indent=1)
        return path


KIT: Optional[FakeKit] = None


def setUpModule() -> None:
    global KIT
    if CXX is None:
        raise unittest.SkipTest("no c++ compiler")
    KIT = FakeKit()


def tearDownModule() -> None:
    if KIT is not None:
        shutil.rmtree(KIT.dir, ignore_errors=True)


class Build:
    """One run of build_routine.py and what it left in its folder."""

    def __init__(self, routine: str, kit: str, args: Sequence[str] = (),
                 env: Optional[dict[str, str]] = None,
                 workdir: Optional[str] = None) -> None:
        assert KIT is not None
        self.workdir = workdir or tempfile.mkdtemp(prefix="build_", dir=KIT.dir)
        self.routine = routine
        # The sentences that the tests quote are English, whatever the
        # locale of the machine that runs them (its character set kept).
        if env is None:
            env = {k: v for k, v in os.environ.items() if k != "LC_ALL"}
            env["LC_MESSAGES"] = "en_US.UTF-8"
        done = subprocess.run(
            [sys.executable, SCRIPT, "--kit", kit, "--routine", routine,
             "--out", self.workdir, *args],
            capture_output=True, text=True, env=env, timeout=300)
        self.status = done.returncode
        self.stderr = done.stderr
        path = os.path.join(self.workdir, "build.json")
        self.report: Optional[dict] = None
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                self.report = json.load(f)

    def file(self, name: str) -> str:
        return os.path.join(self.workdir, name)

    def read(self, name: str) -> str:
        with open(self.file(name), encoding="utf-8") as f:
            return f.read()

    def run(self, name: str, *args: str) -> str:
        done = subprocess.run([*run_as(self.file(name)), *args],
                              capture_output=True, text=True, env=RUN_ENV,
                              timeout=120)
        if done.returncode != 0:
            raise AssertionError(f"{name} failed: {done.stdout}{done.stderr}")
        return done.stdout.strip()


def fixture(name: str) -> str:
    return os.path.join(FIXTURES, name)


def global_definitions(obj: str) -> list[str]:
    out = subprocess.run(["nm", "-P", "-g", "--defined-only", obj],
                         capture_output=True, text=True, check=True).stdout
    return [line.split()[0] for line in out.splitlines() if line.strip()]


class CorrectRoutinesTest(unittest.TestCase):
    ROUTINES = ["ok_pthreads.cpp", "ok_std.cpp", "ok_own_names.cpp",
                "ok_inline_clash.cpp", "ok_libc_names.cpp"]
    existing: str
    builds: dict[str, Build]

    @classmethod
    def setUpClass(cls) -> None:
        assert KIT is not None
        kept = tempfile.mkdtemp(prefix="existing_", dir=KIT.dir)
        with open(os.path.join(kept, "keep.txt"), "w") as f:
            f.write("mine\n")
        cls.existing = kept

        full = KIT.full

        def one(name: str) -> Build:
            workdir = kept if name == "ok_own_names.cpp" else None
            return Build(fixture(name), full, workdir=workdir)

        cls.builds = dict(zip(cls.ROUTINES, parallel(one, cls.ROUTINES)))

    def test_builds_every_output_and_reports_success(self) -> None:
        assert KIT is not None
        for name, b in self.builds.items():
            with self.subTest(routine=name):
                self.assertEqual(b.status, 0, b.stderr + str(b.report))
                assert b.report is not None
                self.assertEqual(
                    {k: b.report[k] for k in ("compiles", "names_ok",
                                              "sentence", "first_error",
                                              "names")},
                    {"compiles": True, "names_ok": True, "sentence": "",
                     "first_error": "", "names": []})
                self.assertEqual(b.read("routine.txt"), b.routine + "\n")
                self.assertEqual(b.report["log"], b.read("build.log"))
                for _, output, _, _ in KIT.variants:
                    self.assertTrue(os.access(b.file(output), os.X_OK), output)
                self.assertTrue(os.access(b.file("tarea"), os.X_OK))
        with open(os.path.join(self.existing, "keep.txt")) as f:
            self.assertEqual(f.read(), "mine\n")

    def test_log_holds_the_compile_commands_and_warnings(self) -> None:
        log = self.builds["ok_own_names.cpp"].read("build.log")
        # Compiled in its own folder, by its name alone.
        self.assertIn("-Wall -Wextra -x c++ -c ok_own_names.cpp -o ", log)
        self.assertIn("unused parameter", log)

    def test_runners_and_program_give_the_answer(self) -> None:
        assert KIT is not None
        expected = smallest_zero_mask(VALUES)
        program = smallest_zero_mask([7, 3, -9, 12, -5, 4, 1, -2, 8, -6])
        args = [str(v) for v in VALUES]
        for name, b in self.builds.items():
            for variant, output, _, _ in KIT.variants:
                if variant not in KIT.runnable:
                    continue
                with self.subTest(routine=name, runner=output):
                    out = b.run(output, *args)
                    self.assertIn(f"answer={expected} ", out)
                    # The runner's own inline function, whatever the routine
                    # defines under its name.
                    self.assertIn("secret=42", out)
            with self.subTest(routine=name, program="tarea"):
                self.assertEqual(b.run("tarea"), f"same {program}")

    def test_threads_started_by_the_routine_go_through_the_seam(self) -> None:
        out = self.builds["ok_pthreads.cpp"].run("runner", "1", "-1")
        self.assertIn("starts=8 ", out)

    def test_only_buscar_stays_global_under_its_own_name(self) -> None:
        assert KIT is not None
        for name, b in self.builds.items():
            for variant, *_ in KIT.variants:
                with self.subTest(routine=name, variant=variant):
                    names = global_definitions(b.file(variant + ".o"))
                    self.assertIn(build_routine.BUSCAR, names)
                    self.assertEqual(
                        [n for n in names if n != build_routine.BUSCAR
                         and not n.endswith(build_routine.RENAME_SUFFIX)], [])


class NamesTest(unittest.TestCase):
    # Each routine and names its refusal must give (among others).
    CASES = [
        ("bad_clock.cpp", {"gettimeofday", "clock_gettime"}),
        ("bad_weak_clock.cpp", {"gettimeofday", "clock_gettime"}),
        ("bad_main.cpp", {"main"}),
        ("bad_buscarseq.cpp", {"buscarSeq(int const*, int)"}),
        ("bad_dlsym.cpp", {"dlsym"}),
        ("bad_real.cpp", {"__real_pthread_create"}),
        ("bad_wrap.cpp", {"__wrap_pthread_create"}),
        ("bad_operator_new.cpp", {"operator new(unsigned long)"}),
        ("bad_symver.cpp", {"pthread_create@GLIBC_2.2.5"}),
        ("bad_judge_call.cpp", {"seamStarts()"}),
    ]

    def test_refused_names(self) -> None:
        assert KIT is not None
        kit = KIT.plain
        builds = parallel(lambda case: Build(fixture(case[0]), kit), self.CASES)
        for (name, expected), b in zip(self.CASES, builds):
            with self.subTest(routine=name):
                self.assertEqual(b.status, 4, b.stderr + str(b.report))
                assert b.report is not None
                self.assertTrue(b.report["compiles"])
                self.assertIs(b.report["names_ok"], False)
                self.assertLessEqual(expected, set(b.report["names"]))
                self.assertNotIn("buscar(int const*, int)", b.report["names"])
                self.assertTrue(b.report["sentence"].startswith(
                    "The routine defines or uses names that belong to the "
                    "system or to the judge: "), b.report["sentence"])
                for n in expected:
                    self.assertIn(n, b.report["sentence"])
                self.assertFalse(os.path.exists(b.file("runner")))

    def test_a_long_list_is_cut_after_ten(self) -> None:
        assert KIT is not None
        b = Build(fixture("bad_many.cpp"), KIT.plain, ["--lang", "es"])
        self.assertEqual(b.status, 4)
        assert b.report is not None
        names = sorted(["sched_yield", "getpid", "getuid", "write", "read",
                        "nanosleep", "mmap", "close", "poll", "pipe",
                        "sysconf", "getenv"])
        self.assertEqual(b.report["names"], names)
        self.assertEqual(
            b.report["sentence"],
            "La rutina define o usa nombres que pertenecen al sistema o al "
            "juez: " + ", ".join(names[:10]) + " y 2 más. Solo puede definir "
            "buscar y nombres propios.")

    def test_buscar_with_another_signature(self) -> None:
        assert KIT is not None
        b = Build(fixture("no_buscar.cpp"), KIT.plain)
        # Without buscar nothing links: the routine does not build.
        self.assertEqual(b.status, 3)
        assert b.report is not None
        self.assertEqual((b.report["compiles"], b.report["names_ok"],
                          b.report["names"]), (False, None, []))
        self.assertIn("search/buscar.h", b.report["sentence"])
        self.assertIn(build_routine.BUSCAR_DECLARATION, b.report["sentence"])


BODY = ("std::uint64_t buscar(const std::int32_t*, std::int32_t) "
        "{ return none(); }\n")


class IncludesTest(unittest.TestCase):
    """What a routine may include: the system's headers, the contract's, its
    own beside it; never a working routine of the project's, by any path,
    nor a copy of one, nor any other file."""

    def test_each_include(self) -> None:
        assert KIT is not None
        own = os.path.join(ROOT, "search", "buscar.cpp")
        tested = os.path.join(ROOT, "judge", "tests", "routines",
                              "hole_21.cpp")
        folder = tempfile.mkdtemp(prefix="includes_", dir=KIT.dir)
        shutil.copy(own, os.path.join(folder, "copy.h"))
        shutil.copy(os.path.join(ROOT, "search", "buscar_args.h"), folder)
        with open(os.path.join(folder, "parts.h"), "w") as f:
            f.write("#include <cstdint>\n"
                    "inline std::uint64_t none() { return 0; }\n")
        rel = os.path.relpath(tested, folder)
        # (what, the routine's text, the sentence's key or None: it builds)
        cases = [
            ("the project's routine", f'#include "{own}"\n',
             "include_refused"),
            ("a test routine, by a relative path", f'#include "{rel}"\n',
             "include_refused"),
            ("a copy of the project's routine", '#include "copy.h"\n',
             "include_refused"),
            ("a header of the project's",
             f'#include "{ROOT}/harness/harness.h"\n'
             '#include "parts.h"\n#include "buscar.h"\n' + BODY,
             "include_outside"),
            ("its own header, the contract's and the system's",
             '#include <vector>\n\n#include "parts.h"\n'
             '#include "search/buscar.h"\n' + BODY, None),
        ]
        for what, text, key in cases:
            with self.subTest(what):
                path = os.path.join(folder, "mine.cpp")
                with open(path, "w") as f:
                    f.write(text)
                b = Build(path, KIT.plain)
                assert b.report is not None
                if key is None:
                    self.assertEqual(b.status, 0, b.report)
                    continue
                self.assertEqual(b.status, 4, b.report)
                self.assertEqual((b.report["compiles"], b.report["names_ok"]),
                                 (True, False))
                self.assertTrue(b.report["sentence"].startswith(
                    build_routine.text_of(key, "en", names="@").split("@")[0]),
                    b.report["sentence"])


class BehindTheSeamTest(unittest.TestCase):
    def test_threads_and_processes_not_started_by_pthread_create(self) -> None:
        assert KIT is not None
        b = Build(fixture("bad_starters.cpp"), KIT.plain)
        self.assertEqual(b.status, 4)
        assert b.report is not None
        self.assertLessEqual({"std::thread", "fork", "execv", "posix_spawn",
                              "system"}, set(b.report["names"]))
        self.assertTrue(b.report["sentence"].startswith(
            "The routine starts threads or processes other than with "
            "pthread_create: "), b.report["sentence"])
        self.assertIn("pthread_create", b.report["sentence"])

    def test_system_calls_of_its_own(self) -> None:
        assert KIT is not None
        b = Build(fixture("bad_syscall.cpp"), KIT.plain, ["--lang", "es"])
        self.assertEqual(b.status, 4)
        assert b.report is not None
        sentence = b.report["sentence"]
        self.assertTrue(sentence.startswith(
            "La rutina hace llamadas al sistema por su cuenta"), sentence)
        self.assertIn("la función syscall de la biblioteca de C", sentence)
        if os.uname().machine in ("x86_64", "aarch64"):
            instruction = "syscall" if os.uname().machine == "x86_64" \
                else "svc"
            self.assertIn(f"la instrucción {instruction}", sentence)
            self.assertIn("rawGetpid()", sentence)

    def test_raw_instructions_in_a_listing(self) -> None:
        listing = "\n".join([
            "0000000000000000 <_Z1fv>:",
            "   0:\tmov    $0x27,%eax",
            "   5:\tsyscall",
            "   7:\tint    $0x80",
            "0000000000000010 <_Z1gv>:",
            "  10:\tsvc\t#0x0",
            "  14:\tcall   20 <_Z7syscallv>",
            "  19:\tsysenter",
        ])
        self.assertEqual(build_routine.raw_syscalls(listing),
                         [("syscall", "_Z1fv"), ("int $0x80", "_Z1fv"),
                          ("svc #0x0", "_Z1gv"), ("sysenter", "_Z1gv")])


class FailuresTest(unittest.TestCase):
    def test_syntax_error_quotes_the_error_not_the_warning(self) -> None:
        assert KIT is not None
        # What an earlier build left must not outlive this one.
        workdir = tempfile.mkdtemp(prefix="stale_", dir=KIT.dir)
        for name in ("runner", "tarea", "plain.o", "build.json"):
            with open(os.path.join(workdir, name), "w") as f:
                f.write('{"compiles": true}\n')
        b = Build(fixture("syntax_error.cpp"), KIT.full, workdir=workdir)
        self.assertEqual(b.status, 3)
        for name in ("runner", "tarea", "plain.o"):
            self.assertFalse(os.path.exists(b.file(name)), name)
        assert b.report is not None
        error = b.report["first_error"]
        self.assertIn("syntax_error.cpp:12:", error)
        self.assertIn(": error:", error)
        # As the compiler shows it: the error, its source line and its
        # caret, then where all that the compiler printed is.
        first, *shown, where = b.report["sentence"].splitlines()
        self.assertEqual(first, "The routine does not compile: " + error)
        self.assertLessEqual(len(shown) + 1, build_routine.DIAGNOSTIC_LINES)
        self.assertTrue(any("return a != nullptr" in x for x in shown), shown)
        self.assertTrue(any(x.strip().strip("|").strip().startswith("^")
                            for x in shown), shown)
        self.assertEqual(where, "All that the compiler printed is in "
                         + os.path.join(workdir, "build.log") + ".")
        with open(os.path.join(workdir, "build.log"), encoding="utf-8") as f:
            self.assertIn(error, f.read())
        self.assertEqual((b.report["compiles"], b.report["names_ok"]),
                         (False, None))

    def test_a_diagnostic_keeps_its_indented_lines_and_no_more(self) -> None:
        tiers = build_routine.COMPILE_ERROR_TIERS
        gcc = ("r.cpp: In function 'int f()':\n"
               "r.cpp:3:7: warning: unused variable 'error'\n"
               "r.cpp:4:3: error: expected ';' before 'for'\n"
               "    4 |   for (;;) {}\n"
               "      |   ^~~\n"
               "r.cpp:9:1: error: second\n")
        self.assertEqual(build_routine.first_diagnostic(gcc, tiers),
                         "r.cpp:4:3: error: expected ';' before 'for'\n"
                         "    4 |   for (;;) {}\n"
                         "      |   ^~~")
        long = "r.cpp:1:1: error: many\n" + "".join(f"  line {i}\n" for i in range(30))
        self.assertEqual(len(build_routine.first_diagnostic(long, tiers).splitlines()),
                         build_routine.DIAGNOSTIC_LINES)
        self.assertEqual(build_routine.first_diagnostic("", tiers), "")
        self.assertEqual(build_routine.first_diagnostic("ld: nothing\n", tiers), "ld: nothing")

    def write(self, name: str, data: bytes) -> str:
        assert KIT is not None
        path = os.path.join(KIT.dir, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_not_text(self) -> None:
        assert KIT is not None
        b = Build(self.write("nul.cpp", b"int x;\0\n"), KIT.plain)
        self.assertEqual(b.status, 3)
        assert b.report is not None
        self.assertFalse(b.report["compiles"])
        self.assertIn("NUL", b.report["sentence"])
        self.assertNotIn(" -c ", b.report["log"])

    def test_empty_file_is_told_so(self) -> None:
        assert KIT is not None
        for label, data in {"empty": b"", "blanks": b"  \n\t\n"}.items():
            with self.subTest(case=label):
                b = Build(self.write(label + ".cpp", data), KIT.plain)
                self.assertEqual(b.status, 3)
                assert b.report is not None
                self.assertEqual((b.report["compiles"], b.report["names_ok"]),
                                 (False, None))
                self.assertEqual(b.report["sentence"],
                                 build_routine.text_of("empty", "en"))
                self.assertNotIn(" -c ", b.report["log"])

    def test_latin1_compiles_and_is_quoted_as_written(self) -> None:
        # clang writes the byte as <F1> where g++ writes it: quoted as
        # written, whichever compiler the kit names.
        assert KIT is not None
        with open(fixture("ok_pthreads.cpp"), "rb") as f:
            right = b"// Rutina de b\xfasqueda, a\xf1o 2026\n" + f.read()
        b = Build(self.write("latin1_ok.cpp", right), KIT.plain)
        self.assertEqual(b.status, 0, b.report)
        wrong = b"int x = \"a\xf1o\" 1;\n"
        b = Build(self.write("latin1_error.cpp", wrong), KIT.plain)
        self.assertEqual(b.status, 3)
        assert b.report is not None
        self.assertIn("\"año\" 1", b.report["log"])
        self.assertIn("latin1_error.cpp:1:", b.report["first_error"])

    def test_a_build_past_its_memory_fails_to_compile(self) -> None:
        # g++ reads /dev/zero until its memory runs out; clang reads it as an
        # empty file, and the preprocessor's list of files tells it.
        assert KIT is not None
        b = Build(fixture("zero_include.cpp"), KIT.plain)
        self.assertEqual(b.status, 3, b.stderr)
        assert b.report is not None
        self.assertEqual((b.report["compiles"], b.report["names_ok"]),
                         (False, None))
        if IS_CLANG:
            expected = build_routine.text_of("include_not_file", "en",
                                             names="/dev/zero")
        else:
            expected = build_routine.text_of(
                "compile_memory", "en",
                megabytes=build_routine.MEMORY_BYTES // (1024 * 1024))
        self.assertEqual(b.report["sentence"], expected)

    def test_link_error(self) -> None:
        assert KIT is not None
        b = Build(fixture("link_error.cpp"), KIT.plain)
        self.assertEqual(b.status, 3)
        assert b.report is not None
        self.assertEqual((b.report["compiles"], b.report["names_ok"]),
                         (False, True))
        self.assertIn("undefined reference", b.report["first_error"])
        self.assertIn("missingHelper", b.report["first_error"])
        self.assertTrue(b.report["sentence"].startswith(
            "The routine compiles but does not link: "))

    def test_usage_errors(self) -> None:
        assert KIT is not None
        broken = os.path.join(KIT.dir, "broken.json")
        with open(broken, "w") as f:
            f.write("{ not json")
        ok = fixture("ok_own_names.cpp")
        fifo = os.path.join(KIT.dir, "fifo.cpp")
        if not os.path.exists(fifo):
            os.mkfifo(fifo)
        cases = {
            "routine is a pipe": [KIT.plain, fifo],
            "missing routine": [KIT.plain, os.path.join(KIT.dir, "none.cpp")],
            "missing kit": [os.path.join(KIT.dir, "none.json"), ok],
            "kit not JSON": [broken, ok],
        }
        for label, (kit, routine) in cases.items():
            with self.subTest(case=label):
                b = Build(routine, kit)
                self.assertEqual(b.status, 2)
                self.assertEqual(b.stderr.count("\n"), 1, b.stderr)
                self.assertIsNone(b.report)
        done = subprocess.run([sys.executable, SCRIPT, "--kit", KIT.plain],
                              capture_output=True, text=True)
        self.assertEqual(done.returncode, 2)
        self.assertEqual(done.stderr.count("\n"), 1, done.stderr)


def write_tree(root: str, files: dict[str, bytes]) -> str:
    """Writes files (relative path: bytes) under root, which it returns."""
    for name, data in files.items():
        path = os.path.join(os.fsencode(root), os.fsencode(name))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    return root


def read_fixture(name: str) -> bytes:
    with open(fixture(name), "rb") as f:
        return f.read()


# A routine split into a file and a header of its own.
PARTS_H = (b"#pragma once\n#include <cstdint>\n"
           b"inline std::uint64_t lastMask(int n) {\n"
           b"  return (std::uint64_t{1} << n) - 1;\n}\n")
SPLIT_ROUTINE = (b'#include "search/buscar.h"\n#include "parts.h"\n'
                 b"std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {\n"
                 b"  if (n <= 0 || n > 20) return 0;\n"
                 b"  for (std::uint64_t m = 1; m <= lastMask(n); ++m) {\n"
                 b"    long long s = 0;\n"
                 b"    for (int k = 0; k < n; ++k) if (m >> k & 1) s += a[k];\n"
                 b"    if (s == 0) return m;\n  }\n  return 0;\n}\n")


class RoutineFilesTest(unittest.TestCase):
    """What a routine's file may be (routine_files.py), as the build takes
    it: any name the file system holds, the four C++ suffixes, a folder with
    its headers, a link, and both ways of including the header."""

    root: str
    builds: dict[str, Build]

    @classmethod
    def setUpClass(cls) -> None:
        assert KIT is not None
        root = tempfile.mkdtemp(prefix="files_", dir=KIT.dir)
        ok = read_fixture("ok_pthreads.cpp")
        write_tree(root, {
            "Diego/crash.cpp": SPLIT_ROUTINE, "Diego/parts.h": PARTS_H,
            "Diego/notes.txt": b"mine\n",
            "Fede.cc": ok, "Gil.cxx": ok, "Hugo.C": ok, "Ines.CPP": ok,
            "Nu\udcf1ez.cpp": ok,
            "Nu\udcf1ez_error.cpp": b"int x = 1\n",
            "elsewhere/real.cpp": SPLIT_ROUTINE,
            "elsewhere/parts.h": PARTS_H,
            "links/-dash.cpp": ok,
            "none/readme.txt": b"x\n", "two/a.cpp": ok, "two/b.cc": ok,
            "Fede.c": ok,
        })
        os.symlink(os.path.join(root, "elsewhere", "real.cpp"),
                   os.path.join(root, "links", "linked.cpp"))
        cls.root = root
        cases = ["Diego", "Diego/crash.cpp", "Fede.cc", "Gil.cxx", "Hugo.C",
                 "Ines.CPP", "Nu\udcf1ez.cpp", "Nu\udcf1ez_error.cpp",
                 "links/linked.cpp", "links/-dash.cpp", "none", "two",
                 "Fede.c"]
        kit = KIT.plain
        cls.builds = dict(zip(cases, parallel(
            lambda name: Build(os.path.join(root, name), kit), cases)))

    def test_every_shape_of_routine_builds(self) -> None:
        for name in ["Diego", "Diego/crash.cpp", "Fede.cc", "Gil.cxx",
                     "Hugo.C", "Ines.CPP", "Nu\udcf1ez.cpp",
                     "links/linked.cpp", "links/-dash.cpp"]:
            with self.subTest(routine=routine_files_shown(name)):
                b = self.builds[name]
                self.assertEqual(b.status, 0, b.stderr + str(b.report))
                self.assertTrue(os.access(b.file("runner"), os.X_OK))

    def test_an_undecodable_name_is_shown_escaped(self) -> None:
        b = self.builds["Nu\udcf1ez.cpp"]
        self.assertEqual(b.read("routine.txt"),
                         os.path.join(self.root, "Nu\\xf1ez.cpp") + "\n")
        b = self.builds["Nu\udcf1ez_error.cpp"]
        self.assertEqual(b.status, 3, b.stderr)
        assert b.report is not None
        self.assertTrue(b.report["first_error"].startswith(
            "Nu\\xf1ez_error.cpp:1:"), b.report["first_error"])
        self.assertIn("-c 'Nu\\xf1ez_error.cpp'", b.report["log"])

    def test_what_is_not_a_routine_is_told_what_to_hand_in(self) -> None:
        cases: dict[str, tuple[str, dict[str, str]]] = {"none": ("no_cpp", {}),
                 "two": ("several_cpp", {"files": "a.cpp, b.cc"}),
                 "Fede.c": ("not_cpp", {"name": "Fede.c"})}
        for name, (key, values) in cases.items():
            with self.subTest(routine=name):
                b = self.builds[name]
                self.assertEqual(b.status, 3, b.stderr)
                assert b.report is not None
                self.assertEqual(b.report["sentence"],
                                 build_routine.text_of(key, "en", **values))
                self.assertIn(".cc", b.report["sentence"])


def routine_files_shown(name: str) -> str:
    return os.fsencode(name).decode("utf-8", "backslashreplace")


class SanitizerControlsTest(unittest.TestCase):
    """The sanitizers' attributes and interfaces, refused in the routine's
    own code as the preprocessor leaves it, in every variant."""
    OK = read_fixture("ok_pthreads.cpp")
    CASES = {
        "clang_attribute": (
            b'__attribute__((no_sanitize("thread"))) int f() { return 1; }\n',
            {}, ["no_sanitize"]),
        "gnu_attribute": (
            b"__attribute__((no_sanitize_address)) int f() { return 1; }\n",
            {}, ["no_sanitize_address"]),
        "pasted": (
            b"#define OFF(x) no_##x\n"
            b'__attribute__((OFF(sanitize)("thread"))) int f() { return 1; }\n',
            {}, ["no_sanitize"]),
        "only_under_tsan": (
            b"#if defined(__SANITIZE_THREAD__)\n#define UNDER_TSAN\n"
            b"#elif defined(__has_feature)\n"
            b"#if __has_feature(thread_sanitizer)\n#define UNDER_TSAN\n"
            b"#endif\n#endif\n#ifdef UNDER_TSAN\n"
            b'extern "C" void __tsan_acquire(void*);\n'
            b"int f(int* p) { __tsan_acquire(p); return *p; }\n#endif\n",
            {}, ["__tsan_acquire"]),
        "in_a_system_header_of_its_own": (
            b'#include "quiet.h"\n',
            {"quiet.h": b"#pragma GCC system_header\n"
                        b'extern "C" int __msan_test_shadow(const void*, '
                        b"unsigned long);\n"},
            ["__msan_test_shadow"]),
        "leak_options": (b"", {"r.cpp": read_fixture("bad_leak_options.cpp")},
                         ["__asan_default_options", "__lsan_default_options"]),
        "tsan_control": (b"", {"r.cpp": read_fixture("bad_tsan_control.cpp")},
                         ["__tsan_ignore_thread_begin"]),
    }

    def test_refused_with_their_names(self) -> None:
        assert KIT is not None
        root = tempfile.mkdtemp(prefix="sanitizers_", dir=KIT.dir)
        paths = []
        for label, (head, headers, _) in self.CASES.items():
            folder = os.path.join(root, label)
            write_tree(folder, dict({"r.cpp": head + self.OK}, **headers))
            paths.append(folder)
        kit = KIT.full
        builds = parallel(lambda path: Build(path, kit), paths)
        for (label, (_, _, names)), b in zip(self.CASES.items(), builds):
            with self.subTest(routine=label):
                self.assertEqual(b.status, 4, b.stderr + str(b.report))
                assert b.report is not None
                self.assertEqual((b.report["compiles"], b.report["names_ok"]),
                                 (True, False))
                self.assertEqual(b.report["names"], names)
                self.assertEqual(
                    b.report["sentence"],
                    build_routine.text_of("sanitizer_controls", "en",
                                          names=", ".join(names)))
                self.assertFalse(os.path.exists(b.file("runner")))

    def test_the_system_s_own_headers_are_not_the_routine_s(self) -> None:
        text = "\n".join([
            '# 1 "r.cpp"',
            "int a;",
            '# 1 "/usr/include/sanitizer/tsan_interface.h" 1 3',
            "void __tsan_acquire(void *addr);",
            '# 3 "r.cpp" 2',
            "int b = no_sanitize;",
            '# 1 "/dev/zero" 1',
            '# 1 "caf\\351.h" 1',
        ])
        found = build_routine.read_preprocessed(text, "/nowhere")
        self.assertEqual(found.unseen.controls, ["no_sanitize"])
        self.assertEqual(found.files, [
            "r.cpp", "/usr/include/sanitizer/tsan_interface.h", "/dev/zero",
            "caf\udce9.h"])


# What the sanitizers cannot see, in the spellings a routine may use: the
# sentence's key and the names it gives.
UNSEEN_SPELLINGS = {
    "underscored_attribute": (
        b'__attribute__((__no_sanitize__("thread"))) int f() { return 1; }\n',
        "sanitizer_controls", ["__no_sanitize__"]),
    "gnu_attribute_underscored": (
        b"__attribute__((__no_sanitize_thread__)) int f() { return 1; }\n",
        "sanitizer_controls", ["__no_sanitize_thread__"]),
    "standard_gnu_attribute": (
        b"[[gnu::no_sanitize_address]] int f() { return 1; }\n",
        "sanitizer_controls", ["no_sanitize_address"]),
    "standard_clang_attribute": (
        b'[[clang::__no_sanitize__("thread")]] int f() { return 1; }\n',
        "sanitizer_controls", ["__no_sanitize__"]),
    "no_instrumentation": (
        b"__attribute__((__disable_sanitizer_instrumentation__)) "
        b"int f() { return 1; }\n",
        "sanitizer_controls", ["__disable_sanitizer_instrumentation__"]),
    "attribute_pragma": (
        b"#pragma clang attribute push (__attribute__((cold)), "
        b"apply_to = function)\nint f() { return 1; }\n"
        b"#pragma clang attribute pop\n",
        "sanitizer_controls", ["#pragma clang attribute"]),
    "option_pragma": (
        b'_Pragma("GCC optimize(\\"no-sanitize=thread\\")")\n',
        "sanitizer_controls", ["no-sanitize=thread"]),
    "ifdef_thread": (
        b"#  ifdef __SANITIZE_THREAD__\nint f() { return 1; }\n#endif\n",
        "sanitizer_tests", ["__SANITIZE_THREAD__"]),
    "if_not_defined_address": (
        b"#if ! defined ( __SANITIZE_ADDRESS__ ) /* leak */\n"
        b"int f() { return 1; }\n#endif\n",
        "sanitizer_tests", ["__SANITIZE_ADDRESS__"]),
    "ifndef_spliced": (
        b"#ifndef __SANITIZE_\\\nTHREAD__\nint f() { return 1; }\n#endif\n",
        "sanitizer_tests", ["__SANITIZE_THREAD__"]),
    "has_feature": (
        b"#if defined(__has_feature)\n#if __has_feature(thread_sanitizer)\n"
        b"int f() { return 1; }\n#endif\n#endif\n",
        "sanitizer_tests", ["__has_feature", "thread_sanitizer"]),
    "through_a_macro": (
        b"#define UNDER_TSAN defined(__SANITIZE_THREAD__)\n#if UNDER_TSAN\n"
        b"int f() { return 1; }\n#endif\n",
        "sanitizer_tests", ["__SANITIZE_THREAD__"]),
    "asm_volatile": (
        b'int f() { int r = 0; asm volatile("" : "+r"(r)); return r; }\n',
        "inline_assembly", ["asm"]),
    "underscored_asm": (
        b'int f() { int r = 0; __asm__ __volatile__("" : "+r"(r)); '
        b"return r; }\n",
        "inline_assembly", ["__asm__"]),
    "asm_goto": (
        b'int f() { __asm goto("" :::: out); return 0; out: return 1; }\n',
        "inline_assembly", ["__asm"]),
    "asm_by_a_macro": (
        b"#define INLINE(x) __##x##__\n"
        b'int f() { int r = 0; INLINE(asm)("" : "+r"(r)); return r; }\n',
        "inline_assembly", ["__asm__", "asm"]),
}
# Words in comments and literals, and names that merely hold them.
HONEST_WORDS = (
    b"// asm, __asm__, no_sanitize, __SANITIZE_THREAD__, __has_feature\n"
    b"/* #ifdef __SANITIZE_ADDRESS__ [[gnu::no_sanitize]] */\n"
    b'const char* words = "asm no_sanitize __SANITIZE_THREAD__";\n'
    b'const char* raw = R"x(__asm__("nop") __has_feature)x";\n'
    b"const char quote = '\"'; const long big = 1'000'000;\n"
    b"int asm_free = 0, plasma = 0, sanitized = 0;\n")


class UnseenCodeTest(unittest.TestCase):
    """What no sanitizer would see, refused in every spelling: the
    sanitizers' attributes and pragmas, tests of their macros, inline
    assembly."""
    OK = read_fixture("ok_pthreads.cpp")

    def test_each_spelling_refused_with_its_sentence(self) -> None:
        assert KIT is not None
        root = tempfile.mkdtemp(prefix="unseen_", dir=KIT.dir)
        paths = [write_tree(os.path.join(root, label),
                            {"r.cpp": head + self.OK})
                 for label, (head, _, _) in UNSEEN_SPELLINGS.items()]
        full = KIT.full
        builds = parallel(lambda path: Build(path, full), paths)
        for (label, (_, key, names)), b in zip(UNSEEN_SPELLINGS.items(),
                                               builds):
            with self.subTest(routine=label):
                self.assertEqual(b.status, 4, b.stderr + str(b.report))
                assert b.report is not None
                self.assertEqual((b.report["compiles"], b.report["names_ok"]),
                                 (True, False))
                self.assertEqual(b.report["names"], names)
                self.assertEqual(b.report["sentence"],
                                 build_routine.text_of(key, "en",
                                                       names=", ".join(names)))
                self.assertFalse(os.path.exists(b.file("runner")))

    def test_honest_routines_build(self) -> None:
        assert KIT is not None
        root = tempfile.mkdtemp(prefix="honest_", dir=KIT.dir)
        routines = [write_tree(os.path.join(root, "words"),
                               {"r.cpp": HONEST_WORDS + self.OK}),
                    os.path.join(ROOT, "tests", "routines", "other_buscar.cpp")]
        routines += [os.path.join(JUDGE, "tests", "routines", name)
                     for name in ("big_table.cpp", "kept_pool.cpp",
                                  "barrier_workers.cpp", "spin_caller.cpp",
                                  "libc_globals.cpp", "latin1_comment.cc")]
        full = KIT.full
        builds = parallel(lambda path: Build(path, full), routines)
        for path, b in zip(routines, builds):
            with self.subTest(routine=path):
                self.assertEqual(b.status, 0, b.stderr + str(b.report))

    def test_spellings_in_text(self) -> None:
        cases = [
            ("[[using gnu: no_sanitize(\"address\")]] void f();",
             ["no_sanitize"], [], []),
            ("__attribute__((no_address_safety_analysis)) void f();",
             ["no_address_safety_analysis"], [], []),
            ("#elifdef __SANITIZE_THREAD__", [], ["__SANITIZE_THREAD__"], []),
            ("#if __has_extension(address_sanitizer)", [],
             ["__has_extension", "address_sanitizer"], []),
            ("int a = 1'0; int b = 2'0; asm(\"nop\");", [], [], ["asm"]),
            ("x = u8R\"(asm)\"; y = L'a'; // __asm__", [], [], []),
            ("/* no_sanitize\n __SANITIZE_THREAD__ */ int f();", [], [], []),
        ]
        for text, controls, tests, assembly in cases:
            with self.subTest(text=text):
                found = build_routine.unseen_in(text)
                self.assertEqual((found.controls, found.tests, found.assembly),
                                 (controls, tests, assembly))


def check_command(tree: str) -> list[str]:
    """The command with which a configured check tree builds the routine:
    the exec line of its check.sh (the check target's script), else its
    CTest test check.build."""
    script = os.path.join(tree, "check.sh")
    if os.path.exists(script):
        with open(script, encoding="utf-8", errors="surrogateescape") as f:
            line = next(x for x in f if x.startswith("exec"))
        return shlex.split(line)[1:]
    listed = subprocess.run(
        ["ctest", "--test-dir", tree, "--show-only=json-v1"],
        capture_output=True, text=True, check=True, timeout=60)
    tests = json.loads(listed.stdout)["tests"]
    return next(t["command"] for t in tests if t["name"] == "check.build")


@unittest.skipUnless(shutil.which("cmake") and shutil.which("ninja"),
                     "needs cmake and ninja")
class CheckPresetTest(unittest.TestCase):
    """BUSCAR_ROUTINE as the check preset's configure step takes it: as
    written, a ';' in it no list separator, a file or a folder by the same
    rule as the build's."""

    def configure(self, routine: str) -> tuple[int, str, list[str]]:
        """The configure step's status, its output, and the check.build
        test's command."""
        assert KIT is not None
        tree = tempfile.mkdtemp(prefix="check_tree_", dir=KIT.dir)
        env = dict(os.environ, BUSCAR_ROUTINE=routine, CXX=CXX or "c++")
        done = subprocess.run(
            ["cmake", "--preset", "check", "-B", tree,
             "-DBUSCAR_RUNNER_SANITIZERS=OFF"], cwd=ROOT, env=env,
            capture_output=True, text=True, timeout=300)
        if done.returncode != 0:
            return done.returncode, done.stdout + done.stderr, []
        return 0, done.stdout, check_command(tree)

    def test_the_routine_is_taken_as_written(self) -> None:
        assert KIT is not None
        root = tempfile.mkdtemp(prefix="semi;colon ", dir=KIT.dir)
        write_tree(root, {"mine.cpp": read_fixture("ok_pthreads.cpp"),
                          "Diego/crash.cpp": SPLIT_ROUTINE,
                          "Diego/parts.h": PARTS_H,
                          "two/a.cpp": b"", "two/b.cc": b""})
        for routine in ("mine.cpp", "Diego"):
            with self.subTest(routine=routine):
                path = os.path.join(root, routine)
                status, output, command = self.configure(path)
                self.assertEqual(status, 0, output)
                self.assertEqual(
                    command[command.index("--routine") + 1], path)
        status, output, _ = self.configure(os.path.join(root, "two"))
        self.assertNotEqual(status, 0)
        self.assertIn(build_routine.text_of(
            "several_cpp", "en", files="a.cpp, b.cc").split(" (")[0],
            " ".join(output.split()))


class LanguageTest(unittest.TestCase):
    def test_language_from_flag_or_environment(self) -> None:
        assert KIT is not None
        base = {k: v for k, v in os.environ.items()
                if k not in ("LC_ALL", "LC_MESSAGES", "LANG")}
        cases = [
            ({"LANG": "es_ES.UTF-8"}, [], "es"),
            ({"LC_ALL": "es_AR.UTF-8", "LANG": "en_US.UTF-8"}, [], "es"),
            ({"LC_ALL": "", "LC_MESSAGES": "en_US.UTF-8", "LANG": "es_ES"},
             [], "en"),
            ({}, [], "es"),
            ({"LANG": "en_GB.UTF-8"}, [], "en"),
            ({"LC_ALL": "C.UTF-8", "LANG": "en_US.UTF-8"}, [], "es"),
            ({"LANG": "es_ES.UTF-8"}, ["--lang", "en"], "en"),
            ({"LANG": "C"}, ["--lang", "es"], "es"),
        ]
        kit = KIT.plain
        builds = parallel(lambda c: Build(fixture("syntax_error.cpp"), kit,
                                          c[1], env=dict(base, **c[0])), cases)
        prefix = {"es": "La rutina no compila: ",
                  "en": "The routine does not compile: "}
        for (env, args, lang), b in zip(cases, builds):
            with self.subTest(env=env, args=args):
                assert b.report is not None
                self.assertTrue(b.report["sentence"].startswith(prefix[lang]),
                                b.report["sentence"])

    def test_every_sentence_in_both_languages(self) -> None:
        # Spanish has each of the build's sentences of its own, with the
        # same fields as the English.
        entries = build_routine.catalogue.entries("build.")
        self.assertGreater(len(entries), 10)
        for ctxt, entry in entries.items():
            with self.subTest(ctxt=ctxt):
                es = build_routine.catalogue.text(ctxt, "es")
                self.assertNotEqual(es, entry.msgid)
                self.assertEqual(re.findall(r"\{\w+\}", es), re.findall(r"\{\w+\}", entry.msgid))


class RunTest(unittest.TestCase):
    def test_a_command_past_its_time_is_ended(self) -> None:
        with tempfile.TemporaryDirectory() as cwd:
            result = build_routine.run(
                ["sh", "-c", "sleep 30 & sleep 30"], cwd, dict(os.environ),
                timeout=0.5)
        self.assertIsNone(result.returncode)

    def test_output_is_cut(self) -> None:
        with tempfile.TemporaryDirectory() as cwd:
            result = build_routine.run(
                [sys.executable, "-c", "print('x' * 300000)"], cwd,
                dict(os.environ), cap=1000)
        self.assertEqual(result.returncode, 0)
        self.assertTrue(result.output.startswith("x" * 1000 + "\n[..."))
        self.assertLess(len(result.output), 1100)


if __name__ == "__main__":
    unittest.main()


class UnderLowerLimits(unittest.TestCase):
    """A sandbox may have set lower limits than the build's own: the build's
    tools still run, under the lower ones."""

    def test_tools_run_under_a_sandbox_s_lower_limits(self) -> None:
        script = ("import resource, sys\n"
                  f"sys.path.insert(0, {ROUTINE_BUILD!r})\n"
                  "import build_routine\n"
                  "for which in (resource.RLIMIT_AS, resource.RLIMIT_CPU, resource.RLIMIT_FSIZE):\n"
                  "    soft, hard = resource.getrlimit(which)\n"
                  "    low = {resource.RLIMIT_AS: 1 << 31, resource.RLIMIT_CPU: 60,\n"
                  "           resource.RLIMIT_FSIZE: 1 << 20}[which]\n"
                  "    resource.setrlimit(which, (low, low))\n"
                  "r = build_routine.run(['sh', '-c', 'ulimit -t; echo ran'], '.', {'PATH': '/usr/bin:/bin'})\n"
                  "print(r.returncode, r.output.split())\n")
        done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                              timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.strip(), "0 ['60', 'ran']")
