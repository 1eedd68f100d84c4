// varnoksim-cli table: its figures against plain normal runs, its cache
// reused, and rebuilt when damaged or made from other tables; its refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "analysis/json_read.h"
#include "analysis/setting_table.h"
#include "support/files.h"
#include "support/process.h"
#include "support/workdir.h"

namespace {

namespace fs = std::filesystem;
using namespace varnok;
using namespace varnok::testsupport;
using Args = std::vector<std::string>;

// The tool writes this phrase to its error output when it plays the games itself. The cache tests
// use it to tell a played table from one read back.
bool Played(const Result& r) { return r.err.find("打って作ります") != std::string::npos; }

// A figure and the half-width of its 95 % interval.
struct Figure {
  double value, half;
};
// All three paths must lead to numbers in v, since the results are dereferenced directly. The
// half-width is half the distance from low to high: bounds of 96 and 100 give 2.
Figure FigureAt(const JsonValue& v, std::string_view value, std::string_view low, std::string_view high) {
  const double lo = *v.NumberAt({low}), hi = *v.NumberAt({high});
  return {*v.NumberAt({value}), (hi - lo) / 2};
}

// The table and the plain runs play the same number of games a setting but from different seeds, 5
// and 9. That keeps the two estimates independent, which the joined interval further down relies
// on.
TEST(TableCli, AgreesWithPlainNormalRunsFromASettingChange) {
  FixtureDir dir({FixtureSet("measured")}, "varnok-table");
  const std::string json = (dir.path() / "table.json").string(), plain = (dir.path() / "plain.json").string();
  const Result table =
      RunProgram(ToolIn(dir.path(), Words("table --settings 1,6 --games 3200000 --seed 5 --threads 2") + Args{"--json", json}));
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_NE(table.out.find("機械割"), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("種 5"), std::string::npos) << table.out;
  const JsonValue rows = ParseJson(ReadFile(json));
  ASSERT_EQ(rows.Find("settings")->items.size(), 2u);
  for (const JsonValue& row : rows.Find("settings")->items) {
    const std::string setting = std::to_string(static_cast<int>(*row.NumberAt({"setting"})));
    const Result run = RunProgram(ToolIn(dir.path(), Words("--normal 3200000 --fast --no-save --copies 8 --seed 9") +
                                                         Args{"--setting", setting, "--json", plain}));
    ASSERT_EQ(run.status, 0) << run.err;
    // This has to be a copy and not a reference: the parsed document is a temporary that is gone
    // at the end of the statement.
    const JsonValue ran = ParseJson(ReadFile(plain)).Find("runs")->items.at(0);
    const JsonValue& rates = *ran.Find("rates");
    const struct {
      const char* name;
      Figure table, run;
    } figures[] = {
        {"機械割", FigureAt(*row.Find("payout_percent"), "percent", "low", "high"),
         {*ran.NumberAt({"payout_percent"}), (*ran.NumberAt({"interval", "high"}) - *ran.NumberAt({"interval", "low"})) / 2}},
        {"BIG", FigureAt(*row.Find("big"), "games_per", "low", "high"), FigureAt(*rates.Find("big"), "games_per", "low", "high")},
        {"REG", FigureAt(*row.Find("reg"), "games_per", "low", "high"), FigureAt(*rates.Find("reg"), "games_per", "low", "high")},
    };
    // Half-widths of independent estimates join as the root of their squares, so 3 and 4 allow a
    // difference of 5.
    for (const auto& f : figures) {
      // Independent estimates: their difference lies within the joined interval.
      EXPECT_LE(std::abs(f.table.value - f.run.value), std::hypot(f.table.half, f.run.half))
          << "設定" << setting << " " << f.name << ": table " << f.table.value << ", run " << f.run.value;
    }
    const double big = *row.NumberAt({"big", "games_per"}), reg = *row.NumberAt({"reg", "games_per"});
    // Games per bonus cannot be added, but their inverses, the rates, can: one BIG in 300 games
    // and one REG in 400 make one bonus in about 171.4.
    EXPECT_NEAR(*row.NumberAt({"bonus", "games_per"}), 1 / (1 / big + 1 / reg), 1e-9 * big);
  }
}

// The same command in a fresh directory, for the bytes a cache must give.
Result FreshTable(const Args& args) {
  // A new directory holds no cache from an earlier command, so the table has to be played. Only
  // the command's result outlives the call.
  FixtureDir dir({FixtureSet("measured")}, "varnok-table");
  return RunProgram(ToolIn(dir.path(), Args{"table"} + args));
}

// The first run's output and cache bytes are the reference for the rest. Another thread count, a
// read from the cache and a rebuild after damage must all give those same bytes, while the same
// cache beside other tables must be refused and give different output.
TEST(TableCli, TheCacheIsReusedAndADamagedOrStaleOneIsPlayedAgain) {
  FixtureDir dir({FixtureSet("measured")}, "varnok-table");
  const Args args = Words("--settings 2,5 --games 320000 --seed 3");
  const fs::path cache = dir.path() / kTableCacheName;
  const Result first = RunProgram(ToolIn(dir.path(), Args{"table", "--threads", "3"} + args));
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_TRUE(Played(first)) << first.err;
  const std::string sound = ReadFile(cache);
  // The later cases say something only if this cache is well formed, so that is settled before it
  // is copied or damaged.
  ASSERT_TRUE(ParseTableModel(sound));
  // Played on one thread elsewhere: the same bytes.
  const Result alone = FreshTable(Args{"--threads", "1"} + args);
  ASSERT_EQ(alone.status, 0) << alone.err;
  EXPECT_TRUE(Played(alone)) << alone.err;
  EXPECT_EQ(alone.out, first.out);
  // A cache read gives the played bytes.
  const Result again = RunProgram(ToolIn(dir.path(), Args{"table", "--threads", "1"} + args));
  ASSERT_EQ(again.status, 0) << again.err;
  // The output would be the same if the games were played again, so only the absent message shows
  // that the cache was used.
  EXPECT_FALSE(Played(again)) << again.err;
  EXPECT_EQ(again.out, first.out);
  EXPECT_EQ(ReadFile(cache), sound);
  // Other tables with the same cache: m3s1-6.txt from another fixture set.
  FixtureDir other({FixtureSet("even")}, "varnok-table");
  // The cache is intact and its checksum holds. What rules it out is that it was made from the
  // tables of the other fixture set, and the message has to name that reason.
  WriteFile(other.path() / kTableCacheName, sound);
  const Result stale = RunProgram(ToolIn(other.path(), Args{"table"} + args));
  ASSERT_EQ(stale.status, 0) << stale.err;
  EXPECT_NE(stale.err.find("リリーステーブルが違います"), std::string::npos) << stale.err;
  EXPECT_NE(stale.out, first.out);

  std::string flipped = sound;
  // Flipping the lowest bit turns a digit into its neighbour, 4 into 5 for instance, so a changed
  // number still reads as a number and the checksum has to catch it.
  flipped[flipped.find("shard 2 ") + 14] ^= 1;
  // The cut below starts 20 characters before the last checksum entry, so the end of the data is
  // lost together with the checksum.
  const auto sum = sound.rfind("checksum ");
  const struct {
    const char* what;
    std::string text;
    const char* why;
  } damaged[] = {
      {"a flipped bit", flipped, "チェックサム"},
      {"cut short", sound.substr(0, sum - 20), "チェックサム"},
      {"no cache at all", "garbage\n", "VarnokSIM の表ではありません"},
  };
  // Damage is never an error for the user: the command succeeds, says why the cache was refused,
  // plays again and writes back the exact bytes of the sound one. No thread count is given here,
  // so the default must give those bytes too.
  for (const auto& d : damaged) {
    WriteFile(cache, d.text);
    const Result r = RunProgram(ToolIn(dir.path(), Args{"table"} + args));
    ASSERT_EQ(r.status, 0) << d.what << ": " << r.err;
    EXPECT_TRUE(Played(r)) << d.what << ": " << r.err;
    EXPECT_NE(r.err.find(d.why), std::string::npos) << d.what << ": " << r.err;
    EXPECT_EQ(r.out, first.out) << d.what;
    EXPECT_EQ(ReadFile(cache), sound) << d.what;
  }
}

TEST(TableModel, RefusesWhatNoPlayGivesThoughItsChecksumIsSound) {
  SettingTableModel m;
  m.games = 64000;
  // This fills one whole round for setting 1, with 2000 games as each machine's share of the
  // 64000. Setting 2 has no entries yet, and the assert below shows that a setting without any is
  // accepted.
  for (int c = 0; c < kTableChunks; ++c) m.shards[0].push_back({2000, 6000, 5800, 6, 4});
  ASSERT_TRUE(ParseTableModel(TableModelText(m)));
  const struct {
    const char* what;
    // Each change breaks one rule. The 1999 BIG alone would still fit in 2000 games, so the check
    // has to add the REG. The last case gives setting 2 one machine where a round needs
    // kTableChunks of them.
    std::function<void(SettingTableModel&)> change;
  } cases[] = {
      {"games not the machine's share", [](SettingTableModel& x) { x.shards[0][3].games = 1999; }},
      {"more bonuses than games", [](SettingTableModel& x) { x.shards[0][0].big = 1999; }},
      {"coins in below 0", [](SettingTableModel& x) { x.shards[0][1].in = -1; }},
      {"a round with a machine missing", [](SettingTableModel& x) { x.shards[0].pop_back(); }},
      {"a machine of setting 2 in setting 2's first round only half there",
       [](SettingTableModel& x) { x.shards[1].push_back({2000, 6000, 5800, 6, 4}); }},
  };
  for (const auto& c : cases) {
    // Each case changes its own copy, so the changes do not pile up. TableModelText writes the
    // checksum of the changed model, which leaves the refusal to the checks on the figures.
    SettingTableModel x = m;
    c.change(x);
    std::string why;
    EXPECT_FALSE(ParseTableModel(TableModelText(x), &why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
}

// Rounds added to a cached one must end in the same output as playing them all from an empty
// directory. Otherwise a result would depend on what had been run there before.
TEST(TableCli, UntilHalfWidthAddsRoundsUntilTheTargetAndGivesTheSameBytesFromACache) {
  FixtureDir dir({FixtureSet("measured")}, "varnok-table");
  const std::string json = (dir.path() / "t.json").string();
  const Args target = Words("--settings 3 --games 320000 --until-halfwidth 2.5");
  // A cache holding one round first, then the target: rounds are added to it.
  ASSERT_EQ(RunProgram(ToolIn(dir.path(), Words("table --settings 3 --games 320000"))).status, 0);
  const Result r = RunProgram(ToolIn(dir.path(), Args{"table"} + target + Args{"--json", json}));
  ASSERT_EQ(r.status, 0) << r.err;
  const JsonValue row = ParseJson(ReadFile(json)).Find("settings")->items.at(0);
  // More than one round shows that the cached round did not meet the target by itself. Without
  // this the test could pass with nothing added.
  EXPECT_GT(*row.NumberAt({"rounds"}), 1);
  EXPECT_LE((*row.NumberAt({"payout_percent", "high"}) - *row.NumberAt({"payout_percent", "low"})) / 2, 2.5);
  EXPECT_EQ(r.out, FreshTable(target).out);
}

TEST(TableCli, RefusesBadFlagsWithStatus2) {
  FixtureDir dir({FixtureSet("measured")}, "varnok-table");
  const std::string state = (dir.path() / "varnokcfg.txt").string(), table = (dir.path() / "m1s1-3.txt").string();
  // Besides values out of range and an unknown flag, the list points the JSON and CSV output at
  // the state file and at a release table, so a command that would write over the tool's own input
  // is refused as well.
  for (const Args& args : {Words("--games 100"), Words("--settings 0"), Words("--settings 4-2"),
                           Words("--until-halfwidth 0"), Words("--threads 0"), Words("--seed -1"), Args{"--json", state},
                           Args{"--csv", table}, Words("--frobnicate")}) {
    const Result r = RunProgram(ToolIn(dir.path(), Args{"table"} + args));
    EXPECT_EQ(r.status, 2) << args.back() << ": " << r.err;
    // No cache file may appear, so the refusal has to come before a table is played and stored.
    EXPECT_FALSE(fs::exists(dir.path() / kTableCacheName)) << args.back();
  }
}

}  // namespace
