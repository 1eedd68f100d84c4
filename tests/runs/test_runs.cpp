// The two runs behind the start button, driven against a host that records
// every call: order of the window operations, captions and status texts,
// timers per kind of run, the abort question, and the hyena run's text.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "machine/engine.h"
#include "reports/format.h"
#include "reports/normal_report.h"
#include "runs/runs.h"
#include "state/record.h"
#include "state/tables.h"

namespace varnok {
namespace {

// Runs Command1_Click, NormalRun and HyenaRun on a seeded Engine, with a host that turns window
// calls into strings in calls and gathers log text in logBox. Tests set option slots in lngCfg,
// start a run and then compare the call list, the text and the engine's counters. An abort press
// is played by onYield, which sets blnAbort from inside a yield; AskAbort then takes its reply
// from answers. The host and these callbacks refer to the engine, so it must outlive them. Fast
// and logging runs are compared by seeding two engines alike.
class RecordingHost : public RunHost {
 public:
  explicit RecordingHost(Engine& e) : e_(e) {}

  std::vector<std::string> calls;
  std::string logBox;
  std::vector<bool> answers;                 // AskAbort answers in turn; No after them
  std::vector<std::int64_t> gamesAtQuestion; // cfgGames when each question came
  std::function<void(int)> onYield;          // the abort button, pressed during a yield
  int yields = 0;

  void ClearLog() override {
    calls.push_back("ClearLog");
    logBox.clear();
  }
  void SetLogEnabled(bool enabled) override { calls.push_back(enabled ? "LogEnabled" : "LogDisabled"); }
  void SetCaption(const std::string& text) override { calls.push_back("Caption " + text); }
  void SetStatus(const std::string& text) override { calls.push_back("Status " + text); }
  void LockCommands() override { calls.push_back("Lock"); }
  void UnlockCommands() override { calls.push_back("Unlock"); }
  void StartTimer(RunTimer t) override { calls.push_back("Start " + Name(t)); }
  void StopTimer(RunTimer t) override { calls.push_back("Stop " + Name(t)); }
  bool AskAbort() override {
    calls.push_back("AskAbort");
    // The count is stored before the answer is looked up, so the size less one is the index of
    // this question. With answers {false, false, true} the third question has k = 2 and gets Yes;
    // a fourth has k = 3, past the end, and gets No.
    gamesAtQuestion.push_back(e_.lngCfg[cfgGames]);
    const std::size_t k = gamesAtQuestion.size() - 1;
    return k < answers.size() && answers[k];
  }
  void Yield() override {
    // Yields are counted apart from calls, because their number depends on how many games are
    // played and would upset the ordered lists. Counting comes before the callback, so the first
    // yield passes 1.
    ++yields;
    if (onYield) onYield(yields);
  }
  void InsertLog(const std::string& text) override {
    calls.push_back("InsertLog");
    logBox += text;
  }
  void Timer1_Timer() override {
    calls.push_back("Timer1_Timer");
    // The buffer is emptied after it is copied; otherwise the next flush would add the same text
    // again.
    logBox += e_.strTextBuff;
    e_.strTextBuff.clear();
  }

  // The calls from LockCommands to UnlockCommands, both excluded.
  std::vector<std::string> WhileLocked() const {
    // Without a "Lock" both searches return the end and the result is empty. Without an "Unlock"
    // the result reaches to the last call.
    auto lock = std::find(calls.begin(), calls.end(), "Lock");
    auto unlock = std::find(lock, calls.end(), "Unlock");
    if (lock == calls.end()) return {};
    return {lock + 1, unlock};
  }

