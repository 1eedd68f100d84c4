#!/usr/bin/env python3
"""varnoksim-mpi against varnoksim-cli on this machine.

usage: check_mpi.py MPIRUN VARNOKSIM_MPI VARNOKSIM_CLI TABLE_DIR STATE_FILE

The same sharded runs, sweep and day run played by 3 or 4 MPI processes and by the
tool's threads print the same bytes and write the same JSON and CSV but for
the fields that say who played them (program, threads, ranks) and how long
it took (a run's CSV names none of them and agrees byte for byte; the
provenance names the package, VarnokSIM and its version, not the binary); a process killed halfway ends the run with a message, and the same
command with the same journal then prints what an uninterrupted run prints.
"""
import csv
import io
import json
import os
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
from checks import check, scratch, verdict  # noqa: E402

PLACEMENT = ("program", "threads", "ranks", "elapsed_seconds")


def run(cmd, cwd):
    return subprocess.run(cmd, cwd=cwd, capture_output=True, timeout=600)


def without_placement(path):
    """The JSON's bytes but for the lines of the placement fields (the
    writer puts every field on a line of its own); it must parse, too."""
    with open(path, "rb") as f:
        text = f.read()
    json.loads(text)
    keys = tuple(('"%s": ' % k).encode() for k in PLACEMENT)
    return [line for line in text.split(b"\n") if not line.strip().startswith(keys)]


def csv_without_placement(path):
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.DictReader(f))
    for r in rows:
        r.pop("threads", None)
        r.pop("elapsed_seconds", None)
    return rows


