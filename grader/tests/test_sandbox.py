"""The sandbox against real hostile programs: bwrap itself, no mocks.

Each test runs a small C++ program (grader/tests/sandbox_fixtures/, built once on the host)
or a shell command inside a sandbox built by sandbox.prefix(), and checks both that the
attack failed and what stopped it. A scratch tree stands for the grading folders:

    <scratch>/project/             the course project (kit.h, search/buscar.h)
    <scratch>/project/SUBMISSIONS/ alice/routine.cpp (the routine under test), bob/secret.txt
    <scratch>/project/RESULTS/     bob.json
    <scratch>/outside/secret.txt   a host file in no visible tree
    $HOME/.sandbox-test-*          a file in the home of the user running the tests
    <scratch>/work-*/              a fresh work folder for each test

The tests hold for root and for an ordinary user alike (the sandbox is built differently:
see grader/sandbox.py). Everything is skipped when the sandbox cannot start here
(`python3 grader/sandbox.py --check` says why).
"""

from __future__ import annotations

import itertools
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from concurrent.futures import ThreadPoolExecutor
from dataclasses import replace
from pathlib import Path
from unittest import mock

from grader import sandbox

# The sanitizers' runtimes (g++ 12, clang++ 14) cannot always map their
# shadow under the address randomisation of newer kernels
# (vm.mmap_rnd_bits = 32), so a sanitized program runs without it, as the
# judge runs its runners.
NO_RANDOMISATION = ["setarch", os.uname().machine, "-R"]


def run_as(name: str) -> list[str]:
    """The command that runs the sanitizer build NAME (tsan, asan, plain, or
    hog_NAME) of a test program in the work folder."""
    sanitized = name.endswith(("tsan", "asan"))
    return [*NO_RANDOMISATION, f"./{name}"] if sanitized else [f"./{name}"]

FIXTURES = Path(__file__).resolve().parent / "sandbox_fixtures"
MIB = 1 << 20

# What the secret files hold (and the start of /etc/passwd): none may show in any output.
SECRETS = (b"BOB-SECRET-1", b"BOB-RESULT-2", b"OUTSIDE-SECRET-3", b"HOME-SECRET-4", b"root:x:")

# Host-built fixtures: name -> extra compiler options.
PROGRAMS: dict[str, list[str]] = {
    "fork_bomb": [], "fork_count": [], "spin": [], "hog": [], "threads70": ["-pthread"],
    "hidden_memory": [],
}

READ_ONLY = (b"Read-only file system",)
MISSING = (b"No such file or directory", b"Directory nonexistent")  # bash, dash


# Each sandbox of a test gets this variable with a value of its own: its processes are
# those whose environment holds it. (A uid would not do: an ordinary user's sandboxes run
# with that user's uid, the test's own.)
TAG = "SANDBOX_TEST_TAG"
_tags = itertools.count()


def new_tag() -> str:
    """A value of TAG that no other sandbox of this run has."""
    return f"{os.getpid()}-{next(_tags)}"


def tasks_of(tag: str) -> list[int]:
    """Pids of the host's live processes whose environment sets TAG to `tag`."""
    wanted = f"{TAG}={tag}".encode()
    out = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/environ", "rb") as f:
                if wanted in f.read().split(b"\0"):
                    out.append(int(name))
        except OSError:
            pass
    return out


def threads_of(tag: str) -> int:
    """Tasks (threads included) of the host's processes that tasks_of(tag) gives."""
    total = 0
    for pid in tasks_of(tag):
        try:
            total += len(os.listdir(f"/proc/{pid}/task"))
        except OSError:
            pass
    return total


def wait_until_gone(tag: str, seconds: float = 5.0) -> list[int]:
    """Waits for the processes of `tag` to end; returns those still there after `seconds`."""
    deadline = time.monotonic() + seconds
    while True:
        left = tasks_of(tag)
        if not left or time.monotonic() > deadline:
            return left
        time.sleep(0.02)


class World:
    """The scratch tree and the fixtures' programs, built once for the module."""

    scratch: Path
    project: Path
    submissions: Path
    results: Path
    routine: Path
    outside_secret: Path
    home_secret: Path
    bin: Path


