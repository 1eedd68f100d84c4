// 設定判別 from the hit history: lists refused with the place named, gaps no
// table makes refused before any work, and on simulated visits the history
// adding what counts alone do not tell, its probabilities meaning what they say.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "analysis/guess_history.h"
#include "analysis/guess_power.h"
#include "machine/engine.h"
#include "state/tables.h"
#include "guess_fixture.h"
#include "support/process.h"
#include "support/workdir.h"

namespace {

namespace fs = std::filesystem;
using namespace varnok;
using namespace varnok::testsupport;

const fs::path& kFixture = varnok::testing::kGuessFixture;
using varnok::testing::FixtureMachine;
// The fitted model comes from the shared fixture, so each test here judges against the same one.
const GuessModel& Model() { return varnok::testing::FixtureModel(); }

TEST(GuessHistory, ListsAreReadOldestFirstWithRepeatsAsOneGame) {
  // Case of the letter does not matter: 34r is a REG and 1b a BIG. The two neighbouring items with
  // a gap of 1 stay two separate hits, which is why five are expected.
  const HitHistory h = ParseHistory("152B,34r,1B,1b,901R");
  ASSERT_EQ(h.hits.size(), 5u);
  EXPECT_EQ(h.hits[0].gap, 152);
  EXPECT_FALSE(h.hits[0].reg);
  EXPECT_TRUE(h.hits[1].reg);
  EXPECT_EQ(h.hits[3].gap, 1);
  EXPECT_TRUE(h.hits[4].reg);
}

TEST(GuessHistory, MalformedListsNameTheItem) {
  const struct {
    const char* text;
    // A fragment the exception text must contain. Items are counted from 1, and a trailing comma
    // opens one more, empty item, so "152B,34R," fails at item 3. The sign cases differ: -3 is
    // read as a number and fails the range, while +3 is not taken as a number at all. The 20-digit
    // gap is past 64 bits, and only its place is pinned.
    const char* says;
  } cases[] = {
      {"", "1 番目 \"\": 空です"},
      {"152B,,34R", "2 番目 \"\": 空です"},
      {"152B,34R,", "3 番目 \"\": 空です"},
      {"152B,34", "2 番目 \"34\": 最後は B か R"},
      {"152X", "1 番目 \"152X\": 最後は B か R"},
      {"B", "1 番目 \"B\": ゲーム数が整数ではありません"},
      {"15 2B", "1 番目 \"15 2B\": ゲーム数が整数ではありません"},
      {"10B,-3R", "2 番目 \"-3R\": ゲーム数は 1 以上"},
      {"10B,+3R", "2 番目 \"+3R\": ゲーム数が整数ではありません"},
      {"10B,20B,0R", "3 番目 \"0R\": ゲーム数は 1 以上"},
      {"99999999999999999999B", "1 番目"},
  };
  for (const auto& c : cases) {
    try {
      ParseHistory(c.text);
      // Reached only when nothing was thrown. The failure is recorded without leaving the loop, so
      // the remaining cases still run.
      ADD_FAILURE() << c.text << " was read";
    } catch (const std::invalid_argument& ex) {
      EXPECT_NE(std::string(ex.what()).find(c.says), std::string::npos) << c.text << ": " << ex.what();
    }
  }
}

TEST(GuessHistory, AGapNoTableMakesIsRefusedNamingIt) {
  const ReleaseTables t = FixtureMachine().tables;
  const std::int64_t longest = LongestHistoryGap(t);
  // Pins the limit as a formula, so a change in how the longest gap is worked out shows up here
  // and not only as a shifted boundary below.
  EXPECT_EQ(longest, 2 * (kMaxReleasePoint + 40));
  // The limit is inclusive: a gap equal to it passes, and an empty result means the history is
  // accepted.
  EXPECT_FALSE(CheckHistory(ParseHistory(fmt::format("1B,{}R", longest)), t));
  // One game past the limit, placed third behind two good gaps, so a message that always named the
  // first item or counted from 0 would fail.
  const auto why = CheckHistory(ParseHistory(fmt::format("1B,5R,{}B", longest + 1)), t);
  ASSERT_TRUE(why);
  EXPECT_NE(why->find("3 番目"), std::string::npos) << *why;
}

// Refused before the cache is read or played: no cache appears.
TEST(GuessHistory, TheToolRefusesBadHistoriesBeforeAnyWork) {
  const FixtureDir dir({FixtureSet("measured")}, "varnok-history");
  // Besides the two bad lists, these rows hold options that are refused in combination or out of
  // range. The level 0.5 in the last row is a good value, accepted further down together with
  // --power; here it is refused for standing without it.
  for (const char* args : {"--history 152B,9999R", "--history 152B,,3R", "--history 10B --since-opening --games 5",
                           "--since-opening --games 100", "--calibrate 10 --hits 5 --games 100",
                           "--calibrate 10 --games 100 --history 5B", "--power 10 --games 100 --big 3",
                           "--power 10 --games 100 --level 0", "--power 10 --games 100 --level 1.5",
                           "--games 100 --level 0.5"}) {
    const Result r = RunProgram(ToolIn(dir.path(), Words("guess --sample 1000000") + Words(args)));
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.err.find("varnoksim-cli guess: "), std::string::npos) << args;
  }
  // Checked once after all the rows, since they share one directory: a cache left by any of them
  // fails the test.
  EXPECT_FALSE(fs::exists(dir.path() / kGuessCacheName));
}

