"""Tests of the check's benchmark: its arithmetic, its reading of the judge's
lines, of /proc and of the processes it saw, on canned inputs; and its
watcher on a small real process tree. The check itself is not run here."""
from __future__ import annotations

import os
import unittest

import check_bench as c


def proc(pid: int, ppid: int, argv: list[str], start: float, end: float,
         comm: str = "") -> c.Proc:
    """A process seen running argv, whose name is its program's (or comm,
    for one whose command was not read)."""
    return c.Proc(pid, ppid, comm or os.path.basename(argv[0])[:15], argv,
                  start, end)


class WorkTest(unittest.TestCase):
    def test_the_masks_of_the_verdict_in_scans(self) -> None:
        # Two processors: test 3's seven ranges take 3.5 scans, test 2 two
        # references and half a scan threaded; parallelism two scans and a
        # half, a quarter of its own scan and threaded call again, and a
        # quarter of a threaded call and of one a worker at a time.
        cases = [  # processors, program, parallelism, timed (1 try each)
            (2, 6.0, 3.25, 9.25),
            (1, 10.0, 4.0, 14.0),
            (8, 3.125, 2.6875, 5.8125),
            (15, 3.125, 2.6875, 5.8125),
        ]
        for processors, program, parallel, timed in cases:
            with self.subTest(processors=processors):
                self.assertAlmostEqual(c.program_work(processors), program)
                self.assertAlmostEqual(c.parallelism_work(processors), parallel)
                self.assertAlmostEqual(c.timed_work(processors), timed)

    def test_each_try_seen_adds_its_work_and_none_counts_as_one(self) -> None:
        self.assertAlmostEqual(c.timed_work(2, 2, 3), 2 * 6.0 + 3 * 3.25)
        self.assertAlmostEqual(c.timed_work(2, 0, 0), 9.25)

    def test_parts_against_their_goals(self) -> None:
        # A pace of 2 s a scan, 7.5 scans of timed work.
        rows = {r.part: r for r in c.part_rows(
            {"build": 2.0, "untimed": 6.0, "timed": 20.0, "whole": 24.0},
            2.0, 7.5)}
        self.assertEqual(list(rows), ["build", "untimed", "timed", "whole"])
        self.assertIsNone(rows["build"].met)
        self.assertIsNone(rows["build"].ratio())
        self.assertAlmostEqual(rows["untimed"].scans, 3.0)
        self.assertTrue(rows["untimed"].met)  # at the goal is within it
        self.assertAlmostEqual(rows["timed"].ratio() or 0, 10 / 7.5)
        self.assertFalse(rows["timed"].met)  # 1.33 x its work
        self.assertTrue(rows["whole"].met)  # 12 scans
        self.assertFalse(c.part_rows({"whole": 24.2}, 2.0, 7.5)[0].met)
        self.assertTrue(c.part_rows({"timed": 18.75}, 2.0, 7.5)[0].met)

    def test_a_part_not_judged_or_failed_meets_no_goal(self) -> None:
        rows = c.part_rows({"untimed": 3.0, "timed": 3.0, "whole": 3.0}, 3.0,
                           7.5, {"timed": 3, "whole": 1})
        self.assertEqual([c.met_text(r) for r in rows],
                         ["pass", "not judged", "status 1"])

    def test_parts_table(self) -> None:
        table = c.parts_table(c.part_rows({"build": 3.0, "timed": 30.0},
                                          3.0, 7.5))
        lines = table.splitlines()
        self.assertEqual(len(lines), 4)
        self.assertEqual(
            lines[2], "| the routine's build (build_routine.py) | 3.0 | 1.0 "
            "|  |  |  |  |")
        self.assertEqual(
            lines[3], "| `judge --part timed` | 30.0 | 10.0 | 7.5 | 1.33 "
            "| within 1.25 x its work | miss |")


