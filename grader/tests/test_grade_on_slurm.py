"""./grade --slurm on a real one-node cluster (grader/slurm/cluster.sh, started
for this test in a folder and on ports of its own) with the fake kit: one
array task per valid routine, each graded by `./grade --one` on the node,
the summary by the submitting grader; a rerun submits only what is left.
Then a small class with the real kit, graded on the cluster and on this
machine, must get the same verdicts both ways. And an ordinary user (made
by the test when missing) grades a class on the cluster, sandboxed: the
jobs run as that user, and results, resume and --only work as locally.
Skipped when Slurm is not installed or this is not root (starting the
cluster needs root), unless BUSCAR_REQUIRE_SLURM=1.
"""

from __future__ import annotations

import os
import shutil
import socket
import subprocess
import tempfile
import unittest
from pathlib import Path

from grader import sandbox
from grader.tests import ordinary_user
from grader.tests.gradelib import (CRITERIA, FAKE_KIT, GRADE, ROOT, fake_env, graded, make_class, own_routine,
                                   real_kit_missing, records, run_grade, summary)

NO_KIT = real_kit_missing()


CLUSTER_SH = ROOT / "grader" / "slurm" / "cluster.sh"
SBIN = ":/usr/sbin:/sbin"


def _missing() -> str | None:
    path = os.environ.get("PATH", "") + SBIN
    lacking = [p for p in ("slurmctld", "slurmd", "munged", "sbatch", "squeue") if not shutil.which(p, path=path)]
    if lacking:
        return "Slurm is not installed (no " + ", ".join(lacking) + ")"
    return "needs root" if os.geteuid() != 0 else None


def _two_free_ports() -> int:
    for _ in range(50):
        with socket.socket() as a:
            a.bind(("127.0.0.1", 0))
            port = a.getsockname()[1]
            with socket.socket() as b:
                try:
                    b.bind(("127.0.0.1", port + 1))
                except OSError:
                    continue
                return port
    raise RuntimeError("no two free ports in a row")


