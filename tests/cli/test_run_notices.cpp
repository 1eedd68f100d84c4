// What the tool says about a run must be true: which games a figure covers,
// which stored option a flag changed, why a record is refused, where the
// seed came from, when a guess's counts lie beyond its model.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "state/record.h"
#include "support/process.h"
#include "support/workdir.h"

using namespace varnok;
using namespace varnok::testsupport;

namespace {

// The initialised state file with some slots changed.
std::string StateWith(const std::vector<std::pair<int, std::int64_t>>& changes) {
  std::vector<std::string> lines;
  std::istringstream in(InitialState());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  for (const auto& [slot, value] : changes) lines.at(static_cast<std::size_t>(slot)) = std::to_string(value) + "\r";
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  return text;
}

Result RunTool(const FixtureDir& dir, std::vector<std::string> args) { return RunProgram(ToolIn(dir.path(), std::move(args))); }

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A preset the record does not choose is read by no run, so its range may
// hold anything; the chosen one's range is refused, for the table's length.
TEST(LoadCheck, RefusesOnlyWhatARunReads) {
  struct Case {
    std::vector<std::pair<int, std::int64_t>> slots;
    int status;
    const char* said;  // on stderr
  };
  const Case cases[] = {
      {{{HyenaEndSlot(5), 5000}}, 0, ""},
      {{{HyenaStartSlot(3), 100000000000}, {HyenaEndSlot(7), 1922}}, 0, ""},
      {{{cfgHyenaPreset, 5}, {cfgRunKind, 1}, {cfgHyenaFast, 1}, {HyenaEndSlot(5), 5000}},
       1,
       "cfgHyenaEnd[5] の値 5000 が -100000000000000000～1921 の外にあります（ゲーム数の表は 1921G までです）"},
      {{{cfgHyenaPreset, 2}, {HyenaStartSlot(2), 1922}}, 1, "（ゲーム数の表は 1921G までです）"},
      {{{cfgNormalGames, 700000001}}, 1, "（1回のスタートで回せる上限を超えています）"},
      {{{cfgGames, 100000000000000001}}, 1, "（実行で値があふれるおそれがあります）"},
  };
  for (const Case& c : cases) {
    // The stored press, with no option flag: those check every preset, as
    // the options dialog does.
    std::vector<std::pair<int, std::int64_t>> slots = {{cfgNormalGames, 1000}, {cfgNormalFast, 1}};
    slots.insert(slots.end(), c.slots.begin(), c.slots.end());
    FixtureDir dir({FixtureSet("even"), StateWith(slots)});
    const Result r = RunTool(dir, Words("--seed 1 --no-save"));
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(Has(r.err, c.said)) << r.err;
    if (c.status == 0) {
      EXPECT_FALSE(Has(r.err, "の外にあります")) << r.err;
    }
  }
}

// --start/--end without --hyena: the changed preset and what is played are
// said; where the press plays a normal run the range is refused and nothing
// is stored.
TEST(RangeFlags, SayWhatChangedOrRefuseWhatNothingReads) {
  struct Case {
    const char* args;
    bool storedHyena;
    int status;
    const char* said;
  };
  const Case cases[] = {
      {"--start 100 --end 300", false, 2, "--start/--end はエナモードの範囲で、この実行（通常モード）では使われません"},
      {"--normal 1000 --end 300", false, 2, "--hyena PRESET と一緒に"},
      {"--start 100 --end 300 --sims 5", true, 0, "プリセット 2 の範囲を 100G～300G にしました。このプリセットでエナモードを回します"},
      {"--runs 0 --end 300", false, 0, "プリセット 2 の範囲を 0G～300G にしました。保存だけで、何も回しません"},
      {"--hyena 2 --start 100 --end 300 --sims 5", false, 0, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<int, std::int64_t>> slots = {{cfgHyenaPreset, 2}, {HyenaStartSlot(2), 0}};
    if (c.storedHyena) slots.insert(slots.end(), {{cfgRunKind, 1}, {cfgHyenaFast, 1}});
    FixtureDir dir({FixtureSet("even"), StateWith(slots)});
    const std::string before = dir.state();
    const Result r = RunTool(dir, Words(std::string("--seed 1 --fast ") + c.args));
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
    EXPECT_TRUE(Has(r.err, c.said)) << c.args << "\n" << r.err;
    if (c.status == 2) {
      EXPECT_EQ(dir.state(), before) << c.args;
    }
    if (!*c.said) {
      EXPECT_FALSE(Has(r.err, "の範囲を")) << c.args << "\n" << r.err;
    }
  }
}

// A normal run's report covers every game since the statistics were last
// cleared; the interval on stderr only this press's, and says so.
TEST(PayoutLines, StderrNamesTheGamesItCovers) {
  FixtureDir dir({FixtureSet("even")});
  ASSERT_EQ(RunTool(dir, Words("--seed 3 --normal 200000 --fast")).status, 0);
  const Result second = RunTool(dir, Words("--seed 4 --normal 100000 --fast"));
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_TRUE(Has(second.err, "OUT/IN（この実行の 100000 G）")) << second.err;
  EXPECT_TRUE(Has(second.out, "\nOUT/IN: ")) << second.out;
}

// Back-to-back runs without --seed take seeds of their own.
TEST(DefaultSeed, DiffersBetweenRunsStartedTogether) {
  FixtureDir dir({FixtureSet("even")});
  std::set<std::string> seeds;
  for (int i = 0; i < 4; ++i) {
    const Result r = RunTool(dir, Words("--runs 0 --no-save"));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto at = r.err.find("種 ");
    ASSERT_NE(at, std::string::npos) << r.err;
    seeds.insert(r.err.substr(at, r.err.find('\n', at) - at));
  }
  EXPECT_EQ(seeds.size(), 4u);
}

// The guess's prior weights near the double limit are shared out, not said
// to sum to 0; counts far from every setting's simulation are warned about.
TEST(GuessCounts, PriorNearTheLimitAndCountsBeyondTheModel) {
  struct Case {
    const char* args;
    int status;
    const char* said;
    bool warned;
  };
  const Case cases[] = {
      {"--games 100 --prior 1e308,1e308,1,1,1,1", 0, "", false},
      {"--games 100 --prior 0,0,0,0,0,0", 2, "--prior の値がすべて 0 です", false},
      {"--games 100 --big 12 --reg 8", 0, "BIG 12 回（100 G）は、いちばん近い設定", true},
      {"--games 1000000000 --big 1000000000", 0, "BIG 1000000000 回", true},
      {"--games 8000 --big 30 --reg 12 --fullmiss 200", 0, "完全ハズレ 200 回", true},
      {"--games 3000 --big 10 --reg 5", 0, "", false},
      {"--games 8000 --big 30 --reg 12 --fullmiss 20", 0, "", false},
  };
  FixtureDir dir({FixtureSet("even")});
  for (const Case& c : cases) {
    const Result r = RunProgram(ToolIn(dir.path(), std::vector<std::string>{"guess"} + Words(std::string("--sample 1000000 ") + c.args)));
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
    EXPECT_TRUE(Has(r.err, c.said)) << c.args << "\n" << r.err;
    EXPECT_EQ(Has(r.err, "警告:"), c.warned) << c.args << "\n" << r.err;
    if (c.status == 0) {
      EXPECT_FALSE(Has(r.out, "nan")) << r.out;
    }
  }
  const Result even = RunProgram(
      ToolIn(dir.path(), std::vector<std::string>{"guess"} + Words("--sample 1000000 --games 100 --prior 1e308,1e308,1,1,1,1")));
  EXPECT_TRUE(Has(even.out, "50.00%")) << even.out;
}

}  // namespace

namespace {

// A sweep plays each listed point once, and a grid too large to be meant
// is refused off a terminal with its estimate in time and memory.
TEST(SweepSize, RepeatsMergedAndHugeGridsRefusedWithTheEstimate) {
  std::string repeated = "7";
  for (int i = 0; i < 3000; ++i) repeated += ",7";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> said;
    int rows;  // in the CSV
  };
  const Case cases[] = {
      {Words("--starts 0:1820:1 --sims 100000000"), 2, {"10926 点 × 100000000 回", "日", "GiB", "上限 24 時間"}, -1},
      {Words("--settings 1-6 --starts 0:1820:1 --sims 100000000 --threads 15"), 2, {"15 並列で約"}, -1},
      {Words("--settings 1,1,1 --sims 10") + std::vector<std::string>{"--starts", repeated + ",40"}, 0,
       {"重なった設定・開始G 3000 個をまとめました", "2 点 × 10 回"}, 2},
      {Words("--settings 2 --starts 0:100:50 --sims 20"), 0, {"3 点 × 20 回"}, 3},
  };
  for (const Case& c : cases) {
    FixtureDir dir({FixtureSet("even")});
    const std::string out = (dir.path() / "grid").string();
    const Result r = RunProgram(
        ToolIn(dir.path(), std::vector<std::string>{"sweep"} + c.args + Words("--no-chart --seed 2 --out") +
                               std::vector<std::string>{out}));
    EXPECT_EQ(r.status, c.status) << r.err;
    for (const auto& s : c.said) EXPECT_TRUE(Has(r.err, s)) << s << "\n" << r.err;
    if (c.rows < 0) {
      EXPECT_FALSE(std::filesystem::exists(out + ".csv"));
      continue;
    }
    const std::string csv = ReadFile(out + ".csv");
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), c.rows + 1) << csv;
  }
}

}  // namespace