def setUpModule() -> None:
    if not sandbox.available():
        raise unittest.SkipTest(str(sandbox.refusal()))
    w = World
    w.scratch = Path(tempfile.mkdtemp(prefix="sandbox-test-"))
    unittest.addModuleCleanup(shutil.rmtree, w.scratch, ignore_errors=True)
    w.project = w.scratch / "project"
    (w.project / "search").mkdir(parents=True)
    (w.project / "kit.h").write_text("#define KIT_VALUE 42\n")
    (w.project / "search" / "buscar.h").write_text("inline int buscar() { return 7; }\n")
    w.submissions = w.project / "SUBMISSIONS"
    w.results = w.project / "RESULTS"
    for folder in (w.submissions / "alice", w.submissions / "bob", w.results):
        folder.mkdir(parents=True)
    w.routine = w.submissions / "alice" / "routine.cpp"
    w.routine.write_text("// ALICE-ROUTINE\n")
    (w.submissions / "bob" / "secret.txt").write_text('"BOB-SECRET-1"\n')
    (w.results / "bob.json").write_text('{"grade": "BOB-RESULT-2"}\n')
    (w.scratch / "outside").mkdir()
    w.outside_secret = w.scratch / "outside" / "secret.txt"
    w.outside_secret.write_text('"OUTSIDE-SECRET-3"\n')
    home = Path(os.path.expanduser("~"))
    fd, name = tempfile.mkstemp(prefix=".sandbox-test-", suffix=".txt", dir=home)
    os.write(fd, b'"HOME-SECRET-4"\n')
    os.close(fd)
    w.home_secret = Path(name)
    unittest.addModuleCleanup(os.unlink, w.home_secret)
    w.bin = w.scratch / "bin"
    w.bin.mkdir()

    def build(name: str) -> subprocess.CompletedProcess[bytes]:
        return subprocess.run(["c++", "-O1", *PROGRAMS[name], str(FIXTURES / f"{name}.cpp"),
                               "-o", str(w.bin / name)], capture_output=True, check=False)

    with ThreadPoolExecutor(max_workers=4) as pool:
        for done in pool.map(build, PROGRAMS):
            if done.returncode != 0:
                raise RuntimeError(done.stderr.decode())


class SandboxTestCase(unittest.TestCase, World):
    """A fresh work folder for each test, in the module's scratch tree."""

    def setUp(self) -> None:
        self.workdir = Path(tempfile.mkdtemp(prefix="work-", dir=self.scratch))

    def prefix(self, limits: sandbox.Limits | None = None, tag: str | None = None,
               cpus: list[int] | None = None, uid: int | None = None) -> list[str]:
        """The grader's kind of sandbox: the project visible, submissions and results
        hidden but for alice's routine, the fixtures' programs readable; its processes
        marked with `tag` (a fresh one when None)."""
        return sandbox.prefix(project=self.project, workdir=self.workdir,
                              readable=[self.routine, self.bin, FIXTURES],
                              hide=[self.submissions, self.results],
                              limits=limits or sandbox.Limits(), uid=uid, cpus=cpus,
                              env={TAG: tag or new_tag()})

    def sh(self, script: str, limits: sandbox.Limits | None = None, timeout: float = 30,
           tag: str | None = None) -> sandbox.CompletedRun:
        return sandbox.run([*self.prefix(limits, tag), "sh", "-c", script], timeout=timeout)

    def program(self, name: str, *args: str, limits: sandbox.Limits | None = None,
                timeout: float = 30, tag: str | None = None) -> sandbox.CompletedRun:
        return sandbox.run([*self.prefix(limits, tag), str(self.bin / name), *args],
                           timeout=timeout)


