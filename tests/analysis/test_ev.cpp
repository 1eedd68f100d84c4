// varnoksim-cli ev: the 狙い目 ranges of a curve, the tool's figures against
// plain hyena runs of the same windows, its files, and the sweep's money lines.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "analysis/ev.h"
#include "analysis/json_read.h"
#include "support/files.h"
#include "support/process.h"
#include "support/workdir.h"

using namespace varnok;
using namespace varnok::testsupport;

namespace {

// A point whose 期待差枚 is `diff` (±1 over 100 take-overs: a narrow interval).
SweepPoint PointAt(std::int64_t start, std::int64_t diff) {
  SweepPoint p;
  p.setting = 1;
  p.start = start;
  // Equal halves at diff - 1 and diff + 1 average exactly `diff`. A spread of about 1 over 100
  // samples gives a standard error near 0.1, so the 95% interval reaches only about 0.2 coins each
  // way. That keeps its lower end on the same side of the floor as `diff`, unless `diff` sits on
  // the floor itself.
  for (int i = 0; i < 50; ++i) {
    p.money.Add(diff - 1, 0, 100);
    p.money.Add(diff + 1, 0, 100);
  }
  return p;
}

TEST(AimRanges, NameEveryRunOfStartsAboveTheFloor) {
  struct Case {
    std::vector<std::int64_t> diffs;  // at starts 0, 100, 200, ...
    double minYen;
    std::string text;
  };
  // In the first case the starts 0, 200, 300 and 500 lie above the floor, while 100 and 400 break
  // the run. Neighbours 200 and 300 join into one range, and a run of one start prints as that
  // start alone. A curve with no such start prints なし rather than an empty text.
  for (const Case& c : {Case{{10, -10, 10, 10, -10, 10}, 0, "0G, 200～300G, 500G"},
                        Case{{-1, -5, -3}, 0, "なし"},
                        Case{{5, 5, 5}, 0, "0～200G"},
                        // 20 円 a coin: 5 枚 is 100 円, not above 100.
                        Case{{5, 6, 20}, 100, "100～200G"}}) {
    // The vector gets its full size here because `curve` holds pointers into it. Growing it after
    // they are taken could move the points and leave the pointers dangling.
    std::vector<SweepPoint> points(c.diffs.size());
    for (std::size_t i = 0; i < c.diffs.size(); ++i) points[i] = PointAt(100 * static_cast<std::int64_t>(i), c.diffs[i]);
    std::vector<const SweepPoint*> curve;
    for (const auto& p : points) curve.push_back(&p);
    EXPECT_EQ(RangesText(AimRanges(curve, MoneyRates{}, c.minYen)), c.text);
  }
}

struct Yen {
  double mean, low, high;
};

// The ev table's rows: start game → 期待値 with its interval.
std::vector<std::pair<std::int64_t, Yen>> EvRows(const std::string& out) {
  std::vector<std::pair<std::int64_t, Yen>> rows;
  std::istringstream in(out);
  // Captures the start and the three yen figures; the end game between them is matched but not
  // kept. The figures must carry a sign, which keeps headings and other lines of the output from
  // being taken for rows.
  const std::regex row(R"(^\s+(\d+)\s+\d+\s+([+-]\d+)\s+([+-]\d+)\s+([+-]\d+)\s)");
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_search(line, m, row)) {
      // The submatches point into `line`, so they are turned into numbers before the next getline
      // overwrites it.
      rows.push_back({std::stoll(m[1]), {std::stod(m[2]), std::stod(m[3]), std::stod(m[4])}});
    }
  }
  return rows;
}

Yen JsonYen(const std::string& json) {
  std::smatch m;
  // Takes the first "yen" object in the text and expects its keys in the order mean, low, high. A
  // writer that reorders or renames them makes this search fail, not the comparison that uses the
  // result.
  const std::regex yen(R"re("yen": \{\s*"mean": ([-0-9.e+]+),\s*"low": ([-0-9.e+]+),\s*"high": ([-0-9.e+]+)\s*\})re");
  // An ASSERT macro needs a void function, so a miss is only recorded here. The std::stod calls
  // below then throw on the empty submatches, which ends the test instead of returning made-up
  // figures.
  EXPECT_TRUE(std::regex_search(json, m, yen)) << json.substr(0, 200);
  return {std::stod(m[1]), std::stod(m[2]), std::stod(m[3])};
}

