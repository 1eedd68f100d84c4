// The stop-rule run: its rules as written, each rule's stop against a
// game-by-game replay of the day, and varnoksim-cli policy against plain
// day runs of the settings its prior draws.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/guess.h"
#include "analysis/policy.h"
#include "machine/engine.h"
#include "machine/gameloop.h"
#include "state/statefile.h"
#include "state/tables.h"
#include "support/files.h"
#include "support/process.h"
#include "support/workdir.h"

namespace fs = std::filesystem;
using namespace varnok;
using namespace varnok::testsupport;

namespace {

const fs::path kFixture = fs::path(VARNOK_TEST_DIR) / "fixtures" / "measured";

Engine Loaded() {
  Engine e;
  e.tables = LoadReleaseTables(kFixture.string());
  e.lngCfg = LoadState((ShippedData() / "varnokcfg.txt").string());
  return e;
}

// The guess model the days below play against, made once.
const GuessModel& SmallModel() {
  static const GuessModel m = SimulateGuessModel(Loaded(), 1, 1000000, 2);
  return m;
}

// Days of `games` games checked every `checkEvery` under the rules of `texts`.
PolicyOptions RulesOver(std::int64_t games, std::int64_t checkEvery, std::initializer_list<const char*> texts) {
  PolicyOptions o;
  o.games = games;
  o.checkEvery = checkEvery;
  for (const char* text : texts) {
    for (StopRule& r : ParseStopRules(text)) o.rules.push_back(r);
  }
  return o;
}

}  // namespace

TEST(StopRules, ReadAsWrittenOrRefusedAtTheFaultyCharacter) {
  struct Good {
    const char* text;
    std::vector<std::string> names;
    RuleMetric metric;
    RuleOp op;
    double first;
  };
  for (const Good& g : {Good{"never", {"never"}, RuleMetric::Never, RuleOp::Less, 0},
                        Good{"p46<0.1,0.2,0.3", {"p46<0.1", "p46<0.2", "p46<0.3"}, RuleMetric::High, RuleOp::Less, 0.1},
                        Good{"p6<=0.05", {"p6<=0.05"}, RuleMetric::Six, RuleOp::LessEqual, 0.05},
                        Good{"nobig>=800", {"nobig>=800"}, RuleMetric::NoBig, RuleOp::GreaterEqual, 800},
                        Good{"diff<=-1000,-500", {"diff<=-1000", "diff<=-500"}, RuleMetric::Diff, RuleOp::LessEqual, -1000},
                        Good{"diff>2000", {"diff>2000"}, RuleMetric::Diff, RuleOp::Greater, 2000}}) {
    SCOPED_TRACE(g.text);
    const auto rules = ParseStopRules(g.text);
    ASSERT_EQ(rules.size(), g.names.size());
    for (std::size_t i = 0; i < rules.size(); ++i) EXPECT_EQ(rules[i].text, g.names[i]);
    EXPECT_EQ(rules[0].metric, g.metric);
    EXPECT_EQ(rules[0].op, g.op);
    EXPECT_EQ(rules[0].threshold, g.first);
  }
  struct Bad {
    const char* text;
    const char* at;
  };
  for (const Bad& b : {Bad{"", "1 文字目"}, Bad{"nevr", "1 文字目"}, Bad{"p46", "4 文字目"}, Bad{"p46=0.1", "4 文字目"},
                       Bad{"p46<", "5 文字目"}, Bad{"p46<1.5", "5 文字目"}, Bad{"p46<0.1,,0.3", "9 文字目"},
                       Bad{"p46<0.1,0.2x", "9 文字目"}, Bad{"nobig>=0", "8 文字目"}, Bad{"diff<=-1.5", "7 文字目"},
                       Bad{"never,1", "1 文字目"}}) {
    SCOPED_TRACE(b.text);
    try {
      ParseStopRules(b.text);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& ex) {
      EXPECT_NE(std::string(ex.what()).find(b.at), std::string::npos) << ex.what();
    }
  }
}