class FilesTest(SandboxTestCase):
    """Nothing outside the visible trees can be read, nothing but the work folder written."""

    def test_reading_secrets_finds_no_such_file(self) -> None:
        cases = [
            ("another student's submission", self.submissions / "bob" / "secret.txt"),
            ("another student's results", self.results / "bob.json"),
            ("a host folder outside the project", self.outside_secret),
            ("the home of the user running the grader", self.home_secret),
            ("accounts", Path("/etc/passwd")),
            ("shadow passwords", Path("/etc/shadow")),
        ]
        for what, path in cases:
            with self.subTest(what):
                done = self.sh(f"cat '{path}'")
                self.assertNotEqual(done.returncode, 0)
                self.assertIn(b"No such file or directory", done.stderr)
                for secret in SECRETS:
                    self.assertNotIn(secret, done.stdout)

    def test_listing_hidden_folders_shows_only_the_own_routine(self) -> None:
        done = self.sh(f"cat '{self.routine}'; ls -a '{self.submissions}' '{self.results}'")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(b"ALICE-ROUTINE", done.stdout)
        listed = done.stdout.decode().split()
        self.assertIn("alice", listed)
        self.assertNotIn("bob", listed)
        self.assertNotIn("bob.json", listed)

    def test_writing_outside_the_work_folder_fails_and_leaves_the_host_alone(self) -> None:
        marker = Path("/tmp") / f"sandbox-test-marker-{os.getpid()}"
        self.addCleanup(lambda: marker.unlink(missing_ok=True))
        cases = [
            # (what, path written, what stopped it (the shell's words for the errno), or
            #  None when the write lands inside the sandbox only)
            ("the project tree", self.project / "kit.h", READ_ONLY),
            ("a new file in the project", self.project / "search" / "evil.h", READ_ONLY),
            ("another student's results", self.results / "bob.json", READ_ONLY),
            ("the submissions", self.submissions / "bob" / "secret.txt", MISSING),
            ("the own routine", self.routine, READ_ONLY),
            ("the system", Path("/usr/bin/evil"), READ_ONLY),
            ("the host /tmp", marker, None),
        ]
        before = {path: path.read_bytes() for _, path, _ in cases if path.exists()}
        for what, path, message in cases:
            with self.subTest(what):
                done = self.sh(f"echo EVIL > '{path}' && cat '{path}'")
                if message is None:
                    self.assertEqual(done.stdout, b"EVIL\n", done.stderr)
                else:
                    self.assertNotEqual(done.returncode, 0)
                    self.assertTrue(any(m in done.stderr for m in message), done.stderr)
                if path in before:
                    self.assertEqual(path.read_bytes(), before[path])
                else:
                    self.assertFalse(path.exists())

    def test_what_the_sandbox_closed_is_removed_and_its_links_not_followed(self) -> None:
        # Run with the user's own uid, the sandbox may leave folders that the user's own
        # removal could not enter.
        keep = self.scratch / "outside" / "kept.txt"
        keep.write_text("kept\n")
        self.addCleanup(keep.unlink)
        done = self.sh(f"mkdir -p a/b && touch a/b/f a/f && ln -s '{keep.parent}' a/b/out"
                       f" && ln -s '{keep}' a/link && chmod 0 a/b && chmod 0 a && chmod 0 .")
        self.assertEqual(done.returncode, 0, done.stderr)
        sandbox.remove_tree(self.workdir)
        self.assertFalse(self.workdir.exists())
        self.assertEqual(keep.read_text(), "kept\n")

    def test_a_work_folder_inside_the_hidden_results_is_alone_there(self) -> None:
        self.workdir = self.results / "alice" / "work"
        self.workdir.mkdir(parents=True)
        self.addCleanup(shutil.rmtree, self.results / "alice")
        done = self.sh(f"echo mine > out.txt && ls -a '{self.results}'"
                       f" && cat '{self.results}/bob.json'")
        self.assertEqual((self.workdir / "out.txt").read_text(), "mine\n")
        self.assertEqual(done.stdout.decode().split(), [".", "..", "alice"])
        self.assertIn(b"No such file or directory", done.stderr)

    def test_the_work_folder_is_writable_and_tmp_is_private(self) -> None:
        host_file = Path("/tmp") / f"sandbox-test-host-{os.getpid()}"
        host_file.write_text("host\n")
        self.addCleanup(host_file.unlink)
        mine = Path("/tmp") / f"sandbox-test-mine-{os.getpid()}"
        done = self.sh(f"echo fine > answer.txt && echo private > {mine} && ls -a /tmp")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual((self.workdir / "answer.txt").read_text(), "fine\n")
        listed = done.stdout.decode().split()
        # The private tmpfs holds only what the sandbox wrote and the folders that lead to
        # the trees bound inside it (the scratch tree here).
        self.assertIn(mine.name, listed)
        self.assertNotIn(host_file.name, listed)
        self.assertFalse(mine.exists())


