// varnoksim-cli end to end: the built tool in temporary working directories
// holding the fixture tables, its stdout, stderr, exit status and the files
// it leaves behind.
#include <gtest/gtest.h>

#include <iconv.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "state/dirlock.h"
#include "support/files.h"
#include "support/process.h"
#include "support/workdir.h"

namespace fs = std::filesystem;

namespace {

using namespace varnok::testsupport;

// The record as the state file holds it, one value a line.
std::vector<long long> Slots(const std::string& stateText) {
  // Reading stops at the first token that is not an integer. CR counts as white space, so CR LF
  // files read like LF ones. Damaged text gives a shorter vector and no error, hence the checks
  // for 128 values in several tests.
  std::vector<long long> v;
  std::istringstream in(stateText);
  long long x;
  while (in >> x) v.push_back(x);
  return v;
}

// A working directory seeded with the initialised state file and the tables
// of even weights.
struct WorkDir : FixtureDir {
  WorkDir() : FixtureDir({FixtureSet("even")}) {}
};

// The failure added on a timeout is not fatal: the result still goes back to the caller, whose own
// status check then fails as well. A status of -1 is taken as the mark of a process that was
// killed after two minutes.
Result Finished(Process& p) {
  const Result r = p.WaitAtMost(std::chrono::minutes(2));
  if (r.status == -1) ADD_FAILURE() << "varnoksim-cli did not end; killed";
  return r;
}

// Gives the process a name, since the overload above takes it by reference. A test that must watch
// or signal the tool while it runs makes its own Process and calls that overload instead.
Result Finished(Launch launch) {
  Process p(std::move(launch));
  return Finished(p);
}

// Adds no working directory: the arguments have to carry their own --dir.
Result RunCli(const std::vector<std::string>& args) { return Finished(Tool(args)); }

Result RunIn(const WorkDir& dir, std::vector<std::string> args) { return Finished(ToolIn(dir.path(), std::move(args))); }

// Checks the encoding as well as converting it: a byte sequence that is not valid CP932 makes
// iconv return -1 and fails the calling test.
std::string Cp932ToUtf8(const std::string& bytes) {
  iconv_t cd = ::iconv_open("UTF-8", "CP932");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  // Three output bytes for each input byte are enough. The worst case is a half-width katakana,
  // one byte in CP932 and three in UTF-8; a two-byte character also needs no more than three.
  std::string out(bytes.size() * 3 + 16, '\0');
  // iconv wants a non-const pointer to the input although it only moves the pointer and leaves the
  // bytes alone.
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  char* o = out.data();
  std::size_t outLeft = out.size();
  EXPECT_NE(::iconv(cd, &in, &inLeft, &o, &outLeft), static_cast<std::size_t>(-1));
  ::iconv_close(cd);
  // outLeft has been counted down to the unused room, so the difference is the length written.
  out.resize(out.size() - outLeft);
  return out;
}

// Resumes one byte after each hit, so overlapping occurrences count separately: "aa" is found
// twice in "aaa".
std::size_t Count(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// The tool prints the log box with LF line ends; the log file holds the
// same text with CR LF.
std::string CrLf(const std::string& out) {
  // Puts a CR before every LF without looking for one already there, so the input must have bare
  // LF line ends. The first test below checks that the tool's stdout has no CR.
  std::string text;
  for (char c : out) {
    if (c == '\n') text += '\r';
    text += c;
  }
  return text;
}

// Printed in place of the report when too few games were played. It also serves as a landmark for
// finding where a run's output ends.
const std::string kRefusal = ">サンプル不足で結果を表示できません\n";

// The report a normal run printed at the end of its output.
std::string ReportOf(const std::string& out) {
  // Searches from the back, so with several reports the last one is returned. The match begins at
  // the LF that ends the last game line, and the + 1 drops it. The result then starts with the
  // report's own blank line, just as a fast run's output does. Without a report it falls back to
  // the refusal line, and without either to an empty string, which the caller must check for.
  const std::size_t at = out.rfind("\n\n----------------\n設定");
  if (at != std::string::npos) return out.substr(at + 1);
  const std::size_t refusal = out.rfind(kRefusal);
  return refusal == std::string::npos ? std::string() : out.substr(refusal);
}

// ---- runs ----

TEST(CliRun, LoggingAndFastNormalRunsPrintTheLogBoxAndSaveBothFiles) {
  // Two directories, so that both runs start from the same initial state and the same seed. With
  // one directory the second run would go on from the first one's record.
  WorkDir logging, fast;
  const Result a = RunIn(logging, {"--seed", "7", "--normal", "300000"});
  const Result b = RunIn(fast, {"--seed", "7", "--normal", "300000", "--fast"});
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  // stderr is not a terminal here: no progress, the seed first.
  for (const std::string* err : {&a.err, &b.err}) {
    // rfind with position 0 can match only at the very start, so comparing it with 0 is a prefix
    // test. The same idiom is used throughout these tests.
    EXPECT_EQ(err->rfind("varnoksim-cli: 種 7\n", 0), 0u) << *err;
    EXPECT_EQ(err->find('\r'), std::string::npos) << *err;
  }

  // The fast run's log box is the report alone, the same report the logging
  // run printed after its game lines.
  const std::string report = ReportOf(a.out);
  // The min keeps the subtraction from wrapping below zero when the output is shorter than 300
  // bytes; such output is shown whole.
  ASSERT_FALSE(report.empty()) << a.out.substr(a.out.size() - std::min<std::size_t>(a.out.size(), 300));
  EXPECT_EQ(b.out, report);
  EXPECT_EQ(b.out.rfind("\n----------------\n設定1 通常モード 300000G シミュ結果\nMODE1→1: ", 0), 0u)
      << b.out.substr(0, 120);
  EXPECT_GT(a.out.size(), report.size());
  EXPECT_NE(a.out.find("G **BIG** "), std::string::npos);
  // Every line ends in LF alone, so that grep '%$' finds the figures.
  EXPECT_EQ(a.out.find('\r'), std::string::npos);
  EXPECT_EQ(a.out.back(), '\n');

  // Same draws, same state; only the fast-mode slot differs.
  std::vector<long long> sa = Slots(logging.state()), sb = Slots(fast.state());
  // Fatal on purpose: the fixed indexes below would read past the end of a shorter vector.
  ASSERT_EQ(sa.size(), 128u);
  ASSERT_EQ(sb.size(), 128u);
  EXPECT_EQ(sa[6], 300000);    // cfgGames
  EXPECT_EQ(sa[118], 300000);  // cfgNormalGames
  EXPECT_EQ(sa[122], 0);
  EXPECT_EQ(sb[122], 1);
  // Levels the one slot that has to differ, so that the whole records can be compared and a
  // difference in any other slot shows up.
  sb[122] = 0;
  EXPECT_EQ(sa, sb);

  // The log file: the log box text and CR LF, in CP932.
  EXPECT_EQ(Cp932ToUtf8(logging.log()), CrLf(a.out) + "\r\n");
  EXPECT_EQ(Cp932ToUtf8(fast.log()), CrLf(b.out) + "\r\n");
  const std::string bytes = fast.log();
  // The bytes 81 60 are "～" in CP932. The literal is split before "33" because a hex escape takes
  // in every hex digit that follows it, so \x60 would swallow the digits.
  EXPECT_NE(bytes.find("MODE1 RT2\x81\x60" "33:      "), std::string::npos);
  // 90 DD 92 E8 is the heading's "設定" in CP932. The literal is split before the "1" for the same
  // reason as above.
  EXPECT_EQ(bytes.rfind("\r\n----------------\r\n\x90\xdd\x92\xe8" "1 ", 0), 0u);
  EXPECT_EQ(bytes.find("\xef\xbd\x9e"), std::string::npos);  // no UTF-8 "～" left
}

TEST(CliRun, ShortRunPrintsTheRefusalLine) {
  WorkDir dir;
  // 1000 games are too few for a report, yet the status stays 0 and the refusal is logged like any
  // other log box text.
  const Result r = RunIn(dir, {"--seed", "1", "--normal", "1000", "--fast"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kRefusal);
  EXPECT_EQ(Cp932ToUtf8(dir.log()), CrLf(kRefusal) + "\r\n");
}

// The rate is kept as text because it is used both as the argument and inside the expected
// headings; it is turned into a number only to compare it with the state slot.
struct HyenaCliCase {
  const char* name;
  const char* rate;
  // Reset lines expected from the 20 simulations. Only the rates 100 and 0 make this certain
  // whatever the seed: every simulation resets, or none does.
  std::size_t resetLines;
};

class CliHyena : public ::testing::TestWithParam<HyenaCliCase> {};

TEST_P(CliHyena, ResetLinesFollowTheRate) {
  const HyenaCliCase& c = GetParam();
  WorkDir dir;
  const Result r = RunIn(dir, {"--seed", "9", "--hyena", "1", "--sims", "20", "--reset-rate", c.rate});
  ASSERT_EQ(r.status, 0) << r.err;
  // No --start or --end is given, so 402G to 465G comes from preset 1 in the record. The trailing
  // "1" is the number of the first simulation.
  const std::string head = std::string("----------------\n設定1 402G～465G リセット率") + c.rate + "% 20回シミュ開始\n-------- 1\n";
  EXPECT_EQ(r.out.rfind(head, 0), 0u) << r.out.substr(0, 200);
  EXPECT_EQ(Count(r.out, ">402G 開始 モード"), 20u);
  EXPECT_EQ(Count(r.out, ">リセット モード1(RT"), c.resetLines);
  EXPECT_NE(r.out.find(std::string("--------\n設定1 402G～465G リセット率") + c.rate + "% 20回シミュ結果\nGAME: "),
            std::string::npos);
  // 18 bytes are an LF, 16 hyphens and an LF: the closing rule of the result block has to be the
  // last thing printed.
  EXPECT_EQ(r.out.substr(r.out.size() - 18), "\n----------------\n");

  const std::vector<long long> s = Slots(dir.state());
  EXPECT_EQ(s[117], std::stoll(c.rate));  // cfgResetRate
  EXPECT_EQ(s[119], 1);                   // cfgHyenaPreset
  EXPECT_EQ(s[120], 1);                   // cfgRunKind
  const std::string log = dir.log();
  EXPECT_NE(log.find("402G\x81\x60" "465G"), std::string::npos);
  EXPECT_EQ(Cp932ToUtf8(log), CrLf(r.out) + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Rates, CliHyena,
                         ::testing::Values(HyenaCliCase{"WithResets", "100", 20}, HyenaCliCase{"WithoutResets", "0", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CliRun, FastHyenaPrintsOnlyTheResultBlock) {
  WorkDir dir;
  const Result r = RunIn(dir, {"--seed", "9", "--hyena", "3", "--start", "100", "--end", "300", "--sims", "50", "--fast"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The figures depend on the draws, so only their form is fixed. regex_match must cover the whole
  // output, so a single game line before or after the block fails the test. The minus sign is
  // allowed in one figure only, the difference, which can be a loss.
  static const std::regex block(
      "----------------\n設定1 100G～300G リセット率0% 50回シミュ結果\nGAME: \\d+\nIN: \\d+\nOUT: \\d+\n"
      "差枚: -?\\d+\nOUT/IN: \\d+\\.\\d\\d%\n----------------\n");
  EXPECT_TRUE(std::regex_match(r.out, block)) << r.out;
  const std::vector<long long> s = Slots(dir.state());
  // Slot 100 is the start of preset 0 (see the HyenaStartNoRunCanReach case), and with two slots a
  // preset, preset 3 begins at 100 + 2 * 3 = 106. The --start and --end values are thus saved into
  // the chosen preset.
  EXPECT_EQ(s[106], 100);  // preset 3's start and end
  EXPECT_EQ(s[107], 300);
  EXPECT_EQ(s[121], 1);    // cfgHyenaFast
}

// Two presses of the start button in one process go on exactly as one long
// run: a repeat chain cut by the end of the first run is played first in the
// second.
TEST(CliRun, SecondRunPlaysTheRepeatChainLeftByTheFirst) {
  // The seed has to give a repeat chain within the probe's 400000 games. If a change to the draws
  // takes the chain away, the ASSERT_GT below says so and another seed is needed.
  const std::string seed = "12";
  WorkDir probe;
  const Result p = RunIn(probe, {"--seed", seed, "--normal", "400000", "--no-save"});
  ASSERT_EQ(p.status, 0) << p.err;
  // The first game after which a repeat BIG is still to come.
  static const std::regex repeat("\n(\\d+)G \\*\\*BIG\\*\\* [^\n]*枚\\) \n(\\d+)G (\\*\\*|XX)BIG");
  long long cut = 0;
  for (auto it = std::sregex_iterator(p.out.begin(), p.out.end(), repeat); it != std::sregex_iterator(); ++it) {
    // Neighbouring lines can still be many games apart; only consecutive numbers are a repeat.
    // With lines for games 1234 and 1235, cut becomes 1234, so the first run ends with game 1235
    // still owed.
    if (std::stoll((*it)[2]) == std::stoll((*it)[1]) + 1) {
      cut = std::stoll((*it)[1]);
      break;
    }
  }
  ASSERT_GT(cut, 0) << "no repeat chain in the probe run";

  WorkDir twice, once;
  // Two runs of cut games against one of 2 * cut, from the same seed and the same initial state.
  // They agree only if both the pending chain and the random sequence carry over from one run to
  // the next.
  const Result t = RunIn(twice, {"--seed", seed, "--normal", std::to_string(cut), "--runs", "2"});
  const Result o = RunIn(once, {"--seed", seed, "--normal", std::to_string(2 * cut)});
  ASSERT_EQ(t.status, 0) << t.err;
  ASSERT_EQ(o.status, 0) << o.err;

  // The second log box starts with the pending repeat BIG.
  const std::string next = std::to_string(cut + 1) + "G ";
  // How the first run's log box ends depends on whether cut games were enough for a report: either
  // with the closing rule or with the refusal line. The second run's text follows directly in both
  // cases.
  const bool afterReport = t.out.find("\n----------------\n" + next) != std::string::npos;
  const bool afterRefusal = t.out.find(kRefusal + next) != std::string::npos;
  EXPECT_TRUE(afterReport || afterRefusal) << "run 2 does not start with game " << cut + 1;

  std::vector<long long> st = Slots(twice.state()), so = Slots(once.state());
  ASSERT_EQ(st.size(), 128u);
  // Games add up over both runs, while slot 118 below holds the length of a single run: cut in one
  // directory, 2 * cut in the other.
  EXPECT_EQ(st[6], 2 * cut);
  st[118] = so[118];  // the run lengths differ by design
  EXPECT_EQ(st, so);
  // The log file holds the second run's log box only.
  EXPECT_EQ(Cp932ToUtf8(twice.log()).substr(0, next.size()), next);
}

TEST(CliRun, NoSaveWritesNothing) {
  WorkDir dir;
  const auto before = dir.Contents();
  const Result r = RunIn(dir, {"--seed", "3", "--normal", "5000", "--no-save"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Some output proves that the run took place, so the unchanged directory is not just the result
  // of a tool that did nothing.
  EXPECT_FALSE(r.out.empty());
  EXPECT_EQ(dir.Contents(), before);
}

TEST(CliRun, RecordOptionsAreUsedWhenNoFlagIsGiven) {
  WorkDir dir;
  std::vector<long long> s = Slots(dir.state());
  s[118] = 2500;  // cfgNormalGames
  s[122] = 1;     // cfgNormalFast
  s[6] = 100;     // games already counted stay: no option flag, no clear
  std::string text;
  for (long long v : s) text += std::to_string(v) + "\r\n";
  WriteFile(dir.path() / "varnokcfg.txt", text);
  const Result r = RunIn(dir, {"--seed", "4"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The refusal standing alone shows that the fast setting was taken from the record, since a
  // logging run would print its game lines as well.
  EXPECT_EQ(r.out, kRefusal);
  // 100 games already counted plus the 2500 taken from slot 118.
  EXPECT_EQ(Slots(dir.state())[6], 2600);
}

TEST(CliRun, HelpExplainsEveryFlag) {
  WorkDir dir;
  const auto before = dir.Contents();
  const Result r = RunIn(dir, {"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* flag : {"--dir", "--seed", "--runs", "--normal", "--hyena", "--start", "--end", "--sims",
                           "--reset-rate", "--fast", "--no-fast", "--no-save", "--help"}) {
    EXPECT_NE(r.out.find(flag), std::string::npos) << flag;
  }
  EXPECT_EQ(dir.Contents(), before);
}

// ---- failures: status, message, and nothing written ----

struct FailureCase {
  const char* name;
  // Spoils the fresh directory before the tool starts. The cases with wrong arguments pass
  // nullptr, which makes an empty function that must be tested before it is called.
  std::function<void(const fs::path&)> damage;
  std::vector<std::string> args;
  int status;
  // A piece that stderr must contain, not the whole message.
  const char* message;
};

class CliFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CliFailure, ExitStatusAndMessageAndNothingWritten) {
  const FailureCase& c = GetParam();
  WorkDir dir;
  if (c.damage) c.damage(dir.path());
  // Taken after the damage, so the comparison at the end sees only what the tool itself changed.
  const auto before = dir.Contents();
  const Result r = RunIn(dir, c.args);
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(dir.Contents(), before);
}

// The slot counts from 0 while the tool's messages count from 1, so slot 6 is reported as the 7th
// value. The overflow case stores 9223372036854775797, ten below the largest 64-bit signed
// integer, so 100 more games cannot be counted. The total case stores 699000000: adding 2000000
// gives 701000000, over the limit although each number alone is allowed.
std::string StateWith(int slot, long long value) {
  std::vector<long long> s = Slots(InitialState());
  s[static_cast<std::size_t>(slot)] = value;
  std::string text;
  for (long long v : s) text += std::to_string(v) + "\r\n";
  return text;
}

// Status 1 goes with a directory or data file that cannot be opened or whose contents are refused,
// status 2 with a refused command line, including one that asks for more games than the total
// allows.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliFailure,
    ::testing::Values(
        FailureCase{"MissingStateFile", [](const fs::path& d) { fs::remove(d / "varnokcfg.txt"); }, {}, 1,
                    "varnokcfg.txt"},
        FailureCase{"ShortStateFile",
                    [](const fs::path& d) {
                      const std::string s = ReadFile(d / "varnokcfg.txt");
                      // The three bytes are the last value's single digit and its CR LF.
                      WriteFile(d / "varnokcfg.txt", s.substr(0, s.size() - 3));  // 127 lines
                    },
                    {}, 1, "varnokcfg.txt"},
        FailureCase{"DamagedStateFile",
                    [](const fs::path& d) { WriteFile(d / "varnokcfg.txt", "0\r\n1x\r\n" + std::string(500, ' ')); },
                    {}, 1, "varnokcfg.txt"},
        FailureCase{"MissingTable", [](const fs::path& d) { fs::remove(d / "m2s4-6.txt"); }, {}, 1,
                    "m2s4-6.txt: ファイルを開けません（ファイルまたはディレクトリがありません）"},
        FailureCase{"ShortTable",
                    [](const fs::path& d) {
                      const std::string s = ReadFile(d / "m3s1-6.txt");
                      // Cuts the table from its last row starting with 130 to the end, so the rows
                      // that remain are well formed but too few.
                      WriteFile(d / "m3s1-6.txt", s.substr(0, s.rfind("130,")));
                    },
                    {}, 1, "m3s1-6.txt"},
        FailureCase{"TableWeightsNot4096",
                    [](const fs::path& d) {
                      std::string s = ReadFile(d / "m1s1-3.txt");
                      // The six characters are the comma, three digits and CR LF. Raising one
                      // weight by 1 takes a sum of 4096 to 4097 and leaves the layout intact, so
                      // only the check of the sum can object.
                      s.replace(s.find(",104\r\n"), 6, ",105\r\n");
                      WriteFile(d / "m1s1-3.txt", s);
                    },
                    {}, 1, "m1s1-3.txt"},
        FailureCase{"MissingDirectory", nullptr, {"--dir", "/nonexistent/varnok"}, 1,
                    "/nonexistent/varnok を開けません（ファイルまたはディレクトリがありません）"},
        FailureCase{"UnknownFlag", nullptr, {"--bogus"}, 2, "--bogus"},
        FailureCase{"PositionalArgument", nullptr, {"1000"}, 2, "使い方"},
        FailureCase{"MissingValue", nullptr, {"--normal"}, 2, "使い方"},
        FailureCase{"FlagWhereTheValueBelongs", nullptr, {"--dir", "--normal", "10"}, 2, "--dir には値が必要です"},
        FailureCase{"FlagAsTheJsonFile", nullptr, {"--json", "--fast"}, 2, "--json には値が必要です"},
        FailureCase{"NotADigit", nullptr, {"--sims", "1e3"}, 2, "--sims"},
        FailureCase{"NegativeValue", nullptr, {"--sims", "-5"}, 2, "--sims の値 \"-5\" は数字ではありません"},
        FailureCase{"NegativeSeed", nullptr, {"--seed", "-1"}, 2, "--seed の値 \"-1\" が正しくありません"},
        FailureCase{"PresetOutOfRange", nullptr, {"--hyena", "8"}, 2, "--hyena"},
        FailureCase{"NormalGamesZero", nullptr, {"--normal", "0"}, 2, "通常モードは1～7億Gです。"},
        FailureCase{"StartNotBelowEnd", nullptr, {"--hyena", "1", "--start", "500", "--end", "400"}, 2,
                    "開始Gは終了Gより小さくしてください。"},
        FailureCase{"EndTooLarge", nullptr, {"--end", "1922"}, 2, "終了Gは1～1921を入力してください。"},
        FailureCase{"ResetRateTooLarge", nullptr, {"--reset-rate", "101"}, 2, "リセットの可能性は0～100%です。"},
        FailureCase{"SimsZero", nullptr, {"--hyena", "0", "--sims", "0"}, 2, "シミュ回数は1～1億回です。"},
        FailureCase{"CounterARunWouldOverflow",
                    [](const fs::path& d) { WriteFile(d / "varnokcfg.txt", StateWith(6, 9223372036854775797)); },
                    {"--normal", "100"}, 1, "varnokcfg.txt: 7番目の値: cfgGames の値 9223372036854775797"},
        FailureCase{"HyenaStartNoRunCanReach",
                    [](const fs::path& d) { WriteFile(d / "varnokcfg.txt", StateWith(100, 100000000000)); },
                    {}, 1, "cfgHyenaStart[0] の値 100000000000"},
        FailureCase{"NoBreakSpaceInAField",
                    [](const fs::path& d) { WriteFile(d / "m1s1-3.txt", "1,1,48\xC2\xA0\r\n" + ReadFile(d / "m1s1-3.txt")); },
                    {}, 1, "m1s1-3.txt: 3番目の値: 「48<U+00A0>」は整数ではありません"},
        FailureCase{"TotalGamesOver700Million",
                    [](const fs::path& d) { WriteFile(d / "varnokcfg.txt", StateWith(6, 699000000)); },
                    {"--normal", "2000000"}, 2, "通常モードの総GAME数を7億Gまでにしてください。"}),
    [](const auto& info) { return std::string(info.param.name); });

// The figures may not be written over a file of the working directory,
// under its own name, another path or a link.
TEST(CliFailure, OutputNamingAWorkingDirectoryFileIsRefused) {
  WorkDir dir;
  TempDir elsewhere;
  // Both links lie outside the working directory but lead to tables inside it, so comparing the
  // path's directory or file name would not be enough to catch them.
  fs::create_symlink(dir.path() / "m3s1-6.txt", elsewhere.path() / "figures.json");
  fs::create_symlink(dir.path() / "m1s4-6.txt", elsewhere.path() / "grid.csv");
  const auto before = dir.Contents();
  struct Case {
    std::vector<std::string> args;
    // The working directory file that the message must name: the one that would be overwritten,
    // not the path as it was typed.
    const char* names;
  };
  const std::string d = dir.path().string();
  // The second case reaches the state file by way of the parent directory. The last one gives only
  // the stem "grid", to which sweep adds .csv, and so arrives at the link.
  for (const Case& c : {Case{{"--dir", d, "--json", d + "/m1s1-3.txt"}, "m1s1-3.txt"},
                        Case{{"--dir", d, "--json", d + "/../" + dir.path().filename().string() + "/varnokcfg.txt"}, "varnokcfg.txt"},
                        Case{{"--dir", d, "--json", d + "/varnoklog.txt"}, "varnoklog.txt"},
                        Case{{"--dir", d, "--csv", d + "/m2s4-6.txt"}, "m2s4-6.txt"},
                        Case{{"--dir", d, "--json", (elsewhere.path() / "figures.json").string()}, "m3s1-6.txt"},
                        Case{{"sweep", "--dir", d, "--out", (elsewhere.path() / "grid").string(), "--no-chart"}, "m1s4-6.txt"}}) {
    const Result r = RunCli(c.args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(std::string("作業ディレクトリの ") + c.names), std::string::npos) << r.err;
    EXPECT_EQ(dir.Contents(), before);
  }
}

// Editors save with a byte-order mark; the files read as without it.
TEST(CliRun, ByteOrderMarksInTheDataFilesAreAccepted) {
  WorkDir plain, marked;
  // The state file gets a mark as well as the tables, so both kinds of reader are covered.
  for (const auto& f : fs::directory_iterator(marked.path())) WriteFile(f.path(), "\xEF\xBB\xBF" + ReadFile(f.path()));
  const Result a = RunIn(plain, {"--seed", "3", "--normal", "20000", "--fast"});
  const Result b = RunIn(marked, {"--seed", "3", "--normal", "20000", "--fast"});
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(b.out, a.out);
  EXPECT_EQ(marked.state(), plain.state());
}

// New files get 0666 less the umask, as every other program's do; a file
// that is replaced keeps its mode.
TEST(CliSave, NewFilesFollowTheUmask) {
  // The two masks give new files 0600 and 0644.
  for (const mode_t mask : {mode_t{077}, mode_t{022}}) {
    WorkDir dir;
    TempDir out;
    // 0640 differs from what either mask would give a new file, so a state file recreated with
    // default permissions would be noticed.
    fs::permissions(dir.path() / "varnokcfg.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    Launch launch = ToolIn(dir.path(), {"--seed", "1", "--normal", "1000", "--fast", "--json", (out.path() / "u.json").string()});
    // Set for the launched tool only; the test's own files are not affected.
    launch.umask = mask;
    const Result r = Finished(launch);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto mode = [](const fs::path& p) { return static_cast<mode_t>(fs::status(p).permissions() & fs::perms::all); };
    EXPECT_EQ(mode(out.path() / "u.json"), 0666 & ~mask);
    EXPECT_EQ(mode(dir.path() / "varnoklog.txt"), 0666 & ~mask);
    EXPECT_EQ(mode(dir.path() / "varnokcfg.txt"), mode_t{0640});
  }
}

TEST(CliLock, SecondProcessOnTheSameDirectoryRefusesOthersRun) {
  WorkDir locked, other;
  varnok::DirectoryLock held;
  ASSERT_EQ(held.Acquire(locked.path().string()), varnok::DirectoryLock::Result::Acquired);
  // Taken once the lock is held, so anything that locking leaves in the directory belongs to both
  // snapshots.
  const auto before = locked.Contents();
  const Result r = RunIn(locked, {"--seed", "1", "--normal", "1000"});
  // Status 3 is kept apart from bad data (1) and bad arguments (2): the same command can succeed
  // once the other process has finished.
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("使用中"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(locked.Contents(), before);
  // Another directory is not affected.
  EXPECT_EQ(RunIn(other, {"--seed", "1", "--normal", "1000"}).status, 0);
}

TEST(CliSave, UnwritableDirectoryExitsWith4AndKeepsTheOldFiles) {
  WorkDir dir;
  TempDir spill;
  const auto before = dir.Contents();
  // Mode 0555: the tables can still be read and the run played, but no file can be created,
  // renamed or removed in the directory.
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  Launch launch = ToolIn(dir.path(), {"--seed", "2", "--normal", "1000", "--fast"});
  // Root ignores the mode bits and would save all the same, so the tool has to run without that
  // privilege. Status 125 below means it could not be given up, and the test is skipped.
  launch.withoutFileOverride = true;
  launch.env = {{"TMPDIR", spill.path().string()}};
  const Result r = Finished(launch);
  if (r.status == 125) GTEST_SKIP() << "cannot drop the file-mode override of root here";
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_NE(r.err.find("varnokcfg.txt"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, kRefusal);  // the run itself happened
  // Write permission comes back before the fixture ends, because files cannot be removed from a
  // directory without it.
  fs::permissions(dir.path(), fs::perms::owner_all, fs::perm_options::add);
  EXPECT_EQ(dir.Contents(), before);
  EXPECT_FALSE(dir.hasLog());
}

// ---- Ctrl+C and progress ----

// Long enough for several progress ticks had stderr been a terminal.
TEST(CliProgress, NoProgressOnStderrWhenItIsNotATerminal) {
  WorkDir dir;
  const Result r = RunIn(dir, {"--seed", "8", "--normal", "30000000", "--fast", "--no-save"});
  EXPECT_EQ(r.status, 0);
  // The seed and the figures, each line whole: no progress line, no time left.
  EXPECT_EQ(r.err.rfind("varnoksim-cli: 種 8\n", 0), 0u) << r.err;
  EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
  // Both kinds of progress line, for games and for simulations, begin with this word.
  EXPECT_EQ(r.err.find("残り"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.rfind("\n----------------\n設定1 通常モード 30000000G シミュ結果\n", 0), 0u);
}

TEST(CliInterrupt, FirstCtrlCStopsTheNormalRunReportsAndSaves) {
  WorkDir dir;
  // 700 million is the largest run the tool accepts, which leaves ample time for the signal to
  // arrive before the run ends by itself.
  Launch launch = ToolIn(dir.path(), {"--seed", "5", "--normal", "700000000", "--fast"});
  // Progress appears only on a terminal, and the test needs it to know that the game loop is under
  // way.
  launch.err = Stream::Terminal();
  Process p(launch);
  // The signal goes out only if the progress was seen. The outcome is checked after Finished, so
  // the process is waited for even when the progress never came.
  const bool sent = p.WaitForOutput([](const std::string&, const std::string& err) {
    return err.find("残りゲーム数: ") != std::string::npos && err.find("G/秒") != std::string::npos;
  }) && p.Signal(SIGINT);
  const Result r = Finished(p);
  ASSERT_TRUE(sent) << "no progress on the terminal: " << r.err;
  EXPECT_EQ(r.status, 5) << r.err;  // stopped early: its own code, saved all the same
  const std::vector<long long> s = Slots(dir.state());
  ASSERT_EQ(s.size(), 128u);
  // Strictly between the limits: some games were played and counted, and the run did not reach its
  // end.
  EXPECT_GT(s[6], 0);
  EXPECT_LT(s[6], 700000000);
  // The report covers the games played.
  if (r.out != kRefusal) {
    // The heading gives the games actually played, as recorded in slot 6, and not the 700 million
    // asked for.
    EXPECT_EQ(r.out.rfind("\n----------------\n設定1 通常モード " + std::to_string(s[6]) + "G シミュ結果\n", 0), 0u)
        << r.out.substr(0, 100);
  }
  EXPECT_EQ(Cp932ToUtf8(dir.log()), CrLf(r.out) + "\r\n");
}

TEST(CliInterrupt, FirstCtrlCLetsTheHyenaSimulationFinish) {
  WorkDir dir;
  Launch launch = ToolIn(dir.path(), {"--seed", "6", "--hyena", "0", "--sims", "100000000"});
  launch.err = Stream::Terminal();
  Process p(launch);
  const bool sent = p.WaitForOutput([](const std::string&, const std::string& err) {
    return err.find("残りシミュ回数: ") != std::string::npos;
  }) && p.Signal(SIGINT);
  const Result r = Finished(p);
  ASSERT_TRUE(sent) << r.err;
  EXPECT_EQ(r.status, 5) << r.err;
  // The output has to end with a finished simulation, the number of the next one and the abort
  // line. Had the signal cut a simulation short, the end line would be missing.
  static const std::regex tail("\n(\\d+)G 終了\n-------- (\\d+)\n>処理を中止しました\n$");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m, tail)) << r.out.substr(r.out.size() - std::min<std::size_t>(200, r.out.size()));
  EXPECT_EQ(Count(r.out, "回シミュ結果"), 0u);
  // The number captured belongs to the simulation that was about to start. If it is 5, four were
  // played and four start lines are expected.
  EXPECT_EQ(Count(r.out, ">0G 開始 モード"), std::stoul(m[2]) - 1);
  const std::vector<long long> s = Slots(dir.state());
  // Slot 6 equals the end figure of the last simulation alone, so the count starts afresh with
  // each simulation.
  EXPECT_EQ(s[6], std::stoll(m[1]));  // the last simulation's games stay in the record
  EXPECT_EQ(Cp932ToUtf8(dir.log()), CrLf(r.out) + "\r\n");
}

// Every release point of these tables is 1, so no preparation for start
// game 1000 ever stands: the first Ctrl+C must still stop the run.
TEST(CliInterrupt, FirstCtrlCStopsAPreparationThatNeverEnds) {
  WorkDir dir;
  for (const char* name : {"m1s1-3.txt", "m1s4-6.txt", "m2s1-3.txt", "m2s4-6.txt", "m3s1-6.txt"}) {
    // Each table keeps its full number of rows, since a short one is refused before anything is
    // played.
    const int rows = std::string(name) == "m3s1-6.txt" ? 6 : 23;
    // The first row takes the whole weight of 4096 and the others get 0, so the sum stays valid
    // while every draw gives 1. The filler rows run 10 to 15, 20 to 25 and so on, without
    // overlapping.
    std::string t = "1,1,4096\r\n";
    for (int r = 1; r < rows; ++r) t += std::to_string(r * 10) + "," + std::to_string(r * 10 + 5) + ",0\r\n";
    WriteFile(dir.path() / name, t);
  }
  const auto started = std::chrono::steady_clock::now();
  Process p(ToolIn(dir.path(), {"--seed", "2", "--hyena", "0", "--start", "1000", "--end", "1100", "--sims", "3", "--fast"}));
  // Used as a timer: the preparation prints nothing to wait for, so the predicate ignores both
  // streams and turns true after 300 ms.
  const bool sent = p.WaitForOutput([&](const std::string&, const std::string&) {
    return std::chrono::steady_clock::now() - started > std::chrono::milliseconds(300);
  }) && p.Signal(SIGINT);
  const Result r = Finished(p);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_TRUE(sent);
  EXPECT_EQ(r.status, 5) << r.err;  // stopped early, saved
  // Far below the two minutes that Finished allows, so a tool that ignores the signal fails here
  // too.
  EXPECT_LT(seconds, 10.0);
  EXPECT_EQ(r.out, ">処理を中止しました\n");
  EXPECT_EQ(Slots(dir.state())[6], 0);  // no simulation was played
}

TEST(CliInterrupt, SecondCtrlCEndsAtOnceWithoutSaving) {
  WorkDir dir;
  const auto before = dir.Contents();
  // Without --fast the game lines give the tool far more output than an unread stdout can take.
  Launch launch = ToolIn(dir.path(), {"--seed", "5", "--normal", "700000000"});
  launch.err = Stream::Terminal();
  // Nobody reads stdout, so after the first Ctrl+C the tool is held in its
  // output, before any save, until the second one arrives.
  launch.out = Stream::Held();
  Process p(launch);
  const auto stderrHas = [](const char* piece) {
    return [piece](const std::string&, const std::string& err) { return err.find(piece) != std::string::npos; };
  };
  // Counts the signals delivered, so a failure shows which step was not reached. The second waits
  // for the answer to the first: SIGINT does not queue, and two sent close together could arrive
  // as one.
  int sent = 0;
  if (p.WaitForOutput(stderrHas("G/秒")) && p.Signal(SIGINT)) {
    sent = 1;
    if (p.WaitForOutput(stderrHas("中止します")) && p.Signal(SIGINT)) sent = 2;
  }
  const Result r = Finished(p);
  ASSERT_EQ(sent, 2) << r.err;
  // 128 plus 2, the number of SIGINT, as shells report a process ended by it. A single Ctrl+C
  // gives 5 and saves.
  EXPECT_EQ(r.status, 130);
  EXPECT_NE(r.err.find("保存していません"), std::string::npos) << r.err;
  EXPECT_EQ(dir.Contents(), before);
}

}  // namespace
