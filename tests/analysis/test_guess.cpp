// 設定判別: the guess from counts of long runs of known setting, the prior
// back from no games, refused input, the cache beside the tables and the
// calibration of the probabilities.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/guess.h"
#include "machine/engine.h"
#include "machine/gameloop.h"
#include "state/datareader.h"
#include "state/tables.h"
#include "support/files.h"
#include "guess_fixture.h"
#include "support/process.h"
#include "support/workdir.h"

namespace {

namespace fs = std::filesystem;
using namespace varnok;
using namespace varnok::testsupport;

const fs::path& kFixture = varnok::testing::kGuessFixture;
constexpr std::int64_t kSample = varnok::testing::kGuessSample;
using varnok::testing::FixtureMachine;
const GuessModel& Model() { return varnok::testing::FixtureModel(); }

std::array<double, kGuessSettings> Uniform() {
  std::array<double, kGuessSettings> p;
  // The array starts uninitialised, and fill gives every setting the same 1/6.
  p.fill(1.0 / kGuessSettings);
  return p;
}

// Everything a player could count over `games` games of a fast run at
// `setting`, on a stream the model never saw.
GuessObservation LongRun(int setting, std::int64_t games, std::uint32_t seed) {
  Engine e = FixtureMachine();
  // The record counts settings from 0, so setting 6 is stored as 5.
  e.lngCfg[cfgSetting] = setting - 1;
  // The counters are read as totals at the end, so anything left from before must be cleared
  // first. Seeding comes last, directly before the play, so that the games start at the beginning
  // of the stream that `seed` names.
  e.ClearStatistics();
  e.ResetMachine();
  e.sgenrand(seed);
  NoYield none;
  PlayGamesFast(e, none, GameCount::Games(games));
  const Record& r = e.lngCfg;
  // The values fill the observation by position: games, BIG, REG, complete misses, cherry, 松. The
  // fields are mostly plain counts of like type, so a swapped pair would compile and only show as
  // a wrong guess.
  return {r[cfgGames], r[cfgBigCount], r[cfgRegCount], r[cfgFullMissCount], r[cfgCherryCount], r[cfgMatsuCount]};
}

TEST(Guess, ALongRunPointsToItsOwnSetting) {
  // The two extreme settings are tried, with seeds 901 and 906. Three million games make the
  // counts precise enough to demand a probability above 0.99.
  for (int setting : {1, 6}) {
    SCOPED_TRACE(setting);
    const GuessObservation o = LongRun(setting, 3000000, 900 + static_cast<std::uint32_t>(setting));
    // CheckObservation returns a reason when it refuses and nothing when the counts are
    // acceptable, so an empty result is the good one.
    ASSERT_FALSE(CheckObservation(o));
    const GuessResult r = Guess(Model(), o, Uniform());
    // The distance to the largest element counts from 0, hence the + 1 before it is compared with
    // the setting.
    const auto top = std::max_element(r.posterior.begin(), r.posterior.end()) - r.posterior.begin();
    EXPECT_EQ(top + 1, setting);
    EXPECT_GT(r.posterior[static_cast<std::size_t>(setting - 1)], 0.99);
    // The terms are the whole of the ratio.
    for (int s = 0; s < kGuessSettings; ++s) {
      double sum = 0;
      for (double t : r.termLogRatio[static_cast<std::size_t>(s)]) sum += t;
      // The tolerance grows with the sum, because log ratios add up over the games and become
      // large in a run this long, where a fixed 1e-9 could be finer than the rounding of the
      // additions.
      EXPECT_NEAR(sum, r.logRatio[static_cast<std::size_t>(s)], 1e-9 * (1 + std::abs(sum)));
    }
  }
}

TEST(Guess, NoGamesGiveThePriorBack) {
  // These weights already add up to 1, so the posterior can be compared with them directly.
  const std::array<double, kGuessSettings> prior{0.5, 0.2, 0.1, 0.1, 0.05, 0.05};
  GuessObservation counted{0, 0, 0, 0, 0, 0};
  // Covers both forms of knowing nothing: an observation with its counts left out, and one whose
  // counts are all given as zero. Neither may move the prior.
  for (const GuessObservation& o : {GuessObservation{}, counted}) {
    const GuessResult r = Guess(Model(), o, prior);
    for (int s = 0; s < kGuessSettings; ++s) {
      EXPECT_NEAR(r.posterior[static_cast<std::size_t>(s)], prior[static_cast<std::size_t>(s)], 1e-12);
      EXPECT_NEAR(r.logRatio[static_cast<std::size_t>(s)], 0, 1e-12);
      // With nothing to weigh, no term can be the strongest, so the optional stays empty.
      EXPECT_FALSE(r.strongest[static_cast<std::size_t>(s)]);
    }
  }
  // A setting the prior rules out stays out, whatever the counts.
  const std::array<double, kGuessSettings> noSix{1, 1, 1, 1, 1, 0};
  // The counts come from setting 6 itself, the strongest evidence against the prior. A weight of 0
  // still has to give exactly 0, since the posterior is the prior multiplied by the likelihood.
  const GuessResult r = Guess(Model(), LongRun(6, 200000, 5), noSix);
  EXPECT_EQ(r.posterior[5], 0);
}

TEST(Guess, CompleteMissesAreTheStrongRole) {
  // Cherry and 松 weigh the same at every setting; complete misses do not.
  GuessObservation o;
  // BIG and REG stay unset, so only the three small counts can contribute. Eight complete misses
  // in 8,000 games is one in 1,000, cherry about one in 82 and 松 about one in 91.
  o.games = 8000;
  o.fullMiss = 8;
  o.cherry = 98;
  o.matsu = 88;
  const GuessResult r = Guess(Model(), o, Uniform());
  // Takes the setting as players number it, from 1, and converts it to the index from 0 that the
  // table of terms uses.
  const auto term = [&](int s, GuessTerm t) {
    return r.termLogRatio[static_cast<std::size_t>(s - 1)][static_cast<std::size_t>(t)];
  };
  EXPECT_GT(term(6, GuessTerm::FullMiss), 1.0);
  EXPECT_LT(std::abs(term(6, GuessTerm::Cherry)), 0.01);
  EXPECT_LT(std::abs(term(6, GuessTerm::Matsu)), 0.01);
  EXPECT_EQ(r.strongest[5], GuessTerm::FullMiss);
}

TEST(Guess, RefusesCountsThatCannotHappen) {
  struct Case {
    GuessObservation o;
    const char* says;
  };
  // The second row passes count by count, but 4 + 4 + 4 = 12 exceeds the 10 games. The third does
  // the same for bonuses with 6 + 5 = 11. Each row also names a word of the expected message, so
  // that a refusal for another reason does not pass.
  const Case cases[] = {
      {{10, std::nullopt, std::nullopt, 11, std::nullopt, std::nullopt}, "完全ハズレ"},
      {{10, std::nullopt, std::nullopt, 4, 4, 4}, "合計"},
      {{10, 6, 5, std::nullopt, std::nullopt, std::nullopt}, "BIG と REG"},
      {{10, -1, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, "0 以上"},
      {{-1, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, "0 以上"},
  };
  for (const Case& c : cases) {
    const auto why = CheckObservation(c.o);
    ASSERT_TRUE(why);
    EXPECT_NE(why->find(c.says), std::string::npos) << *why;
  }
  // Both sums sit exactly at the limit: 5 + 5 bonuses and 10 + 0 + 0 small roles in 10 games.
  // Accepting this also shows that bonuses and small roles are not added together, which would
  // make 20.
  EXPECT_FALSE(CheckObservation({10, 5, 5, 10, 0, 0}));
}

TEST(Guess, PriorsAreSixNonNegativeWeights) {
  // The weights add up to 8 and are scaled to a sum of 1, so 2 becomes 0.25 and 4 becomes 0.5.
  const auto p = ParsePrior("1,1,2,0,0,4");
  EXPECT_DOUBLE_EQ(p[2], 0.25);
  EXPECT_DOUBLE_EQ(p[5], 0.5);
  // Covers too few and too many fields, a total of zero that could not be scaled, a negative
  // weight, a letter and an empty field. inf and nan are here because ordinary number parsing
  // accepts them, yet neither can be scaled to a probability.
  for (const char* bad : {"1,1,1,1,1", "1,1,1,1,1,1,1", "0,0,0,0,0,0", "1,1,1,1,1,-1", "1,1,1,1,1,x", "1,,1,1,1,1",
                          "1,1,1,1,1,inf", "1,1,1,1,1,nan", ""}) {
    EXPECT_THROW(ParsePrior(bad), std::invalid_argument) << bad;
  }
}

TEST(GuessPriors, BuiltInPresetsHoldTheirStatedWeights) {
  struct Case {
    const char* name;
    std::array<double, kGuessSettings> weights;
  };
  const double u = 1.0 / 6;
  // Splitting one half over settings 1 to 3 and the other over 4 to 6 gives 1/6 each, so halves
  // carries the same weights as uniform.
  for (const Case& c : {Case{"uniform", {u, u, u, u, u, u}}, Case{"hall", {0.72, 0.21, 0.02, 0.03, 0.01, 0.01}},
                        Case{"halves", {u, u, u, u, u, u}}}) {
    SCOPED_TRACE(c.name);
    const NamedPrior p = FindPrior(c.name, {});
    for (std::size_t s = 0; s < kGuessSettings; ++s) EXPECT_NEAR(p.weights[s], c.weights[s], 1e-15);
  }
  EXPECT_THROW(FindPrior("nothing", {}), std::invalid_argument);
}

TEST(GuessPriors, AHallPriorPullsTheSameCountsTowardsTheLowSettings) {
  // Bonus counts that lean high but settle nothing: under a uniform prior
  // 設定6 is a fair chance, under a hall that rarely sets it, a small one.
  GuessObservation o;
  // 40 BIG and 25 REG in 8,000 games are one in 200 and one in 320. Both guesses use this same
  // observation, so any difference between them comes from the prior alone.
  o.games = 8000;
  o.big = 40;
  o.reg = 25;
  const GuessResult flat = Guess(Model(), o, FindPrior("uniform", {}).weights);
  const GuessResult hall = Guess(Model(), o, FindPrior("hall", {}).weights);
  // hall gives setting 6 a weight of 0.01 where uniform gives 1/6, and setting 1 a weight of 0.72.
  // The counts are too weak to overcome that, so the probability of setting 6 has to fall by more
  // than half.
  EXPECT_LT(hall.posterior[5], flat.posterior[5] / 2);
  EXPECT_GT(hall.posterior[0], flat.posterior[0]);
  EXPECT_LT(SummariseSettings(hall.posterior).meanSetting, SummariseSettings(flat.posterior).meanSetting);
}

TEST(GuessPriors, TheSummaryAgreesWithTheSixProbabilities) {
  // Certainty at either end tests the limits of the mean, 1 and 6; the preset and a real posterior
  // test spread-out weights.
  for (const auto& p : {std::array<double, kGuessSettings>{1, 0, 0, 0, 0, 0},
                        std::array<double, kGuessSettings>{0, 0, 0, 0, 0, 1}, FindPrior("hall", {}).weights,
                        Guess(Model(), LongRun(4, 8000, 5), Uniform()).posterior}) {
    const SettingSummary s = SummariseSettings(p);
    EXPECT_NEAR(s.low, p[0] + p[1] + p[2], 1e-12);
    EXPECT_NEAR(s.high, p[3] + p[4] + p[5], 1e-12);
    EXPECT_NEAR(s.low + s.high, 1, 1e-12);
    // The mean counts settings from 1 while the array counts from 0, so p[0] has the factor 1 and
    // p[5] the factor 6.
    EXPECT_NEAR(s.meanSetting, p[0] + 2 * p[1] + 3 * p[2] + 4 * p[3] + 5 * p[4] + 6 * p[5], 1e-12);
    EXPECT_GE(s.meanSetting, 1);
    EXPECT_LE(s.meanSetting, 6);
  }
  EXPECT_DOUBLE_EQ(SummariseSettings(FindPrior("uniform", {}).weights).meanSetting, 3.5);
}

TEST(GuessPriors, TheExpectedPayoutWeighsEachSettingsSimulatedOne) {
  // The fixture's tables pay well, but each setting's 機械割 is a ratio of coins.
  for (std::size_t s = 0; s < kGuessSettings; ++s) {
    // The bounds pin the unit: a payout is coins out over coins in, with 1 as break-even. A figure
    // in percent would lie far above 3.
    EXPECT_GT(Model().settings[s].payout, 0.5) << s + 1;
    EXPECT_LT(Model().settings[s].payout, 3) << s + 1;
    std::array<double, kGuessSettings> only{};
    // With all the weight on one setting the weighted sum must collapse to that setting's own
    // payout, which catches an index that is off by one.
    only[s] = 1;
    EXPECT_DOUBLE_EQ(ExpectedPayout(Model(), only), Model().settings[s].payout);
  }
  EXPECT_GT(Model().settings[5].payout, Model().settings[0].payout);
}

TEST(GuessPriors, APriorFileNamesItsPresetsAndRefusesABadLineByNumber) {
  // The text mixes a comment line, a blank line, a comment after the weights, a CRLF ending and a
  // tab as separator. Only two of its lines are presets, and 60 of a total of 100 becomes 0.6.
  const auto user = ParsePriorFile("# my halls\n\nstation 60,30,4,3,2,1  # by the station\r\nsix\t0,0,0,0,0,1\n");
  ASSERT_EQ(user.size(), 2u);
  EXPECT_NEAR(FindPrior("station", user).weights[0], 0.6, 1e-15);
  EXPECT_DOUBLE_EQ(FindPrior("six", user).weights[5], 1);
  // Built-in presets stay available by name when a user's list is given.
  EXPECT_NEAR(FindPrior("hall", user).weights[0], 0.72, 1e-15);
  struct Case {
    const char* text;
    const char* says;
  };
  for (const Case& c : {Case{"a 1,1,1,1,1,1\nb 1,1,1\n", "2 行目"}, Case{"a\n", "1 行目"},
                        Case{"a 1,1,1,1,1,1\n# x\na 1,1,1,1,1,2\n", "3 行目"}, Case{"hall 1,1,1,1,1,1\n", "hall"},
                        Case{"a 0,0,0,0,0,0\n", "すべて 0"}, Case{"a 1,1,1,1,1,-1\n", "\"-1\""},
                        Case{"a 1,1,1,1,1,1 extra\n", "1 行目"}}) {
    SCOPED_TRACE(c.text);
    // The message matters as well as the type, so the exception is caught by hand. ADD_FAILURE
    // reports a text that was accepted when it should not be.
    try {
      ParsePriorFile(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& ex) {
      EXPECT_NE(std::string(ex.what()).find(c.says), std::string::npos) << ex.what();
    }
  }
}

TEST(GuessCache, TextHoldsTheModelExactlyAndNothingElseReadsAsOne) {
  const std::string text = GuessModelText(Model());
  const auto back = ParseGuessModel(text);
  ASSERT_TRUE(back);
  // Writing the parsed model again must give the same text, so the text form loses nothing between
  // a write and a read. The cache comparisons further down rely on equal models having equal text.
  EXPECT_EQ(GuessModelText(*back), text);
  EXPECT_EQ(back->tableSums, Model().tableSums);
  // Half a cache, as an interrupted write could leave it, gives no model instead of a partly
  // filled one. The same goes for a data table that happens to be under the cache's name.
  EXPECT_FALSE(ParseGuessModel(text.substr(0, text.size() / 2)));
  EXPECT_FALSE(ParseGuessModel(ReadFile(kFixture / "m1s1-3.txt")));
  // Nor does the data file reader take the cache for a table or a state file.
  std::array<std::int32_t, 3 * kTableRows> table{};
  // The reverse direction matters because the cache lies in the same directory as the tables and
  // the state file, and their readers must reject it.
  EXPECT_THROW(ParseReleaseTable(text, kTableRows, table.data(), kGuessCacheName), DataFileError);
  EXPECT_THROW(ReadIntegerFields(text, kSlotCount, kGuessCacheName), DataFileError);
}

TEST(GuessCalibration, ProbabilitiesMeanWhatTheySay) {
  const CalibrationResult c = Calibrate(Model(), FixtureMachine(), 1500, 8000, 3, 8, {});
  int checked = 0;
  for (const CalibrationBin& b : c.bins) {
    // A bin with few pairs has a share too noisy to judge. The count of checked bins after the
    // loop makes sure that this skip does not empty the test.
    if (b.count < 200) continue;
    const double n = static_cast<double>(b.count), seen = static_cast<double>(b.hits) / n;
    // Allows three standard errors of a proportion plus 0.01 for the width of the bin. At a
    // prediction of 0.5 with 400 pairs the standard error is 0.025, so the observed share may be
    // off by 0.085.
    EXPECT_NEAR(seen, b.predicted, 3 * std::sqrt(b.predicted * (1 - b.predicted) / n) + 0.01)
        << b.count << " pairs near " << b.predicted;
    ++checked;
  }
  EXPECT_GE(checked, 7);
  // A guess that merely repeated the prior could also be well calibrated, so the counts must add
  // information as well.
  EXPECT_GT(c.bitsGained, 0.2);
}

// The tool itself: the cache beside the tables and the refused arguments.
struct GuessDir : FixtureDir {
  GuessDir() : FixtureDir({FixtureSet("measured")}, "varnok-guess") {}
};

using Args = std::vector<std::string>;
using ToolRun = varnok::testsupport::Result;

Launch Guess(const GuessDir& dir, const Args& args) {
  // The sample size is set here for every run, since a cache may only be reused by a run that asks
  // for the same model. The caller's arguments follow it.
  return ToolIn(dir.path(), Args{"guess", "--sample", "1000000"} + args);
}

ToolRun RunGuess(const GuessDir& dir, const Args& args) { return RunProgram(Guess(dir, args)); }

// Python's reading of a JSON file passes `check`.
int JsonCheck(const std::string& check, const fs::path& json) {
  // With -c, Python places the file's path in sys.argv[1]. A failed assert, an absent key or
  // unreadable JSON ends Python with a nonzero status, so 0 means that the whole check held.
  return RunProgram(Program("python3", {"-c", "import json,sys; d=json.load(open(sys.argv[1])); " + check, json.string()}))
      .status;
}

TEST(GuessCli, ImpossibleInputIsAUsageErrorThatTouchesNothing) {
  GuessDir dir;
  // The list holds impossible counts, broken priors, options that exclude each other and options
  // given without the one they belong to. /dev/zero never ends, so a prior file has to be refused
  // without reading it to its end.
  for (const char* args : {"--games 10 --fullmiss 11", "--games 10 --big -1", "--games 10 --reg 6 --big 5",
                           "--games 10 --cherry 5 --matsu 5 --fullmiss 1", "--big 3", "--games 10 --prior 1,2,3",
                           "--games 10 --prior 0,0,0,0,0,0", "--games 10 --prior 1,1,1,1,1,-2", "--games x",
                           "--calibrate 10 --games 100 --big 1", "--calibrate 10 --games 100 --prior 1,1,1,1,1,2",
                           "--calibrate 10 --games 0", "--calibrate 10 --games 100,x", "--games 10 --out cal",
                           "--games 10,20", "--games 10 --prior 1,1,1,1,1,1 --prior-preset hall",
                           "--games 10 --prior-preset nothing", "--games 10 --prior-file p.txt",
                           "--games 10 --prior-preset a --prior-file /nonexistent/p.txt",
                           "--games 10 --prior-preset a --prior-file /dev/zero",
                           "--calibrate 10 --games 100 --prior-preset hall", "--games 10 --lend 40",
                           "--games 10 --sims 5", "--games 10 --start 1900", "--games 10 --start 0 --window 1922",
                           "--calibrate 10 --games 100 --start 0"}) {
    const ToolRun r = RunGuess(dir, Words(args));
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.err.find("varnoksim-cli guess: "), std::string::npos) << args;
    // The error goes to stderr alone; a script that reads stdout gets nothing it could take for an
    // answer.
    EXPECT_TRUE(r.out.empty()) << args;
  }
  // No cache exists after all these runs, so the arguments are refused before the costly model is
  // built and stored.
  EXPECT_FALSE(fs::exists(dir.path() / kGuessCacheName));
}

// Its files may not land on the working directory's own, and a report that
// could not be written is no success.
TEST(GuessCli, OutputsOverDataFilesAndAFullStdoutAreRefused) {
  GuessDir dir;
  const std::string table = ReadFile(dir.path() / "m1s1-3.txt");
  // The link makes the innocent name cal.json, which --out cal would write, lead to a table. The
  // check therefore has to follow links and not just compare names.
  fs::create_symlink("m1s1-3.txt", dir.path() / "cal.json");
  for (const Args& args : {Args{"--games", "10", "--json", (dir.path() / "m1s1-3.txt").string()},
                           Args{"--calibrate", "10", "--games", "100", "--out", (dir.path() / "cal").string()}}) {
    const ToolRun r = RunGuess(dir, args);
    EXPECT_EQ(r.status, 2) << args.back();
    EXPECT_NE(r.err.find("作業ディレクトリ"), std::string::npos) << r.err;
  }
  // The table must be unchanged after both the direct attempt and the one through the link.
  EXPECT_EQ(ReadFile(dir.path() / "m1s1-3.txt"), table);
  // Writes to /dev/full fail as on a full disk. The device does not exist on every platform, so
  // this part runs only where it does.
  if (fs::exists("/dev/full")) {
    Launch full = Guess(dir, {"--games", "100"});
    full.out = Stream::File("/dev/full");
    full.err = Stream::File("/dev/null");
    EXPECT_EQ(RunProgram(full).status, 4);
  }
}

TEST(GuessCli, CacheIsMadeOnceAndRemadeWhenATableOrTheSeedChanges) {
  GuessDir dir;
  const Args ask = Words("--games 8000 --big 16 --reg 9 --fullmiss 3 --json") + Args{(dir.path() / "g.json").string()};
  // The tool announces on stderr that it builds the model, and that notice is how these runs tell
  // a rebuild from a reuse.
  const auto made = [](const ToolRun& r) { return r.err.find("作ります") != std::string::npos; };
  ToolRun r = RunGuess(dir, ask);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(made(r));
  const std::string cache = ReadFile(dir.path() / kGuessCacheName);
  EXPECT_NE(r.out.find("設定6"), std::string::npos);
  EXPECT_EQ(JsonCheck("assert abs(sum(s[\"posterior\"] for s in d[\"settings\"])-1)<1e-9", dir.path() / "g.json"), 0);

  // The same question again must be answered from the file on disk, without the notice.
  r = RunGuess(dir, ask);
  EXPECT_FALSE(made(r)) << r.err;
  const std::string answer = r.out;

  // One weight moved from one row to the next: a different table, still valid.
  std::string table = ReadFile(dir.path() / "m3s1-6.txt");
  const fs::path m3 = dir.path() / "m3s1-6.txt";
  std::array<std::int32_t, 3 * kTableRowsM3> rows{};
  ParseReleaseTable(table, kTableRowsM3, rows.data(), "m3s1-6.txt");
  // One unit is taken from this weight below, so it has to be above 1 to stay positive.
  ASSERT_GT(rows[2], 1);
  const auto fields = ReadIntegerFields(table, 3 * kTableRowsM3, "m3s1-6.txt");
  std::string changed;
  for (int i = 0; i < kTableRowsM3; ++i) {
    // Weights of 5 and 7 would become 4 and 8: the total of 12 stays, so the table remains valid
    // and only its content tells that the cache is out of date.
    const std::int64_t shift = i == 0 ? -1 : (i == 1 ? 1 : 0);
    changed += std::to_string(fields[3 * i]) + "," + std::to_string(fields[3 * i + 1]) + "," +
               std::to_string(fields[3 * i + 2] + shift) + "\r\n";
  }
  ASSERT_TRUE(WriteFile(m3, changed));
  r = RunGuess(dir, ask);
  EXPECT_TRUE(made(r)) << r.err;
  EXPECT_NE(r.err.find("テーブル"), std::string::npos) << r.err;
  EXPECT_NE(ReadFile(dir.path() / kGuessCacheName), cache);

  // Putting the original table back makes the cache stale once more, because it now belongs to the
  // changed table.
  ASSERT_TRUE(WriteFile(m3, table));
  r = RunGuess(dir, ask);
  EXPECT_TRUE(made(r));
  EXPECT_EQ(ReadFile(dir.path() / kGuessCacheName), cache);  // the same seed makes the same figures
  EXPECT_EQ(r.out, answer);

  r = RunGuess(dir, ask + Words("--cache-seed 2"));
  EXPECT_TRUE(made(r));
  // A cache cut to 200 characters must lead to a rebuild and not to an error. It also replaces the
  // one made with seed 2, so the run after it returns to the default seed and to the first cache's
  // exact text.
  ASSERT_TRUE(WriteFile(dir.path() / kGuessCacheName, cache.substr(0, 200)));
  r = RunGuess(dir, ask);
  EXPECT_TRUE(made(r));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile(dir.path() / kGuessCacheName), cache);
  // Nothing but the cache and the answer was written; no temporaries stay.
  for (const auto& f : fs::directory_iterator(dir.path())) {
    EXPECT_EQ(f.path().filename().string().find(".tmp"), std::string::npos) << f.path();
  }
  // The state file still holds its initial content, so guessing leaves the player's saved machine
  // alone.
  EXPECT_EQ(ReadFile(dir.path() / "varnokcfg.txt"), varnok::testsupport::InitialState());
}

// The output says which prior it used, and that the default is a choice.
TEST(GuessCli, ThePriorUsedIsNamedAndTheDefaultIsComparedWithAHall) {
  GuessDir dir;
  const fs::path presets = dir.path() / "halls.txt";
  ASSERT_TRUE(WriteFile(presets, "# mine\nhigh 1,1,1,3,3,3\n"));
  const Args counts = Words("--games 8000 --big 40 --reg 25 --json");
  struct Case {
    Args more;
    const char* named;
    bool compared;
  };
  // The percentages are the scaled weights: 1 of 12 is 8.33% for high, and 1 of 2 is 50% for the
  // prior given by hand. Only the first case leaves the prior to the default, and only there is
  // the comparison with hall expected.
  for (const Case& c : {Case{{}, "事前確率: uniform（16.67%", true},
                        Case{Words("--prior-preset hall"), "事前確率: hall（72.00% 21.00% 2.00% 3.00% 1.00% 1.00%）", false},
                        Case{Words("--prior-preset high --prior-file") + Args{presets.string()}, "事前確率: high（8.33%",
                             false},
                        Case{Words("--prior 1,0,0,0,0,1"), "事前確率: --prior（50.00% 0.00%", false}}) {
    SCOPED_TRACE(c.named);
    const fs::path json = dir.path() / "g.json";
    const ToolRun r = RunGuess(dir, counts + Args{json.string()} + c.more);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.named), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("平均設定 "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("同じ回数で hall なら") != std::string::npos, c.compared) << r.out;
    // Recomputes the derived figures from the posteriors in the file. enumerate counts from 0,
    // hence i+1 for the setting, and p[3:] covers settings 4 to 6. The JSON has to carry the
    // comparison exactly when the printed text does.
    EXPECT_EQ(JsonCheck(std::string("p=[s['posterior'] for s in d['settings']]; "
                                    "assert abs(d['mean_setting']-sum((i+1)*v for i,v in enumerate(p)))<1e-9; "
                                    "assert abs(d['expected_payout']-sum(v*w for v,w in zip(p,d['model']['payout'])))<1e-9; "
                                    "assert abs(d['p_settings_4_6']-sum(p[3:]))<1e-9 and abs(d['p_settings_1_3']-sum(p[:3]))<1e-9; "
                                    "assert abs(sum(d['prior']['weights'])-1)<1e-9; assert ('compared' in d['prior'])==") +
                            (c.compared ? "True" : "False"),
                        json),
              0);
  }
}

// --start G plays the take-overs `ev` plays for the same seed, and weighs
// them by the posterior the guess printed.
TEST(GuessCli, TheTakeOverValueAtAStartIsEvsWeightedByThePosterior) {
  GuessDir dir;
  const fs::path json = dir.path() / "g.json";
  // Both commands get these same arguments. A different seed, number of simulations or rate on one
  // side would break the exact match below.
  const Args play = Words("--sims 400 --seed 5 --threads 3 --exchange 5.6 --cash");
  const ToolRun g = RunGuess(dir, Words("--games 3000 --big 12 --reg 8 --start 600 --json") + Args{json.string()} + play);
  ASSERT_EQ(g.status, 0) << g.err;
  const ToolRun ev = RunProgram(ToolIn(dir.path(), Words("ev --settings 1-6 --starts 600") + play));
  ASSERT_EQ(ev.status, 0) << ev.err;
  // Returns the words of the first line that starts with `head`; rfind from position 0 tests for a
  // prefix. Without such a line the result is empty, which the size checks below turn into a
  // failure.
  const auto row = [](const std::string& text, const std::string& head) {
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
      end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(at, end - at));
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].rfind(head, 0) == 0) return Words(lines[i]);
    }
    return Args{};
  };
  // ev: a setting's heading, its column heads, then "600 700 yen low high coins …".
  for (int s = 1; s <= 6; ++s) {
    SCOPED_TRACE(s);
    const std::string setting = "設定" + std::to_string(s);
    // Cutting the text at the setting's heading makes the first row for 600 the one that belongs
    // to this setting, since the same start appears under all six.
    const std::string evPart = ev.out.substr(ev.out.find(setting + "\n"));
    const Args e = row(evPart, "   600");
    const std::string guessPart = g.out.substr(g.out.find("開始G 600"));
    const Args q = row(guessPart, setting + " ");
    // The sizes are checked first because the ranges below would otherwise run past the end of a
    // short row.
    ASSERT_GE(e.size(), 6u);
    ASSERT_EQ(q.size(), 8u) << guessPart;
    // Columns 2 to 5 are the yen mean, its low and high ends and the coin figure. They are
    // compared as printed text, so the two commands must have played identical take-overs and not
    // merely similar ones.
    EXPECT_EQ(Args(q.begin() + 2, q.begin() + 6), Args(e.begin() + 2, e.begin() + 6));
  }
  EXPECT_NE(g.out.find("事後確率で重み付け: 期待値 "), std::string::npos) << g.out;
  // The weighted mean is recomputed as the sum of posterior times yen mean, with a tolerance
  // relative to its size. The posteriors listed with the take-over must equal the main ones
  // exactly.
  EXPECT_EQ(JsonCheck("t=d['take_over']; p=[s['posterior'] for s in d['settings']]; "
                      "assert d['format_version']==3 and t['start']==600 and t['end']==700 and t['seed']==5; "
                      "assert [s['posterior'] for s in t['settings']]==p; "
                      "y=sum(w*s['yen']['mean'] for w,s in zip(p,t['settings'])); "
                      "assert abs(t['weighted_yen']['mean']-y)<1e-6*abs(y); "
                      "assert t['weighted_yen']['low']<y<t['weighted_yen']['high']; "
                      "assert t['rates']['cash'] and t['rates']['exchange']==5.6",
                      json),
            0);
}