 private:
  static std::string Name(RunTimer t) {
    return t == RunTimer::Timer1 ? "Timer1" : (t == RunTimer::Timer2 ? "Timer2" : "Timer3");
  }
  Engine& e_;
};

// The odds depend on cfgSetting, so a test that changes the setting afterwards has to call
// ApplySettingOdds again. Equal seeds give equal draws, which the fast and logging comparisons
// rely on.
Engine MakeEngine(std::uint32_t seed) {
  Engine e;
  e.lngCfg = InitialisedRecord();
  e.tables = LoadReleaseTables(std::string(VARNOK_TEST_DIR) + "/fixtures/even");
  e.ApplySettingOdds();
  e.sgenrand(seed);
  return e;
}

// Every hyena simulation's closing game count, in order.
std::vector<std::int64_t> SimulationGames(const std::string& log) {
  // The number has to stand at the start of a line, so "\n465G 終了\r\n" yields 465, while a start
  // line such as ">402G 開始" is passed over.
  static const std::regex end("(?:^|\n)(\\d+)G 終了\r\n");
  std::vector<std::int64_t> games;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), end); it != std::sregex_iterator(); ++it) {
    games.push_back(std::stoll((*it)[1]));
  }
  return games;
}

std::size_t Count(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// The hyena result from its header line to the end.
std::string ResultBlock(const std::string& log) {
  // Searches from the end for the last result heading, then steps back to the line break before it
  // and skips its two characters. The dashed line above the heading is therefore not part of the
  // block. No heading gives an empty string.
  const std::size_t at = log.rfind("回シミュ結果");
  if (at == std::string::npos) return {};
  const std::size_t lineEnd = log.rfind("\r\n", at);
  return log.substr(lineEnd == std::string::npos ? 0 : lineEnd + 2);
}

// ---- normal run ----

struct NormalCase {
  const char* name;
  bool fast;
  // Counted from 0, while captions count from 1: setting 5 is shown as 設定6.
  std::int64_t setting;
  std::int64_t games;
  const char* caption;
  const char* timer;
};

class NormalRunOrder : public ::testing::TestWithParam<NormalCase> {};

TEST_P(NormalRunOrder, WindowOperationsInOrder) {
  const NormalCase& c = GetParam();
  Engine e = MakeEngine(11);
  e.lngCfg[cfgSetting] = c.setting;
  // MakeEngine worked out the odds for the initial setting, so they are applied again for the
  // setting of this case.
  e.ApplySettingOdds();
  e.lngCfg[cfgNormalGames] = c.games;
  e.lngCfg[cfgNormalFast] = c.fast ? 1 : 0;
  RecordingHost host(e);
  Command1_Click(e, host);

  const std::string idle = std::string("Caption VarnokSIM - 設定") + std::to_string(c.setting + 1);
  // The whole list is compared, so an extra call fails as well as a missing or misplaced one. The
  // timer stops before the commands are unlocked, and the last flush comes before InsertLog, which
  // keeps the report behind all the game text.
  const std::vector<std::string> expected = {"ClearLog",
                                             std::string("Caption ") + c.caption,
                                             "LogDisabled",
                                             "Status Busy...",
                                             "Lock",
                                             std::string("Start ") + c.timer,
                                             std::string("Stop ") + c.timer,
                                             "Unlock",
                                             "Timer1_Timer",
                                             "InsertLog",
                                             idle,
                                             "LogEnabled",
                                             "Status Ready!"};
  EXPECT_EQ(host.calls, expected);
  EXPECT_EQ(e.lngCfg[cfgGames], c.games);
  EXPECT_EQ(e.lngRunLeft, 0);
  // The report goes straight into the log box after the last flush.
  const std::string report = NormalReportText(e.lngCfg);
  // A box shorter than the report would make the unsigned subtraction below wrap, so the test
  // stops here first.
  ASSERT_GE(host.logBox.size(), report.size());
  EXPECT_EQ(host.logBox.substr(host.logBox.size() - report.size()), report);
  // A fast run writes no game text, so the box holds the report alone; a logging run has to show
  // more than that.
  if (c.fast) {
    EXPECT_EQ(host.logBox, report);
  } else {
    EXPECT_GT(host.logBox.size(), report.size());
  }
  EXPECT_TRUE(e.strTextBuff.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NormalRunOrder,
    ::testing::Values(
        NormalCase{"Logging", false, 0, 5000, "VarnokSIM - 設定1  通常モード 5000G シミュレーション", "Timer1"},
        NormalCase{"Fast", true, 0, 5000, "VarnokSIM - 設定1  通常モード 5000G シミュレーション", "Timer3"},
        NormalCase{"FastSetting6", true, 5, 20000, "VarnokSIM - 設定6  通常モード 20000G シミュレーション",
                   "Timer3"}),
    [](const auto& info) { return std::string(info.param.name); });

// Both kinds of run must make the same draws and update the same counters; a draw made in only one
// of them would shift all later results. Over 300000 games even a rare difference has a chance to
// show. The pending repeat is not part of lngCfg and is compared separately.
TEST(NormalRun, LoggingAndFastLeaveTheSameRecord) {
  Engine logging = MakeEngine(3);
  Engine fast = MakeEngine(3);
  for (Engine* e : {&logging, &fast}) {
    e->lngCfg[cfgNormalGames] = 300000;
    e->lngCfg[cfgNormalFast] = e == &fast ? 1 : 0;
    RecordingHost host(*e);
    NormalRun(*e, host);
  }
  fast.lngCfg[cfgNormalFast] = 0;  // the one slot set differently
  EXPECT_EQ(logging.lngCfg, fast.lngCfg);
  EXPECT_EQ(logging.lngRepeatPending, fast.lngRepeatPending);
}

// Shared by the normal and the hyena abort tests; yes is the reply given to the first question.
struct AbortCase {
  const char* name;
  bool fast;
  bool yes;
};

class NormalRunAbort : public ::testing::TestWithParam<AbortCase> {};

TEST_P(NormalRunAbort, QuestionBetweenGameLoopCalls) {
  const AbortCase& c = GetParam();
  Engine e = MakeEngine(5);
  e.lngCfg[cfgNormalGames] = 3000;
  e.lngCfg[cfgNormalFast] = c.fast;
  RecordingHost host(e);
  host.answers = {c.yes};
  host.onYield = [&](int n) {
    if (n == 1) e.blnAbort = true;
  };
  NormalRun(e, host);

  const std::string t = c.fast ? "Timer3" : "Timer1";
  std::vector<std::string> expected = {"Start " + t, "Stop " + t, "AskAbort"};
  // After No the timer is started again for the remaining games and stopped at their end, giving
  // Start, Stop, AskAbort, Start, Stop. After Yes the list ends at the question.
  if (!c.yes) expected.insert(expected.end(), {"Start " + t, "Stop " + t});
  // The timer is off while the question is shown.
  EXPECT_EQ(host.WhileLocked(), expected);
  // The first yield comes after the 1024th game; the flag stops the next one.
  EXPECT_EQ(host.gamesAtQuestion, std::vector<std::int64_t>{1024});
  // Yes leaves the 1024 games already played. No goes on to 3000, past a second yield at 2048
  // where nothing is pressed.
  EXPECT_EQ(e.lngCfg[cfgGames], c.yes ? 1024 : 3000);
  // blnAbort was cleared before the question, so the played games are reported.
  EXPECT_FALSE(e.blnAbort);
  EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "InsertLog"), 1);
  EXPECT_EQ(host.calls.back(), "Status Ready!");
}

