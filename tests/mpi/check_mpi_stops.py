#!/usr/bin/env python3
"""varnoksim-mpi's outputs and stops.

usage: check_mpi_stops.py MPIRUN VARNOKSIM_MPI TABLE_DIR STATE_FILE

An output named like a working file (the state, a table, the log, a link to
one), like the journal or like another output is refused by process 0 with
exit 2 before anything is played, and nothing changes. Ctrl+C on mpirun (it
sends SIGTERM to every process) stops the run as the tool's first Ctrl+C
does: what finished is merged, printed and written with "aborted": true, and
process 0 says it stopped; a run that had finished is not said to be cut.
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
from checks import check, scratch, verdict  # noqa: E402


def contents(d):
    out = {}
    for name in sorted(os.listdir(d)):
        p = os.path.join(d, name)
        with open(p, "rb") as f:
            out[name] = f.read()
    return out


def main():
    mpirun, mpi, fixture, state = sys.argv[1], os.path.abspath(sys.argv[2]), sys.argv[3], sys.argv[4]
    launch = [mpirun, "--allow-run-as-root", "--oversubscribe", "-n"]
    with scratch("varnok-mpi-stops-") as work:
        d = os.path.join(work, "D")
        shutil.copytree(fixture, d)
        shutil.copy(state, os.path.join(d, "varnokcfg.txt"))
        with open(os.path.join(d, "varnoklog.txt"), "wb") as f:
            f.write(b"an old log\r\n")
        os.symlink("m1s1-3.txt", os.path.join(d, "table.lnk"))
        j = lambda name: os.path.join(work, name)
        run_args = ["--dir", d, "--seed", "3", "--normal", "4000000", "--fast", "--copies", "4"]
        refusals = [
            ("--json on the state", ["--json", os.path.join(d, "varnokcfg.txt")], "varnokcfg.txt です"),
            ("--csv on a table's link", ["--csv", os.path.join(d, "table.lnk")], "m1s1-3.txt です"),
            ("--json on the log", ["--json", os.path.join(d, "varnoklog.txt")], "varnoklog.txt です"),
            ("--json on the journal", ["--journal", j("r.journal"), "--json", j("r.journal")], "--journal のファイル"),
            ("--json and --csv one file", ["--json", j("x"), "--csv", j("x")], "同じファイル"),
            ("--journal on the log", ["--journal", os.path.join(d, "varnoklog.txt")], "varnoklog.txt です"),
        ]
        for what, extra, says in refusals:
            before = contents(d)
            r = subprocess.run(launch + ["2", mpi] + run_args + extra, cwd=work, capture_output=True, timeout=120)
            err = r.stderr.decode("utf-8", "replace")
            check(r.returncode == 2, "%s: exit 2 (%d: %s)" % (what, r.returncode, err))
            check(says in err, "%s: says why (%s)" % (what, err))
            check(contents(d) == before, "%s: the working directory is unchanged" % what)
            check(not os.path.exists(j("x")) and not os.path.exists(j("r.journal")), "%s: nothing written" % what)

        # Ctrl+C on mpirun while the copies play.
        out = j("stopped.json")
        p = subprocess.Popen(launch + ["3", mpi, "--dir", d, "--seed", "7", "--hyena", "1", "--sims", "4000000",
                                       "--fast", "--copies", "64", "--json", out],
                             cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        time.sleep(3)
        p.send_signal(signal.SIGINT)
        stdout, stderr = p.communicate(timeout=120)
        said = stderr.decode("utf-8", "replace")
        check("中止しました" in said, "Ctrl+C: process 0 says it stopped (%s)" % said)
        check("打ち切りました" not in said, "Ctrl+C: not said to be cut off unsaved (%s)" % said)
        check(b"OUT/IN" in stdout or "OUT/IN" in said, "Ctrl+C: the finished copies are reported")
        if os.path.exists(out):
            with open(out, encoding="utf-8") as f:
                doc = json.load(f)
            check(all(r.get("aborted") for r in doc["runs"]), "Ctrl+C: the JSON says the run was stopped")
        else:
            check(False, "Ctrl+C: the JSON is written")
    return verdict("varnoksim-mpi: outputs refused before playing; Ctrl+C stops, writes and says so")


if __name__ == "__main__":
    sys.exit(main())
