"""Tests of the layout benchmark's driver: the flags it reads, what it parses
from the placements, the figures and table it makes of them, that a padding
really moves the loop, and one tiny run end to end (no figure is judged)."""
from __future__ import annotations

import contextlib
import io
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

from layout import layout_bench as lb

GNU = lb.Compiler("g++", "GNU", "g++ 12")
PLAIN = lb.FlagSet("bare", ("-O2",))
ALIGNED = lb.FlagSet("project", ("-O2", "-falign-loops=64"))


def timings(flag_set: lb.FlagSet, shape: str,
            figures: list[tuple[float, float]]) -> dict[lb.Placement, lb.Timing]:
    """Returns one placement per (loop, seq) figure, paddings 0, 16, ..."""
    return {lb.Placement(GNU, flag_set, shape, 16 * i): lb.Timing(loop, seq)
            for i, (loop, seq) in enumerate(figures)}


class CmakeFlagsTest(unittest.TestCase):
    CASES = [
        # (output of the script, compiler id, flags)
        ("BUSCAR_TIMING_FLAGS=-falign-loops=64\n", "GNU", ["-falign-loops=64"]),
        ("-- noise\nBUSCAR_TIMING_FLAGS=-a;-b\n", "Clang", ["-a", "-b"]),
        ("BUSCAR_TIMING_FLAGS=-a;$<$<CXX_COMPILER_ID:GNU>:-g1>;"
         "$<$<CXX_COMPILER_ID:Clang,AppleClang>:-c1>\n", "GNU", ["-a", "-g1"]),
        ("BUSCAR_TIMING_FLAGS=-a;$<$<CXX_COMPILER_ID:GNU>:-g1>;"
         "$<$<CXX_COMPILER_ID:Clang,AppleClang>:-c1>\n", "Clang", ["-a", "-c1"]),
        ("BUSCAR_TIMING_FLAGS=SHELL:-mllvm -align-all-functions=6\n", "Clang",
         ["-mllvm", "-align-all-functions=6"]),
        ("BUSCAR_TIMING_FLAGS=\n", "GNU", []),
    ]

    def test_reads_the_flags_as_the_compiler_gets_them(self) -> None:
        for output, cmake_id, flags in self.CASES:
            with self.subTest(output=output, cmake_id=cmake_id):
                self.assertEqual(lb.parse_cmake_flags(output, cmake_id), flags)

    def test_refuses_what_it_cannot_read_rather_than_time_other_flags(self) -> None:
        for output in ["", "-- no line\n",
                       "BUSCAR_TIMING_FLAGS=$<$<CONFIG:Release>:-x>\n"]:
            with self.subTest(output=output), self.assertRaises(ValueError):
                lb.parse_cmake_flags(output, "GNU")

    @unittest.skipUnless(shutil.which("cmake"), "no cmake")
    def test_the_project_file_gives_flags_for_both_compilers(self) -> None:
        for compiler in [GNU, lb.Compiler("clang++", "Clang", "clang 14")]:
            with self.subTest(compiler=compiler.command):
                flags = lb.project_flags(compiler)
                self.assertTrue(flags)
                self.assertTrue(all(f.startswith("-") for f in flags), flags)