TEST(GuessCli, CalibrationWritesItsBinsAndTheDiagram) {
  GuessDir dir;
  const fs::path prefix = dir.path() / "cal";
  // The chart is drawn by a separate program beside the tool. Where that was not built, --no-chart
  // lets the rest of the test still run.
  const bool chart = fs::exists(fs::path(VARNOK_CLI).parent_path() / "varnoksim-chart");
  const ToolRun r = RunGuess(dir, Words("--calibrate 40 --games 500,1000 --seed 4 --out") + Args{prefix.string()} +
                                      Words(chart ? "" : "--no-chart"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("1 回 500 G"), std::string::npos);
  EXPECT_NE(r.out.find("1 回 1000 G"), std::string::npos);
  // Every (visit, setting) pair lands in one bin: 40 visits × 6 settings × 6 guesses.
  EXPECT_EQ(JsonCheck("assert d[\"kind\"]==\"reliability\" and [c[\"games\"] for c in d[\"calibrations\"]]==[500,1000]; "
                      "assert all(sum(b[\"pairs\"] for b in c[\"bins\"])==1440 for c in d[\"calibrations\"])",
                      prefix.string() + ".json"),
            0);
  if (chart) {
    // A PNG file begins with one non-ASCII byte followed by the letters PNG, so the comparison
    // starts at the second byte.
    EXPECT_EQ(ReadFile(prefix.string() + ".png").substr(1, 3), "PNG");
    EXPECT_NE(ReadFile(prefix.string() + ".svg").find("<svg"), std::string::npos);
  }
}

}  // namespace
