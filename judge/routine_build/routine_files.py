"""What a routine's file may be: the one rule that the check (build_routine.py)
and the class grader (grader/submissions.py) both apply, so that a routine
the check accepts is never lost nor refused by the grader.

A routine is
  * a C++ file: a name ending in .cpp, .cc, .cxx or .C (and .CPP, .CC, .CXX,
    as other systems write them), in any encoding that the compiler takes;
  * or a folder holding exactly one such file, with any headers it includes
    beside it (.h, .hh, .hpp, .hxx, .H, .inc, .inl, .ipp, .tpp).
The C++ file is compiled where it lies (a symbolic link is followed to its
file first), so that its own headers are found beside it, as they are by
any compiler run by hand. A name is any that the file system holds; where
it is not UTF-8, it is shown with its undecodable bytes escaped (\\xf1).

Standard library only, and importable by its plain name from the folder it
lies in: build_routine.py runs from the kit folder, so the kit folder
carries this file beside it. The grader imports it as
judge.routine_build.routine_files.
"""

from __future__ import annotations

import os
import stat
import sys
from dataclasses import dataclass, field
from typing import Optional

if __package__:
    from . import catalogue
else:
    # Imported by its plain name from the kit folder, or run as a program.
    import catalogue  # noqa: E402

CPP_SUFFIXES = (".cpp", ".cc", ".cxx", ".C")
# Other systems' spellings of the same suffixes (a .CPP from an old editor).
CPP_FOLDED = (".cpp", ".cc", ".cxx")
HEADER_SUFFIXES = (".h", ".hh", ".hpp", ".hxx", ".H", ".inc", ".inl",
                   ".ipp", ".tpp")
# Larger than any routine by far; a file past it is refused unread.
MAX_ROUTINE_BYTES = 4 * 1024 * 1024

def sentence(key: str, lang: str, **values: object) -> str:
    """The rule's sentence key in lang (the catalogues' entry "files.<key>"),
    with values filled in."""
    return catalogue.say("files." + key, lang, limit=MAX_ROUTINE_BYTES, **values)


def shown(name: str) -> str:
    """name (as os gives it: undecodable bytes as surrogates) as text, each
    byte that is not UTF-8 escaped as \\xNN: Nu\\xf1ez.cpp."""
    return os.fsencode(name).decode("utf-8", "backslashreplace")


def is_cpp(name: str) -> bool:
    """Whether a file of that name is a C++ file."""
    suffix = os.path.splitext(name)[1]
    return suffix in CPP_SUFFIXES or suffix.lower() in CPP_FOLDED


def is_header(name: str) -> bool:
    """Whether a file of that name is a header that a routine may include."""
    return os.path.splitext(name)[1] in HEADER_SUFFIXES


@dataclass
class Found:
    """What an entry holds: the C++ file to compile (None when there is none
    to use, and then problem is the key of the sentence that says why, with
    values), the headers beside it, and what else a folder holds."""
    source: Optional[str]
    problem: Optional[str] = None
    values: dict[str, str] = field(default_factory=dict)
    headers: list[str] = field(default_factory=list)
    others: list[str] = field(default_factory=list)

    def sentence(self, lang: str) -> str:
        assert self.problem is not None
        return sentence(self.problem, lang, **self.values)


def _is_file(path: str) -> bool:
    try:
        return stat.S_ISREG(os.stat(path).st_mode)
    except OSError:
        return False


def find(path: str) -> Found:
    """The routine at path, a C++ file or a folder (links followed). A
    folder's entries are taken in the order of their names; hidden ones
    (.DS_Store) are nobody's business. Never raises for what path holds."""
    name = shown(os.path.basename(os.path.normpath(path)))
    try:
        mode = os.stat(path).st_mode
    except OSError:
        return Found(None, "not_a_file", {"name": name})
    if stat.S_ISREG(mode):
        if is_cpp(path):
            return Found(path)
        return Found(None, "not_cpp", {"name": name})
    if not stat.S_ISDIR(mode):
        return Found(None, "not_a_file", {"name": name})
    try:
        entries = sorted(e for e in os.listdir(path) if not e.startswith("."))
    except OSError:
        return Found(None, "not_a_file", {"name": name})
    cpps = [e for e in entries
            if is_cpp(e) and _is_file(os.path.join(path, e))]
    headers = [e for e in entries
               if is_header(e) and _is_file(os.path.join(path, e))]
    found = Found(None, headers=[os.path.join(path, e) for e in headers],
                  others=[os.path.join(path, e) for e in entries
                          if e not in cpps and e not in headers])
    if not cpps:
        found.problem = "no_cpp"
    elif len(cpps) > 1:
        found.problem = "several_cpp"
        found.values = {"files": ", ".join(shown(e) for e in cpps)}
    else:
        found.source = os.path.join(path, cpps[0])
    return found


def text_problem(data: bytes) -> Optional[str]:
    """The key of the sentence that refuses a routine's bytes unread (more
    than MAX_ROUTINE_BYTES, or NUL bytes: not text), else None. Any other
    bytes are the compiler's to judge: Latin-1 or UTF-8, with or without a
    byte-order mark."""
    if len(data) > MAX_ROUTINE_BYTES:
        return "too_large"
    if b"\0" in data:
        return "not_text"
    return None


def main(argv: list[str]) -> int:
    """As a program (the check's configure step): prints the real path of
    the C++ file that argv[0] names or holds and exits 0, or prints the
    sentence that refuses it (in argv[1], es or en) and exits 1."""
    found = find(argv[0])
    if found.source is None:
        print(found.sentence(argv[1] if len(argv) > 1 else "en"))
        return 1
    real = os.path.realpath(found.source)
    sys.stdout.buffer.write(os.fsencode(real) + b"\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
