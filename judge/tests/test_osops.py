"""Tests of judge/routine_build/osops.py: fake programs run as processes (a
child that ignores SIGTERM, one that leaves grandchildren in its group, in a
group of their own and in a session of their own, one that writes a lot, one
that never ends), each run in-process and under the keeper, and the atomic
write.
"""

from __future__ import annotations

import os
import signal
import stat
import sys
import tempfile
import textwrap
import threading
import time
import unittest

JUDGE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(JUDGE, "routine_build"))
import osops  # noqa: E402
import procfs  # noqa: E402

# Writes the pids of the grandchildren it starts to the file argv[1], one a
# line, then does what argv[2] says: "exit" ends at once, "hang" sleeps for
# ever with SIGTERM ignored. Each grandchild sleeps for ever; "group" stays in
# the child's group, "own_group" takes a group of its own (as the judge's
# runners do), "own_session" a session of its own (a daemon).
LEAVER = textwrap.dedent("""
    import os, signal, sys, time
    pids = []
    for where in ("group", "own_group", "own_session"):
        pid = os.fork()
        if pid == 0:
            if where == "own_group":
                os.setpgid(0, 0)
            elif where == "own_session":
                os.setsid()
            signal.signal(signal.SIGTERM, signal.SIG_IGN)
            while True:
                time.sleep(60)
        pids.append(pid)
    with open(sys.argv[1] + ".tmp", "w") as f:
        f.write("".join(f"{p}\\n" for p in pids))
    os.rename(sys.argv[1] + ".tmp", sys.argv[1])
    if sys.argv[2] == "hang":
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        while True:
            time.sleep(60)
""")


def running(pid: int) -> bool:
    """True while process pid exists and is not a zombie."""
    return not procfs.ended(pid)


def wait_for_file(path: str) -> list[int]:
    """The pids in the file path, once it is there (the test's own timeout
    bounds the wait)."""
    while not os.path.exists(path):
        time.sleep(0.01)
    with open(path, encoding="ascii") as f:
        return [int(line) for line in f]


