// The normal-run report: whole texts against hand-checked expected files, the
// refusal rule, the theory text per setting and the ratio format.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "reports/format.h"
#include "reports/hyena_report.h"
#include "reports/normal_report.h"
#include "state/record.h"

namespace varnok {
namespace {

// Expected files are kept with LF ends for reading; every report line ends in
// CR LF.
std::string Golden(const std::string& name) {
  // Binary mode keeps the platform from translating line ends, so the loop below is the only place
  // where they change.
  std::ifstream in(std::string(VARNOK_TEST_DIR) + "/reports/golden/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::ostringstream ss;
  ss << in.rdbuf();
  std::string crlf;
  for (char c : ss.str()) {
    // Puts a CR before each LF, so "a\nb" becomes "a\r\nb". The file must not hold CR LF already,
    // or the CR would be doubled.
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}

// Every slot the refusal check looks at is non-zero.
Record FullRecord() {
  // Starts from zero, fills 29 to 91 with ones, then sets the named counts. Tests change single
  // slots afterwards, so a changed result can be traced to that slot.
  Record r{};
  for (int s = 29; s <= 91; ++s) r[s] = 1;
  r[cfgGames] = 1000;
  r[cfgCoinsIn] = 3000;
  r[cfgCoinsOut] = 2900;
  for (int s : {cfgBigCount, cfgRegCount, cfgTawaraCount, cfgMatsuCount, cfgCherryCount, cfgFullMissCount,
                cfgReplayCount, cfgSpecialCount}) {
    r[s] = 10;
  }
  for (int s = cfgModeMove; s < cfgModeMove + 9; ++s) r[s] = 1;
  return r;
}

// The line of the report that starts with `label`.
std::string LineStarting(const std::string& text, const std::string& label) {
  // Searching for the line break together with the label keeps a label in the middle of a line
  // from matching. The very first line of a text can't be found this way.
  const std::size_t at = text.find("\r\n" + label);
  if (at == std::string::npos) return "<no line " + label + ">";
  const std::size_t begin = at + 2;
  // If no line break follows, find gives npos and substr stops at the end of the text.
  return text.substr(begin, text.find("\r\n", begin) - begin);
}

TEST(NormalReport, Setting1MatchesExpectedText) {
  Record r{};
  r[cfgSetting] = 0;
  r[cfgGames] = 1000000;
  r[cfgCoinsIn] = 2400000;
  r[cfgCoinsOut] = 2340000;
  r[cfgCoinDiff] = -60000;
  r[cfgBigCount] = 3125;
  r[cfgRegCount] = 2000;
  r[cfgTawaraCount] = 90000;
  r[cfgMatsuCount] = 11000;
  r[cfgCherryCount] = 12500;
  r[cfgFullMissCount] = 300;
  r[cfgReplayCount] = 137000;
  r[cfgSpecialCount] = 3400;
  // Three groups of three, one group for each mode left. The first sums to 100, giving 10, 80 and
  // 10 %; the last sums to 8, giving 12.5, 25 and 62.5 %.
  const int moves[9] = {10, 80, 10, 1, 1, 1, 1, 2, 5};
  for (int k = 0; k < 9; ++k) r[cfgModeMove + k] = moves[k];
  // Each row counter holds its own slot number, so a label on the wrong row shows.
  for (int s = 29; s <= 80; ++s) r[s] = s;
  r[cfgCherryRelease] = 340;
  r[cfgCherryReleaseSc] = 40;
  r[cfgMatsuRelease] = 64;
  r[cfgBigRelease] = 125;
  r[cfgBigReleaseSc] = 8;
  r[cfgRegRelease] = 130;
  r[cfgRegReleaseSc] = 16;
  r[cfgFullMissReleaseSc] = 7;
  r[cfgBigWon] = 3100;
  r[cfgRegWon] = 3198;
  r[cfgScRelease] = 45;
  EXPECT_EQ(NormalReportText(r), Golden("report_setting1.txt"));
}

// The hyena result block, checked by hand: 172998 / 189000 = 91.533 %.
TEST(HyenaReport, ResultBlockMatchesExpectedText) {
  Record r = InitialisedRecord();
  r[cfgSetting] = 2;
  r[cfgHyenaPreset] = 3;
  r[cfgResetRate] = 25;
  r[cfgHyenaSims] = 1000;
  // The four figures are games, IN, OUT and 差枚: 63000 games at 3 coins make 189000 in, and 172998
  // − 189000 = −16002.
  EXPECT_EQ(HyenaResultText(r, {63000, 189000, 172998, -16002}), Golden("hyena_result.txt"));
}

// A damaged preset slot reads as preset 0; no coins in prints the placeholder.
TEST(HyenaReport, DamagedPresetAndNoCoinsIn) {
  Record r = InitialisedRecord();
  r[cfgHyenaPreset] = 9;
  // Unlike the preset, an out-of-range setting is not replaced: 7 is printed as 設定8.
  r[cfgSetting] = 7;
  EXPECT_EQ(HyenaRange(r), "0G～193G リセット率0% 100");
  EXPECT_EQ(HyenaResultText(r, {}), std::string("設定8 0G～193G リセット率0% 100回シミュ結果\r\nGAME: 0\r\nIN: 0\r\n"
                                                "OUT: 0\r\n差枚: 0\r\nOUT/IN: ") +
                                        kNoRatio + "%\r\n----------------\r\n");
}

// A damaged record: setting 9, one from-mode never left, no REG counted.
// The zero divisors print a placeholder, never inf or nan.
TEST(NormalReport, DamagedRecordMatchesExpectedText) {
  Record r{};
  r[cfgSetting] = 9;
  r[cfgGames] = 107;
  r[cfgCoinsIn] = 300;
  r[cfgCoinsOut] = 0;
  r[cfgBigCount] = 40;
  r[cfgRegCount] = 0;
  r[cfgTawaraCount] = 3;
  r[cfgMatsuCount] = 1;
  r[cfgCherryCount] = 2;
  r[cfgFullMissCount] = 1;
  r[cfgReplayCount] = 15;
  r[cfgSpecialCount] = 6;
  // The first group leaves one mode once, the second splits 2 to 1, and the third sums to 0, so
  // its shares have no divisor.
  const int moves[9] = {0, 1, 0, 2, 0, 1, 0, 0, 0};
  for (int k = 0; k < 9; ++k) r[cfgModeMove + k] = moves[k];
  for (int s = 29; s <= 80; ++s) r[s] = 1;
  // Must come after the fill loop, which would set this slot back to 1.
  r[51] = 1000000;
  r[cfgCherryRelease] = 1;
  r[cfgCherryReleaseSc] = 1;
  r[cfgMatsuRelease] = 1;
  r[cfgBigRelease] = 3;
  r[cfgBigReleaseSc] = 2;
  r[cfgRegRelease] = 3;
  r[cfgRegReleaseSc] = 1;
  r[cfgFullMissReleaseSc] = 1;
  r[cfgBigWon] = 8;
  r[cfgRegWon] = 1;
  r[cfgScRelease] = 3;
  const std::string text = NormalReportText(r);
  EXPECT_EQ(text, Golden("report_damaged_setting.txt"));
  // These two searches do not depend on the expected file, so they still hold if that file is
  // replaced.
  EXPECT_EQ(text.find("inf"), std::string::npos);
  EXPECT_EQ(text.find("nan"), std::string::npos);
  // Printing again gives the same text.
  EXPECT_EQ(NormalReportText(r), text);
}

struct RefusalCase {
  const char* name;
  int zeroSlot;  // -1: every slot 0
  bool refused;
};

class ReportRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Each case zeroes one slot of an otherwise printable record, so the outcome depends on that slot
// alone; −1 swaps in an empty record instead.
TEST_P(ReportRefusal, AnyReleaseStatisticAtZeroRefuses) {
  const RefusalCase& c = GetParam();
  Record r = FullRecord();
  if (c.zeroSlot < 0) {
    r = Record{};
  } else {
    r[c.zeroSlot] = 0;
  }
  const std::string text = NormalReportText(r);
  if (c.refused) {
    // A refusal replaces the whole report, so the full text is compared.
    EXPECT_EQ(text, ">サンプル不足で結果を表示できません\r\n");
  } else {
    // rfind with position 0 can match only at the start, which makes it a prefix test. A printed
    // report opens with an empty line and the rule.
    EXPECT_EQ(text.rfind("\r\n----------------\r\n", 0), 0u) << text.substr(0, 40);
  }
}

// The refused cases take slots from the ends of the row counters and from the release statistics.
// The accepted ones show that mode moves, role counts and slot 92 may be zero without stopping the
// report.
INSTANTIATE_TEST_SUITE_P(
    Slots, ReportRefusal,
    ::testing::Values(RefusalCase{"AllZero", -1, true}, RefusalCase{"FirstModeOneRow", 29, true},
                      RefusalCase{"LastModeTwoRow", 74, true}, RefusalCase{"LastModeThreeRow", 80, true},
                      RefusalCase{"CherryRelease", cfgCherryRelease, true},
                      RefusalCase{"ScRelease", cfgScRelease, true},
                      RefusalCase{"ModeMoveIsNotChecked", cfgModeMove + 8, false},
                      RefusalCase{"ReservedIsNotChecked", 92, false},
                      RefusalCase{"RoleCountIsNotChecked", cfgSpecialCount, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct TheoryCase {
  std::int64_t setting;
  const char* header;
  const char* fullMissLine;
};

class ReportTheory : public ::testing::TestWithParam<TheoryCase> {};

// The measured part stays the same throughout, 1000 games / 10 complete misses = 100.00, so only
// the theory in brackets moves with the setting. Settings −1 and 9 get the theory of setting 5,
// while the header still prints the setting plus one, 0 and 10.
TEST_P(ReportTheory, HeaderAndCompleteMissTheoryFollowTheSetting) {
  Record r = FullRecord();
  r[cfgSetting] = GetParam().setting;
  const std::string text = NormalReportText(r);
  EXPECT_EQ(LineStarting(text, "設定"), GetParam().header);
  EXPECT_EQ(LineStarting(text, "完全ハズレ/GAME: "), GetParam().fullMissLine);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ReportTheory,
    ::testing::Values(TheoryCase{0, "設定1 通常モード 1000G シミュ結果", "完全ハズレ/GAME: 1/100.00(1/3276.80)"},
                      TheoryCase{1, "設定2 通常モード 1000G シミュ結果", "完全ハズレ/GAME: 1/100.00(1/3640.88)"},
                      TheoryCase{2, "設定3 通常モード 1000G シミュ結果", "完全ハズレ/GAME: 1/100.00(1/2520.61)"},
                      TheoryCase{3, "設定4 通常モード 1000G シミュ結果", "完全ハズレ/GAME: 1/100.00(1/1724.63)"},
                      TheoryCase{4, "設定5 通常モード 1000G シミュ結果", "完全ハズレ/GAME: 1/100.00(1/1456.35)"},
                      TheoryCase{5, "設定6 通常モード 1000G シミュ結果", "完全ハズレ/GAME: 1/100.00(1/1092.26)"},
                      TheoryCase{-1, "設定0 通常モード 1000G シミュ結果", "完全ハズレ/GAME: 1/100.00(1/1092.26)"},
                      TheoryCase{9, "設定10 通常モード 1000G シミュ結果", "完全ハズレ/GAME: 1/100.00(1/1092.26)"}));

// 100 games / 3 BIGs = 33.33. With 2 BIGs and 1 REG the shares are 2/3 and 1/3 of all bonuses,
// 66.67 and 33.33.
TEST(NormalReport, BonusRatiosOfTheWorkedExamples) {
  Record r = FullRecord();
  r[cfgGames] = 100;
  r[cfgBigCount] = 3;
  EXPECT_EQ(LineStarting(NormalReportText(r), "BIG/GAME: "), "BIG/GAME: 1/33.33");
  r[cfgBigCount] = 2;
  r[cfgRegCount] = 1;
  EXPECT_EQ(LineStarting(NormalReportText(r), "BIG:REG: "), "BIG:REG: 66.67:33.33");
}

TEST(NormalReport, ZeroDivisorsShowThePlaceholder) {
  Record r = FullRecord();
  r[cfgCoinsIn] = 0;
  r[cfgBigCount] = 0;
  r[cfgRegCount] = 0;
  // Empties the group of moves out of mode 2, so its shares lose their divisor. No slot that leads
  // to a refusal is touched, so the report still prints.
  r[cfgModeMove + 3] = r[cfgModeMove + 4] = r[cfgModeMove + 5] = 0;
  const std::string text = NormalReportText(r);
  EXPECT_EQ(LineStarting(text, "OUT/IN: "), "OUT/IN: ---%");
  EXPECT_EQ(LineStarting(text, "BIG/GAME: "), "BIG/GAME: 1/---");
  EXPECT_EQ(LineStarting(text, "BIG:REG: "), "BIG:REG: ---:---");
  EXPECT_EQ(LineStarting(text, "MODE2→2: "), "MODE2→2: ---%");
  // Here the zero bonus sum is divided by a count of 1, so 0.00 is a real result and not a
  // placeholder.
  EXPECT_EQ(LineStarting(text, "特殊制御中ボーナス:       "), "特殊制御中ボーナス:       1 1/0.00");
}

// Above 2^53 a double cannot hold every count: the sums must be formed in integers and converted once.
TEST(NormalReport, BonusSumIsFormedInIntegersBeforeConversion) {
  Record r = FullRecord();
  // The integer sum is 2^53 + 3, which converts to 2^53 + 4. Converting each count first would
  // give 2^53 + 2, and the printed ratio would differ.
  r[cfgBigCount] = 9007199254740993;  // 2^53 + 1, rounds down to 2^53 on its own
  r[cfgRegCount] = 2;
  r[cfgScRelease] = 1;
  EXPECT_EQ(LineStarting(NormalReportText(r), "特殊制御中ボーナス:       "),
            "特殊制御中ボーナス:       1 1/" + FormatRatio(static_cast<double>(std::int64_t{9007199254740995})));
}

struct RatioCase {
  double value;
  const char* text;
};

class RatioFormat : public ::testing::TestWithParam<RatioCase> {};

// Rounding has to follow the decimal value as written: 2.675 and 1.005 are stored slightly below
// the half, yet must give 2.68 and 1.01. Negative halves go away from zero too, −2.675 to −2.68, a
// carry may lengthen the number, 99.995 to 100.00, and infinity and nan become the placeholder.
TEST_P(RatioFormat, TwoDecimalsHalvesAwayFromZero) {
  EXPECT_EQ(FormatRatio(GetParam().value), GetParam().text) << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(
    Values, RatioFormat,
    ::testing::Values(RatioCase{0.125, "0.13"}, RatioCase{2.675, "2.68"}, RatioCase{100.0 / 3.0, "33.33"},
                      RatioCase{2.0 / 3.0 * 100.0, "66.67"}, RatioCase{1.0 / 3.0 * 100.0, "33.33"},
                      RatioCase{3276.8, "3276.80"}, RatioCase{0.0, "0.00"}, RatioCase{0.5, "0.50"},
                      RatioCase{24.75, "24.75"}, RatioCase{104.0, "104.00"}, RatioCase{97.345, "97.35"},
                      RatioCase{1.005, "1.01"}, RatioCase{0.005, "0.01"}, RatioCase{0.0049, "0.00"},
                      RatioCase{99.995, "100.00"}, RatioCase{9.999, "10.00"}, RatioCase{1e-300, "0.00"},
                      RatioCase{700000000.0, "700000000.00"}, RatioCase{-2.675, "-2.68"},
                      RatioCase{std::numeric_limits<double>::infinity(), "---"},
                      RatioCase{std::numeric_limits<double>::quiet_NaN(), "---"}));

}  // namespace
}  // namespace varnok