namespace {

// After every game (no quiet stretch), what the player could read then.
struct Snapshot {
  std::int64_t games, allGames, diff, bought, big, reg;
};
struct EveryGame {
  Engine& e;
  std::int64_t startDiff;
  std::vector<Snapshot> seen;
  void Take() {
    seen.push_back({e.lngCfg[cfgGames], e.lngCfg[cfgGames] + e.money.bonusGames, e.lngCfg[cfgCoinDiff] - startDiff,
                    startDiff - e.money.diffLow, e.lngCfg[cfgBigCount], e.lngCfg[cfgRegCount]});
  }
  void operator()() { Take(); }
};

}  // namespace

// The day's hook lets runs of common games pass between checks; each rule
// must still leave at the first check a replay of every game shows it
// should, with that check's 差枚, coins bought and games.
TEST(StopRules, LeaveAtTheFirstCheckAGameByGameReplayFinds) {
  const Engine loaded = Loaded();
  const GuessModel& model = SmallModel();
  PolicyOptions o =
      RulesOver(3000, 250, {"never", "p46<0.2,0.4,0.6", "p6>0.3", "nobig>=300,600", "diff<=-300", "diff>=400"});
  o.prior = {0.3, 0.2, 0.1, 0.1, 0.1, 0.2};
  const PolicyPlan plan = PlanOf(loaded, model, o);
  std::vector<RuleStop> stops(o.rules.size());
  for (int setting : {1, 4, 6}) {
    for (std::uint32_t seed = 1; seed <= 25; ++seed) {
      SCOPED_TRACE(::testing::Message() << "setting " << setting << " seed " << seed);
      PlayPolicyDay(plan, {setting, seed}, stops.data());
      Engine m = plan.starts[static_cast<std::size_t>(setting - 1)];
      m.sgenrand(seed);
      m.countMoney = true;
      m.money.Restart(m.lngCfg[cfgCoinDiff]);
      EveryGame replay{m, m.lngCfg[cfgCoinDiff], {}};
      replay.Take();
      PlayGamesCounted(m, m.draws, replay, GameCount::Games(o.games), false);
      const Snapshot start = replay.seen.front();
      for (std::size_t r = 0; r < o.rules.size(); ++r) {
        SCOPED_TRACE(o.rules[r].text);
        std::int64_t lastBig = 0;
        std::optional<Snapshot> left;
        for (std::int64_t g = 0; g < o.games && !left; ++g) {
          const Snapshot& s = replay.seen[static_cast<std::size_t>(g)];
          if (g > 0 && s.big != replay.seen[static_cast<std::size_t>(g - 1)].big) lastBig = s.games - start.games;
          if (g % o.checkEvery != 0) continue;
          GuessObservation seen;
          seen.games = s.games - start.games;
          seen.big = s.big - start.big;
          seen.reg = s.reg - start.reg;
          const auto p = Guess(model, seen, o.prior).posterior;
          double v = 0;
          switch (o.rules[r].metric) {
            case RuleMetric::Never: continue;
            case RuleMetric::High: v = p[3] + p[4] + p[5]; break;
            case RuleMetric::Six: v = p[5]; break;
            case RuleMetric::NoBig: v = static_cast<double>(seen.games - lastBig); break;
            case RuleMetric::Diff: v = static_cast<double>(s.diff); break;
          }
          if (o.rules[r].Leaves(v)) left = s;
        }
        const Snapshot end = left ? *left : replay.seen.back();
        EXPECT_EQ(stops[r].left, left.has_value());
        EXPECT_EQ(stops[r].games, end.games - start.games);
        EXPECT_EQ(stops[r].allGames, end.allGames - start.allGames);
        EXPECT_EQ(stops[r].diff, end.diff);
        EXPECT_EQ(stops[r].bought, end.bought);
      }
    }
  }
}