TEST(EvCli, AgreesWithPlainHyenaRunsOfTheSameWindows) {
  FixtureDir dir({FixtureSet("measured")}, "varnok-ev");
  // The window of 100 games gives the ranges 0 to 100 and 600 to 700, which the plain runs below
  // repeat through --end. Setting, number of simulations, exchange rate and --cash must match on
  // both sides, or the two would estimate different quantities.
  const Result ev = RunProgram(ToolIn(dir.path(), Words("ev --seed 4 --settings 6 --starts 0,600 --window 100 "
                                                       "--sims 3000 --threads 2 --exchange 5.6 --cash")));
  ASSERT_EQ(ev.status, 0) << ev.err;
  EXPECT_NE(ev.out.find("狙い目（期待値の95%下限 > 0 円）: "), std::string::npos) << ev.out;
  const auto rows = EvRows(ev.out);
  // One setting times two starts makes two rows. Without this check an output the pattern fails to
  // read would leave the loop below with nothing to compare.
  ASSERT_EQ(rows.size(), 2u) << ev.out;
  for (const auto& [start, fromEv] : rows) {
    const std::string json = (dir.path() / "plain.json").string();
    // The seed differs from the 4 given to `ev`, so that the two samples are independent; the
    // joined interval below rests on that.
    const Result plain = RunProgram(
        ToolIn(dir.path(), Words("--setting 6 --hyena 0 --sims 3000 --fast --no-save --seed 11 --exchange 5.6 --cash") +
                               std::vector<std::string>{"--start", std::to_string(start), "--end",
                                                        std::to_string(start + 100), "--json", json}));
    ASSERT_EQ(plain.status, 0) << plain.err;
    const Yen run = JsonYen(ReadFile(json));
    // Independent estimates: their difference lies within the joined interval.
    const double joined = std::hypot(fromEv.high - fromEv.mean, run.high - run.mean);
    EXPECT_LE(std::abs(fromEv.mean - run.mean), joined) << "start " << start << ": ev " << fromEv.mean << ", run "
                                                         << run.mean;
  }
}

// The files hold every point's money with 必要資金 in 円, and the 狙い目
// the table names.
TEST(EvCli, TheFilesCarryEachPointsCashNeededAndTheAim) {
  FixtureDir dir({FixtureSet("measured")}, "varnok-ev");
  const std::string json = (dir.path() / "ev.json").string(), csv = (dir.path() / "ev.csv").string();
  const Result ev = RunProgram(ToolIn(dir.path(), Words("ev --seed 8 --settings 1,6 --starts 0,300,600 --sims 400 "
                                                       "--lend 40 --cash") +
                                                     std::vector<std::string>{"--json", json, "--csv", csv}));
  ASSERT_EQ(ev.status, 0) << ev.err;
  EXPECT_NE(ev.out.find("必要資金円"), std::string::npos) << ev.out;
  const std::string j = ReadFile(json);
  std::smatch m;
  const std::regex cash(R"re("coins_p95": (\d+),\s*"yen_mean": [-0-9.e+]+,\s*"yen_p95": ([-0-9.e+]+))re");
  int points = 0;
  // Each search resumes at the end of the previous match, and `points` counts the matches. The
  // iterators refer to `j`, which therefore has to stay unchanged during the loop.
  for (auto it = j.cbegin(); std::regex_search(it, j.cend(), m, cash); it = m.suffix().first, ++points) {
    // 1,000 yen for 40 coins is 25 yen a coin, so a need of 200 coins must be written as 5,000
    // yen.
    EXPECT_DOUBLE_EQ(std::stod(m[2]), std::stod(m[1]) * 25);  // 40 coins for 1,000 円
  }
  // Two settings times three starts. The count also proves that the loop above compared something.
  EXPECT_EQ(points, 6);
  std::istringstream rows(ReadFile(csv));
  std::string header, row;
  ASSERT_TRUE(std::getline(rows, header));
  EXPECT_NE(header.find("cash_needed_yen_p95"), std::string::npos);
  // Per setting, the starts the CSV marks, grouped as neighbours of the grid.
  std::map<int, std::vector<StartRange>> marked;
  int lines = 0;
  // `last` is the start of the previous row if that row was marked, and -1 otherwise. With 300 and
  // 600 marked, the second row extends the range to 300～600; with 0 and 600 marked, the row for
  // 300 resets `last` and two ranges result. This relies on the rows of a setting coming in
  // ascending order of start.
  for (std::int64_t last = -1; std::getline(rows, row); ++lines) {
    std::vector<std::string> f;
    std::istringstream cells(row);
    for (std::string c; std::getline(cells, c, ',');) f.push_back(c);
    const int setting = std::stoi(f.at(0));
    const std::int64_t start = std::stoll(f.at(1));
    // Indexing the map creates the entry even when no row of the setting is marked, so the loop at
    // the end also checks a setting whose range list is empty. A new setting begins with an empty
    // list, which stops a range from running on from the setting before it.
    auto& ranges = marked[setting];
    if (f.at(5) == "true") {
      const bool next = !ranges.empty() && last >= 0 && ranges.back().to == last;
      if (next) {
        ranges.back().to = start;
      } else {
        ranges.push_back({start, start});
      }
    }
    last = f.at(5) == "true" ? start : -1;
  }
  EXPECT_EQ(lines, 6);
  for (const auto& [setting, ranges] : marked) {
    const std::string line = "設定" + std::to_string(setting) + "\n";
    const auto at = ev.out.find(line);
    ASSERT_NE(at, std::string::npos) << ev.out;
    const auto aim = ev.out.find("狙い目", at);
    // The expected text lies between the ": " after 狙い目 and the end of that line. The search
    // begins at the setting's own heading, so the line found is the first one below it.
    EXPECT_EQ(ev.out.substr(ev.out.find(": ", aim) + 2, ev.out.find('\n', aim) - ev.out.find(": ", aim) - 2),
              RangesText(ranges))
        << "設定" << setting;
  }
}