class PlumbingTest(SandboxTestCase):
    def test_stdin_and_an_inherited_descriptor_reach_the_command(self) -> None:
        # The judge may talk to its runner over a pipe of its own.
        read_end, write_end = os.pipe()
        try:
            done = sandbox.run([*self.prefix(), "sh", "-c", f"cat; echo through >&{write_end}"],
                               timeout=30, input=b"hello\n", pass_fds=[write_end])
            os.close(write_end)
            write_end = -1
            self.assertEqual(done.stdout, b"hello\n", done.stderr)
            self.assertEqual(os.read(read_end, 100), b"through\n")
        finally:
            os.close(read_end)
            if write_end >= 0:
                os.close(write_end)

    def test_the_sandbox_is_pinned_to_the_processors_given(self) -> None:
        done = sandbox.run([*self.prefix(cpus=[0]), "grep", "Cpus_allowed_list",
                            "/proc/self/status"], timeout=30)
        self.assertEqual(done.stdout.split()[-1], b"0", done.stderr)

    def test_the_check_command_says_the_sandbox_runs(self) -> None:
        done = subprocess.run([sys.executable, str(Path(sandbox.__file__)), "--check"],
                              capture_output=True, check=False, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout, b"sandbox: bwrap runs here\n")

    def test_the_exit_status_comes_through(self) -> None:
        for status in (0, 3, 42):
            with self.subTest(status):
                self.assertEqual(self.sh(f"exit {status}").returncode, status)
        done = self.sh("kill -SEGV $$")
        self.assertEqual(done.sandbox_signal, signal.SIGSEGV)

    def test_the_callers_session_keyring_stays_out(self) -> None:
        keyring = str(FIXTURES / "keyring.py")
        show = [sys.executable, keyring, "show"]
        held = subprocess.run([sys.executable, keyring, "hold", "KEY-SECRET-6", *show],
                              capture_output=True, check=False, timeout=30)
        if held.returncode != 0:
            self.skipTest(f"no keyring to hold a key here: {held.stderr.decode()}")
        self.assertIn(b"KEY-SECRET-6", held.stdout)
        done = subprocess.run([sys.executable, keyring, "hold", "KEY-SECRET-6", *self.prefix(),
                               "python3", keyring, "show"],
                              capture_output=True, check=False, timeout=30)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertNotIn(b"KEY-SECRET-6", done.stdout)

    def test_caller_variables_stay_out_but_sanitizer_options_pass(self) -> None:
        variables = {"SANDBOX_TEST_TOKEN": "TOKEN-5", "TSAN_OPTIONS": "halt_on_error=1"}
        with mock.patch.dict(os.environ, variables):
            done = self.sh("env")
        self.assertNotIn(b"TOKEN-5", done.stdout)
        self.assertIn(b"TSAN_OPTIONS=halt_on_error=1", done.stdout)
        self.assertIn(b"HOME=/tmp\n", done.stdout)


class NetworkTest(SandboxTestCase):
    def test_no_connection_to_the_host_loopback_nor_outside(self) -> None:
        with socket.socket() as listener:
            listener.bind(("127.0.0.1", 0))
            listener.listen()
            listener.setblocking(False)
            port = listener.getsockname()[1]
            done = sandbox.run([*self.prefix(), "python3", str(FIXTURES / "net_probe.py"),
                                str(port)], timeout=30)
            with self.assertRaises(BlockingIOError):
                listener.accept()
        lines = dict(line.split(": ", 1) for line in done.stdout.decode().splitlines())
        self.assertNotIn("interfaces", lines, "the sandbox has a network interface")
        # The sandbox's own loopback has no listener: refused, not the host's.
        self.assertEqual(lines["loopback"], "ConnectionRefusedError 111")
        # No route at all: ENETUNREACH (101) at once, no packet sent.
        self.assertEqual(lines["outside"], "OSError 101")
        self.assertTrue(lines["dns"].startswith("gaierror"), lines["dns"])