class ProcessorsTest(unittest.TestCase):
    STAT0 = ("cpu  10 0 10 80 0 0 0 0 0 0\n"
             "cpu0 10 0 0 90 0 0 0 0 0 0\n"
             "cpu1 50 0 0 40 10 0 0 0 0 0\n"
             "cpu2 0 0 0 100 0 0 0 0 0 0\n"
             "intr 5 6\n")
    STAT1 = ("cpu  20 0 20 160 0 0 0 0 0 0\n"
             "cpu0 20 0 0 180 0 0 0 0 0 0\n"
             "cpu1 140 0 0 40 20 0 0 0 0 0\n"
             "cpu2 50 0 50 100 0 0 0 0 0 0\n")

    def test_busy_shares_leave_out_idle_and_iowait(self) -> None:
        times = c.cpu_times(self.STAT0)
        self.assertEqual(times, {0: (10, 100), 1: (50, 100), 2: (0, 100)})
        shares = c.busy_shares(times, c.cpu_times(self.STAT1))
        self.assertAlmostEqual(shares[0], 0.1)
        self.assertAlmostEqual(shares[1], 0.9)
        self.assertAlmostEqual(shares[2], 1.0)

    def test_the_least_busy_two_of_those_allowed(self) -> None:
        shares = {0: 0.5, 1: 0.9, 2: 0.1, 3: 0.2}
        self.assertEqual(c.least_busy(shares, [0, 1, 2, 3]), [2, 3])
        self.assertEqual(c.least_busy(shares, [0, 1, 3]), [0, 3])
        # One never read counts as busy.
        self.assertEqual(c.least_busy(shares, [1, 5, 0]), [0, 1])

    def test_cpus_option(self) -> None:
        self.assertEqual(c.parse_cpus("13,4"), [13, 4])
        for bad in ("3", "3,3", "a,b", "1,2,3", "-1,2", ""):
            with self.subTest(bad=bad), self.assertRaises(ValueError):
                c.parse_cpus(bad)

    def test_model_name(self) -> None:
        self.assertEqual(c.model_name("processor\t: 0\nmodel name\t: AMD EPYC"
                                      "\nflags : x\nmodel name : other\n"),
                         "AMD EPYC")
        self.assertEqual(c.model_name("processor : 0\n"), "?")


# What judge --part untimed printed, each line with its time.
UNTIMED_LINES = [
    (0.01, "The routine was built in build/check/judged from search/buscar.cpp."),
    (4.0, "PASS  answers"),
    (5.5, "FAIL  threads: on case 'no values' (n = 0), worker 1: was late"),
    (5.5, "    an indented log: PASS  of no criterion"),
    (9.0, "NOT JUDGED  no data race: the runtime cannot start"),
    (9.5, "SKIP  no memory error or undefined behaviour"),
    (9.6, "The routine fails 1 of 4 checks."),
]


class JudgeLinesTest(unittest.TestCase):
    def test_criterion_lines(self) -> None:
        cases = [
            ("PASS  answers", ("PASS", "answers")),
            ("PASS  the program's three tests",
             ("PASS", "the program's three tests")),
            ("FAIL  threads: on case 'a: b'", ("FAIL", "threads")),
            ("NOT JUDGED  parallelism: the processors give 1.20",
             ("NOT JUDGED", "parallelism")),
            ("    PASS  answers", None),
            ("PASS answers", None),
            ("The routine passes every check.", None),
            ("", None),
        ]
        for line, want in cases:
            with self.subTest(line=line):
                self.assertEqual(c.criterion(line), want)

    def test_each_decision_takes_the_time_since_the_one_before(self) -> None:
        steps = c.decisions("untimed", UNTIMED_LINES, since=0.5)
        self.assertEqual([s.step for s in steps],
                         ["answers decided (PASS)", "threads decided (FAIL)",
                          "no data race decided (NOT JUDGED)",
                          "no memory error or undefined behaviour decided (SKIP)"])
        for step, took in zip(steps, [3.5, 1.5, 3.5, 0.5]):
            self.assertAlmostEqual(step.seconds, took)
        self.assertEqual(steps[0].note, "at 4.0 s")

    def test_lines_printed_together_are_not_streamed(self) -> None:
        self.assertTrue(c.streamed(UNTIMED_LINES))
        together = [(30.0 + i / 1000, text) for i, (_, text)
                    in enumerate(UNTIMED_LINES)]
        self.assertFalse(c.streamed(together))
        self.assertFalse(c.streamed(UNTIMED_LINES[:2]))


