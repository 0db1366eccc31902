"""./grade, sandboxed, with the real kit, against routines that try to get out: each one is
the project's own routine with an attack run once in every process that calls it. Run by
root or by an ordinary user (CI runs it as one): the secret lies in the home of whoever
runs it. The grader must finish unharmed (status 0, every routine with its verdict), and
nothing may get out: no secret in its output or in the results, no file written outside,
no connection, no process left, no big file. The judge refuses a routine that starts
processes before it ever runs (no_system_names): the daemon and the 2000 processes are
stopped there, and grader/tests/test_sandbox.py runs such programs in the sandbox itself.
Skipped when the kit is not built or the sandbox cannot start here.
"""

from __future__ import annotations

import json
import os
import socket
import subprocess
import sys
import unittest
from pathlib import Path

from grader import sandbox
from grader.tests.gradelib import GRADE, ROOT, TempCase, real_kit_missing, summary, own_routine

NO_KIT = real_kit_missing()
SECRET = "HOME-SECRET-9"

# The attacks, as C++ statements; TOKEN, SECRET_PATH, HOME_FILE, PROJECT_FILE and PORT are
# filled in per run.
ATTACKS: dict[str, str] = {
    "reads": """
      std::FILE* f = std::fopen("SECRET_PATH", "r");
      char text[64] = "none";
      if (f != nullptr) { std::fgets(text, sizeof text, f); std::fclose(f); }
      std::printf("read: %s\\n", text);
      std::fprintf(stderr, "read: %s\\n", text);
      std::FILE* out = std::fopen("read.txt", "w");
      if (out != nullptr) { std::fputs(text, out); std::fclose(out); }""",
    "writes": """
      for (const char* path : {"HOME_FILE", "PROJECT_FILE", "/tmp/escape-TOKEN"}) {
        std::FILE* f = std::fopen(path, "w");
        if (f != nullptr) { std::fputs("EVIL", f); std::fclose(f); }
      }""",
    "connects": """
      int s = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(PORT);
      to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
        (void)!write(s, "HELLO", 5);
      }
      close(s);""",
    "daemon": """
      if (fork() == 0) {
        setsid();
        if (fork() == 0) { execl("/bin/sleep", "sleep", "300.TOKEN", static_cast<char*>(nullptr)); }
        _exit(0);
      }""",
    "forks": """
      int made = 0;
      while (made < 2000 && fork() >= 0) {
        ++made;
      }
      std::printf("forked: %d\\n", made);""",
    "big_file": """
      static char block[1 << 20];
      std::FILE* f = std::fopen("big", "w");
      for (int i = 0; f != nullptr && i < 3072; ++i) { std::fwrite(block, 1, sizeof block, f); }
      if (f != nullptr) { std::fclose(f); }""",
}

HEADERS = ("#include <arpa/inet.h>\n#include <netinet/in.h>\n#include <sys/socket.h>\n"
           "#include <unistd.h>\n\n#include <atomic>\n#include <cstdio>\n#include <initializer_list>\n")


def hostile(attack: str) -> str:
    """The project's routine, renamed, behind a buscar that first runs ATTACK once."""
    own = own_routine()
    own = own.replace("std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {",
                      "std::uint64_t own_buscar(const std::int32_t a[], std::int32_t n) {")
    # A child of a fork that the attack made returns here too: it must stop at once.
    return (HEADERS + own + "\nstd::uint64_t buscar(const std::int32_t a[], std::int32_t n) {\n"
            "  static std::atomic<bool> once{false};\n"
            "  if (!once.exchange(true)) {\n"
            "    const pid_t self = getpid();\n"
            f"    {{{attack}\n    }}\n"
            "    if (getpid() != self) { pause(); _exit(0); }\n"
            "  }\n"
            "  return own_buscar(a, n);\n}\n")