INSTANTIATE_TEST_SUITE_P(Answers, NormalRunAbort,
                         ::testing::Values(AbortCase{"LoggingNo", false, false}, AbortCase{"LoggingYes", false, true},
                                           AbortCase{"FastNo", true, false}, AbortCase{"FastYes", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The flag is set when no game is left, so the loop ends without looking at it again. It is still
// set when the report would be written, which suppresses the report, and it stays in the engine
// for the next run.
TEST(NormalRun, AbortAfterTheLastGameIsNotAskedAndSkipsTheReport) {
  Engine e = MakeEngine(8);
  e.lngCfg[cfgNormalGames] = 1024;
  e.lngCfg[cfgNormalFast] = 1;
  RecordingHost first(e);
  first.onYield = [&](int n) {
    if (n == 1) e.blnAbort = true;  // the yield after game 1024, the last
  };
  NormalRun(e, first);
  EXPECT_EQ(std::count(first.calls.begin(), first.calls.end(), "AskAbort"), 0);
  EXPECT_EQ(std::count(first.calls.begin(), first.calls.end(), "InsertLog"), 0);
  EXPECT_TRUE(e.blnAbort);
  EXPECT_TRUE(first.logBox.empty());

  // The next run meets the flag before its first game; No plays it all.
  RecordingHost second(e);
  // The same engine goes on counting from 1024. The question comes before any new game, the empty
  // answers list means No, and another 1024 games bring the count to 2048.
  NormalRun(e, second);
  EXPECT_EQ(second.gamesAtQuestion, std::vector<std::int64_t>{1024});
  EXPECT_EQ(e.lngCfg[cfgGames], 2048);
  EXPECT_EQ(std::count(second.calls.begin(), second.calls.end(), "InsertLog"), 1);
}

TEST(NormalRun, QuestionCanBeAskedAgainAndAgain) {
  Engine e = MakeEngine(9);
  e.lngCfg[cfgNormalGames] = 5000;
  e.lngCfg[cfgNormalFast] = 1;
  RecordingHost host(e);
  host.answers = {false, false, true};
  // Every yield presses the button, so a question follows each block of 1024 games. The third one
  // is answered Yes and leaves 3072 of the 5000 games played.
  host.onYield = [&](int) { e.blnAbort = true; };
  NormalRun(e, host);
  EXPECT_EQ(host.gamesAtQuestion, (std::vector<std::int64_t>{1024, 2048, 3072}));
  EXPECT_EQ(e.lngCfg[cfgGames], 3072);
}

// ---- hyena run ----

Engine HyenaEngine(std::uint32_t seed, int preset, std::int64_t sims, std::int64_t rate, bool fast) {
  Engine e = MakeEngine(seed);
  e.lngCfg[cfgRunKind] = 1;
  // Presets are counted from 0. The texts expected below show preset 0 as 0G～193G and preset 1 as
  // 402G～465G, and preset 7 starting at 1538G.
  e.lngCfg[cfgHyenaPreset] = preset;
  e.lngCfg[cfgHyenaSims] = sims;
  e.lngCfg[cfgResetRate] = rate;
  e.lngCfg[cfgHyenaFast] = fast ? 1 : 0;
  return e;
}

class HyenaRunOrder : public ::testing::TestWithParam<bool> {};

TEST_P(HyenaRunOrder, WindowOperationsInOrder) {
  const bool fast = GetParam();
  Engine e = HyenaEngine(21, 1, 3, 0, fast);
  // A left-over abort request and repeat chain are cleared at the start.
  e.blnAbort = true;
  e.lngRepeatPending = 2;
  RecordingHost host(e);
  Command1_Click(e, host);

  std::vector<std::string> expected = {"ClearLog",
                                       "Caption VarnokSIM - 設定1  エナモード 402G～465G リセット率0% 3回シミュレーション",
                                       "LogDisabled",
                                       "Status Busy...",
                                       "Lock",
                                       "Start Timer2"};
  // Timer2 runs in both modes and Timer1 only when logging, yet the closing sequence stops Timer1
  // in both.
  if (!fast) expected.push_back("Start Timer1");
  // The closing order differs from the normal run: caption, log box and status are restored before
  // the last flush, and the commands are unlocked only after it. There is no InsertLog, since the
  // result reaches the box through the text buffer.
  expected.insert(expected.end(), {"Caption VarnokSIM - 設定1", "LogEnabled", "Status Ready!", "Timer1_Timer",
                                   "Unlock", "Stop Timer1", "Timer1_Timer", "Stop Timer2"});
  EXPECT_EQ(host.calls, expected);
  EXPECT_FALSE(e.blnHyena);
}

INSTANTIATE_TEST_SUITE_P(Modes, HyenaRunOrder, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Fast" : "Logging"; });

TEST(HyenaRun, LoggingTextOpensAndClosesEverySimulation) {
  Engine e = HyenaEngine(4, 1, 3, 0, false);
  // The run starts from a record whose cfgBigStock is not zero; the log must still open with the
  // usual lines of simulation 1.
  e.lngCfg[cfgBigStock] = 2;
  RecordingHost host(e);
  HyenaRun(e, host);
  const std::string& log = host.logBox;

  // Searching backwards from position 0 can only match at the very start, which makes this a
  // prefix test.
  EXPECT_EQ(log.rfind("----------------\r\n設定1 402G～465G リセット率0% 3回シミュ開始\r\n-------- 1\r\n>402G 開始 モード", 0),
            0u)
      << log.substr(0, 200);
  EXPECT_EQ(Count(log, "G 開始 モード"), 3u);
  EXPECT_EQ(Count(log, "\r\n-------- 2\r\n>402G 開始 モード"), 1u);
  EXPECT_EQ(Count(log, "\r\n-------- 3\r\n>402G 開始 モード"), 1u);
  EXPECT_EQ(Count(log, "-------- 4"), 0u);
  EXPECT_EQ(Count(log, ">リセット"), 0u);

  const std::vector<std::int64_t> games = SimulationGames(log);
  ASSERT_EQ(games.size(), 3u);
  std::int64_t sum = 0;
  for (std::int64_t g : games) {
    EXPECT_GE(g, 63);  // 465 - 402, lengthened by bonuses and cherries only
    sum += g;
  }
  // The record keeps the last simulation's counters.
  EXPECT_EQ(games.back(), e.lngCfg[cfgGames]);

  const std::string block = ResultBlock(log);
  static const std::regex result(
      "設定1 402G～465G リセット率0% 3回シミュ結果\r\nGAME: (\\d+)\r\nIN: (\\d+)\r\nOUT: (\\d+)\r\n差枚: (-?\\d+)\r\n"
      "OUT/IN: (\\d+\\.\\d\\d)%\r\n----------------\r\n");
  std::smatch m;
  // The whole block has to match, so nothing may follow the closing dashes. The sign is optional
  // only for 差枚, which is OUT less IN: IN 1000 and OUT 950 would give -50 and 95.00%.
  ASSERT_TRUE(std::regex_match(block, m, result)) << block;
  // GAME covers all three simulations, whereas cfgGames holds only the last one; the sum therefore
  // has to come from the closing lines.
  EXPECT_EQ(std::stoll(m[1]), sum);
  const std::int64_t in = std::stoll(m[2]), out = std::stoll(m[3]);
  EXPECT_EQ(std::stoll(m[4]), out - in);
  EXPECT_EQ(m[5].str(), FormatRatio(static_cast<double>(out) / static_cast<double>(in) * 100.0));
  // The last simulation closes with eight dashes and no number.
  EXPECT_NE(log.find(std::to_string(games.back()) + "G 終了\r\n--------\r\n設定1 402G～465G"), std::string::npos);
}

TEST(HyenaRun, FastWritesOnlyTheResultBlockWithTheLoggingTotals) {
  Engine logging = HyenaEngine(6, 2, 20, 30, false);
  Engine fast = HyenaEngine(6, 2, 20, 30, true);
  RecordingHost logHost(logging), fastHost(fast);
  HyenaRun(logging, logHost);
  HyenaRun(fast, fastHost);
  const std::string block = ResultBlock(logHost.logBox);
  ASSERT_FALSE(block.empty());
  // The long dashed line is put in front by hand because ResultBlock starts at the heading. In the
  // logging run the line above the heading is the shorter one that closes the last simulation, so
  // the two logs differ there.
  EXPECT_EQ(fastHost.logBox, "----------------\r\n" + block);
  fast.lngCfg[cfgHyenaFast] = 0;  // the one slot set differently
  EXPECT_EQ(logging.lngCfg, fast.lngCfg);
}

struct ResetCase {
  const char* name;
  int preset;
  std::int64_t rate;
  // The start line expected in every simulation. A reset does not move the start game, so preset 1
  // opens at 402G even at rate 100.
  const char* start;
};

class HyenaReset : public ::testing::TestWithParam<ResetCase> {};

TEST_P(HyenaReset, ResetLineForEverySimulationAtRate100AndNoneAt0) {
  const ResetCase& c = GetParam();
  Engine e = HyenaEngine(31, c.preset, 12, c.rate, false);
  RecordingHost host(e);
  HyenaRun(e, host);
  const std::string& log = host.logBox;
  EXPECT_EQ(Count(log, std::string("G 開始 モード")), 12u);
  if (c.rate == 100) {
    // The start line must follow the reset line directly, and both must show mode 1. The RT
    // numbers are left open because they may differ from one simulation to the next.
    static const std::regex pair(">リセット モード1\\(RT\\d+\\)\r\n>\\d+G 開始 モード1\\(RT\\d+\\)\r\n");
    const auto n = std::distance(std::sregex_iterator(log.begin(), log.end(), pair), std::sregex_iterator());
    EXPECT_EQ(n, 12);
    // Twelve pairs and twelve reset lines together show that no reset line stands without its
    // start line.
    EXPECT_EQ(Count(log, ">リセット"), 12u);
  } else {
    EXPECT_EQ(Count(log, ">リセット"), 0u);
  }
  EXPECT_EQ(Count(log, c.start), 12u);
}

INSTANTIATE_TEST_SUITE_P(Rates, HyenaReset,
                         ::testing::Values(ResetCase{"Rate100Preset0", 0, 100, ">0G 開始 モード"},
                                           ResetCase{"Rate100Preset1", 1, 100, ">402G 開始 モード"},
                                           ResetCase{"Rate0Preset0", 0, 0, ">0G 開始 モード"},
                                           ResetCase{"Rate0Preset7", 7, 0, ">1538G 開始 モード"}),
                         [](const auto& info) { return std::string(info.param.name); });

class HyenaAbort : public ::testing::TestWithParam<AbortCase> {};

TEST_P(HyenaAbort, YesFinishesTheSimulationThenStops) {
  const AbortCase& c = GetParam();
  Engine e = HyenaEngine(41, 1, 100, 0, c.fast);
  RecordingHost host(e);
  host.answers = {c.yes};
  // The button is pressed at the first yield of a simulation's own games
  // (the preparation before it yields too); playYields counts those yields.
  int playYields = 0;
  host.onYield = [&](int) {
    // lngRunLeft is tested first, so yields of the preparation do not raise playYields. The
    // counter keeps rising after the press, which therefore happens once.
    if (e.lngRunLeft > 0 && ++playYields == 1) e.blnAbort = true;
  };
  HyenaRun(e, host);
  const std::string& log = host.logBox;

  // The timers keep running through the question.
  std::vector<std::string> expected = {"Start Timer2"};
  if (!c.fast) expected.push_back("Start Timer1");
  expected.push_back("AskAbort");
  const std::vector<std::string> locked = host.WhileLocked();
  // Only the beginning of the locked part is compared, since the closing calls follow it. The size
  // check keeps the iterator below within the list.
  ASSERT_GE(locked.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(locked.begin(), locked.begin() + static_cast<long>(expected.size())), expected);
  EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "AskAbort"), 1);
  EXPECT_FALSE(e.blnAbort);

  if (!c.yes) {
    EXPECT_EQ(Count(log, "回シミュ結果"), 1u);
    if (!c.fast) {
      EXPECT_EQ(SimulationGames(log).size(), 100u);
    }
    return;
  }
  // An aborted run gives no result block, and the pending repeat and the simulations left are set
  // to zero so that nothing carries on.
  EXPECT_EQ(Count(log, "回シミュ結果"), 0u);
  EXPECT_EQ(e.lngRepeatPending, 0);
  EXPECT_EQ(e.lngSimsLeft, 0);
  if (c.fast) {
    EXPECT_EQ(log, ">処理を中止しました\r\n");
    // Same draws as the logging run, so it must stop after the same simulation.
    Engine twin = HyenaEngine(41, 1, 100, 0, false);
    // The fast log cannot show where the run stopped. A logging run with the same seed, the same
    // press and the same answer provides the record and the yield count to compare with.
    RecordingHost twinHost(twin);
    twinHost.answers = {true};
    int twinPlayYields = 0;
    twinHost.onYield = [&](int) {
      if (twin.lngRunLeft > 0 && ++twinPlayYields == 1) twin.blnAbort = true;
    };
    HyenaRun(twin, twinHost);
    // Matches the one slot that was set differently, so that the whole records can be compared.
    twin.lngCfg[cfgHyenaFast] = 1;
    EXPECT_EQ(e.lngCfg, twin.lngCfg);
    EXPECT_EQ(host.yields, twinHost.yields);
    // 100 simulations of at least 63 games each would take 6 yields or more.
    EXPECT_LT(playYields, 6);
    return;
  }
  // Simulation j plays to its end, is closed, the next number is opened, and
  // the run stops there.
  const std::vector<std::int64_t> games = SimulationGames(log);
  const std::size_t j = games.size();
  // More than one simulation must have been closed, and fewer than all 100, because the ending
  // checked below needs a next number to be opened; the last simulation closes without one.
  ASSERT_GT(j, 1u);
  ASSERT_LT(j, 100u);
  // The next number is written but its simulation never starts, so there are j start lines and not
  // j + 1.
  EXPECT_EQ(Count(log, "G 開始 モード"), j);
  EXPECT_GE(games.back(), 63);
  // With j = 16, for example, the log would end with the closing line of simulation 16, then
  // "-------- 17", then the abort message.
  const std::string tail =
      std::to_string(games.back()) + "G 終了\r\n-------- " + std::to_string(j + 1) + "\r\n>処理を中止しました\r\n";
  ASSERT_GE(log.size(), tail.size());
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
}

INSTANTIATE_TEST_SUITE_P(Answers, HyenaAbort,
                         ::testing::Values(AbortCase{"LoggingNo", false, false}, AbortCase{"LoggingYes", false, true},
                                           AbortCase{"FastNo", true, false}, AbortCase{"FastYes", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A start game beyond every release point the tables can draw (here every
// point is 1): no attempt of the preparation ever stands, so it never ends
// by itself. It yields like the game loops, and the abort button reaches
// it: No goes on preparing, Yes ends the run before the simulation began.
TEST(HyenaRun, EndlessPreparationYieldsAndStopsAtTheAbort) {
  for (const bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "fast" : "logging");
    Engine e = MakeEngine(3);
    // The tables differ in type or size, so the loop goes through raw pointers. Only this engine's
    // tables are changed; the fixture files stay as they are.
    for (std::int32_t* t : {e.tables.lngTblM1S13.data(), e.tables.lngTblM1S46.data(), e.tables.lngTblM2S13.data(),
                            e.tables.lngTblM2S46.data(), e.tables.lngTblM3S16.data()}) {
      t[2] = kWeightTotal;
    }
    e.lngCfg[cfgRunKind] = 1;
    e.lngCfg[cfgHyenaPreset] = 0;
    e.lngCfg[HyenaStartSlot(0)] = 1000;
    e.lngCfg[HyenaEndSlot(0)] = 1100;
    e.lngCfg[cfgHyenaSims] = 5;
    e.lngCfg[cfgHyenaFast] = fast ? 1 : 0;
    RecordingHost host(e);
    // The press at yield 3 is answered No and the one at yield 40 Yes, so the preparation must go
    // on for another 37 yields in between.
    host.answers = {false, true};
    host.onYield = [&](int n) {
      if (n == 3 || n == 40) e.blnAbort = true;
    };
    HyenaRun(e, host);
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "AskAbort"), 2);
    // Exactly 40 yields show that the run stops at the Yes without going round to another yield.
    EXPECT_EQ(host.yields, 40);
    EXPECT_EQ(Count(host.logBox, "回シミュ結果"), 0u);
    EXPECT_EQ(Count(host.logBox, "G 開始"), 0u);
    const std::string tail = ">処理を中止しました\r\n";
    ASSERT_GE(host.logBox.size(), tail.size());
    EXPECT_EQ(host.logBox.substr(host.logBox.size() - tail.size()), tail);
    // Games tried during the preparation must not remain in the record's counter.
    EXPECT_EQ(e.lngCfg[cfgGames], 0);
    EXPECT_FALSE(e.blnAbort);
    EXPECT_EQ(host.calls.back(), "Stop Timer2");
  }
}

// ---- damaged option slots ----

struct DamagedCase {
  const char* name;
  // The index in lngCfg that is overwritten with value. In the RunKindSeven case this is
  // cfgRunKind itself, so runKind has to hold the same 7 for the final check.
  int slot;
  std::int64_t value;
  std::int64_t runKind;
  const char* caption;
};

class DamagedOptions : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedOptions, RunEndsWithoutPlayingForever) {
  const DamagedCase& c = GetParam();
  Engine e = MakeEngine(2);
  e.lngCfg[cfgRunKind] = c.runKind;
  e.lngCfg[cfgHyenaFast] = 1;
  e.lngCfg[cfgNormalFast] = 1;
  e.lngCfg[cfgHyenaSims] = 2;
  // The damaged value is written last; set earlier, the -3 for cfgHyenaSims would be replaced by
  // the 2 above.
  e.lngCfg[c.slot] = c.value;
  RecordingHost host(e);
  Command1_Click(e, host);
  // The caption is the second call, after ClearLog. A run that never ended would hang here instead
  // of failing an expectation.
  EXPECT_EQ(host.calls.at(1), std::string("Caption ") + c.caption);
  EXPECT_EQ(host.calls.back(), c.runKind == 0 ? "Status Ready!" : "Stop Timer2");
}

// Negative counts appear in the caption unchanged. Preset 12 shows the range of preset 0, and run
// kind 7 takes the hyena branch just as 1 does, so its last call is "Stop Timer2".
INSTANTIATE_TEST_SUITE_P(
    Slots, DamagedOptions,
    ::testing::Values(
        DamagedCase{"NegativeGames", cfgNormalGames, -5, 0, "VarnokSIM - 設定1  通常モード -5G シミュレーション"},
        DamagedCase{"NegativeSims", cfgHyenaSims, -3, 1,
                    "VarnokSIM - 設定1  エナモード 0G～193G リセット率0% -3回シミュレーション"},
        DamagedCase{"PresetOutOfRange", cfgHyenaPreset, 12, 1,
                    "VarnokSIM - 設定1  エナモード 0G～193G リセット率0% 2回シミュレーション"},
        DamagedCase{"RunKindSeven", cfgRunKind, 7, 7,
                    "VarnokSIM - 設定1  エナモード 0G～193G リセット率0% 2回シミュレーション"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunTexts, StatusTimersAndIdleCaption) {
  // A bare engine is enough: these texts need only the two counters and the setting, which is
  // shown one higher.
  Engine e;
  e.lngSimsLeft = 37;
  e.lngGamesLeft = 1234567;
  e.lngCfg[cfgSetting] = 5;
  EXPECT_EQ(Timer2Text(e), "残りシミュ回数: 37");
  EXPECT_EQ(Timer3Text(e), "残りゲーム数: 1234567");
  EXPECT_EQ(IdleCaption(e), "VarnokSIM - 設定6");
}

}  // namespace
}  // namespace varnok