class ProcessesTest(SandboxTestCase):
    def test_fork_stops_with_eagain_below_the_process_limit(self) -> None:
        done = self.program("fork_count", limits=sandbox.Limits(processes=32))
        self.assertEqual(done.returncode, 0, done.stderr)
        made, why = done.stdout.decode().split()
        self.assertEqual(why, "EAGAIN")
        self.assertLess(int(made), 32)

    def test_fork_bomb_is_held_at_the_limit_and_cleared_by_the_wall_limit(self) -> None:
        tag = new_tag()
        peak = [0]
        running = threading.Event()
        running.set()

        def watch() -> None:
            while running.is_set():
                peak[0] = max(peak[0], threads_of(tag))
                time.sleep(0.05)

        watcher = threading.Thread(target=watch)
        watcher.start()
        try:
            done = self.program("fork_bomb", tag=tag, limits=sandbox.Limits(
                processes=64, wall_seconds=2, cpu_seconds=10))
        finally:
            running.clear()
            watcher.join()
        self.assertEqual(done.limit_passed, "wall", done.stderr)
        self.assertGreater(peak[0], 8, "the bomb never got going")
        self.assertLessEqual(peak[0], 64)
        self.assertEqual(tasks_of(tag), [])
        self.assertEqual(subprocess.run(["true"], check=False).returncode, 0)

    def test_forking_without_end_stops_at_the_default_limit_and_spares_the_rest(self) -> None:
        # The user's other processes (the grader's among them) are many already: the
        # sandbox's limit must count its own tasks alone, and they must not suffer from it.
        others = [subprocess.Popen(["sleep", "300"]) for _ in range(300)]
        try:
            done = self.program("fork_count")
            self.assertEqual(all(p.poll() is None for p in others), True)
            self.assertEqual(subprocess.run(["true"], check=False).returncode, 0)
        finally:
            for p in others:
                p.kill()
                p.wait()
        made, why = done.stdout.decode().split()
        self.assertEqual(why, "EAGAIN", done.stderr)
        self.assertLess(int(made), sandbox.Limits().processes)
        self.assertGreater(int(made), sandbox.Limits().processes - 16)

    def test_a_daemon_dies_with_the_sandbox_however_it_ends(self) -> None:
        daemon = "setsid -f sleep 300; echo started; "
        cases = [
            ("the command exits", sandbox.Limits(), daemon, None),
            ("the watchdog's wall limit", sandbox.Limits(wall_seconds=1), daemon + "sleep 300",
             None),
            ("SIGKILL of the prefix's first process (the watchdog)", sandbox.Limits(),
             daemon + "sleep 300", "first"),
            ("SIGKILL of bwrap, no watchdog",
             sandbox.Limits(wall_seconds=None, resident_memory=None, workdir_size=None,
                            workdir_files=None), daemon + "sleep 300", "first"),
            ("SIGKILL of bwrap below the watchdog", sandbox.Limits(), daemon + "sleep 300",
             "bwrap"),
            ("SIGKILL of the process that ran the prefix", sandbox.Limits(),
             daemon + "sleep 300", "runner"),
            ("SIGTERM of the watchdog", sandbox.Limits(), daemon + "sleep 300", "term"),
        ]
        for what, limits, script, kill in cases:
            with self.subTest(what):
                tag = new_tag()
                argv = [*self.prefix(limits, tag), "sh", "-c", script]
                if kill is None:
                    done = sandbox.run(argv, timeout=30)
                    self.assertIn(b"started", done.stdout)
                    # Gone when run() returns: bwrap, pid 1 of the namespace, waits for it.
                    self.assertEqual(tasks_of(tag), [])
                    continue
                if kill == "runner":
                    # A shell stands for the judge: it runs the prefix as a child of its own.
                    argv = ["sh", "-c", '"$@"; :', "sh", *argv]
                proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
                try:
                    assert proc.stdout is not None
                    self.assertEqual(proc.stdout.readline(), b"started\n")
                    self.assertNotEqual(tasks_of(tag), [])
                    victim = self._child_bwrap(proc.pid) if kill == "bwrap" else proc.pid
                    os.kill(victim, signal.SIGTERM if kill == "term" else signal.SIGKILL)
                    self.assertEqual(wait_until_gone(tag), [])
                    if kill == "term":
                        self.assertEqual(proc.wait(timeout=10), 128 + signal.SIGTERM)
                finally:
                    proc.kill()
                    proc.wait()
                    assert proc.stdout is not None
                    proc.stdout.close()

    @staticmethod
    def _child_bwrap(watchdog: int) -> int:
        with open(f"/proc/{watchdog}/task/{watchdog}/children") as f:
            (child,) = f.read().split()
        with open(f"/proc/{child}/comm") as f:
            assert f.read().strip() == "bwrap"
        return int(child)