// On visits of 20 hits, counts + history against counts alone: more bits
// about the true setting, and probabilities that hold at every well-filled bin.
TEST(GuessHistoryCalibration, TheHistoryAddsInformationAndStaysCalibrated) {
  const HistoryCalibration c = CalibrateHistory(Model(), FixtureMachine(), 3000, 20, 5, 8, {});
  // The margin asks for a real gain in bits, so a history that changed nothing would not pass.
  EXPECT_GT(c.withHistory.bitsGained, c.countsOnly.bitsGained + 0.003);
  int checked = 0;
  for (const CalibrationBin& b : c.withHistory.bins) {
    // Thinly filled bins are left out, as their observed share scatters too widely to say
    // anything.
    if (b.count < 200) continue;
    const double n = static_cast<double>(b.count), seen = static_cast<double>(b.hits) / n;
    // The allowance is three binomial standard errors plus a fixed 0.015. For a prediction of 0.5
    // over 200 pairs that is 3 * 0.0354 + 0.015, about 0.121; over 10000 pairs it shrinks to 0.03.
    EXPECT_NEAR(seen, b.predicted, 3 * std::sqrt(b.predicted * (1 - b.predicted) / n) + 0.015)
        << b.count << " pairs near " << b.predicted;
    ++checked;
  }
  // Without this the loop could skip every bin and pass having compared nothing.
  EXPECT_GE(checked, 5);
}

}  // namespace

namespace {

// The power summary reads the calibration's own visits: with a uniform prior
// its mean posterior of the truth is the calibration's, a higher level is
// reached no more often, and a prior that rules 設定4–6 out never reaches it.
TEST(GuessPower, ItIsTheCalibrationSummedUpOtherwise) {
  const Engine loaded = FixtureMachine();
  std::array<double, kGuessSettings> uniform;
  uniform.fill(1.0 / kGuessSettings);
  // The numeric arguments must stay equal to those of the Calibrate call below: the 1e-12
  // comparison holds only if both work on the same visits.
  const VisitGuesses g = GuessVisits(Model(), loaded, 300, 4000, 9, 8, {}, uniform);
  const CalibrationResult c = Calibrate(Model(), loaded, 300, 4000, 9, 8, {});
  // Both rows sum up the same visits, so one that reaches 0.6 has also reached 0.3, and the
  // comparisons below hold exactly, with no allowance for chance.
  const PowerRow low = SummarisePower(g, 4000, 0.3), high = SummarisePower(g, 4000, 0.6);
  for (std::size_t s = 0; s < kGuessSettings; ++s) {
    EXPECT_NEAR(low.meanTrue[s], c.meanTruePosterior[s], 1e-12) << s;
    EXPECT_GE(low.trueAtLevel[s], high.trueAtLevel[s]) << s;
    EXPECT_GE(low.highAtLevel[s], high.highAtLevel[s]) << s;
  }
  // Indexes start at 0, so this compares visits truly on 設定6 with those on 設定1.
  EXPECT_GT(low.highAtLevel[5], low.highAtLevel[0]);
  // These weights add up to 3, not 1. A setting with zero prior keeps zero posterior whatever the
  // counts, so even a level of 0.01 is out of reach and exact equality with 0 is right.
  const PowerRow none = SummarisePower(GuessVisits(Model(), loaded, 50, 4000, 9, 8, {}, {1, 1, 1, 0, 0, 0}), 4000, 0.01);
  for (double v : none.highAtLevel) EXPECT_EQ(v, 0);
}

}  // namespace