class ParseTest(unittest.TestCase):
    def test_reads_a_placements_two_figures(self) -> None:
        self.assertEqual(lb.parse_timing("loop 41.250\nseq 40.125\n"),
                         lb.Timing(41.25, 40.125))
        self.assertEqual(lb.parse_timing("seq 2\nnote x y\nloop 1\n"),
                         lb.Timing(1.0, 2.0))

    def test_refuses_output_without_both_positive_figures(self) -> None:
        for output in ["", "loop 41.2\n", "seq 3\n", "loop 0\nseq 3\n",
                       "loop 1 2\nseq 3\n"]:
            with self.subTest(output=output), self.assertRaises(ValueError):
                lb.parse_timing(output)

    def test_reads_processor_lists(self) -> None:
        cases = [("13,14", [13, 14]), ("0-3,8", [0, 1, 2, 3, 8]),
                 ("5,5,4-5", [5, 4]), ("7", [7])]
        for text, cpus in cases:
            with self.subTest(text=text):
                self.assertEqual(lb.parse_cpus(text), cpus)
        for text in ["3-1", "a", "", "-1"]:
            with self.subTest(text=text), self.assertRaises(ValueError):
                lb.parse_cpus(text)

    def test_shares_placements_so_each_runs_on_every_processor(self) -> None:
        self.assertEqual(lb.assign(5, 2, 0), [[0, 2, 4], [1, 3]])
        self.assertEqual(lb.assign(5, 2, 1), [[1, 3], [0, 2, 4]])
        self.assertEqual(lb.assign(3, 1, 1), [[0, 1, 2]])
        for count, cpus in [(64, 2), (7, 3), (2, 4)]:
            with self.subTest(count=count, cpus=cpus):
                seen = [sorted(i for r in range(cpus)
                               for i in lb.assign(count, cpus, r)[c])
                        for c in range(cpus)]
                self.assertEqual(seen, [list(range(count))] * cpus)

    def test_names_the_processor_model(self) -> None:
        info = ("processor\t: 0\nvendor_id\t: AuthenticAMD\ncpu family\t: 26\n"
                "model\t\t: 2\nmodel name\t: AMD EPYC\n\nprocessor\t: 1\n"
                "model name\t: other\n")
        self.assertTrue(lb.machine(info).startswith(
            "AMD EPYC (family 26, model 2), "))
        self.assertTrue(lb.machine("").startswith("unknown processor, "))

    def test_times_on_the_last_processors_and_leaves_others_to_build(self) -> None:
        self.assertEqual(lb.default_cpus(list(range(15))), [13, 14])
        self.assertEqual(lb.default_cpus([0, 1, 2]), [2])
        self.assertEqual(lb.default_cpus([4]), [4])


class TableTest(unittest.TestCase):
    def test_takes_extremes_per_compiler_flags_and_shape(self) -> None:
        data = timings(PLAIN, "plain", [(30.0, 45.0), (45.0, 45.0), (40.0, 44.0)])
        data.update(timings(ALIGNED, "plain", [(42.0, 42.0), (43.0, 42.0)]))
        rows = lb.summarize(data)
        self.assertEqual([(r.flags, r.shape) for r in rows],
                         [("-O2", "plain"), ("-O2 -falign-loops=64", "plain")])
        bare, aligned = rows
        self.assertEqual((bare.fastest_ns, bare.slowest_ns), (30.0, 45.0))
        self.assertAlmostEqual(bare.spread, 1.5)
        self.assertAlmostEqual(bare.seq_ratio_low, 1.0)
        self.assertAlmostEqual(bare.seq_ratio_high, 1.5)
        self.assertAlmostEqual(aligned.seq_ratio_low, 42 / 43)

    def test_prints_one_markdown_row_per_summary(self) -> None:
        rows = lb.summarize(timings(ALIGNED, "int_shift", [(40.0, 44.0), (44.0, 44.0)]))
        lines = lb.markdown_table(rows).splitlines()
        self.assertEqual(len(lines), 3)
        self.assertEqual(lines[0].count("|"), lines[1].count("|"))
        self.assertEqual(
            lines[2], "| g++ | `-O2 -falign-loops=64` | int shift (1 << k) "
                      "| 40.0 - 44.0 | 1.10 | 1.00 - 1.10 |")

    def test_details_every_placement_with_its_ratio(self) -> None:
        lines = lb.detail_table(
            timings(PLAIN, "record", [(40.0, 44.0), (20.0, 10.0)])).splitlines()
        self.assertEqual(len(lines), 4)
        self.assertEqual(lines[0].count("|"), lines[1].count("|"))
        self.assertEqual(lines[3], "| g++ | `-O2` | record | 16 | 20.0 | 10.0 | 0.50 |")

    def test_names_each_miss_of_the_goal_for_the_project_flags_only(self) -> None:
        flags = "-O2 -falign-loops=64"
        cases = [
            # (shape, placements, misses)
            ("plain", [(40.0, 40.0), (44.0, 44.0)], []),
            ("plain", [(40.0, 36.0), (44.1, 48.4)], []),
            ("plain", [(40.0, 40.0), (44.5, 44.0)], ["slowest/fastest 1.11"]),
            ("plain", [(40.0, 35.0), (41.0, 41.0)], ["buscarSeq/loop 0.88 - 1.00"]),
            ("plain", [(40.0, 45.0), (41.0, 41.0)], ["buscarSeq/loop 1.00 - 1.12"]),
            ("record", [(40.0, 20.0), (41.0, 20.0)], []),
            ("shift_out", [(40.0, 40.0), (50.0, 50.0)], ["slowest/fastest 1.25"]),
        ]
        for shape, figures, misses in cases:
            with self.subTest(shape=shape, figures=figures):
                rows = lb.summarize(timings(ALIGNED, shape, figures))
                found = lb.goal_misses(rows, flags)
                self.assertEqual(len(found), len(misses), found)
                for line, miss in zip(found, misses):
                    self.assertIn(miss, line)
                self.assertEqual(lb.goal_misses(rows, "-O2"), [])