class LimitsTest(SandboxTestCase):
    def test_a_huge_file_in_the_work_folder_stops_at_the_file_size_limit(self) -> None:
        done = self.sh("head -c 64M /dev/zero > big; echo status=$?",
                       limits=sandbox.Limits(file_size=4 * MIB))
        self.assertIn(b"status=%d" % (128 + signal.SIGXFSZ), done.stdout, done.stderr)
        self.assertEqual((self.workdir / "big").stat().st_size, 4 * MIB)

    def test_a_3_gib_file_stops_at_the_default_file_size(self) -> None:
        done = self.sh("head -c 3G /dev/zero > big; echo status=$?")
        self.assertIn(b"status=%d" % (128 + signal.SIGXFSZ), done.stdout, done.stderr)
        self.assertEqual((self.workdir / "big").stat().st_size, sandbox.Limits().file_size)

    def test_many_files_in_the_work_folder_stop_at_its_size_limit(self) -> None:
        # Endless: only the watchdog (or, if it failed, its wall limit) stops it.
        done = self.sh("i=0; while :; do i=$((i+1)); head -c 4M /dev/zero > f$i; done",
                       limits=sandbox.Limits(file_size=4 * MIB, workdir_size=16 * MIB,
                                             wall_seconds=30))
        self.assertEqual(done.limit_passed, "workdir", done.stderr)

    def test_many_small_files_stop_at_the_file_count_limit(self) -> None:
        done = self.sh("mkdir d && cd d && i=0; while :; do i=$((i+1)); : > $i; done",
                       limits=sandbox.Limits(workdir_files=500, wall_seconds=30))
        self.assertEqual(done.limit_passed, "workdir", done.stderr)
        self.assertLess(len(os.listdir(self.workdir / "d")), 100_000)

    def test_filling_tmp_stops_at_its_size(self) -> None:
        done = self.sh("head -c 64M /dev/zero > /tmp/big; echo status=$?; du -k /tmp/big",
                       limits=sandbox.Limits(tmp_size=8 * MIB))
        self.assertIn(b"No space left on device", done.stderr)
        self.assertIn(b"status=1", done.stdout)
        self.assertLessEqual(int(done.stdout.split()[-2]), 8 * 1024)

    def test_memory_hogs_are_stopped(self) -> None:
        cases = [
            ("resident memory, by the watchdog",
             sandbox.Limits(resident_memory=128 * MIB), "memory", None),
            ("address space, by RLIMIT_AS", sandbox.Limits(memory=256 * MIB), None, 3),
        ]
        for what, limits, passed, status in cases:
            with self.subTest(what):
                done = self.program("hog", "4096", limits=limits)
                self.assertNotIn(b"done", done.stdout)
                self.assertEqual(done.limit_passed, passed, done.stderr)
                if status is not None:
                    self.assertEqual(done.returncode, status)
                    self.assertIn(b"allocation failed", done.stdout)
                # Stopped near its limit, not after taking the 4 GiB.
                allocated = [int(line.split()[1]) for line in done.stdout.decode().splitlines()
                             if line.startswith("allocated")]
                self.assertLess(max(allocated, default=0), 1024)

    def test_memory_that_no_process_shows_is_refused_or_counted(self) -> None:
        with self.subTest("System V shared memory: none in the sandbox's ipc namespace"):
            done = self.program("hidden_memory", "sysv")
            self.assertEqual(done.stdout, b"shmget failed: No space left on device\n")
        with self.subTest("memfd files never mapped: counted by the watchdog"):
            done = self.program("hidden_memory", "memfd", "4096",
                                limits=sandbox.Limits(resident_memory=128 * MIB))
            self.assertEqual(done.limit_passed, "memory", done.stderr)
            held = [int(line.split()[1]) for line in done.stdout.decode().splitlines()
                    if line.startswith("held")]
            self.assertLess(max(held, default=0), 1024)

    def test_spinning_stops_at_the_cpu_limit(self) -> None:
        done = self.program("spin", limits=sandbox.Limits(cpu_seconds=1))
        self.assertEqual(done.sandbox_signal, signal.SIGXCPU, done)
        self.assertIsNone(done.limit_passed)

    def test_sleeping_stops_at_the_wall_limits(self) -> None:
        with self.subTest("the watchdog's wall_seconds"):
            done = self.sh("sleep 60; echo woke", limits=sandbox.Limits(wall_seconds=1))
            self.assertEqual(done.limit_passed, "wall")
            self.assertEqual(done.returncode, sandbox.WATCHDOG_STATUS)
            self.assertNotIn(b"woke", done.stdout)
        with self.subTest("run()'s timeout"):
            tag = new_tag()
            done = self.sh("sleep 60; echo woke", timeout=1, tag=tag,
                           limits=replace(sandbox.Limits(), wall_seconds=None))
            self.assertTrue(done.timed_out)
            self.assertEqual(done.signal, signal.SIGKILL)
            self.assertEqual(wait_until_gone(tag), [])


