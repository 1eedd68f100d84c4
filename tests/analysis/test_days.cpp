// The day run: a day's stops against a game-by-game replay, the summaries'
// exactness whatever the order of days, and varnoksim-cli days against the
// hand-made computation from --copies --csv.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/days.h"
#include "analysis/days_play.h"
#include "machine/engine.h"
#include "machine/gameloop.h"
#include "runs/machine_commands.h"
#include "state/statefile.h"
#include "state/tables.h"
#include "support/files.h"
#include "support/process.h"
#include "support/workdir.h"
#include "machine/machine_fixture.h"

namespace fs = std::filesystem;
using namespace varnok;
using namespace varnok::testsupport;

namespace {

const fs::path kFixture = fs::path(VARNOK_TEST_DIR) / "fixtures" / "measured";

Engine FixtureMachine(int setting) {
  Engine e;
  e.tables = LoadReleaseTables(kFixture.string());
  e.lngCfg = LoadState((ShippedData() / "varnokcfg.txt").string());
  e.lngCfg[cfgSetting] = setting - 1;
  e.ClearStatistics();
  e.ResetMachine();
  return e;
}

// A hook the loops call after every game (it tells no quiet stretch), so
// the replay sees the running 差枚 game by game.
struct EveryGame {
  Engine& e;
  std::vector<std::int64_t> diffs, allGames;
  void operator()() {
    diffs.push_back(e.lngCfg[cfgCoinDiff]);
    allGames.push_back(e.lngCfg[cfgGames] + e.money.bonusGames);
  }
};

// The games a player with `rules` plays on this stream: up to the first game
// after which 差枚 or the games with the bonus games reach a stop.
std::int64_t ReplayedDay(int setting, std::uint32_t seed, const DayRules& rules, std::int64_t* diff) {
  Engine m = FixtureMachine(setting);
  m.sgenrand(seed);
  m.money.Restart(0);
  EveryGame hook{m, {}, {}};
  PlayGamesCounted(m, m.draws, hook, GameCount::Games(rules.games), false);
  for (std::size_t g = 0; g < hook.diffs.size(); ++g) {
    const std::int64_t d = hook.diffs[g];
    if ((rules.win && d >= *rules.win) || (rules.loss && d <= -*rules.loss) ||
        (rules.maxGames && hook.allGames[g] >= *rules.maxGames) || g + 1 == hook.diffs.size()) {
      *diff = d;
      return static_cast<std::int64_t>(g) + 1;
    }
  }
  *diff = 0;
  return 0;
}

}  // namespace

// The day's hook lets the loops play runs of common games at once; it must
// never let one run past a stop, nor stop a day anywhere else.
TEST(Days, StopAtTheFirstGameThatReachesAStopAsAGameByGameReplayDoes) {
  struct Case {
    int setting;
    DayRules rules;
  };
  const Case cases[] = {
      {1, {8000, std::nullopt, std::nullopt, std::nullopt}}, {6, {8000, 300, std::nullopt, std::nullopt}},
      {1, {8000, std::nullopt, 200, std::nullopt}},          {6, {5000, 1500, 1000, std::nullopt}},
      {3, {8000, 1, 1, std::nullopt}},                       {6, {3000, 100000, 100000, std::nullopt}},
      {6, {8000, std::nullopt, std::nullopt, 2500}},         {1, {8000, 2000, 2000, 6000}},
  };
  for (const Case& c : cases) {
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
      SCOPED_TRACE(::testing::Message() << "setting " << c.setting << " seed " << seed);
      std::int64_t diff = 0;
      const std::int64_t games = ReplayedDay(c.setting, seed, c.rules, &diff);
      Engine m = FixtureMachine(c.setting);
      m.sgenrand(seed);
      const PressFigures f = PlayDay(m, c.rules, seed);
      EXPECT_EQ(f.games, games);
      EXPECT_EQ(f.diff, diff);
      const Day d = DayOf(f, c.setting, c.rules);
      const DayEnd expected = c.rules.win && diff >= *c.rules.win                 ? DayEnd::Win
                              : c.rules.loss && diff <= -*c.rules.loss             ? DayEnd::Loss
                              : c.rules.maxGames && d.allGames >= *c.rules.maxGames ? DayEnd::MaxGames
                                                                                   : DayEnd::Played;
      EXPECT_EQ(d.end, expected);
      // The path holds 差枚 after each whole block of the day.
      ASSERT_EQ(d.path.size(), static_cast<std::size_t>(games / YieldHook::kEvery));
    }
  }
}

