#!/usr/bin/env python3
r"""Builds a routine of one's own into the judge's runners and the course
program, after checking that it defines and uses no name that belongs to the
system or to the judge:

  python3 judge/routine_build/build_routine.py --kit KIT.json --routine PATH \
      --out WORKDIR [--lang es|en]

PATH is a C++ file, or a folder holding one with its headers, as
routine_files.py (beside this file, shared with the class grader) says; the
file is compiled in its own real folder, a link followed first, so that the
headers beside it are found there, and the kit's include folders are
offered both as they are and under their own names (buscar.h and
search/buscar.h).

It runs inside the grader's sandbox, on code nobody has read: it reads only
the kit, the objects and headers the kit names, the system's libraries and
PATH, writes only in WORKDIR (the compiler's temporary files included), and
ends every compiler, linker or binutils call within STEP_SECONDS, with its
memory, processor time and file sizes bounded (a routine that includes
/dev/zero makes the compiler fail, not the machine). What it
writes in WORKDIR:
  routine.txt  the path of the routine's C++ file, as given (in a folder
               given, its folder's path and its name), undecodable bytes
               escaped;
  include/     a link to each of the kit's include folders, by its name;
  <variant>.o  the routine compiled for each variant of the kit, then made to
               keep buscar as its only global definition;
  <output>     each variant's runner and the course program (kit "program");
  build.log    every command run and what it printed (bounded);
  build.json   {"compiles", "names_ok", "sentence", "first_error", "names",
               "log"}, written last, all at once.
Exit status: 0 built, 3 does not compile or link, 4 defines or uses names it
must not (or does not define buscar, or is empty, or starts threads or
processes behind the seam, or makes system calls of its own, or names the
sanitizers' attributes or interfaces, or tests for them, or holds inline
assembly, or includes a file that is not its own), 2 usage or internal
error (then no build.json, one line on standard error).

The sanitizers' attributes and interfaces (no_sanitize, no_sanitize_*,
with any underscores, #pragma clang attribute, __tsan_*, __asan_*,
__lsan_*, __msan_*), tests of whether a sanitizer builds the routine
(__SANITIZE_THREAD__, __SANITIZE_ADDRESS__, __has_feature), and inline
assembly, which no sanitizer instruments, are refused in the routine's own
code both as the preprocessor gives it, macros expanded, in every variant
(an attribute leaves no symbol in the object, and a call may stand behind
#ifdef __SANITIZE_THREAD__), and as written, comments gone, where the
directives that the preprocessor consumes still stand. Inline assembly is
told only once the objects pass, so that a raw system call is told as one. The same pass refuses an include of what is
not a regular file (/dev/zero), which clang would read as empty; of a
working routine that the kit names (this project's, its tests'), by any
path or as a copy, which would pass in the routine's place; and of any
file that lies neither beside the routine, nor in the contract's folder,
nor among the system's headers.

A routine may not start threads or processes other than by pthread_create
(references to std::thread's start, which std::async and std::jthread use
too, fork, exec*, posix_spawn, system, popen, clone, thrd_create, GOMP_*,
SIGEV_THREAD timers, POSIX AIO), nor enter the kernel by itself (a syscall,
sysenter, int $0x80 or svc instruction in its code, or the C library's
syscall function); each has a sentence of its own.

The names a routine may not define or use, in every variant's object:
  - a strong global definition of a name that a system library exports
    (libc, libm, libstdc++, libgcc_s, the dynamic loader, libpthread, libdl,
    librt, libatomic, the sanitizer runtimes), C or C++, and that the
    runner, the program or those libraries call (their undefined symbols),
    or that the libraries call through the dynamic linker from within
    (malloc, operator new, ...): gettimeofday, write, malloc. Other exports
    (step, error) can replace nothing once made local, and are the
    routine's to use;
  - a weak definition of a C (not _Z-mangled) name of those: a weak
    gettimeofday still replaces the system's in the runner;
  - a definition of a sanitizer's hook (__asan_*, __lsan_*, __tsan_*,
    __ubsan_*, __sanitizer_*): __asan_default_options could turn the leak
    check off;
  - a definition, of any kind, of a name that the kit's reserved objects
    define (main, buscarSeq, the thread seam's functions), but buscar; a
    weak definition of a name that they too define only weakly is the same
    inline or template code pulled from a shared header (std::vector<int>,
    the personality routine's DW.ref), and is allowed: the guard below gives
    the routine's copy a name of its own, so that neither copy can replace
    the other;
  - a reference to a name that only the reserved objects define (not the
    system): calling the judge's code or touching its data;
  - any definition of, or reference to, __wrap_* or __real_*, and
    references to the loader's lookups (dlsym, dlopen, ...), to ways of
    starting threads that the seam cannot see (clone, thrd_create), to the
    sanitizers' controls (Annotate*, __tsan_ignore_*, __sanitizer_*, ...),
    and to versioned names (pthread_create@GLIBC_2.2.5) that --wrap skips.
A routine that does not define _Z6buscarPKii (buscar as search/buscar.h
declares it) is refused too.

The guard after the check: every defined symbol but buscar is renamed with
RENAME_SUFFIX and made local (objcopy). Making a COMDAT member local without
renaming it breaks the link: ld still merges the section group by its
signature with the same-named group of the runner or of the program, keeps
one copy, and the routine's local references into the discarded copy fail
("defined in discarded section"). Renaming the symbols, the groups'
signatures included, makes every group of the routine unique, so nothing is
merged, nothing is discarded, and no definition of the routine, weak or
strong, listed above or missed by the lists, can take the place of one in
the runner, the program or a system library. Weak definitions are only
renamed, never compared by content, so an inline function of the judge that
the routine redefines differently stays the judge's for the judge's code.
"""

from __future__ import annotations

import argparse
import codecs
import dataclasses
import hashlib
import json
import os
import re
import resource
import shlex
import shutil
import stat
import subprocess
import sys
from typing import Callable, Iterable, NoReturn, Optional, Sequence

# The kit folder carries osops.py beside this file; found there even when
# Python is told not to look in the script's folder (-I, -P).
sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
import catalogue  # noqa: E402
import osops  # noqa: E402
import routine_files  # noqa: E402

EXIT_BUILT = 0
EXIT_USAGE = 2
EXIT_NO_COMPILE = 3
EXIT_NAMES = 4

BUSCAR = "_Z6buscarPKii"
BUSCAR_DECLARATION = ("std::uint64_t buscar(const std::int32_t a[], "
                      "std::int32_t n)")
RENAME_SUFFIX = ".routine"
STEP_SECONDS = 120.0
OUTPUT_CAP = 64 * 1024
MAX_ROUTINE_BYTES = routine_files.MAX_ROUTINE_BYTES
# What each compiler, linker or binutils call may use: far above what any
# routine's build takes (a sanitized compile takes some 300 MB), and below
# the 2 GiB at which the class grader's sandbox is ended from outside, so
# that a build that eats memory is the build's own verdict.
MEMORY_BYTES = 1536 * 1024 * 1024
FILE_BYTES = 1024 * 1024 * 1024
# How a compiler says that it ran out of memory, and how its driver says
# that it was stopped at its processor time.
OUT_OF_MEMORY = re.compile(r"out of memory|memory exhausted|"
                           r"cannot allocate memory|std::bad_alloc",
                           re.IGNORECASE)