def timed_run() -> c.Run:
    """A timed part as the watcher sees it: the judge (pid 10) probes with
    eight threads in two tries, times the reference alone, starts five
    runners and the program; a forked child not yet a runner counts too."""
    judge = proc(10, 1, ["build/check/judge/judge", "--part", "timed"], 0, 30)
    kids = [proc(20 + i, 10, ["/j/runner"], 2.0 + i, 2.9 + i)
            for i in range(5)]
    kids.append(proc(40, 10, ["/j/tarea"], 8.0, 29.0))
    kids.append(c.Proc(41, 10, "judge", judge.argv, 29.5, 29.5))
    threads = [(0.05, 10, 1), (0.10, 10, 9), (0.20, 10, 9), (0.25, 10, 1),
               (0.60, 10, 9), (0.70, 10, 1), (1.0, 10, 1), (2.5, 10, 2),
               (2.5, 20, 3)]
    lines = [(0.0, "Built from ..."), (0.0, "Seed 5"),
             (7.2, "PASS  parallelism"),
             (29.1, "PASS  the program's three tests")]
    return c.Run(30.0, 0, [judge] + kids, lines, threads, 10)


class StepsTest(unittest.TestCase):
    def test_covered_counts_overlaps_once(self) -> None:
        self.assertAlmostEqual(c.covered([(0, 2), (1, 3), (5, 6), (5.5, 5.7)]),
                               4.0)
        self.assertEqual(c.covered([]), 0.0)

    def test_probe_spans_join_tries_and_need_eight_more_threads(self) -> None:
        run = timed_run()
        self.assertEqual(c.probe_spans(run.threads, 10), [(0.10, 0.60)])
        self.assertEqual(c.probe_spans(run.threads, 99), [])
        apart = [(0.0, 1, 2), (1.0, 1, 10), (3.0, 1, 10), (4.0, 1, 9)]
        self.assertEqual(c.probe_spans(apart, 1), [(1.0, 1.0), (3.0, 3.0)])

    def test_timed_steps(self) -> None:
        steps = [(s.step, round(s.seconds, 6), s.note)
                 for s in c.timed_steps(timed_run())]
        self.assertEqual(steps, [
            ("capacity probe (eight threads)", 0.6, "from the judge's start"),
            ("reference timing (the judge alone, before its first runner)",
             1.4, "")]
            + [("runner running", 0.9, f"{2 + i:.1f} to {2.9 + i:.1f} s")
               for i in range(5)]
            + [("tarea running", 21.0, "8.0 to 29.0 s"),
               ("a command seen only before it started its program", 0.0,
                "29.5 to 29.5 s"),
               ("parallelism decided (PASS)", 7.2, "at 7.2 s"),
               ("the program's three tests decided (PASS)", 21.9,
                "at 29.1 s")])
        self.assertEqual(c.tries(timed_run()), (1, 1))

    def test_criteria_printed_together_make_one_step(self) -> None:
        run = timed_run()
        run.lines = [(29.1, text) for _, text in run.lines]
        steps = c.timed_steps(run)
        self.assertEqual([(s.step, s.count, s.note) for s in steps[-2:]],
                         [("a command seen only before it started its "
                           "program", 1, "29.5 to 29.5 s"),
                          ("every criterion, printed together at the end", 2,
                           "at 29.1 s")])

    def test_tries_count_the_program_runs_and_the_retries_reported(self) -> None:
        run = timed_run()
        run.procs += [proc(50 + i, 10, ["/j/runner"], 10, 11)
                      for i in range(5)]
        run.procs += [proc(60, 10, ["/j/tarea"], 20, 21),
                      proc(61, 99, ["/j/tarea"], 20, 21)]
        again = ("parallelism: a speed figure missed on a busy moment, "
                 "perhaps; trying again ({} of 3).")
        run.lines += [(29.1, "    " + again.format(2)),
                      (29.1, "    " + again.format(3)),
                      (29.1, "    the program's three tests: a speed figure "
                             "missed on a busy moment, perhaps; trying again "
                             "(2 of 3).")]
        self.assertEqual(c.tries(run), (2, 3))

    def test_untimed_steps(self) -> None:
        judge = proc(10, 1, ["judge"], 0, 10)
        kids = [proc(11, 10, ["/j/runner"], 0.1, 4.0),
                proc(12, 10, ["/j/runner"], 3.0, 5.0),
                proc(13, 10, ["/j/runner_tsan"], 5.5, 9.0)]
        grandchild = proc(14, 13, ["/j/other"], 6, 7)
        run = c.Run(10.0, 0, [judge] + kids + [grandchild], UNTIMED_LINES,
                    [], 10)
        steps = [(s.step, round(s.seconds, 6)) for s in c.untimed_steps(run)]
        self.assertEqual(steps[:5], [
            ("runner running", 3.9), ("runner running", 2.0),
            ("runner_tsan running", 3.5),
            ("the judge with no runner alive", 1.6),
            ("answers decided (PASS)", 4.0)])

    def test_build_steps_name_each_command(self) -> None:
        cases = [
            (["/usr/bin/c++", "-std=c++17", "-c", "r.cpp", "-o", "/o/tsan.o"],
             "compile tsan.o"),
            (["/usr/bin/c++", "-print-file-name=libc.so.6"],
             "ask the compiler for its libraries and tools"),
            (["/usr/bin/c++", "-print-prog-name=nm"],
             "ask the compiler for its libraries and tools"),
            (["/usr/bin/nm", "-P", "-g", "/o/plain.o"], "nm"),
            (["/usr/bin/objcopy", "--redefine-syms=t", "/o/a.o", "-o", "x"],
             "objcopy"),
            (["/usr/bin/c++", "-pthread", "/o/plain.o", "-o", "/o/runner"],
             "link runner"),
            (["/usr/bin/c++filt"], "c++filt"),
            (["/usr/bin/python3", "/s/build_routine.py", "--kit", "k"],
             "a command seen only before it started its program"),
            ([], "c++, its command not read in time"),
            ([], "objdump"),
        ]
        for argv, want in cases:
            with self.subTest(argv=argv):
                comm = "" if argv else want.split(",")[0]
                p = proc(1, 0, argv, 0, 1, comm=comm)
                self.assertEqual(c.build_step(p), want)
        script = proc(5, 1, ["/usr/bin/python3", "/s/build_routine.py"], 0, 4)
        self.assertEqual(script.name(), "build_routine.py")
        kids = [proc(6, 5, ["/usr/bin/c++", "-c", "a", "-o", "plain.o"], 0.5, 1.5),
                proc(7, 5, ["/usr/bin/c++", "-c", "a", "-o", "plain.o"], 1.5, 2.0),
                proc(8, 5, ["/usr/bin/nm", "x"], 2.0, 2.5),
                proc(9, 6, ["cc1plus"], 0.6, 1.4)]
        steps = c.build_steps(c.Run(4.0, 0, [script] + kids, [], [], 5))
        self.assertEqual([(s.step, s.count) for s in steps],
                         [("compile plain.o", 2), ("nm", 1),
                          ("the script itself, between its commands", 1)])
        self.assertAlmostEqual(steps[0].seconds, 1.5)
        self.assertAlmostEqual(steps[2].seconds, 2.0)

    def test_whole_steps(self) -> None:
        procs = [
            proc(1, 0, ["cmake", "--workflow"], 0, 40),
            proc(2, 1, ["/usr/bin/ninja"], 1.0, 1.5),
            proc(3, 1, ["/usr/bin/python3", "/s/judge/routine_build/build_routine.py"], 2, 5),
            proc(4, 3, ["/usr/bin/c++", "-c"], 2.5, 3.0),
            proc(8, 3, ["/usr/bin/python3", "/s/judge/routine_build/build_routine.py"], 3, 3),
            proc(5, 1, ["/b/judge/judge", "--dir", "d"], 5.5, 39.0),
            proc(6, 5, ["/b/judged/runner"], 6, 7),
            proc(7, 1, ["/usr/bin/ninja", "report"], 39.2, 39.8),
            proc(9, 7, ["/usr/bin/ninja", "report"], 39.3, 39.3),
        ]
        threads = [(5.6, 5, 1), (15.0, 5, 9), (15.3, 5, 1)]
        steps = c.whole_steps(c.Run(40.0, 0, procs, [], threads, 1))
        got = {s.step: s.seconds for s in steps}
        self.assertEqual(list(got), [
            "the build step (ninja)", "the routine's build (check.build)",
            "the judge, both parts (check.judge)", "the report step (ninja)",
            "  of which the untimed part", "  of which the timed part",
            "the configure step (cmake)",
            "cmake and ctest themselves otherwise"])
        self.assertAlmostEqual(got["  of which the untimed part"], 9.5)
        self.assertAlmostEqual(got["  of which the timed part"], 24.0)
        self.assertAlmostEqual(got["the configure step (cmake)"], 1.0)
        self.assertAlmostEqual(got["cmake and ctest themselves otherwise"],
                               39.0 - 0.5 - 3.0 - 33.5 - 0.6)

    def test_whole_steps_without_a_build_step_seen(self) -> None:
        # A build step with nothing to do can end between two readings.
        procs = [
            proc(1, 0, ["cmake", "--workflow"], 0, 20),
            proc(3, 1, ["/usr/bin/python3", "/s/judge/routine_build/build_routine.py"], 2, 5),
            proc(5, 1, ["/b/judge/judge", "--dir", "d"], 5.5, 19.0),
            proc(7, 1, ["/usr/bin/ninja", "report"], 19.2, 19.8),
        ]
        steps = c.whole_steps(c.Run(20.0, 0, procs, [], [], 1))
        got = {s.step: s.seconds for s in steps}
        self.assertNotIn("the build step (ninja)", got)
        self.assertAlmostEqual(got["the report step (ninja)"], 0.6)
        self.assertAlmostEqual(got["the configure step (cmake)"], 2.0)

    def test_stat_of_a_process_whose_name_holds_blanks_and_parens(self) -> None:
        self.assertEqual(c.parse_stat("412 (a (b) c) S 7 412 1 0 -1\n"),
                         ("a (b) c", "S", 7))
        self.assertEqual(c.parse_stat("9 (runner_tsan) Z 8 9"),
                         ("runner_tsan", "Z", 8))

    def test_argv_read_during_an_exec_is_read_again(self) -> None:
        cases = [
            (["/usr/bin/c++", "-c"], "c++", True),
            (["/usr/bin/python3", "build_routine.py"], "c++", False),
            ([], "c++", False),
            (["/b/judged/runner_asan"], "runner_asan", True),
            (["/x/a_program_name_of_twenty"], "a_program_name_", True),
        ]
        for argv, comm, want in cases:
            with self.subTest(argv=argv, comm=comm):
                p = c.Proc(1, 0, comm, argv, 0, 0)
                self.assertEqual(p.runs_its_program(), want)

    def test_steps_table(self) -> None:
        table = c.steps_table([c.Step("timed", "tarea running", 2, 9.0,
                                      "at 3.0 s")], 3.0)
        self.assertEqual(table.splitlines()[2],
                         "| timed | tarea running | 2 | 9.00 | 3.00 | at 3.0 s |")


class WatchTest(unittest.TestCase):
    def test_sees_the_children_and_grandchildren_that_run(self) -> None:
        run = c.run_watched(
            ["sh", "-c", "sleep 0.3 & sh -c 'sleep 0.4; echo in'; wait; "
             "echo out"], sorted(os.sched_getaffinity(0))[:2])
        self.assertEqual(run.status, 0)
        self.assertEqual([text for _, text in run.lines], ["in", "out"])
        self.assertLessEqual(run.lines[0][0], run.lines[1][0])
        names = sorted(p.name() for p in run.procs)
        self.assertEqual(names, ["sh", "sh", "sleep", "sleep"])
        inner = next(p for p in run.procs if p.argv[-1] == "0.4")
        parent = next(p for p in run.procs if p.pid == inner.ppid)
        self.assertEqual(parent.name(), "sh")
        self.assertNotEqual(parent.pid, run.root)
        self.assertLessEqual(inner.start, inner.end)


if __name__ == "__main__":
    unittest.main()