// A fixture day of seven games whose running 差枚 is known game by game:
// plain miss −3, plain miss −6, 俵 −9 after its bet and +1 after its pay,
// plain miss −2, replay −5, the free game after it −5, plain miss −8. The
// deepest point, 9 coins bought, lies inside the 俵's game, below every
// game's end; a loss limit of 6 ends the day after its second game.
TEST(Days, AFixtureDayBuysTheDeepestPointAfterABet) {
  struct Case {
    std::optional<std::int64_t> loss;
    std::int64_t games, diff, bought;
    DayEnd end;
  };
  for (const Case& c : {Case{std::nullopt, 7, -8, 9, DayEnd::Played}, Case{6, 2, -6, 6, DayEnd::Loss}}) {
    SCOPED_TRACE(c.games);
    Engine m = varnok::testing::FixtureEngine();
    varnok::testing::ScriptedDraws src;
    src.Then(65536, 30000).Then(65536, 30000);
    if (c.games == 7) {
      src.Then(65536, 5000).Then(65536, 30000).Then(65536, 10000).Then(640, 639);
      src.Then(65536, 30000).Then(65536, 30000);
    }
    const DayRules rules{7, std::nullopt, c.loss, std::nullopt};
    const PressFigures f = PlayDayOn(m, src, rules, 1);
    const Day d = DayOf(f, 1, rules);
    EXPECT_EQ(d.games, c.games);
    EXPECT_EQ(d.diff, c.diff);
    EXPECT_EQ(d.bought, c.bought);
    EXPECT_EQ(d.allGames, c.games);
    EXPECT_EQ(d.end, c.end);
  }
}

// Percentiles, 勝率 and the fan are sums of counts: any order of the days
// gives the same bits.
TEST(Days, SummariesAreTheSameInAnyOrderOfDays) {
  const DayRules rules{4000, 800, 600, std::nullopt};
  std::vector<Day> days;
  for (std::uint32_t seed = 100; seed < 160; ++seed) {
    Engine m = FixtureMachine(6);
    m.sgenrand(seed);
    days.push_back(DayOf(PlayDay(m, rules, seed), 6, rules));
  }
  const auto a = SummariseDays({6}, {days}, rules);
  std::mt19937 shuffle(3);
  std::shuffle(days.begin(), days.end(), shuffle);
  const auto b = SummariseDays({6}, {days}, rules);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].diffs, b[0].diffs);
  EXPECT_EQ(a[0].units, b[0].units);
  EXPECT_EQ(a[0].wins, b[0].wins);
  ASSERT_EQ(a[0].fan.size(), b[0].fan.size());
  for (std::size_t i = 0; i < a[0].fan.size(); ++i) EXPECT_EQ(a[0].fan[i], b[0].fan[i]);
  // 勝率 is the share of days with 差枚 above 0, by count.
  const auto wins = std::count_if(days.begin(), days.end(), [](const Day& d) { return d.diff > 0; });
  EXPECT_EQ(a[0].wins, wins);
  EXPECT_DOUBLE_EQ(*a[0].diffs.ProfitPercent(), 100.0 * static_cast<double>(wins) / 60.0);
  // The median is the nearest rank of the sorted days.
  std::vector<std::int64_t> sorted;
  for (const Day& d : days) sorted.push_back(d.diff);
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(*a[0].diffs.Percentile(50), sorted[29]);
  EXPECT_EQ(*a[0].diffs.Percentile(95), sorted[56]);
}

// ------------------------------------------------------ the tool end to end

namespace {

struct DaysDir : FixtureDir {
  DaysDir() : FixtureDir({FixtureSet("measured")}, "varnok-days") {}
};

using Args = std::vector<std::string>;

}  // namespace