// As each point finishes, one stderr line with its 期待差枚 and 期待値 at
// the chosen exchange: the figures of the point in the JSON.
TEST(SweepCli, EachPointsMoneyLineIsOnStderrOnceWithItsJsonFigures) {
  FixtureDir dir({FixtureSet("measured")}, "varnok-ev");
  const std::string out = (dir.path() / "s").string();
  const Result r = RunProgram(ToolIn(dir.path(), Words("sweep --seed 5 --settings 2,6 --starts 0,900 --sims 300 "
                                                      "--threads 3 --no-chart --exchange 5.6 --cash") +
                                                  std::vector<std::string>{"--out", out}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("交換 5.6枚/100円・現金投資"), std::string::npos) << r.err;
  const JsonValue json = ParseJson(ReadFile(out + ".json"));
  ASSERT_EQ(json.Find("points")->items.size(), 4u);
  for (const JsonValue& p : json.Find("points")->items) {
    const auto at = [&](std::string_view a, std::string_view b) { return *p.NumberAt({"money", a, b}); };
    const std::string head = fmt::format("設定{} {}～{}G: ", *p.NumberAt({"setting"}), *p.NumberAt({"start_game"}),
                                         *p.NumberAt({"end_game"}));
    // The line is rebuilt from the JSON with one decimal for coins and none for yen, so the
    // figures have to agree after that rounding. It is searched for anywhere in stderr, because
    // three threads may finish the points in another order than the file lists them.
    const std::string line =
        head + fmt::format("期待差枚 {:+.1f} 枚/回（95%信頼区間 {:+.1f} ～ {:+.1f}）  期待値 {:+.0f} 円/回（95%信頼区間 {:+.0f} ～ {:+.0f}）\n",
                           at("coin_diff", "mean"), at("coin_diff", "low"), at("coin_diff", "high"), at("yen", "mean"),
                           at("yen", "low"), at("yen", "high"));
    const auto first = r.err.find(line);
    EXPECT_NE(first, std::string::npos) << line << "\n" << r.err;
    // Looks for the head alone, so a second line for the same point is caught even if its figures
    // differ. When the first search found nothing, first + 1 wraps to 0 and the whole text is
    // searched.
    EXPECT_EQ(r.err.find(head, first + 1), std::string::npos) << head;
  }
}

// On a terminal the progress line is cleared before a money line and never
// shares its line: each money line starts a line of its own.
TEST(SweepCli, MoneyLinesNeverBreakIntoTheProgressLine) {
  FixtureDir dir({FixtureSet("measured")}, "varnok-ev");
  Launch launch = ToolIn(dir.path(), Words("sweep --seed 6 --settings 1-3 --starts 0,600,1200 --sims 2500 --no-chart") +
                                         std::vector<std::string>{"--out", (dir.path() / "s").string()});
  // Stderr is made a terminal to have the progress line drawn. The check for シミュ below confirms
  // that it was, since without it no money line could collide with anything.
  launch.err = Stream::Terminal();
  const Result r = RunProgram(launch);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("シミュ "), std::string::npos) << "no progress line: " << r.err;
  int lines = 0;
  for (auto at = r.err.find("varnoksim-cli sweep: 設定"); at != std::string::npos;
       at = r.err.find("varnoksim-cli sweep: 設定", at + 1), ++lines) {
    // What the terminal shows before it on its line: the text after the
    // last carriage return, which must be the progress line's clearing.
    const auto newline = r.err.rfind('\n', at);
    const auto from = newline == std::string::npos ? 0 : newline + 1;
    const auto cr = r.err.rfind('\r', at);
    // A carriage return counts only if it comes after the last newline; one from an earlier line
    // says nothing about this one. Text such as "progress\r\033[K" leaves just the erase sequence,
    // while progress text with no return after it is kept whole and fails the check.
    const std::string shown = cr == std::string::npos || cr < from ? r.err.substr(from, at - from)
                                                                   : r.err.substr(cr + 1, at - cr - 1);
    EXPECT_TRUE(shown.empty() || shown == "\033[K")
        << "a money line after progress text: " << r.err.substr(at - std::min<std::size_t>(at, 80), 200);
  }
  // Three settings times three starts, one money line for each point.
  EXPECT_EQ(lines, 9) << r.err;
}