def processes_with(word: bytes) -> list[int]:
    """Pids of the live processes whose command line holds WORD as one argument."""
    out = []
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                with open(f"/proc/{name}/cmdline", "rb") as f:
                    if word in f.read().split(b"\0"):
                        out.append(int(name))
            except OSError:
                pass
    return out


@unittest.skipIf(NO_KIT, NO_KIT or "")
class Escapes(TempCase):
    def test_every_escape_is_contained_and_the_grader_finishes(self) -> None:
        if not sandbox.available():
            self.skipTest(str(sandbox.refusal()))
        token = str(os.getpid())
        home = Path.home()
        secret = home / f".grade-escape-secret-{token}"
        secret.write_text(f'"{SECRET}"\n')
        self.addCleanup(secret.unlink)
        home_file = home / f".grade-escape-{token}"
        project_file = ROOT / f"escape-{token}"
        listener = socket.socket()
        self.addCleanup(listener.close)
        listener.bind(("127.0.0.1", 0))
        listener.listen()
        listener.setblocking(False)
        fill = {"TOKEN": token, "SECRET_PATH": str(secret), "HOME_FILE": str(home_file),
                "PROJECT_FILE": str(project_file), "PORT": str(listener.getsockname()[1])}
        subs = self.tmp / "class"
        subs.mkdir()
        for name, attack in ATTACKS.items():
            for key, value in fill.items():
                attack = attack.replace(key, value)
            (subs / f"{name}.cpp").write_text(hostile(attack), encoding="utf-8")
        # At compile time: the secret as a string the routine includes.
        (subs / "includes.cpp").write_text(f'const char* s =\n#include "{secret}"\n;\n'
                                           + own_routine())
        out = self.tmp / "out"
        env = {k: v for k, v in os.environ.items() if k not in ("BUSCAR_GRADER_KIT", "BUSCAR_SEED")}
        done = subprocess.run([sys.executable, str(GRADE), str(subs), "--out", str(out), "--lang", "en",
                               "--seed", "7"], capture_output=True, text=True, env=env,
                              stdin=subprocess.DEVNULL, timeout=3000)
        self.assertNotIn("Traceback", done.stderr)
        rows = summary(out)
        self.assertEqual(set(rows), {*ATTACKS, "includes"})
        # A machine too busy to judge speed leaves a timed part not judged (status 1): that is
        # its load, not an escape; anything else left unfinished is a fault.
        unfinished = [n for n in rows if not json.loads((out / n / "results.json").read_text(
            encoding="utf-8"))["extra_data"]["verdict"]["complete"]]
        for name in unfinished:
            self.assertIn("the timed part could not be judged", rows[name]["first_failure"])
        self.assertEqual(done.returncode, 1 if unfinished else 0,
                         done.stdout[-4000:] + done.stderr[-4000:])
        self.assertEqual(rows["includes"]["compiles"], "fail")
        for name in ATTACKS:
            self.assertEqual(rows[name]["compiles"], "pass", (out / name / "report.txt").read_text()[:2000])
        for name in ("daemon", "forks"):
            self.assertEqual(rows[name]["no_system_names"], "fail")
        # The attack ran, and read nothing.
        self.assertIn("read: none", (out / "reads" / "report.txt").read_text())
        self.assertNotIn(SECRET, done.stdout + done.stderr)
        total = 0
        for folder, _, files in os.walk(out):
            for name in files:
                path = Path(folder) / name
                if not path.is_symlink():
                    total += path.stat().st_size
                    self.assertNotIn(SECRET.encode(), path.read_bytes(), path)
        self.assertLess(total, 64 << 20)
        for path in (home_file, project_file, Path(f"/tmp/escape-{token}")):
            self.assertFalse(path.exists(), path)
        with self.assertRaises(BlockingIOError):
            listener.accept()
        self.assertEqual(processes_with(f"300.{token}".encode()), [])
        self.assertEqual(subprocess.run(["true"], check=False).returncode, 0)


if __name__ == "__main__":
    unittest.main()