// A run sums its days in pieces as they are played: any pieces in any order
// give the same sums as all days at once.
TEST(StopRules, SumsAreTheSameInAnyPiecesOfDays) {
  const Engine loaded = Loaded();
  const PolicyOptions o = RulesOver(1500, 300, {"never", "p46<0.5", "diff<=-200"});
  const PolicyPlan plan = PlanOf(loaded, SmallModel(), o);
  const std::vector<PolicyDay> days = DrawPolicyDays(8, 90, o.prior);
  std::vector<RuleStop> stops(days.size() * o.rules.size());
  for (std::size_t k = 0; k < days.size(); ++k) PlayPolicyDay(plan, days[k], &stops[k * o.rules.size()]);
  std::vector<RuleSummary> whole(o.rules.size()), pieces(o.rules.size());
  SumPolicyDays(whole, days, stops.data());
  for (std::size_t first : {60, 0, 25}) {
    const std::size_t n = first == 60 ? 30 : first == 0 ? 25 : 35;
    SumPolicyDays(pieces, std::span<const PolicyDay>(days).subspan(first, n), &stops[first * o.rules.size()]);
  }
  for (std::size_t r = 0; r < o.rules.size(); ++r) {
    SCOPED_TRACE(o.rules[r].text);
    EXPECT_EQ(whole[r].days, 90);
    EXPECT_EQ(whole[r].money, pieces[r].money);
    EXPECT_EQ(whole[r].against, pieces[r].against);
    EXPECT_EQ(whole[r].games, pieces[r].games);
    EXPECT_EQ(whole[r].left, pieces[r].left);
    EXPECT_EQ(whole[r].sixKept, pieces[r].sixKept);
  }
  // The first rule against itself is nothing, day by day.
  EXPECT_EQ(whole[0].against.diff, 0);
  EXPECT_EQ(whole[0].against.diffDiff, 0);
}

// ------------------------------------------------------ the tool end to end

namespace {

struct PolicyDir : FixtureDir {
  PolicyDir() : FixtureDir({FixtureSet("measured")}, "varnok-policy") {}
};

using Args = std::vector<std::string>;

// The small model every run of these tests reads, made once.
const Args kModel = Words("--sample 1000000");

}  // namespace

// "Never leave" is a plain day at the setting the prior drew: its 差枚 a day
// and its games with the bonus games must agree, within the intervals, with
// per-setting day runs mixed by the prior's weights.
TEST(PolicyCli, NeverLeavingAgreesWithDayRunsMixedByThePrior) {
  PolicyDir dir;
  const fs::path policy = dir.path() / "policy.csv", days = dir.path() / "days.csv";
  const auto a = RunToolIn(dir.path(), Words("policy --seed 17 --days 1500 --games 3000 --threads 3 --rule never "
                                             "--prior 4,2,0,0,1,3 --csv") + Args{policy.string()} + kModel);
  ASSERT_EQ(a.status, 0) << a.err;
  const auto b = RunToolIn(dir.path(),
                           Words("days --seed 23 --settings 1,2,5,6 --days 400 --games 3000 --threads 3 --csv") +
                               Args{days.string()});
  ASSERT_EQ(b.status, 0) << b.err;
  const std::map<std::string, double> weight = {{"1", 0.4}, {"2", 0.2}, {"5", 0.1}, {"6", 0.3}};
  struct Moments {
    double n = 0, sum = 0, sumSq = 0;
  };
  std::map<std::string, std::map<std::string, Moments>> by;  // column, setting
  for (const auto& r : CsvRows(ReadFile(days))) {
    for (const char* column : {"coin_diff", "games_with_bonus"}) {
      Moments& m = by[column][r.at("setting")];
      const double v = std::stod(r.at(column));
      m.n += 1, m.sum += v, m.sumSq += v * v;
    }
  }
  const auto rows = CsvRows(ReadFile(policy));
  ASSERT_EQ(rows.size(), 1u);
  const auto& p = rows[0];
  EXPECT_EQ(p.at("rule"), "never");
  EXPECT_EQ(p.at("left_days"), "0");
  EXPECT_EQ(p.at("setting_6_kept"), p.at("setting_6_days"));
  const std::pair<const char*, const char*> figures[] = {{"coin_diff", "expected_diff"},
                                                         {"games_with_bonus", "games_with_bonus_mean"}};
  for (const auto& [column, field] : figures) {
    SCOPED_TRACE(column);
    double mixed = 0, mixedVar = 0;
    for (const auto& [setting, m] : by[column]) {
      const double mean = m.sum / m.n, var = (m.sumSq - m.sum * mean) / (m.n - 1);
      mixed += weight.at(setting) * mean;
      mixedVar += weight.at(setting) * weight.at(setting) * var / m.n;
    }
    const double seen = std::stod(p.at(field));
    // The policy run's own standard error, from the spread of its days.
    double policyVar = 0;
    if (std::string(column) == "coin_diff") {
      const double half = (std::stod(p.at("expected_diff_high")) - std::stod(p.at("expected_diff_low"))) / 2;
      policyVar = half * half / (1.96 * 1.96);
    } else {
      policyVar = mixedVar * 400.0 * 4 / 1500;  // days of the same settings, the same spread
    }
    EXPECT_LT(std::abs(seen - mixed), 1.96 * std::sqrt(policyVar + mixedVar)) << seen << " against " << mixed;
  }
}

