#!/usr/bin/env python3
"""The figures behind the grader's default similarity threshold, and its time.

    python3 bench/similarity_class.py [--class-size 200] [--no-sandbox]

prints the percent of every pair of routines written apart and of every copy
(grader/tests/similarity_fixtures/: routines written apart in different
styles, and copies of them renamed, reordered, laid out anew, or with one
function written anew), then the same for the project's own test routines
(judge/tests/routines/, tests/routines/, search/buscar.cpp), with and without
the helpers they share (judge/tests/routines/plain_parts.h) as the starter
code; and the time to compare a class of --class-size routines made from all
of them (each with its names changed, so that no two are the same text), in
the sandbox as ./grade runs it, with the page and the CSV written.
"""
from __future__ import annotations

import argparse
import re
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT))

from grader import sandbox, similarity, similarity_report  # noqa: E402
from grader.submissions import read_class  # noqa: E402

FIXTURES = ROOT / "grader" / "tests" / "similarity_fixtures"
COPIES = {"ana_renamed": "ana", "bruno_reordered": "bruno", "diego_layout": "diego", "hugo_edited": "hugo"}


def folder_of(files: dict[str, str], where: Path) -> Path:
    """WHERE holding FILES ({name: text})."""
    where.mkdir(parents=True)
    for name, text in files.items():
        (where / name).write_text(text, encoding="utf-8")
    return where


def pairs(folder: Path, work: Path, base: Path | None) -> similarity.Report:
    return similarity.all_pairs(read_class(folder, "en"), base=base, work=work, prefix_for=None)


def fixtures(tmp: Path) -> None:
    files = {p.name: p.read_text(encoding="utf-8") for p in sorted((FIXTURES / "apart").glob("*.cpp"))}
    files.update({p.name: p.read_text(encoding="utf-8") for p in sorted((FIXTURES / "copies").glob("*.cpp"))})
    files["carla_exact.cpp"] = files["carla.cpp"]
    r = pairs(folder_of(files, tmp / "fixtures"), tmp / "w1", None)
    copied = [p for p in r.pairs if COPIES.get(p.b.name, p.b.name.replace("_exact", "")) == p.a.name]
    apart = [p for p in r.pairs if p not in copied]
    print(f"routines written apart and their copies: {r.routines} routines, {len(r.pairs)} pairs sharing a run")
    for p in copied:
        print(f"  copy     {p.percent:5.0f} %  {p.a.name} / {p.b.name}{'  (exact)' if p.exact else ''}")
    print(f"  written apart: the highest {', '.join(f'{p.percent:.0f}' for p in apart[:5])} %; "
          f"{len(apart)} pairs, {sum(1 for p in apart if p.percent >= 20)} of them at 20 % or more")


def project(tmp: Path) -> None:
    files = {p.name: p.read_text(encoding="utf-8", errors="replace")
             for p in sorted((ROOT / "judge" / "tests" / "routines").glob("*.c*"))}
    files["other_buscar.cpp"] = (ROOT / "tests" / "routines" / "other_buscar.cpp").read_text(encoding="utf-8")
    files["project_buscar.cpp"] = (ROOT / "search" / "buscar.cpp").read_text(encoding="utf-8")
    folder = folder_of(files, tmp / "project")
    for label, base in (("no starter code", None),
                        ("plain_parts.h as starter code", ROOT / "judge" / "tests" / "routines" / "plain_parts.h")):
        r = pairs(folder, tmp / "w2", base)
        top = ", ".join(f"{p.a.name}/{p.b.name} {p.percent:.0f}" for p in r.pairs[:4])
        print(f"the project's test routines, {label}: {r.routines} routines; the highest pairs {top} %")


_WORD = re.compile(r"\b([a-z][A-Za-z0-9]*_?[A-Za-z0-9]*)\b")
_KEEP = {"buscar", "include", "return", "for", "while", "if", "else", "int", "long", "unsigned", "const",
         "static", "struct", "void", "nullptr", "namespace", "true", "false", "break", "do", "auto", "bool",
         "typedef", "using", "std", "sizeof", "define", "char", "extern", "continue", "constexpr", "case",
         "switch", "default", "inline", "class", "public", "private", "template", "typename", "new", "delete"}


def renamed(text: str, k: int) -> str:
    """TEXT with its lower-case names given a suffix of its own (K): the same
    code, another text. Names in the includes are left alone."""
    out = []
    for line in text.split("\n"):
        if line.lstrip().startswith("#"):
            out.append(line)
        else:
            out.append(_WORD.sub(lambda m: m.group(1) if m.group(1) in _KEEP or m.group(1).endswith("_t")
                                 or "pthread" in m.group(1) else f"{m.group(1)}{k}", line))
    return "\n".join(out)


def timed_class(tmp: Path, size: int, use_sandbox: bool) -> None:
    sources = [p for p in sorted((FIXTURES / "apart").glob("*.cpp"))]
    sources += sorted((ROOT / "judge" / "tests" / "routines").glob("*.cpp"))
    sources += [ROOT / "tests" / "routines" / "other_buscar.cpp", ROOT / "search" / "buscar.cpp"]
    files = {f"r{k:03d}.cpp": renamed(sources[k % len(sources)].read_text(encoding="utf-8", errors="replace"), k)
             for k in range(size)}
    folder = folder_of(files, tmp / "class")
    out = tmp / "out"
    prefix_for = similarity.PrefixFor([folder, out]) if use_sandbox else None
    start = time.monotonic()
    klass = read_class(folder, "en")
    r = similarity.compare(klass, base=None, threshold=similarity.DEFAULT_THRESHOLD, work=out / ".work" / "sim",
                           prefix_for=prefix_for)
    csv = similarity_report.csv_text(r)
    page = "\n".join(similarity_report.section_html(r, "en", None))
    seconds = time.monotonic() - start
    print(f"a class of {size} ({'in the sandbox' if use_sandbox else 'no sandbox'}): {seconds:.2f} s, "
          f"{len(r.pairs)} pairs listed, {len(csv)} bytes of CSV and {len(page)} of page")


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--class-size", type=int, default=200)
    ap.add_argument("--no-sandbox", action="store_true")
    a = ap.parse_args()
    with tempfile.TemporaryDirectory(prefix="similarity-bench-") as tmp:
        fixtures(Path(tmp))
        project(Path(tmp))
        timed_class(Path(tmp), a.class_size, not a.no_sandbox and sandbox.available())
    return 0


if __name__ == "__main__":
    sys.exit(main())