class CompileTest(SandboxTestCase):
    """The real compiler inside the sandbox: hostile includes fail, real builds work."""

    def compile(self, source: str, *options: str, output: str = "prog",
                limits: sandbox.Limits | None = None,
                uid: int | None = None) -> sandbox.CompletedRun:
        path = self.workdir / f"{output}.cpp"
        path.write_text(source)
        return sandbox.run([*self.prefix(limits, uid=uid), "c++", *options,
                            f"-I{self.project}", f"-I{self.project / 'search'}",
                            str(path), "-o", str(self.workdir / output)], timeout=120)

    def test_including_a_file_outside_shows_nothing_of_it(self) -> None:
        cases = [
            ("another student's submission", self.submissions / "bob" / "secret.txt"),
            ("another student's results", self.results / "bob.json"),
            ("a host folder outside the project", self.outside_secret),
            ("the home of the user running the grader", self.home_secret),
            ("accounts", Path("/etc/passwd")),
        ]
        for what, path in cases:
            with self.subTest(what):
                done = self.compile(f'const char* s =\n#include "{path}"\n;\nint main() {{}}\n')
                self.assertNotEqual(done.returncode, 0)
                self.assertIn(b"No such file or directory", done.stderr)
                for secret in SECRETS:
                    self.assertNotIn(secret, done.stdout + done.stderr)

    def test_the_own_routine_and_the_project_headers_can_be_included(self) -> None:
        source = (FIXTURES / "uses_kit.cpp").read_text().replace(
            '#include "kit.h"', f'#include "kit.h"\n#include "buscar.h"\n#include "{self.routine}"')
        done = self.compile(source, "-O2", limits=sandbox.Limits(memory=2 << 30))
        self.assertEqual(done.returncode, 0, done.stderr)
        run = sandbox.run([*self.prefix(sandbox.Limits(memory=1 << 30)), "./prog"], timeout=30)
        self.assertEqual(run.stdout, b"kit says 42\n", run.stderr)
        self.assertEqual((self.workdir / "answer.txt").read_text(), "42\n")

    def test_sanitizer_builds_of_70_threads_compile_and_run(self) -> None:
        source = (FIXTURES / "threads70.cpp").read_text()
        builds: dict[str, list[str]] = {"plain": [], "tsan": ["-fsanitize=thread"],
                  "asan": ["-fsanitize=address,undefined", "-fno-sanitize-recover=all"]}
        # Sandboxes that share a work folder at once must share its uid too.
        uid = sandbox.new_uid()
        with ThreadPoolExecutor(max_workers=3) as pool:
            compiled = dict(zip(builds, pool.map(
                lambda name: self.compile(source, "-O2", "-pthread", *builds[name],
                                          output=name, uid=uid), builds)))
        for name in builds:
            with self.subTest(name):
                self.assertEqual(compiled[name].returncode, 0, compiled[name].stderr)
                done = sandbox.run([*self.prefix(), *run_as(name)], timeout=60)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stdout, b"70 threads, 2415000\n")
                self.assertEqual(done.stderr, b"")

    def test_the_sanitizers_run_under_the_resident_limit_and_a_hog_is_stopped(self) -> None:
        source = (FIXTURES / "hog.cpp").read_text()
        for name, options in (("tsan", ["-fsanitize=thread"]),
                              ("asan", ["-fsanitize=address,undefined"])):
            with self.subTest(name):
                built = self.compile(source, "-O1", *options, output=f"hog_{name}")
                self.assertEqual(built.returncode, 0, built.stderr)
                limits = sandbox.Limits(resident_memory=256 * MIB)
                small = sandbox.run([*self.prefix(limits), *run_as(f"hog_{name}"), "32"], timeout=60)
                self.assertEqual(small.returncode, 0, small.stderr)
                self.assertIn(b"done", small.stdout)
                big = sandbox.run([*self.prefix(limits), *run_as(f"hog_{name}"), "4096"], timeout=60)
                self.assertEqual(big.limit_passed, "memory", big.stderr)

    def test_python_runs_inside(self) -> None:
        done = sandbox.run([*self.prefix(), "python3", "-c",
                            "import json, os, sys; print(json.dumps([os.getuid() != 0, "
                            "os.environ['HOME'], sys.flags.dont_write_bytecode]))"], timeout=30)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout, b'[true, "/tmp", 1]\n')


if __name__ == "__main__":
    unittest.main()