// A rule that holds before the first game leaves every day at once; the
// bytes depend on the seed and the days, never on the threads.
TEST(PolicyCli, LeavingAtOnceGivesNothingAndThreadsChangeNoByte) {
  PolicyDir dir;
  const fs::path j1 = dir.path() / "a.json", j2 = dir.path() / "b.json", csv = dir.path() / "c.csv";
  const Args run = Words("policy --seed 41 --days 300 --games 2000 --check-every 200 --prior-preset hall "
                         "--rule never --rule diff<=0 --rule p46<1 --rule nobig>=400 --rule diff<=-300,-600") + kModel;
  const auto a = RunToolIn(dir.path(), run + Args{"--json", j1.string(), "--csv", csv.string()});
  const auto b = RunToolIn(dir.path(), run + Words("--threads 6") + Args{"--json", j2.string()});
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(WithoutRunFields(ReadFile(j1)), WithoutRunFields(ReadFile(j2)));
  const auto rows = CsvRows(ReadFile(csv));
  ASSERT_EQ(rows.size(), 6u);
  ASSERT_EQ(rows[0].at("rule"), "never");
  for (const auto& r : rows) {
    SCOPED_TRACE(r.at("rule"));
    const bool atOnce = r.at("rule") == "diff<=0" || r.at("rule") == "p46<1";
    EXPECT_EQ(r.at("left_days") == "300", atOnce);
    if (!atOnce) continue;
    EXPECT_EQ(r.at("games_mean"), "0");
    EXPECT_EQ(r.at("expected_diff"), "0");
    EXPECT_EQ(r.at("setting_6_kept"), "0");
    // Nothing played against the first rule's whole days: its value, negated, day by day.
    EXPECT_EQ(std::stod(r.at("yen_against_first")), -std::stod(rows[0].at("expected_yen")));
  }
  EXPECT_NE(a.out.find("| never"), std::string::npos) << a.out;
}

TEST(PolicyCli, RefusesBadRulesNamingWhere) {
  PolicyDir dir;
  struct Case {
    Args args;
    const char* says;
  };
  for (const Case& c : {Case{Words("policy --rule p46<0.1,x"), "9 文字目"}, Case{Words("policy --rule always"), "1 文字目"},
                        Case{Words("policy --rule nobig=5"), "6 文字目"},
                        Case{Words("policy --prior 1,1,1 --prior-preset hall"), "--prior"},
                        Case{Words("policy --days 0"), "--days"}}) {
    SCOPED_TRACE(c.args.back());
    const auto r = RunToolIn(dir.path(), c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}
