"""A stand-in for judge/routine_build/build_routine.py that the grader's tests
use (through BUSCAR_GRADER_KIT). It compiles nothing: the routine's
"// fake: key=value" lines say what it and the fake judge do:
  compile=fail      build.json says it does not compile (exit 3)
  names=bad         it uses names it must not (exit 4)
  build_status=2    an internal error (exit 2, no build.json)
  build_sleep=S     sleep S seconds first
  runner=CMD        WORKDIR/runner is a shell script running CMD
  build_reads=NAME  it does not compile unless NAME can be read beside the
                    routine's file (a header of its own, in the sandbox)
The routine is a file, or a folder whose one C++ file it reads, as the real
build script takes it; its bytes and its name may be in any encoding.
Other keys are for the fake judge, which reads them from WORKDIR/fake.json.
When FAKE_KIT_LOG is set (only without sandbox: the sandbox clears the
environment) each build appends a JSON line with its processors and times.
"""

from __future__ import annotations

import argparse
import json
import os
import sys
import time
from pathlib import Path


def directives(text: str) -> dict[str, str]:
    out = {}
    for line in text.splitlines():
        line = line.strip()
        if line.startswith("// fake:"):
            key, _, value = line[len("// fake:"):].strip().partition("=")
            out[key.strip()] = value.strip()
    return out


def main() -> int:
    p = argparse.ArgumentParser()
    p.add_argument("--kit", required=True)
    p.add_argument("--routine", required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--lang", default="es")
    a = p.parse_args()
    start = time.time()
    out = Path(a.out)
    source = Path(a.routine)
    if source.is_dir():
        source = next(p for p in sorted(source.iterdir()) if p.suffix in (".cpp", ".cc", ".cxx", ".C"))
    shown = os.fsencode(str(source)).decode("utf-8", "backslashreplace")
    d = directives(source.read_bytes().decode("utf-8", "replace"))
    time.sleep(float(d.get("build_sleep", "0")))
    (out / "routine.txt").write_text(shown)
    (out / "build.log").write_text(f"fake build of {shown}\n")
    (out / "fake.json").write_text(json.dumps(d))
    log = os.environ.get("FAKE_KIT_LOG")
    if log:
        rec = {"who": "build", "routine": os.fsencode(source.name).decode("utf-8", "backslashreplace"),
               "start": start, "end": time.time(), "cpus": sorted(os.sched_getaffinity(0))}
        with open(log, "a") as f:
            f.write(json.dumps(rec) + "\n")
    if d.get("build_status") == "2":
        print("fake internal error", file=sys.stderr)
        return 2
    needs = d.get("build_reads")
    compiles = d.get("compile") != "fail" and (not needs or os.access(source.parent / needs, os.R_OK))
    names_ok = None if not compiles else d.get("names") != "bad"
    build = {"compiles": compiles, "names_ok": names_ok,
             "sentence": "" if compiles and names_ok else "fake build sentence",
             "first_error": "" if compiles else f"{shown}:3:1: error: 'x' was not declared",
             "names": [] if names_ok is not False else ["system", "fopen"], "log": "fake log"}
    (out / "build.json").write_text(json.dumps(build))
    runner = out / "runner"
    runner.write_text("#!/bin/sh\n" + d.get("runner", "exit 0") + "\n")
    runner.chmod(0o755)
    return 0 if compiles and names_ok else (3 if not compiles else 4)


if __name__ == "__main__":
    sys.exit(main())
