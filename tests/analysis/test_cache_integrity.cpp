// The guess cache through varnoksim-cli guess: a cache that is damaged,
// of another form, holds figures no simulation gives, or is no regular
// file is rebuilt with the reason on stderr, never used; a valid one is
// read beside other readers of the directory. And the chart program takes
// its JSON only from a regular file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "analysis/guess.h"
#include "state/dirlock.h"
#include "support/files.h"
#include "support/process.h"
#include "support/workdir.h"

namespace {

namespace fs = std::filesystem;
using namespace varnok;
using namespace varnok::testsupport;
using Args = std::vector<std::string>;

const Args kAsk = Words("--sample 1000000 --games 8000 --big 16 --reg 9 --fullmiss 3");
// A program that hangs is killed after this.
constexpr std::chrono::seconds kLimit{20};

struct CacheDir : FixtureDir {
  CacheDir() : FixtureDir({FixtureSet("measured")}, "varnok-cache-integrity") {}
  fs::path cache() const { return path() / kGuessCacheName; }
};

using ToolRun = varnok::testsupport::Result;

ToolRun RunGuess(const CacheDir& dir) { return RunProgram(ToolIn(dir.path(), Args{"guess"} + kAsk), kLimit); }

bool Rebuilt(const ToolRun& r) { return r.err.find("作ります") != std::string::npos; }

class GuessCacheIntegrity : public ::testing::Test {
 protected:
  void SetUp() override {
    const ToolRun first = RunGuess(dir_);
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_TRUE(Rebuilt(first));
    EXPECT_NE(first.err.find("表 varnoksim-guess.cache がありません。"), std::string::npos) << first.err;
    answer_ = first.out;
    cache_ = ReadFile(dir_.cache());
    const auto model = ParseGuessModel(cache_);
    ASSERT_TRUE(model);
    model_ = *model;
  }
  CacheDir dir_;
  std::string answer_, cache_;
  GuessModel model_;
};

// Each cache is rebuilt, the reason said in one clause, the answer that of
// a sound cache, and the sound cache written back. Before, a bit flipped in
// a rate moved the posteriors and nan printed "nan%", with no word.
TEST_F(GuessCacheIntegrity, ADamagedOrImpossibleCacheIsRebuiltSayingWhy) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // A cache with a sound checksum whose figures were changed.
  const auto with = [&](const std::function<void(GuessModel&)>& change) {
    GuessModel m = model_;
    change(m);
    return GuessModelText(m);
  };
  std::string flipped = cache_;
  flipped[flipped.find("setting 4 ") + 14] ^= 1;
  const std::size_t form = cache_.find("\nformat 5\n"), sum = cache_.rfind("checksum ");
  ASSERT_LT(form, sum);
  const std::string oldForm = cache_.substr(0, form) + "\nformat 4\n" + cache_.substr(form + 10, sum - form - 10);
  const struct {
    const char* name;
    std::string text, says;
  } cases[] = {
      {"a bit flipped in setting 4's figures", flipped, "壊れています（チェックサムが合いません）"},
      {"cut short", cache_.substr(0, cache_.size() / 2), "壊れています（チェックサムが合いません）"},
      {"the checksum line gone", cache_.substr(0, cache_.rfind("checksum ")), "チェックサムが合いません"},
      {"the form before the checksum", oldForm, "別の版（4）のものです"},
      {"not a cache", "1,2,3\n", "VarnokSIM の表ではありません"},
      {"a rate that is not a number", with([&](GuessModel& m) { m.settings[3].rate[1] = nan; }), "設定4のBIG の率が nan"},
      {"an infinite rate", with([&](GuessModel& m) { m.settings[0].rate[0] = inf; }), "設定1の完全ハズレの率が inf"},
      {"a negative rate", with([&](GuessModel& m) { m.settings[5].rate[2] = -0.001; }), "設定6のREG の率が -0.001"},
      {"a share above 1", with([&](GuessModel& m) { m.settings[1].repeatShare = 1.5; }), "設定2の1G連の割合が 1.5"},
      {"a 機械割 that is not a number", with([&](GuessModel& m) { m.settings[3].payout = nan; }), "設定4の機械割が nan"},
      {"a 機械割 no machine pays", with([&](GuessModel& m) { m.settings[0].payout = 20; }), "設定1の機械割が 20"},
      {"a negative variance", with([&](GuessModel& m) { m.settings[2].spread[4][1] = -1; }), "設定3の分散が -1"},
      {"a covariance wider than its variances",
       with([&](GuessModel& m) { m.settings[4].spread[0][3] = 2 * std::sqrt(m.settings[4].spread[0][0] * m.settings[4].spread[0][1]) + 1; }),
       "設定5の共分散"},
      {"a negative hit count", with([&](GuessModel& m) { m.history[2].opening[4] = -1; }), "当たり履歴の設定3の回数"},
      {"a chain that does not add up to its hits",
       with([&](GuessModel& m) { ++m.history[1].chain[7]; }), "当たり履歴の設定2の連鎖の合計"},
      {"a モード3 reach past the deepest point", with([&](GuessModel& m) { m.historyReach = 5000; }),
       "当たり履歴のモード3の深さ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteFile(dir_.cache(), c.text));
    const ToolRun r = RunGuess(dir_);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Rebuilt(r)) << r.err;
    EXPECT_NE(r.err.find("表 varnoksim-guess.cache は使えません（"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, answer_);
    EXPECT_EQ(r.out.find("nan"), std::string::npos);
    EXPECT_EQ(ReadFile(dir_.cache()), cache_);
  }
  // A sound cache of other tables says so in one clause, without a doubled が.
  GuessModel other = model_;
  other.tableSums[4] ^= 1;
  ASSERT_TRUE(WriteFile(dir_.cache(), GuessModelText(other)));
  const ToolRun r = RunGuess(dir_);
  EXPECT_NE(r.err.find("表 varnoksim-guess.cache は使えません（作ったときとリリーステーブルが違います）。"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(ReadFile(dir_.cache()), cache_);
  const ToolRun again = RunGuess(dir_);
  EXPECT_FALSE(Rebuilt(again)) << again.err;
  EXPECT_EQ(again.out, answer_);
}

// What is not a regular file is neither read (a FIFO hung the guess holding
// the directory's lock, /dev/zero grew its memory) nor written (a link to
// /dev/null was "書きました" every time): the guess answers, says the cache
// was not saved and saves nothing.
TEST(GuessCacheFiles, OnlyARegularFileIsACache) {
  const struct {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::string read, write;
  } cases[] = {
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "通常のファイルではありません（FIFO）",
       "通常のファイルではありません: FIFO"},
      {"a link to /dev/null", [](const fs::path& p) { fs::create_symlink("/dev/null", p); },
       "通常のファイルではありません（キャラクタデバイス）", "通常のファイルではありません: キャラクタデバイス"},
      {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       "通常のファイルではありません（キャラクタデバイス）", "通常のファイルではありません: キャラクタデバイス"},
      {"a directory", [](const fs::path& p) { fs::create_directory(p); }, "ファイルを開けません（ディレクトリです）", "を保存できません"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CacheDir dir;
    c.make(dir.cache());
    for (int time = 0; time < 2; ++time) {
      const ToolRun r = RunGuess(dir);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_NE(r.out.find("設定6"), std::string::npos);
      EXPECT_TRUE(Rebuilt(r)) << r.err;
      EXPECT_NE(r.err.find("表 varnoksim-guess.cache は使えません（" + c.read + "）"), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(c.write), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("書きました"), std::string::npos) << r.err;
    }
    std::error_code ec;
    EXPECT_FALSE(fs::is_regular_file(dir.cache(), ec));
  }
}

// Runs that only read the directory (a sharded run, a sweep, another guess)
// share its lock: a guess with a valid cache reads it beside them, where it
// used to fail with exit 3. A guess that must rebuild answers all the same
// and leaves the cache to a later one; a window holding the directory alone
// still turns it away.
TEST_F(GuessCacheIntegrity, AValidCacheIsReadBesideOtherReaders) {
  DirectoryLock reader;
  ASSERT_EQ(reader.Acquire(dir_.path().string(), nullptr, DirectoryLock::Mode::Shared), DirectoryLock::Result::Acquired);
  ToolRun r = RunGuess(dir_);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(Rebuilt(r)) << r.err;
  EXPECT_EQ(r.out, answer_);

  ASSERT_TRUE(WriteFile(dir_.cache(), cache_.substr(0, 100)));
  r = RunGuess(dir_);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Rebuilt(r)) << r.err;
  EXPECT_EQ(r.out, answer_);
  EXPECT_NE(r.err.find("は別の VarnokSIM が使用中なので varnoksim-guess.cache を書きません"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(dir_.cache()), cache_.substr(0, 100));
  reader.Release();

  DirectoryLock writer;
  ASSERT_EQ(writer.Acquire(dir_.path().string()), DirectoryLock::Result::Acquired);
  r = RunGuess(dir_);
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_TRUE(r.out.empty());
}

// The chart program refuses a JSON that is no regular file at once; a FIFO
// used to keep it waiting for ever.
TEST(ChartInput, OnlyARegularFileIsRead) {
  const fs::path chart = fs::path(VARNOK_CLI).parent_path() / "varnoksim-chart";
  if (!fs::exists(chart)) GTEST_SKIP() << "no chart program in this build";
  CacheDir dir;
  const fs::path fifo = dir.path() / "sweep.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path png = dir.path() / "a.png", svg = dir.path() / "a.svg";
  for (const std::string& input : {fifo.string(), std::string("/dev/zero"), dir.path().string()}) {
    SCOPED_TRACE(input);
    const ToolRun r = RunProgram(Program(chart.string(), {input, png.string(), svg.string()}), kLimit);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("varnoksim-chart: " + input + ": "), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(png));
  }
}

}  // namespace