class OnSlurm(unittest.TestCase):
    state: Path
    env: dict[str, str]

    @classmethod
    def setUpClass(cls) -> None:
        reason = _missing()
        if reason:
            if os.environ.get("BUSCAR_REQUIRE_SLURM") == "1":
                raise AssertionError(f"BUSCAR_REQUIRE_SLURM=1 but {reason}")
            raise unittest.SkipTest(reason)
        cls.state = Path(tempfile.mkdtemp(prefix="grade-slurm-", dir="/tmp"))
        cls.env = dict(os.environ, SLURM_STATE_DIR=str(cls.state), BUSCAR_SLURM_PORT=str(_two_free_ports()),
                       PATH=os.environ.get("PATH", "") + SBIN)
        started = subprocess.run(["bash", str(CLUSTER_SH), "start"], env=cls.env, capture_output=True,
                                 text=True, timeout=180)
        if started.returncode != 0:
            cls.tearDownClass()
            raise AssertionError(f"cluster.sh start failed:\n{started.stdout}{started.stderr}")
        cls.env["SLURM_CONF"] = str(cls.state / "slurm.conf")

    @classmethod
    def tearDownClass(cls) -> None:
        subprocess.run(["bash", str(CLUSTER_SH), "stop"], env=cls.env, capture_output=True, timeout=180)
        shutil.rmtree(cls.state, ignore_errors=True)

    def test_class_on_the_cluster(self) -> None:
        tmp = Path(tempfile.mkdtemp(prefix="clase ñ ", dir=self.state))
        subs = make_class(tmp / "entregas", {"Muñoz Pérez, José.cpp": "// ok\n",
                                             "racy.cpp": "// fake: fail=no_race\n",
                                             "err.cpp": "// fake: status_timed=2\n",
                                             "two/a.cpp": "", "two/b.cpp": ""})
        out = tmp / "resultados"
        extra = [] if sandbox.available() else ["--no-sandbox"]

        def grade(log: Path) -> subprocess.CompletedProcess:
            return run_grade(subs, out, "--slurm", "--lang", "en", *extra,
                             env=dict(fake_env(log), **{k: self.env[k] for k in ("SLURM_CONF", "PATH")}))

        done = grade(tmp / "log1")
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)   # err.cpp's judge failed
        self.assertIn("Submitted to Slurm", done.stdout)
        rows = summary(out)
        self.assertEqual({n: r["passed"] for n, r in rows.items()},
                         {"Muñoz Pérez, José": "yes", "racy": "no", "err": "error", "two": "no"})
        self.assertEqual(rows["racy"]["no_race"], "fail")
        self.assertIn("the judge failed", rows["err"]["first_failure"])
        self.assertEqual(graded(tmp / "log1"), {"Muñoz Pérez, José.cpp", "racy.cpp", "err.cpp"})
        again = grade(tmp / "log2")
        self.assertEqual(again.returncode, 1)
        self.assertEqual(graded(tmp / "log2"), {"err.cpp"})

    def test_an_ordinary_user_grades_on_the_cluster_sandboxed(self) -> None:
        user = ordinary_user.ensure()
        reason = "no ordinary user" if user is None else ordinary_user.why_not(user, ROOT)
        if reason:
            if os.environ.get("BUSCAR_REQUIRE_SLURM") == "1":
                self.fail(reason)
            self.skipTest(reason)
        assert user is not None
        tmp = Path(tempfile.mkdtemp(prefix="clase de usuario ", dir="/tmp"))
        self.addCleanup(shutil.rmtree, tmp, ignore_errors=True)
        # A secret in the user's home, which every routine's runner tries to read.
        home = Path(user.pw_dir)
        secret = home / f".grade-slurm-secret-{os.getpid()}"
        secret.write_text("HOME-SECRET-7\n")
        os.chown(secret, user.pw_uid, user.pw_gid)
        self.addCleanup(secret.unlink)
        subs = make_class(tmp / "entregas", {
            "Muñoz.cpp": "// fake: runner=echo hello\n",
            "reads.cpp": f"// fake: runner=cat {secret}\n",
            "racy.cpp": "// fake: fail=no_race\n",
            "err.cpp": "// fake: status_timed=2\n"})
        out = tmp / "resultados"
        ordinary_user.give(user, tmp)

        def grade(log: str, *extra: str) -> subprocess.CompletedProcess:
            assert user is not None
            env = {"BUSCAR_GRADER_KIT": str(FAKE_KIT), "FAKE_KIT_LOG": str(tmp / log),
                   "SLURM_CONF": self.env["SLURM_CONF"]}
            argv = [*ordinary_user.command(user, env), ordinary_user.PYTHON, str(GRADE), str(subs),
                    "--out", str(out), "--slurm", "--lang", "en", *extra]
            return subprocess.run(argv, capture_output=True, text=True, timeout=600,
                                  stdin=subprocess.DEVNULL, cwd=tmp)

        done = grade("log1")
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)   # err.cpp's judge failed
        self.assertIn("Submitted to Slurm", done.stdout)
        self.assertNotIn("HOME-SECRET-7", done.stdout + done.stderr)
        rows = summary(out)
        self.assertEqual({n: r["passed"] for n, r in rows.items()},
                         {"Muñoz": "yes", "reads": "no", "racy": "no", "err": "error"})
        self.assertEqual(rows["reads"]["answers"], "fail")
        self.assertIn("the judge failed", rows["err"]["first_failure"])
        for folder, _, files in os.walk(out):
            for name in files:
                self.assertNotIn(b"HOME-SECRET-7", (Path(folder) / name).read_bytes(), name)
        # Every step ran sandboxed, on the cluster, as the user.
        self.assertTrue(all(r["prefix"] for r in records(tmp / "log1")))
        job = (out / ".slurm" / "job").read_text().strip()
        shown = subprocess.run(["scontrol", "--oneliner", "show", "job", job], capture_output=True, text=True,
                               env=self.env, timeout=60).stdout
        self.assertIn(f"UserId={user.pw_name}({user.pw_uid})", shown)
        self.assertEqual({(out / n / "results.json").stat().st_uid for n in rows}, {user.pw_uid})
        # Resume: only what did not finish goes again; --only: that routine alone (err's
        # row still says it was not graded to the end, hence status 1).
        self.assertEqual(grade("log2").returncode, 1)
        self.assertEqual(graded(tmp / "log2"), {"err.cpp"})
        self.assertEqual(grade("log3", "--only", "racy").returncode, 1)
        self.assertEqual(graded(tmp / "log3"), {"racy.cpp"})
        self.assertEqual(summary(out)["racy"]["no_race"], "fail")

    @unittest.skipIf(NO_KIT, NO_KIT or "")
    def test_real_judge_gives_the_same_verdicts_as_on_this_machine(self) -> None:
        tmp = Path(tempfile.mkdtemp(prefix="clase real ", dir=self.state))
        other = (ROOT / "tests" / "routines" / "other_buscar.cpp").read_text(encoding="utf-8")
        subs = make_class(tmp / "entregas", {
            "propia.cpp": own_routine(),
            "la última gana.cpp": "#define OTHER_FAULT 2\n" + other,
            "sin respaldo.cpp": "#define OTHER_FAULT 3\n" + other,
            "rota.cpp": "int f( {\n"})
        env = {k: v for k, v in self.env.items() if k not in ("BUSCAR_GRADER_KIT", "BUSCAR_SEED")}
        extra = ["--lang", "en", "--seed", "7"] + ([] if sandbox.available() else ["--no-sandbox"])
        verdicts = []
        places: list[list[str]] = [[], ["--slurm"]]
        for where in places:
            out = tmp / ("en Slurm" if where else "aquí")
            done = run_grade(subs, out, *extra, *where, env=env, timeout=3000)
            self.assertEqual(done.returncode, 0, done.stdout[-4000:] + done.stderr[-4000:])
            verdicts.append({n: [r["passed"]] + [r[c] for c in CRITERIA] for n, r in summary(out).items()})
        self.assertEqual(verdicts[0], verdicts[1])
        self.assertEqual({n: v[0] for n, v in verdicts[0].items()},
                         {"propia": "yes", "la última gana": "no", "sin respaldo": "no", "rota": "no"})


if __name__ == "__main__":
    unittest.main()