OUT_OF_TIME = re.compile(r"CPU time limit exceeded", re.IGNORECASE)
NAMES_SHOWN = 10

# The system libraries whose exported names a routine may not define.
# The loader's name depends on the machine; those not found are skipped.
SYSTEM_LIBRARIES = (
    "libc.so.6", "libm.so.6", "libstdc++.so.6", "libgcc_s.so.1",
    "libpthread.so.0", "libdl.so.2", "librt.so.1", "libatomic.so.1",
    "ld-linux-x86-64.so.2", "ld-linux-aarch64.so.1", "ld-linux.so.2",
    "ld-linux-armhf.so.3", "ld-linux-riscv64-lp64d.so.1", "ld64.so.2",
    "libtsan.so", "libasan.so", "libubsan.so", "liblsan.so",
)

# References a routine may not make, by name and by prefix.
FORBIDDEN_REFERENCES = frozenset({
    "dlsym", "dlvsym", "dlopen", "dlmopen", "_dl_sym", "__libc_dlsym",
    "__libc_dlvsym", "__libc_dlopen_mode", "dl_iterate_phdr",
})

# References that start threads or processes that the seam does not see:
# std::thread (and std::async and std::jthread, which start one), OpenMP,
# C11 threads, the kernel's clone, new processes, and the C library's own
# helper threads (SIGEV_THREAD timers and notifications, POSIX AIO).
THREAD_STARTERS = frozenset({
    "clone", "clone3", "__clone", "__clone2", "thrd_create", "fork", "vfork",
    "_Fork", "__fork", "posix_spawn", "posix_spawnp", "system", "popen",
    "execl", "execle", "execlp", "execv", "execve", "execvp", "execvpe",
    "execveat", "fexecve", "timer_create", "mq_notify", "lio_listio",
    "lio_listio64",
})
THREAD_STARTER_PREFIXES = ("_ZNSt6thread15_M_start_thread", "GOMP_", "aio_")

# The C library's way to make any system call by number.
SYSCALL_FUNCTIONS = frozenset({"syscall"})

# Instructions that enter the kernel, as objdump -d prints them.
RAW_SYSCALL = re.compile(
    r"^\s*[0-9a-f]+:\s+(syscall|sysenter|int\s+\$0x80|svc\s+\S+)",
    re.IGNORECASE)
FUNCTION_HEADER = re.compile(r"^[0-9a-f]+ <([^>]+)>:$")

# Names a system library exports that its own code calls through the
# dynamic linker, so that a definition elsewhere replaces them for it too:
# the allocation functions of the C library and of C++ (by mangled prefix).
SELF_INTERPOSED = frozenset({
    "malloc", "free", "calloc", "realloc", "reallocarray", "aligned_alloc",
    "memalign", "posix_memalign", "pvalloc", "valloc", "malloc_usable_size",
})
SELF_INTERPOSED_PREFIXES = ("_Znw", "_Zna", "_Zdl", "_Zda")

# The sanitizers' hooks: a definition of one would change how they run
# (__asan_default_options returning "detect_leaks=0", say).
SANITIZER_HOOK_PREFIXES = (
    "__asan_", "__lsan_", "__tsan_", "__ubsan_", "__msan_", "__sanitizer_",
)
FORBIDDEN_PREFIXES = (
    "__wrap_", "__real_",
    # The sanitizers' run-time controls; the code the compiler emits calls
    # other entry points (__tsan_read4, __asan_report_load8, __ubsan_handle_*).
    "Annotate", "WTFAnnotate", "__sanitizer_", "__lsan_", "__tsan_ignore",
    "__tsan_acquire", "__tsan_release", "__tsan_mutex_", "__tsan_external_",
    "__tsan_create_fiber", "__tsan_destroy_fiber", "__tsan_switch_to_fiber",
    "__tsan_set_fiber", "__tsan_on_report", "__tsan_get_", "__tsan_default_",
    "__asan_poison_memory", "__asan_unpoison_memory", "__asan_set_error",
    "__asan_set_death", "__asan_on_error", "__asan_default_", "__asan_get_",
    "__ubsan_default_", "__ubsan_on_report", "__ubsan_get_",
)

# nm's letters (POSIX format, with -g): definitions strong and weak, and
# references. "i" is a GNU indirect function, "u" a GNU unique object (both
# global); the lowercase weak letters are weak references.
STRONG_KINDS = frozenset("ABCDGRSTi")
WEAK_KINDS = frozenset("VWu")
UNDEFINED_KINDS = frozenset("Uvw")

class UsageError(Exception):
    """A bad argument, an unreadable input or a broken kit: exit 2."""


@dataclasses.dataclass
class Variant:
    name: str
    output: str
    compile_flags: list[str]
    link_flags: list[str]
    objects: list[str]


@dataclasses.dataclass
class Program:
    output: str
    variant: str
    link_flags: list[str]
    objects: list[str]


@dataclasses.dataclass
class Kit:
    cxx: str
    compile_flags: list[str]
    include_dirs: list[str]
    variants: list[Variant]
    program: Optional[Program]
    reserved_objects: list[str]
    # Files, and folders of files, that hold working routines: a routine may
    # include none of them, by any path, nor a copy of one.
    refused_includes: list[str] = dataclasses.field(default_factory=list)


@dataclasses.dataclass
class Outcome:
    """What build.json says, and the exit status that goes with it."""
    status: int
    compiles: bool
    names_ok: Optional[bool]
    sentence: str = ""
    first_error: str = ""
    names: list[str] = dataclasses.field(default_factory=list)


@dataclasses.dataclass
class RunResult:
    """A finished command: returncode is None when it was ended on time out."""
    returncode: Optional[int]
    output: str


class Log:
    """The build's log: each command as a shell line, then what it printed.

    Each output is cut at OUTPUT_CAP bytes, so the log stays bounded.
    """

    def __init__(self) -> None:
        self.parts: list[str] = []

    def command(self, argv: Sequence[str], result: RunResult,
                shown: Optional[str] = None) -> None:
        """Adds argv and its output (or shown, a summary, instead)."""
        self.parts.append("$ " + shlex.join(routine_files.shown(a)
                                            for a in argv) + "\n")
        text = result.output if shown is None else shown
        if text:
            self.parts.append(text if text.endswith("\n") else text + "\n")
        status = ("timed out" if result.returncode is None
                  else f"exit {result.returncode}")
        self.parts.append(f"[{status}]\n")

    def note(self, text: str) -> None:
        self.parts.append(text.rstrip("\n") + "\n")

    def text(self) -> str:
        return "".join(self.parts)


def text_of(key: str, lang: str, **values: object) -> str:
    """The sentence key in lang, with values filled in: this script's (the
    catalogues' entries "build.<key>"), or one of the rule for what a
    routine's file may be (routine_files.py)."""
    if "build." + key in catalogue.entries("build."):
        return catalogue.say("build." + key, lang, **values)
    values.pop("limit", None)
    return routine_files.sentence(key, lang, **values)


def _as_latin1(error: UnicodeError) -> tuple[str, int]:
    """A decoding error handler: the bytes that are not UTF-8, as Latin-1."""
    assert isinstance(error, UnicodeDecodeError)
    return error.object[error.start:error.end].decode("latin-1"), error.end


codecs.register_error("build_routine.latin1", _as_latin1)