namespace {

// A socket or a FIFO nobody reads, named where the tool reads or writes, is
// refused in Japanese words for what it is, never in the system's English.
TEST(OddFiles, SaidInJapaneseForWhatTheyAre) {
  struct Case {
    const char* what;  // "socket" or "fifo"
    const char* name;
    std::vector<std::string> args;
    const char* said;
  };
  const Case cases[] = {
      {"fifo", "out.json", Words("--normal 100 --fast --no-save --json"), "out.json を保存できません（FIFO を読んでいる相手がいません）"},
      {"socket", "copies.journal", Words("--normal 100 --fast --copies 2 --journal"), "通常のファイルではありません（ソケット）"},
      {"socket", "out.csv", Words("--normal 100 --fast --no-save --csv"), "通常のファイルではありません: ソケット"},
  };
  for (const Case& c : cases) {
    FixtureDir dir({FixtureSet("even")});
    const std::filesystem::path path = dir / c.name;
    if (std::string(c.what) == "fifo") {
      ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    } else {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      ASSERT_LT(path.string().size(), sizeof addr.sun_path);
      std::strcpy(addr.sun_path, path.c_str());
      ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
      ::close(fd);
    }
    const Result r = RunTool(dir, c.args + std::vector<std::string>{path.string()});
    EXPECT_NE(r.status, 0) << c.name;
    EXPECT_TRUE(Has(r.err, c.said)) << c.name << "\n" << r.err;
    EXPECT_FALSE(Has(r.err, "No such")) << r.err;
  }
}

}  // namespace

namespace {

// On a terminal every long run kind shows the time left once it has a pace.
TEST(TimeLeftShown, OnATerminalForShardedRunsAndSweeps) {
  const std::vector<std::string> runs[] = {
      Words("--normal 700000000 --fast --copies 4 --threads 2 --seed 1"),
      Words("--hyena 7 --sims 100000000 --fast --copies 4 --threads 2 --seed 1"),
      Words("sweep --settings 1 --starts 0:1800:600 --end-game 1921 --sims 2000000 --no-chart --seed 1"),
  };
  for (const auto& args : runs) {
    FixtureDir dir({FixtureSet("even")});
    Launch l = ToolIn(dir.path(), args);
    if (args.front() == "sweep") l.args.insert(l.args.end(), {"--out", (dir / "grid").string()});
    l.err = Stream::Terminal();
    Process p(l);
    EXPECT_TRUE(p.WaitForOutput([](const std::string&, const std::string& err) { return Has(err, "残り 約"); },
                                std::chrono::seconds(60)))
        << args.front();
  }
}

}  // namespace
