"""Routines handed in as archives: each kind unpacked in the real sandbox and
taken as a folder, and each archive that could reach outside its folder or
fill the machine refused with a sentence that says why, as root and as an
ordinary user (whose sandbox is a user namespace of its own); the class
graded with the fake kit, an archive beside the same routine as a file; the
course platform's package, where a wrong upload is said once.
"""

from __future__ import annotations

import io
import json
import os
import subprocess
import sys
import tarfile
import unittest
import zipfile
from pathlib import Path
from typing import Any, Callable

from grader import archives, sandbox, unpack
from grader.gradescope import run as platform
from grader.submissions import read_class
from grader.tests import ordinary_user
from grader.tests.gradelib import ROOT, TempCase, make_class, run_grade, summary

GOOD = "// a routine\n"
NO_SANDBOX = None if sandbox.available() else str(sandbox.refusal())


def zip_of(path: Path, members: list[tuple[str, bytes | None, int]]) -> Path:
    """A zip of MEMBERS (name, bytes or None for a folder, the mode bits its
    external attributes give, 0 for none)."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data, mode in members:
            info = zipfile.ZipInfo(name)
            info.external_attr = mode << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data if data is not None else b"")
    return path


def tar_of(path: Path, members: list[tarfile.TarInfo | tuple[str, bytes]], mode: str = "w") -> Path:
    """A tar (MODE: w, w:gz) of MEMBERS: (name, bytes) files, or headers as they are."""
    with tarfile.open(path, mode) as tf:
        for m in members:
            if isinstance(m, tarfile.TarInfo):
                tf.addfile(m)
            else:
                info = tarfile.TarInfo(m[0])
                info.size = len(m[1])
                tf.addfile(info, io.BytesIO(m[1]))
    return path


def header(name: str, kind: bytes, **fields: object) -> tarfile.TarInfo:
    info = tarfile.TarInfo(name)
    info.type = kind
    for key, value in fields.items():
        setattr(info, key, value)
    return info


def zeros_zip(path: Path, size: int) -> Path:
    """A zip of one C++ file of SIZE zero bytes: a few KiB packed."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        with z.open("big.cpp", "w", force_zip64=True) as f:
            for _ in range(size // (1 << 20) + 1):
                f.write(bytes(1 << 20))
    return path


def zeros_tgz(path: Path, size: int) -> Path:
    class Zeros(io.RawIOBase):
        def __init__(self) -> None:
            self.left = size

        def readable(self) -> bool:
            return True

        def readinto(self, b: memoryview) -> int:   # type: ignore[override]
            n = min(len(b), self.left)
            b[:n] = bytes(n)
            self.left -= n
            return n

    with tarfile.open(path, "w:gz") as tf:
        info = tarfile.TarInfo("big.cpp")
        info.size = size
        tf.addfile(info, io.BufferedReader(Zeros()))
    return path


def lying_zip(path: Path) -> Path:
    """A zip whose headers say its member is 10 bytes while it inflates to 65 MiB."""
    zeros_zip(path, unpack.MAX_BYTES + (1 << 20))
    data = bytearray(path.read_bytes())
    with zipfile.ZipFile(path) as z:
        info = z.infolist()[0]
    real = info.file_size
    # The sizes written as 64-bit fields (zip64 extra) and as 32-bit ones.
    for width in (8, 4):
        old = real.to_bytes(width, "little")
        if old in data:
            data = data.replace(old, (10).to_bytes(width, "little"))
    path.write_bytes(bytes(data))
    return path


# Each builder makes an archive in the folder it is given; then the words its
# row's sentence holds, or (a Path) the routine's file, once it is unpacked.
CASES: list[tuple[str, Callable[[Path], Path], str | Path]] = [
    ("zip", lambda d: zip_of(d / "Hugo.zip", [("Hugo/", None, 0o40755), ("Hugo/buscar.cpp", GOOD.encode(), 0),
                                              ("Hugo/partes.h", b"//\n", 0), ("Hugo/notas.txt", b"x", 0)]),
     Path("Hugo/buscar.cpp")),
    ("zip, no folder, upper case", lambda d: zip_of(d / "H.ZIP", [("r.cc", GOOD.encode(), 0o100644)]), Path("r.cc")),
    ("zip made on Windows", lambda d: _windows(d / "W.zip"), Path("W/b.cpp")),
    ("zip made on a Mac", lambda d: zip_of(d / "M.zip", [("M/b.cpp", GOOD.encode(), 0),
                                                         ("__MACOSX/M/._b.cpp", b"\0\1", 0)]), Path("M/b.cpp")),
    ("tar.gz", lambda d: tar_of(d / "Ines.tar.gz", [("Ines/src/buscar.cpp", GOOD.encode())], "w:gz"),
     Path("Ines/src/buscar.cpp")),
    ("tgz", lambda d: tar_of(d / "J.tgz", [("./b.cxx", GOOD.encode())], "w:gz"), Path("b.cxx")),
    ("tar", lambda d: tar_of(d / "K.tar", [header("K", tarfile.DIRTYPE, mode=0o755),
                                           ("K/b.cpp", GOOD.encode())]), Path("K/b.cpp")),
    ("zip ../", lambda d: zip_of(d / "E.zip", [("a/../../x.cpp", b"x", 0)]),
     "holds a path that leaves its folder (a/../../x.cpp), so it is not unpacked."),
    ("zip absolute", lambda d: zip_of(d / "E.zip", [("/tmp/x.cpp", b"x", 0)]), "leaves its folder (/tmp/x.cpp)"),
    ("zip ..\\", lambda d: zip_of(d / "E.zip", [("..\\x.cpp", b"x", 0)]), "leaves its folder (..\\x.cpp)"),
    ("zip drive", lambda d: zip_of(d / "E.zip", [("C:/x.cpp", b"x", 0)]), "leaves its folder (C:/x.cpp)"),
    ("tar ../", lambda d: tar_of(d / "E.tar", [("../x.cpp", b"x")]), "leaves its folder (../x.cpp)"),
    ("tar absolute", lambda d: tar_of(d / "E.tar.gz", [("/etc/x.cpp", b"x")], "w:gz"),
     "leaves its folder (/etc/x.cpp)"),
    ("zip symlink", lambda d: zip_of(d / "L.zip", [("b.cpp", b"/etc/shadow", 0o120777)]),
     "holds a link (b.cpp), so it is not unpacked: an archive may hold only files and folders."),
    ("tar symlink", lambda d: tar_of(d / "L.tar", [header("b.cpp", tarfile.SYMTYPE, linkname="/etc/shadow")]),
     "holds a link (b.cpp)"),
    ("tar symlink inside", lambda d: tar_of(d / "L.tar", [("a.cpp", b"x"),
                                                          header("b.h", tarfile.SYMTYPE, linkname="a.cpp")]),
     "holds a link (b.h)"),
    ("tar hard link", lambda d: tar_of(d / "L.tar", [header("b.cpp", tarfile.LNKTYPE, linkname="/etc/shadow")]),
     "holds a link (b.cpp)"),
    ("tar device", lambda d: tar_of(d / "D.tar", [header("zero.cpp", tarfile.CHRTYPE, devmajor=1, devminor=5)]),
     "holds a device or another special file (zero.cpp)"),
    ("tar fifo", lambda d: tar_of(d / "D.tgz", [header("p.cpp", tarfile.FIFOTYPE)], "w:gz"),
     "special file (p.cpp)"),
    ("zip device", lambda d: zip_of(d / "D.zip", [("z.cpp", b"", 0o20644)]), "special file (z.cpp)"),
    ("zip bomb", lambda d: zeros_zip(d / "B.zip", unpack.MAX_BYTES + 1), "takes more than 64 MiB"),
    ("zip whose headers lie", lambda d: lying_zip(d / "B.zip"), "B.zip cannot be unpacked: it is not a sound"),
    ("tar.gz bomb", lambda d: zeros_tgz(d / "B.tar.gz", unpack.MAX_BYTES + 1), "takes more than 64 MiB"),
    ("too large packed", lambda d: _sparse(d / "B.tar", unpack.MAX_BYTES + 1), "takes more than 64 MiB"),
    ("too many files", lambda d: zip_of(d / "N.zip", [(f"f{i}.h", b"", 0) for i in range(unpack.MAX_FILES + 1)]),
     "holds more than 1000 files"),
    ("encrypted", lambda d: _encrypted(d / "P.zip"), "is protected by a password"),
    ("not a zip", lambda d: _write(d / "C.zip", b"PK\3\4 not really"), "cannot be unpacked: it is not a sound"),
    ("cut tar.gz", lambda d: _write(d / "C.tar.gz", (tar_of(d / "whole.tgz", [("b.cpp", os.urandom(9000))],
                                                            "w:gz")).read_bytes()[:2000]),
     "cannot be unpacked: it is not a sound"),
    ("damaged data", lambda d: _damaged(d / "X.zip"), "X.zip cannot be unpacked: it is not a sound archive ("),
    ("the same name twice", lambda d: _twice(d / "T.zip"), "not a sound archive (b.cpp: File exists)"),
    ("no C++ file", lambda d: zip_of(d / "R.zip", [("R/leame.txt", b"x", 0), ("R/b.c", b"x", 0)]),
     "R.zip holds no C++ file (.cpp, .cc, .cxx or .C). It must hold exactly one"),
    ("several", lambda d: tar_of(d / "S.tgz", [("a.cpp", b"x"), ("d/b.cc", b"y")], "w:gz"),
     "S.tgz holds several C++ files (a.cpp, d/b.cc)."),
]


def _write(path: Path, data: bytes) -> Path:
    path.write_bytes(data)
    return path


def _sparse(path: Path, size: int) -> Path:
    with open(path, "wb") as f:
        f.truncate(size)
    return path


def _encrypted(path: Path) -> Path:
    zip_of(path, [("b.cpp", GOOD.encode(), 0)])
    data = bytearray(path.read_bytes())
    for sig in (b"PK\3\4", b"PK\1\2"):       # the general purpose flags: bit 0, encrypted
        at = data.find(sig)
        data[at + (6 if sig == b"PK\3\4" else 8)] |= 1
    path.write_bytes(bytes(data))
    return path


def _windows(path: Path) -> Path:
    """A zip as Windows writes it: DOS attributes (the archive bit; the high bits
    mean nothing there), '\\' between folders."""
    with zipfile.ZipFile(path, "w") as z:
        info = zipfile.ZipInfo("W\\b.cpp")
        info.create_system, info.external_attr = 0, 0xA1FF0020
        z.writestr(info, GOOD)
    return path


def _damaged(path: Path) -> Path:
    """A zip whose member's deflated bytes are garbled."""
    zip_of(path, [("b.cpp", os.urandom(20000).hex().encode(), 0)])
    data = bytearray(path.read_bytes())
    for at in range(100, 400):
        data[at] ^= 0x5A
    path.write_bytes(bytes(data))
    return path


def _twice(path: Path) -> Path:
    with zipfile.ZipFile(path, "w") as z:
        z.writestr("b.cpp", "x")
        import warnings
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            z.writestr("b.cpp", "y")
    return path


def unpacked(r_archive: Path, out: Path, lang: str = "en") -> tuple[str | None, Path | None, list[str]]:
    """What the class makes of the archive R_ARCHIVE, alone in a class: its
    problem, its source relative to its unpacked folder, its headers."""
    klass = read_class(r_archive.parent, lang)
    (r,) = [x for x in klass.routines if x.archive == r_archive]
    archives.unpack_class([r], out / ".work", lang, sandbox.available(), [r_archive.parent, out], 1)
    base = out / ".work" / archives.UNPACKED / r.safe
    return r.problem, r.source.relative_to(base) if r.source else None, [h.name for h in r.headers]


@unittest.skipIf(NO_SANDBOX, NO_SANDBOX or "")
class Refusals(TempCase):
    def test_each_kind_unpacked_and_each_refusal_said(self) -> None:
        for i, (case, build, expected) in enumerate(CASES):
            with self.subTest(case=case):
                folder = self.tmp / str(i) / "subs"
                folder.mkdir(parents=True)
                archive = build(folder)
                for other in folder.iterdir():
                    if other != archive:
                        other.unlink()
                before = sorted(os.listdir(folder))
                problem, source, _ = unpacked(archive, self.tmp / str(i) / "out")
                if isinstance(expected, Path):
                    self.assertIsNone(problem)
                    self.assertEqual(source, expected)
                else:
                    self.assertIn(expected, problem or "")
                    self.assertTrue((problem or "").startswith(archive.name + " "), problem)
                self.assertEqual(sorted(os.listdir(folder)), before)      # nothing beside the submissions
                self.assertFalse((self.tmp / str(i) / "x.cpp").exists())
                self.assertFalse(Path("/tmp/x.cpp").exists())

    def test_a_folder_brings_its_headers_and_the_row_its_name(self) -> None:
        (self.tmp / "subs").mkdir()
        archive = CASES[0][1](self.tmp / "subs")
        problem, source, headers = unpacked(archive, self.tmp / "out")
        self.assertEqual((problem, str(source), headers), (None, "Hugo/buscar.cpp", ["partes.h"]))
        self.assertEqual([r.name for r in read_class(self.tmp / "subs", "en").routines], ["Hugo"])

    def test_spanish(self) -> None:
        archive = tar_of(self.tmp / "Hugo.tar", [("../x.cpp", b"x")])
        problem, _, _ = unpacked(archive, self.tmp / "out", "es")
        self.assertEqual(problem, "Hugo.tar contiene una ruta que sale de su carpeta (../x.cpp), así que no se "
                                  "desempaqueta. Entregue un .zip, .tar, .tar.gz o .tgz con su único archivo de C++ "
                                  "y los encabezados que incluye, o ese archivo de C++ solo.")


class FromOutside(TempCase):
    """What the unpacking step left is looked at from outside: a link or a device
    there is refused, whatever the step said."""

    def test_what_the_folder_holds_decides(self) -> None:
        cases = [("link", lambda d: (d / "b.cpp").symlink_to("/etc/hostname"), ("link", "b.cpp")),
                 ("folder link", lambda d: (d / "sub").symlink_to("/etc"), ("link", "sub")),
                 ("fifo", lambda d: os.mkfifo(d / "p.cpp"), ("special", "p.cpp")),
                 ("files", lambda d: [(d / f"{i}").touch() for i in range(unpack.MAX_FILES + 1)], ("too_many", "")),
                 ("plain", lambda d: (d / "b.cpp").write_text(GOOD), None)]
        for case, make, expected in cases:
            with self.subTest(case=case):
                d = self.tmp / case
                d.mkdir()
                make(d)
                self.assertEqual(archives._looked_at(d), expected)


class WithoutTheSandbox(TempCase):
    """--no-sandbox: the same step on the host, with the same refusals."""

    def test_the_same_rules(self) -> None:
        cases = [(tar_of(self.tmp / "E.tar", [("../x.cpp", b"x")]), "E.tar holds a path that leaves its folder"),
                 (zip_of(self.tmp / "L.zip", [("b.cpp", b"/etc/shadow", 0o120777)]), "L.zip holds a link (b.cpp)"),
                 (zip_of(self.tmp / "H.zip", [("H/b.cpp", GOOD.encode(), 0)]), None)]
        for archive, expected in cases:
            with self.subTest(archive=archive.name):
                dest = self.tmp / "out" / archive.name
                problem = archives.unpack_into(archive, dest, "en", False, [])
                if expected is None:
                    self.assertIsNone(problem)
                    self.assertEqual((dest / "H" / "b.cpp").read_text(), GOOD)
                else:
                    self.assertIn(expected, problem or "")
                    self.assertFalse(dest.exists())
        self.assertFalse((self.tmp / "x.cpp").exists())


@unittest.skipIf(NO_SANDBOX, NO_SANDBOX or "")
class AsAnOrdinaryUser(TempCase):
    """The same refusals where the sandbox is a user namespace of the user's own."""

    def test_the_refusals_hold(self) -> None:
        user = ordinary_user.ensure()
        reason = "no ordinary user" if user is None else ordinary_user.why_not(user, ROOT)
        if reason:
            self.skipTest(reason)
        assert user is not None
        picked = [c for c in CASES if c[0] in ("zip", "tar.gz", "zip ../", "tar absolute", "tar symlink",
                                                "tar hard link", "tar device", "zip bomb", "tar.gz bomb",
                                                "too many files")]
        table = []
        for i, (case, build, expected) in enumerate(picked):
            folder = self.tmp / str(i) / "subs"
            folder.mkdir(parents=True)
            table.append((str(build(folder)), str(self.tmp / str(i) / "out"), str(expected)))
        ordinary_user.give(user, self.tmp)
        os.chmod(self.tmp, 0o755)
        script = ("import json, sys\nfrom pathlib import Path\nfrom grader.tests import test_archives as t\n"
                  "print(json.dumps([t.unpacked(Path(a), Path(o))[0] for a, o, _ in json.loads(sys.argv[1])]))\n")
        done = subprocess.run([*ordinary_user.command(user, {"PYTHONPATH": str(ROOT)}), ordinary_user.PYTHON,
                               "-c", script, json.dumps(table)], capture_output=True, text=True, timeout=600,
                              cwd=str(ROOT))
        self.assertEqual(done.returncode, 0, done.stderr[-3000:])
        for (archive, _, expected), problem in zip(table, json.loads(done.stdout.splitlines()[-1])):
            with self.subTest(archive=archive):
                if " " in expected:
                    self.assertIn(expected, problem or "")
                else:
                    self.assertIsNone(problem)


@unittest.skipIf(NO_SANDBOX, NO_SANDBOX or "")
class TheClass(TempCase):
    def test_an_archive_is_graded_as_the_same_file(self) -> None:
        subs = make_class(self.tmp / "subs", {"Marta.cpp": GOOD})
        zip_of(subs / "Hugo.zip", [("Hugo/buscar.cpp", GOOD.encode(), 0)])
        tar_of(subs / "Ines.tar.gz", [("buscar.cpp", GOOD.encode())], "w:gz")
        tar_of(subs / "Evil.tar", [("../../x.cpp", GOOD.encode())])
        before = sorted(p.name for p in subs.iterdir())
        out = self.tmp / "out"
        done = run_grade(subs, out, "--lang", "en", "--seed", "42")
        self.assertEqual(done.returncode, 0, done.stdout[-3000:] + done.stderr[-3000:])
        rows = summary(out)
        self.assertEqual(sorted(rows), ["Evil", "Hugo", "Ines", "Marta"])
        for name in ("Hugo", "Ines", "Marta"):
            with self.subTest(routine=name):
                self.assertEqual((rows[name]["passed"], rows[name]["score"]), ("yes", "100"))
        verdicts = {n: json.loads((out / n / "results.json").read_text())["extra_data"]["verdict"]
                    for n in ("Hugo", "Ines", "Marta")}
        self.assertEqual({v["sha256"] for v in verdicts.values()}, {verdicts["Marta"]["sha256"]})
        self.assertEqual((rows["Evil"]["passed"], rows["Evil"]["score"]), ("no", "0"))
        self.assertIn("Evil.tar holds a path that leaves its folder (../../x.cpp)", rows["Evil"]["first_failure"])
        self.assertEqual(sorted(p.name for p in subs.iterdir()), before)
        self.assertFalse((self.tmp / "x.cpp").exists())
        # An archive is named by its entry too.
        again = run_grade(subs, out, "--lang", "en", "--only", "Hugo.zip", "--only", "Ines.tar.gz")
        self.assertEqual(again.returncode, 0, again.stdout[-3000:] + again.stderr[-3000:])
        self.assertIn("--only: the other 2 routines stay as they were", again.stdout)


class OnThePlatform(TempCase):
    def routine(self, at: Path, files: dict[str, bytes], packed: Callable[[Path], Path] | None = None) -> object:
        sub = at / "submission"
        for rel, data in files.items():
            (sub / rel).parent.mkdir(parents=True, exist_ok=True)
            (sub / rel).write_bytes(data)
        sub.mkdir(parents=True, exist_ok=True)
        if packed is not None:
            packed(sub)
        return platform.find_routine(sub, "en", at / "out", sandbox.available())

    def test_an_archive_left_packed_is_unpacked_and_a_wrong_upload_said_once(self) -> None:
        cases: list[tuple[Any, ...]] = [({}, lambda d: tar_of(d / "Ines.tar.gz", [("Ines/buscar.cpp", GOOD.encode())], "w:gz"), None),
                 ({"a.cpp": b"x", "b.cpp": b"y"}, None,
                  "Your submission is not graded: it holds several C++ files (a.cpp, b.cpp), and must hold one"),
                 ({}, lambda d: tar_of(d / "E.tgz", [("../x.cpp", b"x")], "w:gz"),
                  "E.tgz holds a path that leaves its folder (../x.cpp)"),
                 ({"leame.txt": b"x"}, None, "Your submission is not graded: it holds no C++ file"),
                 ({"x.tar": b"", "y.zip": b""}, None, "it holds no C++ file but several archives (x.tar, y.zip)")]
        for i, (files, packed, expected) in enumerate(cases):
            with self.subTest(case=i):
                r = self.routine(self.tmp / str(i), files, packed)
                if expected is None:
                    self.assertIsNone(r.problem)    # type: ignore[attr-defined]
                    self.assertEqual(r.source.name, "buscar.cpp")    # type: ignore[attr-defined]
                else:
                    self.assertIn(expected, r.problem or "")    # type: ignore[attr-defined]

    def test_a_wrong_upload_is_one_sentence_not_twelve_rows(self) -> None:
        root = self.tmp / "autograder"
        for rel, text in {"submission/a.cpp": GOOD, "submission/b.cpp": GOOD}.items():
            (root / rel).parent.mkdir(parents=True, exist_ok=True)
            (root / rel).write_text(text)
        (root / "source").mkdir()
        (root / "results").mkdir()
        (root / "source" / "settings.json").write_text('{"lang": "es"}')
        done = subprocess.run([sys.executable, "-m", "grader.gradescope.run", "--root", str(root)],
                              capture_output=True, text=True, timeout=120, cwd=str(ROOT))
        self.assertEqual(done.returncode, 0, done.stderr)
        data = json.loads((root / "results" / "results.json").read_text())
        self.assertEqual((data["score"], data["tests"]), (0, []))
        self.assertEqual(data["output"], "Su entrega no se corrige: contiene varios archivos C++ (a.cpp, b.cpp), y "
                                         "debe contener uno, el de su rutina. Entregue ese archivo solo, o un .zip, "
                                         ".tar, .tar.gz o .tgz con él y los encabezados que incluye.")


if __name__ == "__main__":
    unittest.main()