def decode(data: bytes) -> str:
    """data as text: UTF-8 where it is, each other byte as Latin-1, so that
    the compiler's own quotes and its quotes of a routine in Latin-1 both
    read as written."""
    return data.decode("utf-8", errors="build_routine.latin1")


def limit_resources() -> None:
    """In a tool's process, before it starts: bounds its memory, processor
    time and file sizes, so that a routine that makes the compiler eat the
    machine (#include "/dev/zero") fails to compile instead. A limit that
    is lower already (a sandbox's) stays: a process may lower its limits,
    never raise them."""
    cpu = int(STEP_SECONDS)
    lower_limit(resource.RLIMIT_AS, MEMORY_BYTES, MEMORY_BYTES)
    lower_limit(resource.RLIMIT_CPU, cpu, cpu + 5)
    lower_limit(resource.RLIMIT_FSIZE, FILE_BYTES, FILE_BYTES)


def lower_limit(which: int, soft: int, hard: int) -> None:
    """Sets limit which to (soft, hard), each no higher than it is now."""
    old_soft, old_hard = resource.getrlimit(which)

    def at_most(value: int, now: int) -> int:
        return value if now == resource.RLIM_INFINITY else min(value, now)

    new_hard = at_most(hard, old_hard)
    new_soft = min(at_most(soft, old_soft), new_hard)
    resource.setrlimit(which, (new_soft, new_hard))


def run(argv: Sequence[str], cwd: str, env: dict[str, str],
        timeout: float = STEP_SECONDS,
        cap: Optional[int] = OUTPUT_CAP) -> RunResult:
    """Runs argv with standard input empty, its standard output and error
    merged. Keeps the first cap bytes of what it prints (all when cap is None;
    the rest is read and dropped, so that it never blocks on a full pipe) and
    ends it, with every process it started, after timeout seconds (and what
    it left running when it ends by itself). Never raises for the command's
    own failure; a command that cannot be started gives returncode 127."""
    try:
        child = osops.start(argv, stdout=osops.PIPE, stderr=osops.STDOUT,
                            cap=cap, cwd=cwd, env=env,
                            preexec_fn=limit_resources)
    except OSError as e:
        return RunResult(127, f"cannot run {argv[0]}: {e.strerror}\n")
    done = child.finish(timeout)
    output = decode(done.stdout)
    if done.stdout_dropped:
        output += f"\n[... {done.stdout_dropped} more bytes not kept]\n"
    return RunResult(None if done.timed_out else done.returncode, output)


def first_error(output: str, tiers: Sequence[str]) -> str:
    """The first line of output that matches the first of the regular
    expressions in tiers that any line matches; else the first non-empty line;
    else ""."""
    lines = [line.strip() for line in output.splitlines()]
    for pattern in tiers:
        rx = re.compile(pattern, re.IGNORECASE)
        for line in lines:
            if rx.search(line):
                return line
    return next((line for line in lines if line), "")


# The most lines of a compile error that the sentence quotes: its own, and
# the source line with its caret that the compiler shows under it.
DIAGNOSTIC_LINES = 10


def first_diagnostic(output: str, tiers: Sequence[str]) -> str:
    """The error that first_error picks, as the compiler shows it: its line,
    then the indented lines after it (its source line, its caret, a fix),
    DIAGNOSTIC_LINES lines at most."""
    first = first_error(output, tiers)
    lines = output.splitlines()
    at = next((i for i, line in enumerate(lines) if line.strip() == first), None)
    if not first or at is None:
        return first
    shown = [first]
    for line in lines[at + 1:at + DIAGNOSTIC_LINES]:
        if not line.startswith(" ") or not line.strip():
            break
        shown.append(line.rstrip())
    return "\n".join(shown)


def no_compile(tools: "Tools", output: str, lang: str) -> "Outcome":
    """The verdict on a compiler that failed with output: its first error
    as it shows it, and where all that it printed is."""
    error = first_error(output, COMPILE_ERROR_TIERS)
    log = os.path.join(tools.workdir, "build.log")
    sentence = (text_of("no_compile", lang,
                        error=first_diagnostic(output, COMPILE_ERROR_TIERS))
                + "\n" + text_of("compiler_output", lang,
                                 log=routine_files.shown(log)))
    return Outcome(EXIT_NO_COMPILE, False, None, sentence, error)


# A warning about a variable named "error" must not pass for the error.
COMPILE_ERROR_TIERS = (r": (fatal )?error:", r"error")
LINK_ERROR_TIERS = (
    r"undefined reference|multiple definition|discarded section|"
    r"cannot find|relocation .* against",
    r"^(?!collect2:).*error",
)


# ---- the kit ---------------------------------------------------------------

def _strings(value: object, what: str) -> list[str]:
    if (not isinstance(value, list)
            or not all(isinstance(v, str) for v in value)):
        raise UsageError(f"kit: {what} must be a list of strings")
    return list(value)


def _file_name(value: object, what: str) -> str:
    if (not isinstance(value, str) or not value or "/" in value
            or value in (".", "..")):
        raise UsageError(f"kit: {what} must be a plain file name")
    return value


def load_kit(path: str) -> Kit:
    """Reads and checks the kit; raises UsageError when it is unreadable or
    not shaped as CMake writes it. "program" may be absent (no program built);
    a program's variant must be one of the variants."""
    try:
        with open(path, encoding="utf-8") as f:
            raw = json.load(f)
    except (OSError, UnicodeDecodeError, json.JSONDecodeError) as e:
        raise UsageError(f"cannot read the kit {path}: {e}") from None
    if not isinstance(raw, dict):
        raise UsageError("kit: not a JSON object")
    cxx = raw.get("cxx")
    if not isinstance(cxx, str) or not cxx:
        raise UsageError("kit: cxx must be the compiler's path")
    variants = []
    raw_variants = raw.get("variants")
    if not isinstance(raw_variants, list) or not raw_variants:
        raise UsageError("kit: variants must be a non-empty list")
    for i, v in enumerate(raw_variants):
        if not isinstance(v, dict):
            raise UsageError(f"kit: variant {i} is not an object")
        variants.append(Variant(
            name=_file_name(v.get("name"), f"variant {i} name"),
            output=_file_name(v.get("output"), f"variant {i} output"),
            compile_flags=_strings(v.get("compile_flags", []),
                                   "compile_flags"),
            link_flags=_strings(v.get("link_flags", []), "link_flags"),
            objects=_strings(v.get("objects", []), "objects")))
    if len({v.name for v in variants}) != len(variants):
        raise UsageError("kit: two variants have the same name")
    program = None
    raw_program = raw.get("program")
    if raw_program is not None:
        if not isinstance(raw_program, dict):
            raise UsageError("kit: program is not an object")
        program = Program(
            output=_file_name(raw_program.get("output"), "program output"),
            variant=_file_name(raw_program.get("variant"), "program variant"),
            link_flags=_strings(raw_program.get("link_flags", []),
                                "link_flags"),
            objects=_strings(raw_program.get("objects", []), "objects"))
        if program.variant not in {v.name for v in variants}:
            raise UsageError(f"kit: program variant {program.variant} is not "
                             "among the variants")
    return Kit(cxx=cxx,
               compile_flags=_strings(raw.get("compile_flags", []),
                                      "compile_flags"),
               include_dirs=_strings(raw.get("include_dirs", []),
                                     "include_dirs"),
               variants=variants, program=program,
               reserved_objects=_strings(raw.get("reserved_objects", []),
                                         "reserved_objects"),
               refused_includes=_strings(raw.get("refused_includes", []),
                                         "refused_includes"))


