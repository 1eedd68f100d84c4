#!/usr/bin/env python3
"""The machine-readable files of varnoksim-cli read back with real parsers.

usage: check_outputs.py VARNOKSIM_CLI TABLE_DIR STATE_FILE

Runs a small sweep, a day run and two --json runs in a temporary working directory laid
with the tables of TABLE_DIR and the state file STATE_FILE, then reads the CSV with csv.DictReader, the JSON with json.load
and the SVG with an XML parser, and checks that the files agree with one
another and carry the seed, threads, options and elapsed time.
"""
import csv
import json
import os
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
from checks import check, scratch, verdict  # noqa: E402


PROVENANCE_CSV = ("software", "version", "format", "format_version", "seed", "table_checksums", "start_cfgSetting",
                  "start_cfgMode", "start_cfgRt")


# The guess's went to 3 when it gained the take-over value at --start.
FORMAT_VERSIONS = {"run": 2, "sweep": 2, "guess": 3, "calibration": 2}


def check_provenance_json(doc, fmt, seed, what):
    """The block every JSON opens with: the package, its release, the
    layout, the seed, the tables and the machine played from."""
    check(doc.get("software") == "VarnokSIM" and doc.get("version"), "%s: names VarnokSIM and its version" % what)
    version = FORMAT_VERSIONS[fmt]
    check(doc.get("format") == fmt and doc.get("format_version") == version, "%s: format %s, version %d" % (what, fmt, version))
    check(doc.get("seed") == seed, "%s: seed %d" % (what, seed))
    sums = doc.get("table_checksums", {})
    check(len([k for k in sums if k.endswith(".txt")]) == 5 and all(len(sums[k]) == 16 for k in sums if k.endswith(".txt")),
          "%s: five table fingerprints" % what)
    check("cfgSetting" in doc.get("starting_machine", {}) and "cfgMode" in doc["starting_machine"],
          "%s: the starting machine" % what)
    return sums


def check_provenance_csv(rows, doc, what):
    """Each CSV row carries the same block as its JSON, read by a plain CSV reader."""
    want = "%s=" % "m1s1-3.txt"
    for row in rows:
        check(all(k in row for k in PROVENANCE_CSV), "%s: provenance columns" % what)
        check(row.get("software") == doc["software"] and row.get("version") == doc["version"], "%s: release" % what)
        check(row.get("format") == doc["format"] and row.get("format_version") == "2", "%s: format" % what)
        check(row.get("seed") == str(doc["seed"]), "%s: the run's seed on every row" % what)
        check(row.get("table_checksums", "").startswith(want + doc["table_checksums"]["m1s1-3.txt"]),
              "%s: fingerprints agree with the JSON" % what)
        check(row.get("start_cfgSetting") == str(doc["starting_machine"]["cfgSetting"]), "%s: starting machine" % what)


def run(cli, args, cwd):
    p = subprocess.run([cli] + args, cwd=cwd, capture_output=True)
    if p.returncode != 0:
        print(p.stderr.decode("utf-8", "replace"))
    check(p.returncode == 0, "exit status 0 for %s" % " ".join(args))
    return p