def compilers() -> list[lb.Compiler]:
    """Returns the compilers of the default run that are found here."""
    return [c for c in map(lb.find_compiler, ["g++", "clang++"]) if c]


class PaddingTest(unittest.TestCase):
    @unittest.skipUnless(shutil.which("nm"), "no nm")
    def test_every_function_of_a_shape_comes_after_its_padding(self) -> None:
        with tempfile.TemporaryDirectory() as tmp:
            for compiler in compilers():
                for shape in lb.SHAPES:
                    for padding in (0, 48, 240):
                        with self.subTest(compiler=compiler.command,
                                          shape=shape, padding=padding):
                            obj = Path(tmp) / f"{shape}_{padding}.o"
                            lb.compile_object(
                                compiler, ["-O2", "-falign-loops=64"],
                                lb.HERE / f"shape_{shape}.cpp", obj,
                                [f"-DLAYOUT_PAD={padding}"])
                            starts = text_symbols(obj)
                            self.assertTrue(starts)
                            self.assertGreaterEqual(min(starts), padding)


def text_symbols(obj: Path) -> list[int]:
    """Returns the offsets of the functions in obj's text section."""
    out = subprocess.run(["nm", "--defined-only", str(obj)], check=True,
                         capture_output=True, text=True).stdout
    return [int(parts[0], 16) for parts in map(str.split, out.splitlines())
            if len(parts) == 3 and parts[1] in "tT"]


class SmokeTest(unittest.TestCase):
    @unittest.skipUnless(compilers() and shutil.which("cmake"),
                         "no compiler or no cmake")
    def test_a_tiny_run_prints_a_row_per_compiler_flags_and_shape(self) -> None:
        found = compilers()
        out = io.StringIO()
        with tempfile.TemporaryDirectory() as tmp, contextlib.redirect_stdout(out):
            status = lb.main(["--compilers", ",".join(c.command for c in found),
                              "--paddings", "0,48", "--values", "6",
                              "--rounds", "1", "--passes", "1", "--work", tmp])
        self.assertEqual(status, 0)
        text = out.getvalue()
        rows = [line for line in text.splitlines()
                if line.startswith("| ") and "`" in line]
        self.assertEqual(len(rows), len(found) * 2 * len(lb.SHAPES), text)
        for c in found:
            self.assertIn("- goal with `-O2 ", text)
            self.assertIn(f"({c.command}): ", text)
        self.assertIn("- machine: ", text)


if __name__ == "__main__":
    unittest.main()