# ---- tools and symbols -----------------------------------------------------

def find_tool(cxx: str, name: str) -> str:
    """The binutils program name next to the compiler, else on PATH; raises
    UsageError when there is none."""
    cxx_path = shutil.which(cxx) or cxx
    beside = os.path.join(os.path.dirname(os.path.abspath(cxx_path)), name)
    if os.path.isfile(beside) and os.access(beside, os.X_OK):
        return beside
    found = shutil.which(name)
    if found is None:
        raise UsageError(f"cannot find {name}")
    return found


def unversioned(name: str) -> str:
    """name without a symbol version (malloc@@GLIBC_2.2.5 -> malloc)."""
    return name.split("@", 1)[0]


def parse_nm(output: str) -> list[tuple[str, str]]:
    """(name, kind letter) pairs from nm -P output; an archive's member
    headers ("lib.a[x.o]:") and blank lines are skipped."""
    symbols = []
    for line in output.splitlines():
        parts = line.split()
        if len(parts) < 2 or len(parts[1]) != 1:
            continue
        symbols.append((parts[0], parts[1]))
    return symbols


class Tools:
    """The compiler's binutils and the environment every command runs in."""

    def __init__(self, kit: Kit, workdir: str, log: Log) -> None:
        self.kit = kit
        self.workdir = workdir
        self.log = log
        self.nm = find_tool(kit.cxx, "nm")
        self.objcopy = find_tool(kit.cxx, "objcopy")
        self.objdump = find_tool(kit.cxx, "objdump")
        self.cxxfilt = shutil.which("c++filt") or find_tool(kit.cxx, "c++filt")
        tmp = os.path.join(workdir, "tmp")
        os.makedirs(tmp, exist_ok=True)
        self.env = dict(os.environ)
        self.env["TMPDIR"] = tmp

    def run(self, argv: Sequence[str], quiet: bool = False,
            cwd: Optional[str] = None,
            rewrite: Optional[Callable[[str], str]] = None) -> RunResult:
        """Runs argv in cwd (WORKDIR when None) and logs it, its output
        passed through rewrite first. A quiet command is a listing this
        program reads whole (nm): its output is not cut, and it is logged
        only when the command fails."""
        result = run(argv, cwd or self.workdir, self.env,
                     cap=None if quiet else OUTPUT_CAP)
        if rewrite is not None:
            result.output = rewrite(result.output)
        shown = None
        if quiet:
            shown = ("" if result.returncode == 0
                     else result.output[:OUTPUT_CAP])
        self.log.command(argv, result, shown)
        return result

    def symbols(self, path: str, dynamic: bool = False,
                global_only: bool = True,
                undefined: bool = False) -> list[tuple[str, str]]:
        """The symbols nm lists for path (of a shared library, its dynamic
        definitions, or with undefined its dynamic references); raises
        UsageError when nm fails."""
        argv = [self.nm, "-P"]
        if dynamic:
            argv += ["-D", "--undefined-only" if undefined
                     else "--defined-only"]
        elif global_only:
            argv.append("-g")
        else:
            argv.append("--defined-only")
        argv.append(path)
        result = self.run(argv, quiet=True)
        if result.returncode != 0:
            raise UsageError(f"nm failed on {path}: "
                             + first_error(result.output, ()))
        return parse_nm(result.output)

    def system_libraries(self) -> list[str]:
        """The system's libraries (SYSTEM_LIBRARIES, as the compiler finds
        them), each once."""
        seen: list[str] = []
        for lib in SYSTEM_LIBRARIES:
            result = self.run([self.kit.cxx, "-print-file-name=" + lib])
            path = result.output.strip()
            if result.returncode != 0 or not os.path.isabs(path):
                continue
            real = os.path.realpath(path)
            if real not in seen and os.path.isfile(real):
                seen.append(real)
        self.log.note(f"system libraries read: {', '.join(sorted(seen))}")
        return seen

    def system_names(self) -> tuple[set[str], set[str]]:
        """The names that the system's libraries export, and those that they
        call from one another (their undefined dynamic symbols), without
        versions."""
        exports: set[str] = set()
        called: set[str] = set()
        for real in self.system_libraries():
            for name, _ in self.symbols(real, dynamic=True):
                exports.add(unversioned(name))
            for name, _ in self.symbols(real, dynamic=True, undefined=True):
                called.add(unversioned(name))
        return exports, called

    def disassembly(self, path: str) -> str:
        """objdump -d of path, whole; raises UsageError when it fails."""
        result = self.run([self.objdump, "-d", "--no-show-raw-insn", path],
                          quiet=True)
        if result.returncode != 0:
            raise UsageError(f"objdump failed on {path}: "
                             + first_error(result.output, ()))
        return result.output

    def demangle(self, names: Sequence[str]) -> list[str]:
        """names demangled by c++filt, one for one; the names as they are when
        c++filt fails."""
        if not names:
            return []
        try:
            done = subprocess.run([self.cxxfilt], input="\n".join(names) + "\n",
                                  capture_output=True, text=True,
                                  timeout=STEP_SECONDS, env=self.env,
                                  cwd=self.workdir)
        except (OSError, subprocess.TimeoutExpired):
            return list(names)
        lines = done.stdout.splitlines()
        return lines if done.returncode == 0 and len(lines) == len(names) \
            else list(names)


@dataclasses.dataclass
class Reserved:
    """The names that the kit's reserved objects define: all of them, and
    those that some object defines strongly; and those that they call."""
    defined: set[str]
    strong: set[str]
    called: set[str] = dataclasses.field(default_factory=set)


def is_shared_library(path: str) -> bool:
    """Whether path is an ELF shared object (whose exports nm lists with -D
    only), by the type field of its ELF header."""
    with open(path, "rb") as f:
        head = f.read(18)
    if len(head) < 18 or head[:4] != b"\x7fELF":
        return False
    return int.from_bytes(head[16:18], "little" if head[5] == 1 else "big") == 3  # ET_DYN


def reserved_names(tools: Tools, paths: Iterable[str]) -> Reserved:
    """Reads the defined global names of every object, archive or shared
    library in paths (a library's without versions)."""
    reserved = Reserved(set(), set())
    for path in paths:
        if not os.path.isfile(path):
            raise UsageError(f"kit: reserved object {path} is missing")
        dynamic = is_shared_library(path)
        for versioned, kind in tools.symbols(path, dynamic=dynamic):
            name = unversioned(versioned) if dynamic else versioned
            if kind in STRONG_KINDS or kind in WEAK_KINDS:
                reserved.defined.add(name)
            if kind in STRONG_KINDS:
                reserved.strong.add(name)
            if kind in UNDEFINED_KINDS:
                reserved.called.add(name)
    return reserved


def interposable(exports: set[str], called: set[str]) -> set[str]:
    """The system's names that a definition of the routine's would replace
    for the runner, the program or the libraries: those they call."""
    return ({n for n in exports if n in called or n in SELF_INTERPOSED
             or n.startswith(SELF_INTERPOSED_PREFIXES)})


def forbidden_reference(name: str) -> bool:
    """Whether a routine may not refer to name."""
    return name in FORBIDDEN_REFERENCES or name.startswith(FORBIDDEN_PREFIXES)