def main():
    cli, fixture, state = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
    with scratch("varnok-outputs-") as work:
        for name in os.listdir(fixture):
            shutil.copy(os.path.join(fixture, name), work)
        shutil.copy(state, os.path.join(work, "varnokcfg.txt"))
        chart = os.path.exists(os.path.join(os.path.dirname(cli), "varnoksim-chart"))

        # A sweep of 2 settings x 3 start games.
        args = ["sweep", "--dir", work, "--seed", "31", "--settings", "1,6", "--starts", "0:200:100",
                "--window", "60", "--sims", "40", "--threads", "3", "--out", os.path.join(work, "sw")]
        if not chart:
            args.append("--no-chart")
        p = run(cli, args, work)
        table = p.stdout.decode("utf-8").splitlines()
        check(len(table) == 7, "table has a header and 6 rows")

        with open(os.path.join(work, "sw.csv"), newline="", encoding="utf-8") as f:
            rows = list(csv.DictReader(f))
        with open(os.path.join(work, "sw.json"), encoding="utf-8") as f:
            doc = json.load(f)
        check(len(rows) == 6, "6 CSV rows")
        check(len(doc["points"]) == 6, "6 JSON points")
        for key in ("seed", "threads", "elapsed_seconds", "options"):
            check(key in doc, "sweep JSON has " + key)
        check(doc["seed"] == 31 and doc["threads"] == 3, "sweep JSON seed and threads")
        check_provenance_json(doc, "sweep", 31, "sweep JSON")
        check_provenance_csv(rows, doc, "sweep CSV")
        check(doc["options"]["settings"] == [1, 6] and doc["options"]["starts"] == [0, 100, 200],
              "sweep JSON options")
        for row, point in zip(rows, doc["points"]):
            check(row["seed"] == "31" and row["threads"] == "3", "CSV row carries seed and threads")
            check(float(row["elapsed_seconds"]) >= 0, "CSV row carries elapsed time")
            check(row["settings"] == "1,6" and row["starts"] == "0:200:100", "CSV row carries options")
            for key in ("setting", "start_game", "end_game", "simulations", "games", "coins_in", "coins_out"):
                check(int(row[key]) == point[key], "CSV and JSON agree on " + key)
            check(int(row["end_game"]) == int(row["start_game"]) + 60, "end game is start + window")
            check(int(row["simulations"]) == 40, "40 simulations a point")
            pct = float(row["payout_percent"])
            check(abs(pct - 100.0 * point["coins_out"] / point["coins_in"]) < 1e-9, "payout is OUT/IN")
            check(float(row["ci95_low"]) <= pct <= float(row["ci95_high"]), "interval holds the payout")
            check(abs(float(row["ci95_low"]) - point["ci95_low"]) < 1e-9, "CSV and JSON agree on the interval")
        if chart:
            with open(os.path.join(work, "sw.png"), "rb") as f:
                check(f.read(8) == b"\x89PNG\r\n\x1a\n", "PNG signature")
            root = ET.parse(os.path.join(work, "sw.svg")).getroot()
            check(root.tag.endswith("svg"), "SVG root element")

        # A day run of 2 settings x 30 days with its chart.
        days = os.path.join(work, "days")
        args = ["days", "--dir", work, "--seed", "8", "--settings", "2,5", "--days", "30", "--games", "3000",
                "--loss", "1200", "--threads", "2", "--json", days + ".json", "--csv", days + ".csv"]
        if chart:
            args += ["--chart", days]
        run(cli, args, work)
        with open(days + ".csv", newline="", encoding="utf-8") as f:
            rows = list(csv.DictReader(f))
        with open(days + ".json", encoding="utf-8") as f:
            d = json.load(f)
        check(d["kind"] == "days" and d["days"] == 30 and d["games"] == 3000 and d["loss"] == 1200, "days JSON header")
        check(len(rows) == 60 and [s["setting"] for s in d["settings"]] == [2, 5], "a CSV row a day, two settings")
        for s in d["settings"]:
            mine = [r for r in rows if int(r["setting"]) == s["setting"]]
            diffs = sorted(int(r["coin_diff"]) for r in mine)
            check(s["coin_diff"]["p50"] == diffs[14] and s["coin_diff"]["p95"] == diffs[28], "days median and 95%")
            check(s["win_percent"] == 100.0 * sum(1 for v in diffs if v > 0) / 30, "勝率 from the rows")
            check(sum(s["ends"].values()) == 30 and s["ends"]["loss"] == sum(1 for r in mine if r["end"] == "loss"),
                  "every day ended by one rule")
            check(all(int(r["coins_bought"]) >= max(0, -int(r["coin_diff"])) for r in mine), "bought covers the loss")
            check(s["money"]["units"] == 30 and s["needed_yen"] == 20 * s["coins_bought"]["p95"], "days money")
            check([p["games"] for p in s["fan"]] == [1024, 2048, 3000], "fan every 1024 games and at the end")
            check(all(p["p5"] <= p["p25"] <= p["p50"] <= p["p75"] <= p["p95"] for p in s["fan"]), "fan bands ordered")
            check(s["fan"][-1]["p50"] == s["coin_diff"]["p50"], "the fan ends at the day's 差枚")
        if chart:
            with open(days + ".png", "rb") as f:
                check(f.read(8) == b"\x89PNG\r\n\x1a\n", "days PNG signature")
            check(ET.parse(days + ".svg").getroot().tag.endswith("svg"), "days SVG root element")

        # --json on a plain normal run and on a sharded hyena run.
        normal = os.path.join(work, "normal.json")
        run(cli, ["--dir", work, "--seed", "5", "--normal", "200000", "--fast", "--json", normal, "--csv",
                  os.path.join(work, "normal.csv"), "--no-save"], work)
        with open(normal, encoding="utf-8") as f:
            n = json.load(f)
        r = n["runs"][0]
        check_provenance_json(n, "run", 5, "normal JSON")
        with open(os.path.join(work, "normal.csv"), newline="", encoding="utf-8") as f:
            nrows = list(csv.DictReader(f))
        check_provenance_csv(nrows, n, "normal CSV")
        c = r["counters"]
        check(len(nrows) == 1 and int(nrows[0]["big_count"]) == c["cfgBigCount"] and
              int(nrows[0]["reg_count"]) == c["cfgRegCount"] and
              int(nrows[0]["full_miss_count"]) == c["cfgFullMissCount"], "normal CSV: the press's own counts")
        check(n["seed"] == 5 and n["threads"] == 1 and n["elapsed_seconds"] >= 0, "normal JSON header")
        check(r["kind"] == "normal" and r["games"] == 200000, "normal JSON run")
        check(r["counters"]["cfgGames"] == 200000 and len(r["counters"]["cfgRtHistM1"]) == 23, "normal counters")
        check(r["interval"]["unit"] == "batch" and r["interval"]["low"] <= r["payout_percent"], "normal interval")
        check(abs(r["ratios"]["payout_percent"] - 100.0 * r["coins_out"] / r["coins_in"]) < 1e-9, "normal ratio")

        hyena = os.path.join(work, "hyena.json")
        run(cli, ["--dir", work, "--seed", "6", "--hyena", "0", "--start", "100", "--end", "160", "--sims", "300",
                  "--fast", "--threads", "4", "--copies", "4", "--runs", "2", "--json", hyena, "--csv",
                  os.path.join(work, "hyena.csv")], work)
        with open(hyena, encoding="utf-8") as f:
            h = json.load(f)
        r = h["runs"][0]
        check_provenance_json(h, "run", 6, "hyena JSON")
        with open(os.path.join(work, "hyena.csv"), newline="", encoding="utf-8") as f:
            hrows = list(csv.DictReader(f))
        check_provenance_csv(hrows, h, "hyena CSV")
        # Per press a run row (no copy, no copy seed) and its four copies with theirs.
        check([row["copy"] for row in hrows] == ["", "0", "1", "2", "3"] * 2, "hyena CSV: run and copy rows")
        for press in (0, 1):
            rows5 = hrows[5 * press:5 * press + 5]
            check(rows5[0]["copy_seed"] == "" and [int(x["copy_seed"]) for x in rows5[1:]] == h["shard_seeds"],
                  "hyena CSV: each copy's seed, none on the run row")
            for key, slot in (("big_count", "cfgBigCount"), ("reg_count", "cfgRegCount"),
                              ("full_miss_count", "cfgFullMissCount"), ("games", "cfgGames")):
                check(int(rows5[0][key]) == sum(int(x[key]) for x in rows5[1:]) == h["runs"][press]["counters"][slot],
                      "hyena CSV press %d: %s sums over the copies" % (press + 1, key))
        check(h["threads"] == 4 and h["copies"] == 4 and len(h["shard_seeds"]) == 4 and h["sharded"],
              "hyena JSON header")
        check(r["simulations"] == 300 and sum(s["simulations"] for s in r["shards"]) == 300, "shard shares")
        check(sum(s["coins_in"] for s in r["shards"]) == r["coins_in"] == r["counters"]["cfgCoinsIn"], "IN sums")
        check(sum(s["coins_out"] for s in r["shards"]) == r["coins_out"], "OUT sums")
        check(r["interval"]["units"] == 300, "one interval unit per simulation")

        # A sharded normal run's second press: each copy goes on from its own
        # first, so the run row's counts are its copies' own summed, and they
        # agree with the rates (games per bonus) the same press reports.
        ncsv = os.path.join(work, "normal2.csv")
        run(cli, ["--dir", work, "--seed", "13", "--normal", "300000", "--fast", "--copies", "3", "--runs", "2",
                  "--csv", ncsv], work)
        with open(ncsv, newline="", encoding="utf-8") as f:
            n2 = list(csv.DictReader(f))
        check([row["copy"] for row in n2] == ["", "0", "1", "2"] * 2, "normal CSV, 2 presses: run and copy rows")
        for row in n2:
            for count, per in (("big_count", "big_games_per"), ("reg_count", "reg_games_per")):
                check(abs(int(row["games"]) / float(row[per]) - int(row[count])) < 1e-6 * int(row[count]),
                      "normal CSV: %s agrees with %s (run %s, copy %r)" % (count, per, row["run"], row["copy"]))
        for press in (0, 1):
            rows4 = n2[4 * press:4 * press + 4]
            for key in ("big_count", "reg_count", "full_miss_count", "games"):
                check(int(rows4[0][key]) == sum(int(x[key]) for x in rows4[1:]),
                      "normal CSV press %d: %s sums over the copies" % (press + 1, key))

        # A sharded normal run has its convergence too: point i holds batch i of
        # every copy; the last, short batches end at the run's own figures. The
        # first copy plays one game more, so it alone has a last batch of one game.
        for games, copies in ((200000, 4), (3 * 16384 * 4 + 1, 3)):
            sharded = os.path.join(work, "sharded.json")
            run(cli, ["--dir", work, "--seed", "12", "--normal", str(games), "--fast", "--copies", str(copies),
                      "--json", sharded], work)
            with open(sharded, encoding="utf-8") as f:
                s = json.load(f)
            r = s["runs"][0]
            conv = r["convergence"]
            what = "sharded convergence (%d G, %d copies)" % (games, copies)
            check(len(conv) >= 4, what + ": points")
            check(conv[0]["games"] == copies * r["interval"]["games_per_batch"], what + ": first point one batch a copy")
            check(all(a["games"] < b["games"] for a, b in zip(conv, conv[1:])), what + ": games rise")
            check(conv[-1]["games"] == r["games"] == games, what + ": last point at the run's games")
            check(conv[-1]["payout_percent"] == r["payout_percent"] and conv[-1]["low"] == r["interval"]["low"] and
                  conv[-1]["high"] == r["interval"]["high"], what + ": last point is the run's interval")
            if chart:
                p = subprocess.run([os.path.join(os.path.dirname(cli), "varnoksim-chart"), sharded,
                                    os.path.join(work, "conv.png"), os.path.join(work, "conv.svg")],
                                   capture_output=True)
                check(p.returncode == 0, what + ": the chart program draws it (%s)" % p.stderr.decode("utf-8", "replace"))

        # The setting guess and its calibration name what made them too.
        guess = os.path.join(work, "guess.json")
        run(cli, ["guess", "--dir", work, "--games", "3000", "--big", "12", "--reg", "8", "--sample", "1000000",
                  "--json", guess], work)
        with open(guess, encoding="utf-8") as f:
            g = json.load(f)
        check_provenance_json(g, "guess", g["model"]["seed"], "guess JSON")
        check("rule" in g["starting_machine"], "guess JSON: how each setting's machine starts")
        args = ["guess", "--dir", work, "--seed", "8", "--sample", "1000000", "--calibrate", "20",
                "--games", "1000", "--out", os.path.join(work, "cal")]
        if not chart:
            args.append("--no-chart")
        run(cli, args, work)
        with open(os.path.join(work, "cal.json"), encoding="utf-8") as f:
            cal = json.load(f)
        check_provenance_json(cal, "calibration", 8, "calibration JSON")
        check(cal["model_seed"] == g["model"]["seed"], "calibration JSON names its model's seed")

        # The stop rules: JSON and CSV of the same rules, one best of each kind.
        pol = os.path.join(work, "policy")
        run(cli, ["policy", "--dir", work, "--seed", "6", "--sample", "1000000", "--days", "200", "--games",
                  "2000", "--rule", "never", "--rule", "p46<0.3,0.5", "--rule", "diff<=-400", "--json",
                  pol + ".json", "--csv", pol + ".csv"], work)
        with open(pol + ".json", encoding="utf-8") as f:
            pj = json.load(f)
        with open(pol + ".csv", newline="", encoding="utf-8") as f:
            prows = list(csv.DictReader(f))
        check(pj["kind"] == "policy" and pj["days"] == 200 and sum(pj["days_at_setting"]) == 200, "policy JSON header")
        check([r["rule"] for r in pj["rules"]] == [r["rule"] for r in prows] == ["never", "p46<0.3", "p46<0.5",
                                                                                  "diff<=-400"], "policy rules in order")
        check(sum(r["best_per_day"] for r in pj["rules"]) == 1 and sum(r["best_per_hour"] for r in pj["rules"]) == 1,
              "one best rule a day and one an hour")
        for r, row in zip(pj["rules"], prows):
            check(r["money"]["units"] == 200 and float(row["expected_yen"]) == r["money"]["yen"]["mean"],
                  "policy CSV and JSON agree on " + r["rule"])

        # How many games a judgement needs, drawn by the chart program from the power JSON.
        power = os.path.join(work, "power")
        run(cli, ["guess", "--dir", work, "--seed", "5", "--sample", "1000000", "--power", "20", "--games",
                  "300,900", "--prior-preset", "hall", "--json", power + ".json"], work)
        with open(power + ".json", encoding="utf-8") as f:
            pw = json.load(f)
        check(pw["kind"] == "power" and [r["games"] for r in pw["lengths"]] == [300, 900], "power JSON lengths")
        check(all([s["true_setting"] for s in r["settings"]] == [1, 2, 3, 4, 5, 6] for r in pw["lengths"]),
              "power JSON: every true setting at every length")
        if chart:
            p = subprocess.run([os.path.join(os.path.dirname(cli), "varnoksim-chart"), power + ".json",
                                power + ".png", power + ".svg"], capture_output=True)
            check(p.returncode == 0, "the chart program draws the power JSON (%s)" % p.stderr.decode("utf-8", "replace"))
            with open(power + ".png", "rb") as f:
                check(f.read(8) == b"\x89PNG\r\n\x1a\n", "power PNG signature")
            svg = ET.parse(power + ".svg").getroot()
            check(svg.tag.endswith("svg") and svg.get("viewBox") == "0 0 1200 540", "power SVG: both panels, a row of two")
            # Stripped of what makes it a power JSON, the chart program says what is missing.
            empty = os.path.join(work, "empty-power.json")
            with open(empty, "w", encoding="utf-8") as f:
                json.dump({"kind": "power", "lengths": []}, f)
            p = subprocess.run([os.path.join(os.path.dirname(cli), "varnoksim-chart"), empty,
                                power + "2.png", power + "2.svg"], capture_output=True)
            check(p.returncode == 1 and "ゲーム数がありません" in p.stderr.decode("utf-8", "replace"),
                  "a power JSON without lengths is refused by name")
    return verdict("all output checks passed")


if __name__ == "__main__":
    sys.exit(main())