// The hand-made way: N copies of G games after a setting change, per-copy
// rows of --copies --csv. The days of the day run are those copies (the same
// seeds, the same machine), so their rows and the summary agree exactly.
TEST(DaysCli, AreTheCopiesOfAShardedRunAndSummariseThemExactly) {
  DaysDir dir;
  const fs::path copies = dir.path() / "copies.csv", days = dir.path() / "days.csv";
  const auto a = RunToolIn(dir.path(), Words("--seed 9 --setting 6 --normal 240000 --fast --copies 60 --csv") +
                                           Args{copies.string()});
  ASSERT_EQ(a.status, 0) << a.err;
  const auto b = RunToolIn(dir.path(), Words("days --seed 9 --settings 6 --days 60 --games 4000 --threads 3 --csv") +
                                           Args{days.string()});
  ASSERT_EQ(b.status, 0) << b.err;
  std::vector<std::int64_t> byHand, boughtByHand;
  for (const auto& r : CsvRows(ReadFile(copies))) {
    if (r.at("copy").empty()) continue;
    byHand.push_back(std::stoll(r.at("coin_diff")));
    boughtByHand.push_back(std::stoll(r.at("coins_bought_p95")));  // one unit a copy: its own figure
  }
  std::vector<std::int64_t> played, bought;
  std::int64_t in = 0, out = 0;
  for (const auto& r : CsvRows(ReadFile(days))) {
    played.push_back(std::stoll(r.at("coin_diff")));
    bought.push_back(std::stoll(r.at("coins_bought")));
    in += std::stoll(r.at("coins_in"));
    out += std::stoll(r.at("coins_out"));
  }
  ASSERT_EQ(byHand.size(), 60u);
  EXPECT_EQ(played, byHand);
  EXPECT_EQ(bought, boughtByHand);
  // 必要資金: the 95th percentile (nearest rank) of the coins bought at 20 円 a coin.
  std::sort(boughtByHand.begin(), boughtByHand.end());
  EXPECT_NE(b.out.find("必要資金 " + std::to_string(boughtByHand[56] * 20) + " 円"), std::string::npos) << b.out;
  // The summary's figures, from the hand-made list.
  std::sort(byHand.begin(), byHand.end());
  const auto wins = std::count_if(byHand.begin(), byHand.end(), [](std::int64_t d) { return d > 0; });
  const auto sign = [](std::int64_t v) {
    std::ostringstream o;
    if (v > 0) o << '+';
    o << v;
    return o.str();
  };
  const std::string percentiles = " 5%:" + sign(byHand[2]) + " 25%:" + sign(byHand[14]) + " 50%:" + sign(byHand[29]) +
                                  " 75%:" + sign(byHand[44]) + " 95%:" + sign(byHand[56]);
  EXPECT_NE(b.out.find("差枚/日" + percentiles), std::string::npos) << b.out;
  EXPECT_NE(b.out.find("（" + std::to_string(wins) + "/60 日）"), std::string::npos) << b.out;
  char payout[32];
  std::snprintf(payout, sizeof payout, "機械割 %.2f%%", 100.0 * static_cast<double>(out) / static_cast<double>(in));
  EXPECT_NE(b.out.find(payout), std::string::npos) << b.out;
}

// The bytes depend on the seed and the days, not on who plays them; the
// journal's resume gives them again.
TEST(DaysCli, SameBytesOnAnyThreadsAndAfterAResume) {
  DaysDir dir;
  const fs::path journal = dir.path() / "d.journal", j1 = dir.path() / "a.json", j2 = dir.path() / "b.json";
  const Args run = Words("days --seed 31 --settings 1,6 --days 40 --games 3000 --win 1500 --loss 900");
  const auto a = RunToolIn(dir.path(), run + Args{"--json", j1.string()});
  const auto b =
      RunToolIn(dir.path(), run + Words("--threads 5 --journal") + Args{journal.string(), "--json", j2.string()});
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(WithoutRunFields(ReadFile(j1)), WithoutRunFields(ReadFile(j2)));
  // Half the journal kept: the rest is played again to the same bytes.
  const std::string text = ReadFile(journal);
  std::size_t cut = 0;
  for (int line = 0; line < 45; ++line) cut = text.find('\n', cut) + 1;
  WriteFile(journal, text.substr(0, cut));
  const auto c = RunToolIn(dir.path(), run + Words("--threads 2 --journal") + Args{journal.string()});
  ASSERT_EQ(c.status, 0) << c.err;
  EXPECT_EQ(c.out, a.out);
  EXPECT_NE(c.err.find("終わった日"), std::string::npos) << c.err;
  EXPECT_NE(a.out.find("勝ち目標 +1500 枚"), std::string::npos) << a.out;
}

TEST(DaysCli, RefusesWhatItCannotPlay) {
  DaysDir dir;
  for (const char* bad : {"days --settings 7", "days --settings 6 --from-loaded", "days --chart x", "days --days 0",
                          "days --settings 1-6 --days 20001", "days --win 0"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(RunToolIn(dir.path(), Words(bad)).status, 2);
  }
}