TEST(SweepMetric, TheTableAndTheJsonSpeakYenAndTheChartIsDrawn) {
  FixtureDir dir({FixtureSet("measured")}, "varnok-ev");
  const std::string out = (dir.path() / "yen").string();
  const Result r = RunProgram(ToolIn(dir.path(), Words("sweep --seed 3 --settings 6 --starts 0,600 --sims 400 --metric yen") +
                                                  std::vector<std::string>{"--out", out}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("期待値円"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("OUT/IN%"), std::string::npos) << r.out;
  EXPECT_NE(ReadFile(out + ".json").find("\"metric\": \"yen\""), std::string::npos);
  EXPECT_FALSE(ReadFile(out + ".png").empty());
  // An unknown metric is a usage error, which the tool reports with exit status 2.
  const Result bad = RunProgram(ToolIn(dir.path(), Words("sweep --metric percent")));
  EXPECT_EQ(bad.status, 2) << bad.err;
}

TEST(CompareCli, GivesEachDifferenceWithItsIntervalAndRefusesUnlikeFiles) {
  FixtureDir dir({FixtureSet("measured")}, "varnok-ev");
  const std::string a = (dir.path() / "a.json").string(), b = (dir.path() / "b.json").string(),
                    sweep = (dir.path() / "s").string();
  for (const auto& [file, setting] : {std::pair{a, "1"}, std::pair{b, "6"}}) {
    const Result r = RunProgram(ToolIn(dir.path(), Words("--hyena 0 --start 600 --end 700 --sims 2000 --fast --no-save") +
                                                       std::vector<std::string>{"--setting", setting, "--json", file}));
    ASSERT_EQ(r.status, 0) << r.err;
  }
  // A file against itself must give a difference of exactly zero, and the verdict must call it
  // chance.
  const Result same = RunProgram(Tool({"compare", a, a}));
  ASSERT_EQ(same.status, 0) << same.err;
  EXPECT_NE(same.out.find("B−A      +0.00 %"), std::string::npos) << same.out;
  EXPECT_NE(same.out.find("差は偶然の範囲"), std::string::npos) << same.out;
  const Result other = RunProgram(Tool({"compare", a, b}));
  ASSERT_EQ(other.status, 0) << other.err;
  for (const char* figure : {"OUT/IN", "期待差枚", "期待値", "時給", "投資"}) {
    EXPECT_NE(other.out.find(figure), std::string::npos) << figure << "\n" << other.out;
  }
  // The sweep has to succeed, because the refusal below is meant for a readable JSON file of
  // another kind and not for a missing one. That refusal exits with 1, while a missing second
  // argument is a usage error and exits with 2.
  ASSERT_EQ(RunProgram(ToolIn(dir.path(), Words("sweep --settings 1 --starts 0 --sims 100 --no-chart") +
                                              std::vector<std::string>{"--out", sweep}))
                .status,
            0);
  EXPECT_EQ(RunProgram(Tool({"compare", a, sweep + ".json"})).status, 1);
  EXPECT_EQ(RunProgram(Tool({"compare", a})).status, 2);
}

TEST(EvCli, RefusesAVersusOutsideTheSettingsAndAJournalWithATarget) {
  FixtureDir dir({FixtureSet("measured")}, "varnok-ev");
  // The first line compares against setting 6 although only 1 to 3 are played; the second joins a
  // precision target with a journal. Both count as usage errors.
  for (const char* args : {"ev --settings 1-3 --versus 6", "ev --until-halfwidth 100 --journal j"}) {
    const Result r = RunProgram(ToolIn(dir.path(), Words(args)));
    EXPECT_EQ(r.status, 2) << args << ": " << r.err;
  }
}

}  // namespace
