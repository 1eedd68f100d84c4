#!/usr/bin/env python3
"""Builds the five release tables from their design shapes.

Each モード1/2 table is a shape (a relative weight per row) and one knob,
its depth: the weights of the shallow rows (release points up to 257) are
divided by the depth and those of the deep tail (rows from 1410 on)
multiplied by it before the table is scaled to 4096. A deeper table means
longer cycles between releases and so a lower payout; the zones and the body
keep their weights. Every row keeps at least MIN_WEIGHT so that a
1,000,000-game run draws each row with near certainty. The モード3 table is
shared by all settings and has no knob.

  design_tables.py write DIR [--m1s13 D] [--m2s13 D] [--m1s46 D] [--m2s46 D]
  design_tables.py tune --cli PATH [--target1 P] [--target6 P] [--seeds N]
  design_tables.py report --cli PATH [depths]

`write` with no depths writes the shipped tables (data/); the s4-6 tables
have their deep tail left alone by the knob. `tune` bisects the
depths with the command-line tool: settings 1 to 3 read the s1-3 tables, so
their depth is tuned on setting 1's payout, the s4-6 depth on setting 6's;
both then print the six settings' mean payouts (`report` only that).
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

TOTAL = 4096
MIN_WEIGHT = 48
SHALLOW_LAST = 257
DEEP_FIRST = 1410

ROWS_M1 = [(1, 1), (2, 33), (34, 65), (66, 97), (98, 129), (130, 193),
           (194, 257), (258, 385), (386, 513), (502, 565), (514, 641),
           (642, 769), (770, 897), (898, 1025), (902, 965), (1026, 1153),
           (1154, 1281), (1282, 1409), (1302, 1365), (1410, 1537),
           (1538, 1665), (1666, 1793), (1794, 1921)]
ROWS_M2 = [(1, 1), (2, 33), (34, 65), (66, 97), (98, 129), (130, 193),
           (194, 257), (258, 385), (386, 513), (402, 465), (541, 641),
           (642, 769), (770, 897), (802, 865), (898, 1025), (1026, 1153),
           (1154, 1281), (1202, 1265), (1282, 1409), (1410, 1537),
           (1538, 1665), (1666, 1793), (1794, 1921)]
ROWS_M3 = [(1, 1), (2, 33), (34, 65), (66, 97), (98, 129), (130, 193)]

# モード1: the long mode. Little weight up to 257, a broad body from 258 to
# 1281, its own zones at 502, 902 and 1302 and a ceiling row at 1794.
SHAPE_M1_S13 = [64, 96, 96, 80, 80, 128, 128, 192, 160, 576, 160, 192, 192,
                112, 576, 160, 160, 112, 512, 128, 128, 128, 192]
# モード2: the middle mode. More weight up to 513 and its zones at 402, 802
# and 1202; thin beyond 1281.
SHAPE_M2_S13 = [96, 192, 160, 160, 160, 256, 224, 256, 160, 480, 160, 160,
                128, 384, 112, 96, 96, 288, 64, 64, 64, 64, 96]
# High settings get their early releases from the machine itself (complete
# misses cut RT to 32, more モード3), so their tables hold almost nothing
# shallow and concentrate on 642..1281 and heavy zones, and rarely go to the
# ceiling. A table concentrated in the middle keeps 設定4 close to 設定6
# (a complete miss shortens a deep point far more than a middling one),
# which is what lets settings 4-6 stay above 1-3 with 設定6 near 115 %.
# The deep tail is not raised by the depth knob here (tail=False).
SHAPE_M1_S46 = [48, 64, 64, 48, 48, 96, 96, 160, 200, 900, 240, 320, 360,
                320, 1000, 320, 280, 160, 750, 128, 128, 128, 256]
SHAPE_M2_S46 = [64, 96, 96, 64, 64, 128, 128, 200, 200, 700, 240, 280, 280,
                700, 280, 240, 200, 500, 96, 96, 96, 96, 160]
# モード3: the chain mode, everything within 193. Most of its weight lies at
# 98..193: a shallower table makes モード3 so rich that the settings visiting it
# most (3 against 1, 6 against 4) draw too far ahead.
TABLE_M3 = [192, 256, 256, 384, 768, 2240]


def scale(shape, rows, depth, tail=True):
    """Integer weights summing to TOTAL, every one at least MIN_WEIGHT."""
    raw = [w / depth if last <= SHALLOW_LAST else
           w * depth if tail and first >= DEEP_FIRST else float(w)
           for w, (first, last) in zip(shape, rows)]
    fixed = {}
    while True:
        free = [i for i in range(len(raw)) if i not in fixed]
        budget = TOTAL - sum(fixed.values())
        total = sum(raw[i] for i in free)
        share = {i: raw[i] * budget / total for i in free}
        low = [i for i in free if share[i] < MIN_WEIGHT]
        if not low:
            break
        for i in low:
            fixed[i] = MIN_WEIGHT
    weights = dict(fixed)
    floors = {i: int(share[i]) for i in share}
    weights.update(floors)
    left = TOTAL - sum(weights.values())
    for i in sorted(share, key=lambda i: share[i] - floors[i], reverse=True)[:left]:
        weights[i] += 1
    return [weights[i] for i in range(len(raw))]


KNOBS = ("m1s13", "m2s13", "m1s46", "m2s46")
# From `tune --seeds 30 --target1 96.7 --target6 116.2`: 設定6 a little above
# 115 % keeps 設定4 clearly above 設定3 (see docs/machine.md).
SHIPPED = {"m1s13": 1.7974, "m2s13": 1.7974, "m1s46": 1.0062, "m2s46": 1.0062}


def tables(depth, m3=None):
    """The five tables for a depth per モード1/2 table (dict keyed by KNOBS)."""
    return {
        "m1s1-3.txt": (ROWS_M1, scale(SHAPE_M1_S13, ROWS_M1, depth["m1s13"])),
        "m1s4-6.txt": (ROWS_M1, scale(SHAPE_M1_S46, ROWS_M1, depth["m1s46"], False)),
        "m2s1-3.txt": (ROWS_M2, scale(SHAPE_M2_S13, ROWS_M2, depth["m2s13"])),
        "m2s4-6.txt": (ROWS_M2, scale(SHAPE_M2_S46, ROWS_M2, depth["m2s46"], False)),
        "m3s1-6.txt": (ROWS_M3, scale(m3 or TABLE_M3, ROWS_M3, 1.0)),
    }


def write(directory, depth, m3=None):
    os.makedirs(directory, exist_ok=True)
    for name, (rows, weights) in tables(depth, m3).items():
        assert sum(weights) == TOTAL and min(weights) > 0, name
        with open(os.path.join(directory, name), "w", newline="\n") as f:
            for (first, last), w in zip(rows, weights):
                f.write(f"{first},{last},{w}\n")


def state_text(setting, template):
    lines = template.splitlines()
    lines[0] = str(setting)
    return "\r\n".join(lines) + "\r\n"


def payout(cli, tables_dir, setting, seed, games, template):
    with tempfile.TemporaryDirectory() as d:
        for name in os.listdir(tables_dir):
            if name.startswith("m") and name.endswith(".txt"):
                shutil.copy(os.path.join(tables_dir, name), d)
        with open(os.path.join(d, "varnokcfg.txt"), "w", newline="") as f:
            f.write(state_text(setting, template))
        out = subprocess.run([cli, "--dir", d, "--seed", str(seed), "--normal",
                              str(games), "--fast", "--no-save"],
                             check=True, capture_output=True).stdout
        m = re.search(rb"OUT/IN: ([0-9.]+)%", out)
        return float(m.group(1))


def mean_payout(args, depth, setting, template):
    with tempfile.TemporaryDirectory() as d:
        write(d, depth, args.m3)
        seeds = [args.first_seed + i for i in range(args.seeds)]
        with ThreadPoolExecutor(args.jobs) as pool:
            values = list(pool.map(
                lambda s: payout(args.cli, d, setting, s, args.games, template),
                seeds))
    return statistics.mean(values)


def bisect(measure, target, lo, hi, steps):
    """Depth at which measure(depth) meets target; payout falls with depth."""
    for _ in range(steps):
        mid = (lo * hi) ** 0.5
        value = measure(mid)
        print(f"  depth {mid:.4f}: {value:.2f}%", file=sys.stderr)
        if value > target:
            lo = mid
        else:
            hi = mid
    return (lo * hi) ** 0.5


def main():
    p = argparse.ArgumentParser(description=__doc__,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("cmd", choices=("write", "tune", "report"))
    p.add_argument("dir", nargs="?", help="where write puts the tables")
    for k in KNOBS:
        p.add_argument(f"--{k}", type=float, default=SHIPPED[k])
    p.add_argument("--ratio13", type=float, default=1.0,
                   help="tune: モード2 depth over モード1 depth, settings 1-3")
    p.add_argument("--ratio46", type=float, default=1.0,
                   help="tune: モード2 depth over モード1 depth, settings 4-6")
    p.add_argument("--m3", type=lambda t: [float(x) for x in t.split(",")],
                   help="try another モード3 shape (six relative weights)")
    p.add_argument("--cli")
    p.add_argument("--state", default=os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "data", "varnokcfg.txt"))
    p.add_argument("--seeds", type=int, default=15)
    p.add_argument("--first-seed", type=int, default=1000)
    p.add_argument("--games", type=int, default=10_000_000)
    p.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    p.add_argument("--target1", type=float, default=97.0)
    p.add_argument("--target6", type=float, default=115.0)
    p.add_argument("--steps", type=int, default=10)
    args = p.parse_args()
    depth = {k: getattr(args, k) for k in KNOBS}
    if args.cmd == "write":
        write(args.dir, depth, args.m3)
        return
    with open(args.state, newline="") as f:
        template = f.read().replace("\r\n", "\n")
    if args.cmd == "tune":
        def with13(d):
            return dict(depth, m1s13=d, m2s13=d * args.ratio13)

        def with46(d):
            return dict(depth, m1s46=d, m2s46=d * args.ratio46)

        print("setting 1:", file=sys.stderr)
        d13 = bisect(lambda d: mean_payout(args, with13(d), 0, template),
                     args.target1, 0.05, 50.0, args.steps)
        depth = with13(d13)
        print("setting 6:", file=sys.stderr)
        d46 = bisect(lambda d: mean_payout(args, with46(d), 5, template),
                     args.target6, 0.05, 50.0, args.steps)
        depth = with46(d46)
        print(" ".join(f"--{k} {depth[k]:.4f}" for k in KNOBS))
    for setting in range(6):
        print(f"設定{setting + 1}: {mean_payout(args, depth, setting, template):.2f}%")


if __name__ == "__main__":
    main()