def thread_starter(name: str) -> bool:
    """Whether a reference to name starts a thread or a process that the
    seam does not see."""
    return name in THREAD_STARTERS or name.startswith(THREAD_STARTER_PREFIXES)


def thread_starts(symbols: Sequence[tuple[str, str]]) -> list[str]:
    """The references, mangled, that start threads or processes behind the
    seam, in the order nm listed them."""
    return [n for n, k in symbols
            if k in UNDEFINED_KINDS and thread_starter(unversioned(n))]


def raw_syscalls(disassembly: str) -> list[tuple[str, str]]:
    """(instruction, function) for each instruction that enters the kernel
    in objdump's listing, each pair once, in order."""
    found: list[tuple[str, str]] = []
    function = "?"
    for line in disassembly.splitlines():
        header = FUNCTION_HEADER.match(line.strip())
        if header:
            function = header.group(1)
            continue
        m = RAW_SYSCALL.match(line)
        if m:
            pair = (" ".join(m.group(1).split()), function)
            if pair not in found:
                found.append(pair)
    return found


def breaches(symbols: Sequence[tuple[str, str]], system: set[str],
             reserved: Reserved,
             replaceable: Optional[set[str]] = None) -> list[str]:
    """The names, mangled, by which an object's global symbols break the
    rules in this module's head comment, in the order nm listed them.
    system holds the system libraries' exports, replaceable those of them
    that a definition would replace for someone (all of them when None)."""
    if replaceable is None:
        replaceable = system
    defined = {n for n, k in symbols if k in STRONG_KINDS or k in WEAK_KINDS}
    found: list[str] = []
    for name, kind in symbols:
        if name == BUSCAR and kind not in UNDEFINED_KINDS:
            continue
        if "@" in name:
            # A versioned name, defined or referred to, is bound by version
            # (pthread_create@GLIBC_2.2.5), past --wrap and past the lists.
            bad = True
        elif kind in UNDEFINED_KINDS:
            bad = (forbidden_reference(name)
                   or (name in reserved.defined and name not in system
                       and name not in defined))
        elif kind in STRONG_KINDS:
            bad = (name in replaceable or name in reserved.defined
                   or name == "main"
                   or name.startswith(("__wrap_", "__real_"))
                   or name.startswith(SANITIZER_HOOK_PREFIXES))
        elif kind in WEAK_KINDS:
            bad = ((name in replaceable
                    and (not name.startswith("_Z")
                         or name.startswith(SELF_INTERPOSED_PREFIXES)))
                   or name in reserved.strong or name == "main"
                   or name.startswith(("__wrap_", "__real_"))
                   or name.startswith(SANITIZER_HOOK_PREFIXES))
        else:
            bad = False
        if bad:
            found.append(name)
    return found


def shorten(names: Sequence[str], lang: str) -> str:
    """The first NAMES_SHOWN names, then "and N more" for the rest."""
    shown = ", ".join(names[:NAMES_SHOWN])
    if len(names) <= NAMES_SHOWN:
        return shown
    return text_of("and_more", lang, shown=shown,
                   count=len(names) - NAMES_SHOWN)


# ---- the steps -------------------------------------------------------------

def routine_is_text(path: str) -> Optional[str]:
    """None when the routine is text without NUL bytes, not empty (nor only
    blanks) and at most MAX_ROUTINE_BYTES long, else the sentence key that
    says why not. Text in another encoding than UTF-8 (Latin-1, say) is
    text: the compiler takes it."""
    with open(path, "rb") as f:
        data = f.read(MAX_ROUTINE_BYTES + 1)
    reason = routine_files.text_problem(data)
    if reason is None and not data.strip():
        return "empty"
    return reason


@dataclasses.dataclass
class Source:
    """Where the routine is compiled: its file's real folder (the headers
    beside it are found there) and its name in it, as the compiler is given
    it."""
    folder: str
    name: str

    @staticmethod
    def of(path: str) -> "Source":
        real = os.path.realpath(path)
        name = os.path.basename(real)
        # A name that begins with "-" must not pass for an option.
        return Source(os.path.dirname(real),
                      "./" + name if name.startswith("-") else name)


def include_flags(tools: Tools) -> list[str]:
    """The kit's include folders, each also under its own name in
    WORKDIR/include, so that both #include "buscar.h" and
    #include "search/buscar.h" find the header."""
    above = os.path.join(tools.workdir, "include")
    shutil.rmtree(above, ignore_errors=True)
    os.makedirs(above)
    flags = []
    for d in tools.kit.include_dirs:
        flags.append(f"-I{d}")
        link = os.path.join(above, os.path.basename(os.path.normpath(d)))
        if not os.path.lexists(link):
            os.symlink(os.path.abspath(d), link)
    return flags + [f"-I{above}"]


# The line in which clang shows the source under a diagnostic is followed by
# its caret line; there it writes a byte that is not UTF-8 as <F1>.
CARET_LINE = re.compile(r"^[ ~^]*\^[ ~^]*$")
CLANG_BYTE = re.compile(r"<([89A-F][0-9A-F])>")


def as_written(output: str, source: Source) -> str:
    """The compiler's output with the routine quoted as it is written: the
    bytes that clang writes as <F1> in a source line given back (as decode()
    reads them), and the file's name, where it is not UTF-8, with its
    undecodable bytes escaped."""
    lines = output.split("\n")
    for i in range(len(lines) - 1):
        if CARET_LINE.match(lines[i + 1]) and CLANG_BYTE.search(lines[i]):
            lines[i] = CLANG_BYTE.sub(lambda m: chr(int(m.group(1), 16)),
                                      lines[i])
    text = "\n".join(lines)
    raw = decode(os.fsencode(source.name))
    escaped = routine_files.shown(source.name)
    return text.replace(raw, escaped) if raw != escaped else text


