"""Tests of judge/routine_build/procfs.py on a fake process tree run as real
processes: a program, started under a name with blanks and parentheses,
that starts a child in its group, a child in a session of its own with a
grandchild below it, and a child that ends unreaped (a zombie); all of them
hold one memfd, made before the first fork. What each reader says is held to
what the tree's own processes wrote of themselves (os.getpid, getpgid,
getsid) and to the tree's shape."""

from __future__ import annotations

import json
import os
import subprocess
import sys
import tempfile
import textwrap
import time
import unittest

JUDGE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(JUDGE, "routine_build"))
import procfs  # noqa: E402

MEMFD_BYTES = 1 << 20

# Starts the tree, writes {pid: [parent, group, session]} of each of its
# live processes, and the zombie's pid, as JSON to argv[1] (renamed into
# place once whole), then sleeps until killed.
TREE = textwrap.dedent("""
    import json, os, sys, time
    fd = os.memfd_create("shared")
    os.write(fd, b"x" * int(sys.argv[2]))
    r, w = os.pipe()
    def me(parent):
        return {"pid": os.getpid(), "parent": parent, "group": os.getpgid(0),
                "session": os.getsid(0)}
    def sleep_for_ever():
        while True:
            time.sleep(60)
    top = os.getpid()
    if os.fork() == 0:                      # a child in the parent's group
        os.write(w, (json.dumps(me(top)) + "\\n").encode())
        sleep_for_ever()
    if os.fork() == 0:                      # a child in a session of its own
        os.setsid()
        middle = os.getpid()
        os.write(w, (json.dumps(me(top)) + "\\n").encode())
        if os.fork() == 0:                  # and its child
            os.write(w, (json.dumps(me(middle)) + "\\n").encode())
            sleep_for_ever()
        sleep_for_ever()
    zombie = os.fork()
    if zombie == 0:
        os._exit(0)
    os.close(w)
    kin = [me(os.getppid())]
    with os.fdopen(r) as lines:
        for _ in range(3):
            kin.append(json.loads(lines.readline()))
    while open(f"/proc/{zombie}/stat").read().rsplit(")", 1)[1].split()[0] != "Z":
        time.sleep(0.01)
    with open(sys.argv[1] + ".tmp", "w") as f:
        json.dump({"kin": kin, "zombie": zombie}, f)
    os.rename(sys.argv[1] + ".tmp", sys.argv[1])
    sleep_for_ever()
""")


class Tree(unittest.TestCase):
    def setUp(self) -> None:
        tmp = tempfile.TemporaryDirectory(prefix="procfs-test-")
        self.addCleanup(tmp.cleanup)
        # The kernel names a process after its program's file: this name's
        # blanks and parentheses are the ones /proc/PID/stat's fields follow.
        odd = os.path.join(tmp.name, "odd) 1 2 (name")
        os.symlink(sys.executable, odd)
        out = os.path.join(tmp.name, "tree.json")
        self.top = subprocess.Popen([odd, "-c", TREE, out, str(MEMFD_BYTES)],
                                    start_new_session=True)
        self.addCleanup(self.end)
        while not os.path.exists(out):
            self.assertIsNone(self.top.poll(), "the tree's program ended early")
            time.sleep(0.01)
        with open(out, encoding="utf-8") as f:
            got = json.load(f)
        self.kin = {p["pid"]: p for p in got["kin"]}
        self.zombie: int = got["zombie"]

    def end(self) -> None:
        """Kills the tree: the parent's group, and the session of its own."""
        for pid in self.kin:
            try:
                os.kill(pid, 9)
            except OSError:
                pass
        self.top.wait()

    def test_each_process_s_state_parent_group_and_session(self) -> None:
        for pid, facts in self.kin.items():
            st = procfs.stat(pid)
            assert st is not None
            self.assertEqual(st[1:], (facts["parent"], facts["group"], facts["session"]))
            self.assertIn(st[0], ("R", "S", "D"))
        zombie = procfs.stat(self.zombie)
        assert zombie is not None
        self.assertEqual(zombie[0], "Z")

    def test_ended_tells_the_zombie_and_the_gone_from_the_running(self) -> None:
        self.assertEqual([p for p in self.kin if procfs.ended(p)], [])
        self.assertTrue(procfs.ended(self.zombie))
        gone = subprocess.Popen(["true"])
        gone.wait()
        self.assertTrue(procfs.ended(gone.pid))
        self.assertIsNone(procfs.stat(gone.pid))

    def test_children_and_descendants_are_the_tree_s_shape(self) -> None:
        top = self.top.pid
        below = {p for p in self.kin if p != top}
        sons = {p for p, facts in self.kin.items() if facts["parent"] == top}
        self.assertEqual(set(procfs.children(top)), sons | {self.zombie})
        self.assertEqual(set(procfs.descendants(top)), below | {self.zombie})
        self.assertEqual(len(procfs.descendants(top)), len(below) + 1)
        self.assertTrue(set(self.kin) <= set(procfs.pids()))

    def test_a_process_gone_has_no_children_and_nothing_below(self) -> None:
        gone = subprocess.Popen(["true"])
        gone.wait()
        self.assertEqual(procfs.children(gone.pid), [])
        self.assertEqual(procfs.descendants(gone.pid), [])

    def test_memory_resident_and_a_shared_memfd_counted_once(self) -> None:
        pids = list(self.kin)
        self.assertGreater(procfs.resident([self.top.pid]), 0)
        self.assertGreaterEqual(procfs.resident(pids), procfs.resident([self.top.pid]))
        # Every process of the tree holds the same memfd: one file, counted once.
        held = procfs.memory_files(pids)
        self.assertGreaterEqual(held, MEMFD_BYTES)
        self.assertLess(held, 2 * MEMFD_BYTES)
        self.assertEqual(procfs.memory_files([os.getpid()]), 0)


if __name__ == "__main__":
    unittest.main()