class Children(unittest.TestCase):
    def setUp(self) -> None:
        self.tmp = tempfile.TemporaryDirectory(prefix="osops-test-")
        self.pids = os.path.join(self.tmp.name, "pids")

    def tearDown(self) -> None:
        for pid in wait_for_file(self.pids) if os.path.exists(self.pids) else []:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        self.tmp.cleanup()

    def test_what_a_child_leaves_is_killed(self) -> None:
        # (how it ends, under a keeper): an in-process run still finds
        # grandchildren in its group, its session, or below it; the keeper
        # finds the daemon whose parent died too.
        cases = [("exit", False), ("exit", True), ("hang", False), ("hang", True)]
        for how, reaper in cases:
            with self.subTest(how=how, reaper=reaper):
                if os.path.exists(self.pids):
                    os.unlink(self.pids)
                done = osops.run([sys.executable, "-c", LEAVER, self.pids, how],
                                 timeout=None if how == "exit" else 1.0,
                                 reaper=reaper)
                self.assertEqual(done.timed_out, how == "hang")
                self.assertEqual(done.returncode,
                                 0 if how == "exit" else -signal.SIGKILL)
                group, own_group, own_session = wait_for_file(self.pids)
                self.assertFalse(running(group), "grandchild in the child's group")
                self.assertFalse(running(own_group), "grandchild in a group of its own")
                if reaper or how == "hang":
                    # In-process, a daemon whose parent is gone is init's.
                    self.assertFalse(running(own_session), "grandchild in a session of its own")

    def test_sigterm_is_passed_on_and_end_kills_one_that_ignores_it(self) -> None:
        # (child's answer to SIGTERM, status expected after stop() and a wait)
        handles = ("import signal, sys, time\n"
                   "signal.signal(signal.SIGTERM, lambda *a: sys.exit(7))\n"
                   "print('ready', flush=True)\ntime.sleep(60)\n")
        ignores = ("import signal, time\n"
                   "signal.signal(signal.SIGTERM, signal.SIG_IGN)\n"
                   "print('ready', flush=True)\ntime.sleep(60)\n")
        dies = "import time\nprint('ready', flush=True)\ntime.sleep(60)\n"
        cases = [(handles, 7), (dies, -signal.SIGTERM), (ignores, -signal.SIGKILL)]
        for script, status in cases:
            for reaper in (False, True):
                with self.subTest(status=status, reaper=reaper):
                    ready = os.path.join(self.tmp.name, "ready")
                    with open(ready, "wb") as out:
                        child = osops.start([sys.executable, "-c", script], stdout=out,
                                            stderr=osops.DEVNULL, reaper=reaper)
                        while os.path.getsize(ready) == 0:
                            time.sleep(0.01)
                        child.stop()
                        if status == -signal.SIGKILL:
                            # Still there once the others would have ended.
                            self.assertFalse(osops._wait_unreaped(child.pid, 1.0))
                            threading.Thread(target=child.end).start()
                        done = child.finish(None)
                    os.unlink(ready)
                    self.assertEqual(done.returncode, status)
                    self.assertFalse(done.timed_out)

    def test_exit_status_passes_through_the_keeper(self) -> None:
        for code, status in [("sys.exit(0)", 0), ("sys.exit(3)", 3),
                             ("os.kill(os.getpid(), signal.SIGSEGV)", -signal.SIGSEGV)]:
            with self.subTest(code=code):
                done = osops.run([sys.executable, "-c",
                                  "import os, signal, sys, resource\n"
                                  "resource.setrlimit(resource.RLIMIT_CORE, (0, 0))\n" + code],
                                 timeout=60, reaper=True)
                self.assertEqual(done.returncode, status)

    def test_output_is_captured_cut_and_never_blocks(self) -> None:
        # 4 MiB on each stream: far past a pipe's buffer.
        writer = ("import sys\n"
                  "for _ in range(64):\n"
                  "    sys.stdout.buffer.write(b'o' * 65536); sys.stderr.buffer.write(b'e' * 65536)\n")
        whole = 64 * 65536
        for cap in (None, 1000):
            with self.subTest(cap=cap):
                done = osops.run([sys.executable, "-c", writer], timeout=120, cap=cap)
                self.assertEqual(done.returncode, 0)
                kept = whole if cap is None else cap
                self.assertEqual((done.stdout, done.stderr), (b"o" * kept, b"e" * kept))
                self.assertEqual((done.stdout_dropped, done.stderr_dropped),
                                 (whole - kept, whole - kept))

    def test_merged_output_and_input(self) -> None:
        done = osops.run([sys.executable, "-c",
                          "import sys\nd = sys.stdin.read()\nprint(d.upper())\n"
                          "print('err', file=sys.stderr)\n"],
                         timeout=60, input=b"abc", stderr=osops.STDOUT)
        self.assertEqual(done.returncode, 0)
        self.assertEqual(sorted(done.stdout.split()), [b"ABC", b"err"])

    def test_a_command_that_cannot_start_raises(self) -> None:
        for reaper in (False, True):
            with self.subTest(reaper=reaper):
                if reaper:
                    done = osops.run(["/nonexistent/program"], timeout=60,
                                     stderr=osops.PIPE, reaper=True)
                    self.assertEqual(done.returncode, 127)
                    self.assertIn(b"/nonexistent/program", done.stderr)
                else:
                    with self.assertRaises(OSError):
                        osops.run(["/nonexistent/program"], timeout=60)


class AtomicWrite(unittest.TestCase):
    def setUp(self) -> None:
        self.tmp = tempfile.TemporaryDirectory(prefix="osops-test-")
        self.path = os.path.join(self.tmp.name, "file.json")

    def tearDown(self) -> None:
        self.tmp.cleanup()

    def test_replaces_the_file_whole_with_its_mode(self) -> None:
        for mode, expected in [(None, 0o600), (0o644, 0o644)]:
            with self.subTest(mode=mode):
                with open(self.path, "wb") as f:
                    f.write(b"old and longer")
                osops.atomic_write(self.path, b"new", mode=mode)
                with open(self.path, "rb") as f:
                    self.assertEqual(f.read(), b"new")
                self.assertEqual(stat.S_IMODE(os.stat(self.path).st_mode), expected)
                self.assertEqual(os.listdir(self.tmp.name), ["file.json"])

    def test_a_failed_write_leaves_the_old_file_and_no_temporary(self) -> None:
        with open(self.path, "wb") as f:
            f.write(b"old")
        with self.assertRaises(TypeError):
            osops.atomic_write(self.path, "not bytes")  # type: ignore[arg-type]
        with open(self.path, "rb") as f:
            self.assertEqual(f.read(), b"old")
        self.assertEqual(os.listdir(self.tmp.name), ["file.json"])


if __name__ == "__main__":
    unittest.main()
