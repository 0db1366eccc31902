#!/usr/bin/env python3
"""The check of one routine, as `cmake --workflow --preset check` runs it:

  python3 judge/routine_check/check.py --build-script BUILD_ROUTINE.py --kit KIT.json
      --routine FILE.cpp --judged DIR --judge JUDGE --report-dir RDIR
      [--status-to FILE]

First it removes RDIR/report.txt and RDIR/report.json, so that no report
of an earlier routine outlives this one's check. Then it builds the routine
into DIR; when that fails, it writes a report that says so, in both files,
and prints it. Otherwise it runs the judge on DIR, whose report reaches
the terminal line by line as each criterion is decided, and which writes
both files itself.

Exit status: the judge's (0 passes every check, 1 fails some, 3 not judged
to the end here, 128 + N stopped by signal N); 1 when the routine did not
build; 2 when the check itself could not go on. With --status-to, that
status is written to FILE instead (removed first, with the reports), and
the check exits 0: the workflow's step that reads FILE fails in silence,
so that nothing of the build tool's follows the report's last line.
"""

from __future__ import annotations

import argparse
import json
import os
import signal
import subprocess
import sys
from typing import Sequence

# The catalogues' reader lies beside the build script, in the kit's folder.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.realpath(__file__))),
                                "routine_build"))
import catalogue  # noqa: E402

EXIT_FAILED = 1
EXIT_USAGE = 2

# The build script's statuses: built, and its usage or internal error.
BUILT = 0
BUILD_USAGE = 2

# The check's language: the one rule of every part of the project.
lang_from_environment = catalogue.lang_from_environment


def remove(path: str) -> None:
    """Removes path, and its temporary file, when they are there."""
    for p in (path, path + ".tmp"):
        try:
            os.unlink(p)
        except FileNotFoundError:
            pass


def write(path: str, text: str) -> None:
    """Replaces path by text, all at once."""
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
        f.flush()
        os.fsync(f.fileno())
    os.replace(tmp, path)


def start(argv: Sequence[str], **options: object) -> subprocess.Popen[bytes]:
    """argv started; a SIGTERM or SIGHUP sent to this process alone is passed
    on to it, which then stops as it does on its own."""
    proc = subprocess.Popen(list(argv), **options)  # type: ignore[call-overload]
    for sig in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, lambda number, _frame: proc.send_signal(number))
    return proc


def wait(proc: subprocess.Popen[bytes]) -> int:
    """proc's exit status, 128 + N when signal N ended it. A Ctrl-C reaches
    proc too, which stops on its own and says how: it is waited for, never
    killed from here."""
    while True:
        try:
            status = proc.wait()
            return 128 - status if status < 0 else status
        except KeyboardInterrupt:
            continue


def build_verdict(judged: str, status: int, stderr: str) -> dict[str, object]:
    """What the build that ended with status left in judged/build.json; for
    an error of the build script itself, its line on standard error."""
    try:
        with open(os.path.join(judged, "build.json"), encoding="utf-8") as f:
            built = json.load(f)
        if status != BUILD_USAGE and isinstance(built, dict):
            return {k: built.get(k) for k in ("compiles", "names_ok", "sentence", "first_error", "names")}
    except (OSError, ValueError):
        pass
    return {"compiles": None, "names_ok": None, "sentence": stderr.strip(), "first_error": None, "names": []}


def not_built(args: argparse.Namespace, lang: str, status: int, stderr: str) -> int:
    """Writes and prints the report of a routine that did not build."""
    txt = os.path.join(args.report_dir, "report.txt")
    js = os.path.join(args.report_dir, "report.json")
    verdict = build_verdict(args.judged, status, stderr)
    sentence = str(verdict["sentence"] or "")
    text = (sentence + "\n" if sentence else "") + catalogue.say("check.not_built", lang) + "\n"
    where = catalogue.say("check.report_in", lang, txt=txt, json=js) + "\n"
    report = {"routine": args.routine, "lang": lang, "built": False, **verdict}
    write(txt, text + where)
    write(js, json.dumps(report, ensure_ascii=False, indent=1) + "\n")
    sys.stdout.write(text + where)
    sys.stdout.flush()
    return EXIT_USAGE if status == BUILD_USAGE else EXIT_FAILED


def parse_args(argv: Sequence[str]) -> argparse.Namespace:
    p = argparse.ArgumentParser(prog="check.py")
    for name in ("--build-script", "--kit", "--routine", "--judged", "--judge", "--report-dir"):
        p.add_argument(name, required=True)
    p.add_argument("--status-to")
    return p.parse_args(list(argv))


def main(argv: Sequence[str]) -> int:
    args = parse_args(argv)
    try:
        if args.status_to:
            remove(args.status_to)
        status = judge_routine(args)
        if not args.status_to:
            return status
        write(args.status_to, f"{status}\n")
        return 0
    except OSError as e:
        print(f"check.py: {e}", file=sys.stderr)
        return EXIT_USAGE


def judge_routine(args: argparse.Namespace) -> int:
    """The check of args.routine, its report printed: the status that
    the module's head names."""
    lang = lang_from_environment(os.environ)
    try:
        os.makedirs(args.report_dir, exist_ok=True)
        for name in ("report.txt", "report.json"):
            remove(os.path.join(args.report_dir, name))
    except OSError as e:
        print(f"check.py: {e}", file=sys.stderr)
        return EXIT_USAGE
    # The build's sentence goes into the report, once: what it prints is
    # kept until it is known whether it built.
    build = start([sys.executable, args.build_script, "--kit", args.kit, "--routine", args.routine,
                   "--out", args.judged, "--lang", lang],
                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        _, err = build.communicate()
    except KeyboardInterrupt:
        wait(build)
        return 128 + signal.SIGINT
    status = wait(build)
    if status != BUILT:
        return not_built(args, lang, status, err.decode("utf-8", "replace"))
    sys.stderr.write(err.decode("utf-8", "replace"))
    return wait(start([args.judge, "--dir", args.judged, "--lang", lang, "--report-dir", args.report_dir]))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