namespace {

// The tool's answers: a history guess and a power table, text and JSON.
TEST(GuessHistoryCli, AHistoryAndAPowerTableAreAnswered) {
  const FixtureDir dir({FixtureSet("measured")}, "varnok-history");
  const std::string json = (dir.path() / "h.json").string();
  // The counts agree with the list, two B and one R, and its gaps add up to 501 of the 900 games.
  // The JSON path is appended as an argument of its own, so a space in the directory cannot split
  // it.
  Result r = RunProgram(ToolIn(dir.path(), Words("guess --sample 1000000 --games 900 --big 2 --reg 1 --history "
                                                 "300B,1B,200R --json") + std::vector<std::string>{json}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("当たりごとの尤度比"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("1B"), std::string::npos) << r.out;
  // A failed assert makes python3 exit with a nonzero status, which is all that is checked. The
  // length of 3 stands for one ratio per hit in the list.
  EXPECT_EQ(RunProgram(Program("python3", {"-c",
                                           "import json,sys; d=json.load(open(sys.argv[1])); "
                                           "assert abs(sum(s['posterior'] for s in d['settings'])-1)<1e-9; "
                                           "assert len(d['settings'][5]['log_likelihood_ratio_by_hit'])==3",
                                           json}))
                .status,
            0);
  // Two lengths are given, so two entries are expected. The same JSON path is used again, and the
  // check on the kind shows that it now holds the power answer.
  r = RunProgram(ToolIn(dir.path(), Words("guess --sample 1000000 --power 20 --games 500,1000 --level 0.5 --seed 3 --json") +
                                        std::vector<std::string>{json}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("設定4–6 に 50% 以上"), std::string::npos) << r.out;
  EXPECT_EQ(RunProgram(Program("python3", {"-c",
                                           "import json,sys; d=json.load(open(sys.argv[1])); "
                                           "assert d['kind']=='power' and len(d['lengths'])==2",
                                           json}))
                .status,
            0);
}

// The history answer names its prior and ends with the count answer's
// summary, figured from its own posterior (the JSON's).
TEST(GuessHistoryCli, TheHistoryAnswerNamesItsPriorAndSumsUpAsTheCountsDo) {
  const FixtureDir dir({FixtureSet("measured")}, "varnok-history");
  const std::string json = (dir.path() / "h.json").string();
  struct Case {
    const char* more;
    // Only the beginning of the prior's line, hence the open bracket. Percentages are after
    // scaling: the weights 0,0,0,1,1,1 show as 33.33% for each of the last three.
    const char* named;
    bool compared;
  };
  for (const Case& c : {Case{"", "事前確率: uniform（16.67%", true},
                        Case{"--prior-preset hall", "事前確率: hall（72.00% 21.00%", false},
                        Case{"--prior 0,0,0,1,1,1", "事前確率: --prior（0.00% 0.00% 0.00% 33.33%", false}}) {
    SCOPED_TRACE(c.named);
    const Result r = RunProgram(ToolIn(dir.path(), Words("guess --sample 1000000 --games 2000 --big 6 --reg 5 "
                                                         "--history 300B,1B,200R,41R --json") +
                                                       std::vector<std::string>{json} + Words(c.more)));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.named), std::string::npos) << r.out;
    // Compares two truth values, so the hall comparison must be absent when a prior was chosen, as
    // well as present when none was.
    EXPECT_EQ(r.out.find("同じ回数で hall なら") != std::string::npos, c.compared) << r.out;
    // The lines as the count answer writes them, from the posterior the JSON holds.
    const Result want = RunProgram(Program(
        "python3", {"-c",
                    "import json,sys; d=json.load(open(sys.argv[1])); p=[s['posterior'] for s in d['settings']]; "
                    "m=sum((i+1)*v for i,v in enumerate(p)); "
                    "assert abs(d['mean_setting']-m)<1e-12 and abs(d['p_settings_4_6']-sum(p[3:]))<1e-12; "
                    "print('平均設定 %.2f  設定4–6 %.2f%%  設定1–3 %.2f%%' % (m, 100*sum(p[3:]), 100*sum(p[:3]))); "
                    "print('期待機械割 %.2f%%' % (100*d['expected_payout']))",
                    json}));
    // The script also asserts that the JSON's mean and 設定4–6 share follow from its posterior, so a
    // nonzero status here means the file contradicts itself.
    ASSERT_EQ(want.status, 0) << want.err;
    // Steps through the script's output one newline at a time and looks for each line separately,
    // so the tool may print other text between them.
    for (std::size_t at = 0, end; (end = want.out.find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string line = want.out.substr(at, end - at);
      EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    }
  }
}

}  // namespace