def main():
    mpirun, mpi, cli, fixture, state = sys.argv[1], os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3]), sys.argv[4], sys.argv[5]
    # Root in CI; more processes than cores on a small runner.
    launch = [mpirun, "--allow-run-as-root", "--oversubscribe", "-n"]
    with scratch("varnok-mpi-") as work:
        d = os.path.join(work, "D")
        shutil.copytree(fixture, d)
        shutil.copy(state, os.path.join(d, "varnokcfg.txt"))

        def same(what, n, mpi_args, cli_args, files):
            m = run(launch + [str(n), mpi] + mpi_args, work)
            c = run([cli] + cli_args, work)
            check(m.returncode == 0, "%s: mpirun exit 0 (%s)" % (what, m.stderr.decode("utf-8", "replace")))
            check(c.returncode == 0, "%s: tool exit 0 (%s)" % (what, c.stderr.decode("utf-8", "replace")))
            check(len(m.stdout) > 0 and m.stdout == c.stdout, "%s: the same stdout" % what)
            for a, b, *exact in files:
                if exact:
                    # A run's CSV names no placement: every byte agrees, the
                    # provenance of every row included.
                    with open(a, "rb") as fa, open(b, "rb") as fb:
                        check(fa.read() == fb.read(), "%s: the same CSV bytes" % what)
                elif a.endswith(".csv"):
                    check(csv_without_placement(a) == csv_without_placement(b), "%s: the same CSV rows" % what)
                else:
                    ja, jb = without_placement(a), without_placement(b)
                    check(ja == jb, "%s: the same JSON bytes but for placement and time" % what)
            return m

        j = lambda name: os.path.join(work, name)
        m = same("hyena", 4,
                 ["--dir", d, "--seed", "7", "--hyena", "1", "--sims", "20000", "--fast", "--copies", "64",
                  "--json", j("a.json"), "--csv", j("a.csv")],
                 ["--dir", d, "--seed", "7", "--hyena", "1", "--sims", "20000", "--fast", "--copies", "64",
                  "--threads", "3", "--json", j("b.json"), "--csv", j("b.csv")],
                 [(j("a.json"), j("b.json")), (j("a.csv"), j("b.csv"), "bytes")])
        check("4 プロセス（各 1 スレッド）" in m.stderr.decode("utf-8", "replace"), "hyena: says it played on 4 processes")
        with open(j("a.json"), encoding="utf-8") as f:
            doc = json.load(f)
        check(doc.get("ranks") == 4 and doc.get("program") == "varnoksim-mpi", "hyena: JSON names the processes")
        check(doc.get("software") == "VarnokSIM" and doc.get("seed") == 7 and doc.get("format") == "run",
              "hyena: JSON names the package, the seed and the layout")
        same("normal", 3,
             ["--dir", d, "--seed", "11", "--normal", "3000000", "--fast", "--copies", "12", "--runs", "2",
              "--threads", "2", "--json", j("c.json")],
             ["--dir", d, "--seed", "11", "--normal", "3000000", "--fast", "--copies", "12", "--runs", "2",
              "--json", j("d.json")],
             [(j("c.json"), j("d.json"))])
        grid = ["--dir", d, "--seed", "5", "--settings", "1,6", "--starts", "0:200:100", "--window", "50",
                "--sims", "40", "--no-chart"]
        same("sweep", 4, ["sweep"] + grid + ["--out", j("m")], ["sweep"] + grid + ["--threads", "2", "--out", j("t")],
             [(j("m.json"), j("t.json")), (j("m.csv"), j("t.csv"))])
        days = ["days", "--dir", d, "--seed", "13", "--settings", "1,6", "--days", "150", "--games", "4000",
                "--win", "2000", "--loss", "1500"]
        same("days", 3, days + ["--threads", "2", "--json", j("e.json"), "--csv", j("e.csv")],
             days + ["--threads", "3", "--json", j("f.json"), "--csv", j("f.csv")],
             [(j("e.json"), j("f.json")), (j("e.csv"), j("f.csv"))])

        # A process killed halfway, then the same command with the journal.
        journal = j("run.journal")
        args = ["--dir", d, "--seed", "7", "--hyena", "1", "--sims", "320000", "--fast", "--copies", "64"]
        whole = run([cli] + args + ["--threads", "4"], work)
        check(whole.returncode == 0, "journal: the uninterrupted run")
        p = subprocess.Popen(launch + ["4", mpi] + args + ["--journal", journal], cwd=work,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        victim = None
        deadline = time.time() + 300
        while victim is None and time.time() < deadline and p.poll() is None:
            victim = rank_pid(journal, 2)
        killed = False
        while victim and time.time() < deadline and p.poll() is None:
            with open(journal, encoding="utf-8") if os.path.exists(journal) else io.StringIO() as f:
                if f.read().count("\ntask ") >= 8:
                    os.kill(victim, signal.SIGKILL)
                    killed = True
                    break
            time.sleep(0.002)
        check(killed, "journal: process 2 killed while the run went on")
        out, err = p.communicate(timeout=120)
        check(p.returncode != 0, "journal: the killed run fails")
        # Process 0's own line when mpirun still forwards its stderr, and
        # mpirun's, which names the process and the signal, in any case.
        said = err.decode("utf-8", "replace")
        check("実行を打ち切りました" in said or "exited on signal 9" in said, "journal: the run says it was cut off")
        with open(journal, encoding="utf-8") as f:
            recorded = f.read().count("\ntask ")
        check(recorded < 64, "journal: the run was killed before its end (%d copies recorded)" % recorded)
        again = run(launch + ["3", mpi] + args + ["--journal", journal], work)
        check(again.returncode == 0, "journal: the resumed run ends (%s)" % again.stderr.decode("utf-8", "replace"))
        check(again.stdout == whole.stdout, "journal: resumed bytes equal the uninterrupted run's")
        refused = run(launch + ["2", mpi] + args[:-1] + ["32", "--journal", journal], work)
        check(refused.returncode == 2, "journal: another copy count is refused with exit 2")
        check("は別の実行のものです" in refused.stderr.decode("utf-8", "replace"), "journal: says it is another run's")

        bad = run(launch + ["2", mpi, "--dir", d, "--copies", "0"], work)
        check(bad.returncode == 2, "a bad argument: exit 2 from every process")
        said = [l for l in bad.stderr.decode("utf-8", "replace").splitlines() if l.startswith("varnoksim-mpi")]
        check(len(said) == 1 and "--help" in said[0], "a bad argument: one line naming --help (%s)" % said)
        helped = run(launch + ["2", mpi, "--help"], work)
        check(helped.returncode == 0 and b"--copies" in helped.stdout and b"--journal" in helped.stdout,
              "--help lists --copies and --journal")
    return verdict("varnoksim-mpi: same bytes as varnoksim-cli; killed and resumed runs agree")


def rank_pid(marker, rank):
    """The process of the given MPI rank whose command line holds marker."""
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                cmd = f.read()
            if marker.encode() not in cmd or b"mpirun" in cmd:
                continue
            with open("/proc/%s/environ" % pid, "rb") as f:
                env = f.read().split(b"\0")
        except OSError:
            continue
        if ("OMPI_COMM_WORLD_RANK=%d" % rank).encode() in env:
            return int(pid)
    return None


if __name__ == "__main__":
    sys.exit(main())
