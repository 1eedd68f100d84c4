#!/usr/bin/env python3
"""Wall time of one fast hyena run and one sweep played by varnoksim-cli
threads, by varnoksim-mpi processes of one thread and by mixes of the two,
on this machine, with the load average before each run.

usage: python3 tools/mpi_scaling.py [BUILD_DIR] [--rounds N] [--quick]

Every configuration plays the same copies (hyena: --copies 256) or the same
sweep chunks, so they all print the same bytes (checked); speed-up and
efficiency are against one thread of varnoksim-cli. The tables are printed
and written, with the machine, the date and the command, to
bench/results/MACHINE-DATE-mpi-scaling.md (tools/results_file.sh).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RESULTS_FILE = os.path.join(ROOT, "tools", "results_file.sh")


def results(*args):
    return subprocess.run(["bash", RESULTS_FILE] + list(args), check=True, capture_output=True,
                          text=True).stdout.rstrip("\n")


def main():
    args = sys.argv[1:]
    rounds = 1
    quick = "--quick" in args
    if "--rounds" in args:
        rounds = int(args[args.index("--rounds") + 1])
        del args[args.index("--rounds"):args.index("--rounds") + 2]
    args = [a for a in args if a != "--quick"]
    build = os.path.abspath(args[0]) if args else os.path.join(ROOT, "build")
    cli, mpi = os.path.join(build, "varnoksim-cli"), os.path.join(build, "varnoksim-mpi")
    mpirun = shutil.which("mpirun")
    if not (os.path.exists(mpi) and mpirun):
        sys.exit("mpi_scaling: needs build/varnoksim-mpi and mpirun (bash tools/setup.sh --test, then tools/build.sh)")
    work = tempfile.mkdtemp(prefix="varnok-scaling-")
    d = os.path.join(work, "D")
    shutil.copytree(os.path.join(ROOT, "data"), d)
    sims = "40000" if quick else "400000"
    jobs = {
        "hyena": ["--dir", d, "--seed", "1", "--hyena", "1", "--sims", sims, "--fast", "--copies", "256"],
        "sweep": ["sweep", "--dir", d, "--seed", "1", "--settings", "1,6", "--starts", "0:1800:200", "--window",
                  "100", "--sims", "600" if quick else "2000", "--no-chart", "--out", os.path.join(work, "sw")],
    }
    header = results("header", " ".join(["python3", "tools/mpi_scaling.py"] + sys.argv[1:]))
    lines = []

    def out(line=""):
        print(line)
        sys.stdout.flush()
        lines.append(line)

    configs = [("threads", 1, n) for n in (1, 2, 4, 8, 16)] + [("ranks", n, 1) for n in (1, 2, 4, 8, 16)] + \
              [("ranks", 2, 8), ("ranks", 4, 4), ("ranks", 8, 2)]
    try:
        for name, job in jobs.items():
            out()
            out("%s: `%s`" % (name, " ".join(a.replace(work + os.sep, "") for a in job)))
            out()
            out("| played by | processes × threads | seconds | speed-up | efficiency | load before |")
            out("|---|---:|---:|---:|---:|---:|")
            base, first = None, None
            for kind, ranks, threads in configs:
                if kind == "threads":
                    cmd = [cli] + job[:1] + job[1:] if job[0] == "sweep" else [cli] + job
                    cmd = cmd + ["--threads", str(threads)]
                else:
                    cmd = [mpirun, "--allow-run-as-root", "--oversubscribe", "--bind-to", "none", "-n", str(ranks),
                           mpi] + job + ["--threads", str(threads)]
                best = None
                for _ in range(rounds):
                    load = os.getloadavg()[0]
                    t0 = time.monotonic()
                    p = subprocess.run(cmd, capture_output=True, cwd=work)
                    secs = time.monotonic() - t0
                    if p.returncode != 0:
                        sys.exit("failed: %s\n%s" % (" ".join(cmd), p.stderr.decode("utf-8", "replace")))
                    if first is None:
                        first = p.stdout
                    elif p.stdout != first:
                        sys.exit("different bytes from %s" % " ".join(cmd))
                    if best is None or secs < best[0]:
                        best = (secs, load)
                if base is None:
                    base = best[0]
                n = ranks * threads
                label = "varnoksim-cli --threads" if kind == "threads" else "varnoksim-mpi"
                out("| %s | %d × %d | %.2f | %.2f | %.0f %% | %.1f |" %
                    (label, ranks, threads, best[0], base / best[0], 100 * base / best[0] / n, best[1]))
        path = results("path", "mpi-scaling")
        with open(path, "w", encoding="utf-8") as f:
            f.write("# tools/mpi_scaling.py\n\n%s\n- rounds: best of %d%s\n" % (header, rounds, ", quick" if quick else ""))
            f.write("\n".join(lines) + "\n")
        print("\nmpi_scaling: written to %s" % path)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