def compile_all(tools: Tools, source: Source, includes: list[str],
                lang: str) -> Optional[Outcome]:
    """Compiles the routine once per variant into WORKDIR/<name>.o, in its
    own folder; None when all compile, else the outcome that says which
    error stopped it."""
    kit = tools.kit
    for v in kit.variants:
        argv = ([kit.cxx] + kit.compile_flags + v.compile_flags + includes
                + ["-Wall", "-Wextra", "-x", "c++", "-c", source.name, "-o",
                   os.path.join(tools.workdir, v.name + ".o")])
        result = tools.run(argv, cwd=source.folder,
                           rewrite=lambda out: as_written(out, source))
        if (result.returncode is None
                or (result.returncode != 0
                    and OUT_OF_TIME.search(result.output))):
            return Outcome(EXIT_NO_COMPILE, False, None,
                           text_of("compile_timeout", lang,
                                   seconds=int(STEP_SECONDS)))
        if result.returncode != 0 and OUT_OF_MEMORY.search(result.output):
            return Outcome(EXIT_NO_COMPILE, False, None,
                           text_of("compile_memory", lang,
                                   megabytes=MEMORY_BYTES // (1024 * 1024)),
                           first_error(result.output, (OUT_OF_MEMORY.pattern,)))
        if result.returncode != 0:
            return no_compile(tools, result.output, lang)
    return None


# The line markers of the preprocessor's output: # LINE "FILE" FLAGS, where
# flag 3 marks a system header.
LINE_MARKER = re.compile(r'^# \d+ "((?:[^"\\]|\\.)*)"((?: \d)*)\s*$')
MARKER_ESCAPE = re.compile(r"\\([0-7]{1,3}|.)")
# The sanitizers' attributes and interfaces, as they stand in the routine's
# code: no_sanitize and its kin turn a check off for a function, whatever
# underscores wrap them and whichever of __attribute__, [[gnu::...]] or
# [[clang::...]] carries them; __tsan_ignore_* and the like hide what a
# function does. Matched against whole identifiers, outside string literals
# and comments, so that a word in a string is no attribute.
CONTROL_NAME = re.compile(
    r"_*(?:no_sanitize\w*|no_address_safety_analysis\w*"
    r"|disable_sanitizer_instrumentation\w*)"
    r"|__(?:tsan|asan|lsan|msan|ubsan|sanitizer)_\w+")
# An option string in a pragma or attribute ("-fno-sanitize=...") undoes the
# flags: looked for in the whole line, strings too.
OPTION_CONTROL = re.compile(r"no-sanitize[\w=,-]*")
# A pragma that lays attributes on every function that follows.
PRAGMA_CONTROL = re.compile(r"^\s*#\s*pragma\s+clang\s+attribute\b")
# What tells a routine that a sanitizer builds it: g++'s macros, clang's
# features (thread_sanitizer, address_sanitizer, ...), and __has_feature
# itself, so that no build may differ from the others in what it does.
TEST_NAME = re.compile(r"__has_feature|__has_extension|\w*SANITIZE\w*"
                       r"|\w+_sanitizer")
# Inline assembly, which no sanitizer instruments.
ASSEMBLY_NAME = re.compile(r"asm|__asm|__asm__")
# The tokens of C++ as far as telling an identifier from a literal or a
# comment goes: a pp-number (1'000'000) is one token, so that its digit
# separators open no character literal.
TOKEN = re.compile(r"""
    (?P<comment>//[^\n]*|/\*.*?(?:\*/|\Z))
  | (?:u8|[uUL])?R"(?P<delim>[^ ()\\\t\n]{0,16})\(.*?\)(?P=delim)"
  | (?:u8|[uUL])?"(?:[^"\\\n]|\\.)*"?
  | (?:u8|[uUL])?'(?:[^'\\\n]|\\.)*'?
  | \.?[0-9](?:[eEpP][+-]|'(?=\w)|[\w.])*
  | (?P<name>[A-Za-z_$][\w$]*)
  | .""", re.S | re.X)
LINE_SPLICE = re.compile(r"\\[ \t]*\r?\n")


@dataclasses.dataclass
class Unseen:
    """What of a routine's code the sanitizers cannot see or would be told
    of, each name once, in order."""
    controls: list[str] = dataclasses.field(default_factory=list)
    tests: list[str] = dataclasses.field(default_factory=list)
    assembly: list[str] = dataclasses.field(default_factory=list)

    def add(self, other: "Unseen") -> None:
        for mine, theirs in ((self.controls, other.controls),
                             (self.tests, other.tests),
                             (self.assembly, other.assembly)):
            mine += [n for n in theirs if n not in mine]


def identifiers(code: str) -> list[str]:
    """The identifiers of code, in order, its comments and literals
    skipped, its line splices joined first."""
    code = LINE_SPLICE.sub("", code)
    return [m.group("name") for m in TOKEN.finditer(code)
            if m.group("name") is not None]


def unseen_in(code: str) -> Unseen:
    """Sorts the identifiers, options and pragmas of code (a source as
    written, or the routine's own lines of the preprocessor's output)."""
    found = Unseen()
    for name in identifiers(code):
        if CONTROL_NAME.fullmatch(name):
            group = found.controls
        elif TEST_NAME.fullmatch(name):
            group = found.tests
        elif ASSEMBLY_NAME.fullmatch(name):
            group = found.assembly
        else:
            continue
        if name not in group:
            group.append(name)
    for line in LINE_SPLICE.sub("", code).splitlines():
        names = OPTION_CONTROL.findall(line)
        if PRAGMA_CONTROL.match(line):
            names.append("#pragma clang attribute")
        found.controls += [n for n in names if n not in found.controls]
    return found


def marker_path(text: str) -> str:
    """The file name of a line marker, its C escapes (\\, \", octal bytes)
    undone, as os takes it."""
    def one(m: re.Match[str]) -> str:
        code = m.group(1)
        if code.isdigit() and all(c in "01234567" for c in code):
            return chr(int(code, 8))
        return code
    return os.fsdecode(MARKER_ESCAPE.sub(one, text).encode("latin-1",
                                                            "surrogateescape"))


@dataclasses.dataclass
class Preprocessed:
    """What the preprocessor's output shows: the files that were included
    (as the markers name them), those of them that the compiler found as
    system headers, those whose lines are the routine's own, and what the
    sanitizers cannot see in the routine's own lines."""
    files: list[str]
    unseen: Unseen = dataclasses.field(default_factory=Unseen)
    system: set[str] = dataclasses.field(default_factory=set)
    own_files: list[str] = dataclasses.field(default_factory=list)


def read_preprocessed(text: str, folder: str) -> Preprocessed:
    """Reads the output of -E for a routine compiled in folder. The
    routine's own lines are those of any file that is not a system header,
    and of every file in the routine's folder, even one that calls itself a
    system header (#pragma GCC system_header)."""
    found = Preprocessed([])
    own = True
    lines: list[str] = []
    for line in text.splitlines():
        m = LINE_MARKER.match(line)
        if m:
            path = marker_path(m.group(1))
            if path.startswith("<"):
                own = False
                continue
            if path not in found.files:
                found.files.append(path)
            if " 3" in m.group(2):
                found.system.add(path)
            real = os.path.realpath(os.path.join(folder, path))
            own = " 3" not in m.group(2) or os.path.dirname(real) == folder
            if own and path not in found.own_files:
                found.own_files.append(path)
            lines.append("")
            continue
        lines.append(line if own else "")
    found.unseen = unseen_in("\n".join(lines))
    return found


# The most of one of the routine's files that is read as written.
SOURCE_BYTES = 64 * 1024 * 1024


def unseen_as_written(folder: str, paths: Iterable[str]) -> Unseen:
    """What the sanitizers cannot see in the routine's own files as they
    are written, comments gone: the preprocessor's output no longer holds the
    directives (#if defined(__SANITIZE_THREAD__)) that chose its lines.
    A path that is no regular file is skipped."""
    found = Unseen()
    for path in paths:
        where = os.path.join(folder, path)
        try:
            if not stat.S_ISREG(os.stat(where).st_mode):
                continue
            with open(where, "rb") as f:
                found.add(unseen_in(decode(f.read(SOURCE_BYTES))))
        except OSError:
            continue
    return found


@dataclasses.dataclass
class Refused:
    """The files a routine may not include: by their real paths, by their
    identity on disk (a hard link), and by their bytes (a copy)."""
    paths: set[str]
    inodes: set[tuple[int, int]]
    digests: set[str]


def refused_files(kit: Kit) -> Refused:
    """The files that the kit's refused_includes name, and the C++ sources
    (the routines, not their headers) found at any depth in a folder that it
    names; a name that is not there refuses nothing."""
    found = Refused(set(), set(), set())
    for top in kit.refused_includes:
        for folder, _, names in os.walk(top):
            for name in names:
                if routine_files.is_cpp(name):
                    refuse_file(found, os.path.join(folder, name))
        if os.path.isfile(top):
            refuse_file(found, top)
    return found


def refuse_file(found: Refused, path: str) -> None:
    """Adds the regular file at path (links followed) to found."""
    try:
        st = os.stat(path)
        if not stat.S_ISREG(st.st_mode):
            return
        with open(path, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
    except OSError:
        return
    found.paths.add(os.path.realpath(path))
    found.inodes.add((st.st_dev, st.st_ino))
    found.digests.add(digest)


def is_refused(found: Refused, path: str) -> bool:
    """Whether the file at path is one of found, or a copy of one."""
    if os.path.realpath(path) in found.paths:
        return True
    try:
        st = os.stat(path)
        if (st.st_dev, st.st_ino) in found.inodes:
            return True
        if not stat.S_ISREG(st.st_mode):
            return False
        with open(path, "rb") as f:
            return hashlib.sha256(f.read()).hexdigest() in found.digests
    except OSError:
        return False


def check_sources(tools: Tools, source: Source, includes: list[str],
                  lang: str, unseen: Unseen) -> Optional[Outcome]:
    """Preprocesses the routine once per variant (what the compiler read
    differs with the variant's macros) and refuses it when it includes what
    is not a regular file (clang reads /dev/zero as an empty file, where g++
    reads it until its memory runs out), a working routine of the kit's
    refused_includes (by any path, or a copy of one), or a file that lies
    neither beside the routine, nor in the contract's folder, nor among the
    system's headers; or when its own code, as written or as the compiler
    reads it, names the sanitizers' attributes or interfaces or tests
    whether a sanitizer builds it. None when none of these. What the
    routine's own code holds that the sanitizers cannot see is added to
    unseen, whose inline assembly the caller refuses after the checks of the
    objects (a raw system call is told as such)."""
    kit = tools.kit
    not_files: list[str] = []
    refused: list[str] = []
    working = refused_files(kit)
    main = os.path.realpath(os.path.join(source.folder, source.name))
    # Where a header that is not the system's may lie: beside the routine,
    # or in the contract's folder.
    allowed = {os.path.realpath(source.folder)} | {
        os.path.realpath(d) for d in kit.include_dirs}
    outside: list[str] = []
    for v in kit.variants:
        out = os.path.join(tools.workdir, v.name + ".ii")
        argv = ([kit.cxx] + kit.compile_flags + v.compile_flags + includes
                + ["-x", "c++", "-E", source.name, "-o", out])
        result = tools.run(argv, cwd=source.folder,
                           rewrite=lambda text: as_written(text, source))
        if result.returncode != 0:
            return no_compile(tools, result.output, lang)
        with open(out, "rb") as f:
            found = read_preprocessed(decode(f.read()), source.folder)
        os.remove(out)
        for path in found.files:
            where = os.path.join(source.folder, path)
            real = os.path.realpath(where)
            shown = routine_files.shown(path)
            if real == main or os.path.isdir(real):
                pass
            elif is_refused(working, where):
                if shown not in refused:
                    refused.append(shown)
            elif (path not in found.system
                  and os.path.dirname(real) not in allowed
                  and shown not in outside):
                outside.append(shown)
            try:
                mode = os.stat(where).st_mode
            except OSError:
                continue  # gone since: the compiler read it as a file
            # A folder is the marker of the working directory (with -g).
            if (not stat.S_ISREG(mode) and not stat.S_ISDIR(mode)
                    and routine_files.shown(path) not in not_files):
                not_files.append(routine_files.shown(path))
        unseen.add(found.unseen)
        unseen.add(unseen_as_written(source.folder, found.own_files))
    if not_files:
        return Outcome(EXIT_NO_COMPILE, False, None,
                       text_of("include_not_file", lang,
                               names=shorten(not_files, lang)))
    if refused:
        return Outcome(EXIT_NAMES, True, False,
                       text_of("include_refused", lang,
                               names=shorten(refused, lang)),
                       names=refused)
    if outside:
        return Outcome(EXIT_NAMES, True, False,
                       text_of("include_outside", lang,
                               names=shorten(outside, lang)),
                       names=outside)
    for key, names in (("sanitizer_controls", unseen.controls),
                       ("sanitizer_tests", unseen.tests)):
        if names:
            return Outcome(EXIT_NAMES, True, False,
                           text_of(key, lang, names=shorten(names, lang)),
                           names=names)
    return None


def check_assembly(unseen: Unseen, lang: str) -> Optional[Outcome]:
    """Refuses a routine whose own code holds inline assembly; None when it
    holds none."""
    if not unseen.assembly:
        return None
    return Outcome(EXIT_NAMES, True, False,
                   text_of("inline_assembly", lang,
                           names=shorten(unseen.assembly, lang)),
                   names=unseen.assembly)


def check_names(tools: Tools, lang: str) -> Optional[Outcome]:
    """Checks every variant's object against the rules; None when all pass,
    else the outcome naming the breaches (or saying buscar is missing)."""
    kit = tools.kit
    exports, called = tools.system_names()
    reserved = reserved_names(tools, kit.reserved_objects)
    replaceable = interposable(exports, called | reserved.called)
    found: list[str] = []
    starters: list[str] = []
    buscar_everywhere = True
    for v in kit.variants:
        symbols = tools.symbols(os.path.join(tools.workdir, v.name + ".o"))
        starters += [n for n in thread_starts(symbols) if n not in starters]
        found += [n for n in breaches(symbols, exports, reserved, replaceable)
                  if n not in found and n not in starters]
        if not any(n == BUSCAR and k not in UNDEFINED_KINDS
                   for n, k in symbols):
            buscar_everywhere = False
    # Without buscar nothing links: the routine does not build.
    if not buscar_everywhere:
        return Outcome(EXIT_NO_COMPILE, False, None,
                       text_of("no_buscar", lang))
    if starters:
        names = sorted({"std::thread" if n.startswith("_ZNSt6thread") else d
                        for n, d in zip(starters, tools.demangle(starters))})
        return Outcome(EXIT_NAMES, True, False,
                       text_of("thread_starters", lang,
                               names=shorten(names, lang)), names=names)
    outcome = check_syscalls(tools, lang)
    if outcome is not None:
        return outcome
    if found:
        names = sorted(set(tools.demangle(found)))
        return Outcome(EXIT_NAMES, True, False,
                       text_of("names", lang, names=shorten(names, lang)),
                       names=names)
    return None


def check_syscalls(tools: Tools, lang: str) -> Optional[Outcome]:
    """Refuses a routine whose object (any variant's) holds an instruction
    that enters the kernel, or that calls the C library's syscall; None when
    it has neither."""
    found: list[str] = []
    for v in tools.kit.variants:
        obj = os.path.join(tools.workdir, v.name + ".o")
        for n, k in tools.symbols(obj):
            if k in UNDEFINED_KINDS and unversioned(n) in SYSCALL_FUNCTIONS:
                text = text_of("syscall_function", lang, name=unversioned(n))
                if text not in found:
                    found.append(text)
        for instruction, function in raw_syscalls(tools.disassembly(obj)):
            name = tools.demangle([function])[0]
            text = text_of("instruction_in", lang, instruction=instruction,
                           function=name)
            if text not in found:
                found.append(text)
    if not found:
        return None
    return Outcome(EXIT_NAMES, True, False,
                   text_of("raw_syscall", lang, found=shorten(found, lang)))


def guard(tools: Tools, variant: Variant, lang: str) -> Optional[Outcome]:
    """Renames every symbol the variant's object defines but buscar (global
    ones, and local _Z ones, which is where the compiler puts the signatures
    of constructor and destructor groups) and makes all but buscar local, in
    place; then checks that buscar is the only global definition left under
    its own name. None when it holds, else an outcome refusing the names."""
    obj = os.path.join(tools.workdir, variant.name + ".o")
    renamed: set[str] = set()
    for name, kind in tools.symbols(obj):
        if kind not in UNDEFINED_KINDS and name != BUSCAR:
            renamed.add(name)
    for name, _ in tools.symbols(obj, global_only=False):
        if name.startswith("_Z") and name != BUSCAR:
            renamed.add(name)
    table = os.path.join(tools.workdir, variant.name + ".renames")
    with open(table, "w", encoding="utf-8") as f:
        for name in sorted(renamed):
            f.write(f"{name} {name}{RENAME_SUFFIX}\n")
    result = tools.run([tools.objcopy, "--redefine-syms=" + table,
                        "--keep-global-symbol=" + BUSCAR, obj])
    if result.returncode != 0:
        raise UsageError(f"objcopy failed on {obj}: "
                         + first_error(result.output, ()))
    left = [n for n, k in tools.symbols(obj)
            if k not in UNDEFINED_KINDS and n != BUSCAR
            and not n.endswith(RENAME_SUFFIX)]
    if left:
        names = sorted(set(tools.demangle(left)))
        return Outcome(EXIT_NAMES, True, False,
                       text_of("names", lang, names=shorten(names, lang)),
                       names=names)
    return None


def link(tools: Tools, argv: list[str], lang: str) -> Optional[Outcome]:
    """Runs one link; None when it succeeds, else the outcome quoting the
    linker's first error."""
    result = tools.run(argv)
    if result.returncode is None:
        return Outcome(EXIT_NO_COMPILE, False, True,
                       text_of("link_timeout", lang, seconds=int(STEP_SECONDS)))
    if result.returncode != 0:
        error = first_error(result.output, LINK_ERROR_TIERS)
        return Outcome(EXIT_NO_COMPILE, False, True,
                       text_of("no_link", lang, error=error), error)
    return None


def build(tools: Tools, routine: str, lang: str) -> Outcome:
    """Every step from the routine (a file or a folder, as routine_files.py
    says) to the linked outputs; the first step that fails decides the
    outcome."""
    found = routine_files.find(routine)
    if found.source is None:
        return Outcome(EXIT_NO_COMPILE, False, None, found.sentence(lang))
    reason = routine_is_text(found.source)
    if reason is not None:
        return Outcome(EXIT_NO_COMPILE, False, None,
                       text_of(reason, lang, limit=MAX_ROUTINE_BYTES))
    source = Source.of(found.source)
    includes = include_flags(tools)
    unseen = Unseen()
    outcome = (compile_all(tools, source, includes, lang)
               or check_sources(tools, source, includes, lang, unseen)
               or check_names(tools, lang)
               or check_assembly(unseen, lang))
    if outcome is not None:
        return outcome
    kit = tools.kit
    for v in kit.variants:
        outcome = guard(tools, v, lang)
        if outcome is not None:
            return outcome
    links = [(v.link_flags, v.name, v.objects, v.output) for v in kit.variants]
    if kit.program is not None:
        p = kit.program
        links.append((p.link_flags, p.variant, p.objects, p.output))
    for flags, name, objects, output in links:
        outcome = link(tools, [kit.cxx] + flags
                       + [os.path.join(tools.workdir, name + ".o")] + objects
                       + ["-o", os.path.join(tools.workdir, output)], lang)
        if outcome is not None:
            return outcome
    return Outcome(EXIT_BUILT, True, True)


def clear_outputs(kit: Kit, workdir: str) -> None:
    """Removes what an earlier build left under the names this one writes,
    build.json first, so that a build that stops half way never leaves an old
    verdict or an old runner beside the new routine."""
    names = ["build.json", "build.log"]
    for v in kit.variants:
        names += [v.name + ".o", v.name + ".ii", v.name + ".renames",
                  v.output]
    if kit.program is not None:
        names.append(kit.program.output)
    for name in names:
        try:
            os.remove(os.path.join(workdir, name))
        except FileNotFoundError:
            pass


def write_atomically(path: str, text: str) -> None:
    """Writes text to path so that a reader sees the old file or the whole
    new one (see osops.atomic_write)."""
    osops.atomic_write(path, text.encode("utf-8"), mode=0o644)


class Parser(argparse.ArgumentParser):
    """argparse that reports a usage error in one line, with status 2."""

    def error(self, message: str) -> NoReturn:
        raise UsageError(message)


def parse_args(argv: Sequence[str]) -> argparse.Namespace:
    parser = Parser(prog="build_routine.py", add_help=True)
    parser.add_argument("--kit", required=True)
    parser.add_argument("--routine", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--lang", choices=catalogue.languages())
    return parser.parse_args(list(argv))


def check_routine(path: str) -> None:
    """Raises UsageError unless path is a regular file or a folder that this
    process may read (a pipe is not a routine, and it would block)."""
    shown = routine_files.shown(path)
    try:
        mode = os.stat(path).st_mode
        if stat.S_ISDIR(mode):
            os.listdir(path)
            return
        if not stat.S_ISREG(mode):
            raise UsageError(f"the routine {shown} is neither a regular file "
                             "nor a folder")
        with open(path, "rb"):
            pass
    except OSError as e:
        raise UsageError(f"cannot read the routine {shown}: "
                         f"{e.strerror}") from None


def main(argv: Sequence[str]) -> int:
    """Runs the whole build; returns the exit status. Writes build.json for
    statuses 0, 3 and 4; for 2, one line on standard error only."""
    try:
        args = parse_args(argv)
        lang = args.lang or catalogue.lang_from_environment(os.environ)
        kit = load_kit(args.kit)
        check_routine(args.routine)
        try:
            os.makedirs(args.out, exist_ok=True)
        except OSError as e:
            raise UsageError(f"cannot make {routine_files.shown(args.out)}: "
                             f"{e.strerror}") from None
        workdir = os.path.abspath(args.out)
        clear_outputs(kit, workdir)
        found = routine_files.find(args.routine)
        write_atomically(os.path.join(workdir, "routine.txt"),
                         routine_files.shown(found.source or args.routine)
                         + "\n")
        log = Log()
        tools = Tools(kit, workdir, log)
        outcome = build(tools, os.path.abspath(args.routine), lang)
        text = log.text()
        write_atomically(os.path.join(workdir, "build.log"), text)
        report = {"compiles": outcome.compiles, "names_ok": outcome.names_ok,
                  "sentence": outcome.sentence,
                  "first_error": outcome.first_error,
                  "names": outcome.names, "log": text}
        write_atomically(os.path.join(workdir, "build.json"),
                         json.dumps(report, ensure_ascii=False, indent=1)
                         + "\n")
        # The author reads the verdict of the build where the build ran.
        if outcome.sentence:
            print(outcome.sentence)
        return outcome.status
    except UsageError as e:
        print(f"build_routine.py: {e}", file=sys.stderr)
        return EXIT_USAGE
    except OSError as e:
        print(f"build_routine.py: {e}", file=sys.stderr)
        return EXIT_USAGE


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
