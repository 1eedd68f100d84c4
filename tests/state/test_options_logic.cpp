// The options dialog's load, check and store rules, without a window.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "state/record.h"
#include "state/options.h"

namespace varnok {
namespace {

// The controls as the dialog shows an initialised record.
OptionControls DefaultControls() { return FillControls(InitialisedRecord()); }

// One edit of the default controls and the verdict it must get. An empty expected means that the
// checks pass.
struct CheckCase {
  const char* name;
  std::function<void(OptionControls&)> edit;
  std::int64_t gamesCounted;
  std::optional<OptionError> expected;
};

// gtest prints parameters through this operator, found by argument-dependent lookup because it
// shares the namespace with CheckCase. Without it a failing case would be shown as raw bytes
// instead of its name.
std::ostream& operator<<(std::ostream& os, const CheckCase& c) { return os << c.name; }

class OptionChecks : public ::testing::TestWithParam<CheckCase> {};

// Each case edits a fresh copy of the defaults, so a failure comes from the edited boxes alone.
// ValidateOptions reports one code even when several checks fail, so the expectations depend on
// the order of the checks as well as on their limits.
TEST_P(OptionChecks, LastFailingCheckDecides) {
  const CheckCase& tc = GetParam();
  OptionControls c = DefaultControls();
  tc.edit(c);
  EXPECT_EQ(ValidateOptions(c, tc.gamesCounted), tc.expected);
}

// 30 nines do not fit a 64-bit integer but do fit a double; 400 nines exceed a double's range too,
// which ends near 1.8e308. The checks must refuse both by size.
const std::string k30Digits(30, '9');
const std::string k400Digits(400, '9');

// Boxes 2p and 2p + 1 hold the start and end of preset p; 16 is the simulations, 17 the reset rate
// and 18 the normal games. StartTooLargeAlone has 2000 against an end of 1921: the start limit
// fails, then the order check, whose code wins. StartAndEndTooLarge has 2000 before 2100, so the
// order holds and the end's code remains. StartGame is expected nowhere: a start above 1920 either
// is not below an end of at most 1921, or has an end that is itself too large.
INSTANTIATE_TEST_SUITE_P(
    Table, OptionChecks,
    ::testing::Values(
        CheckCase{"Defaults", [](OptionControls&) {}, 0, std::nullopt},
        CheckCase{"EmptyStartIsZero", [](OptionControls& c) { c.text[6] = ""; }, 0, std::nullopt},
        // An empty end is 0, which also fails the row order check after it.
        CheckCase{"EmptyEnd", [](OptionControls& c) { c.text[7] = ""; }, 0, OptionError::StartNotBeforeEnd},
        CheckCase{"EmptySims", [](OptionControls& c) { c.text[16] = ""; }, 0, OptionError::Simulations},
        CheckCase{"EmptyNormalGames", [](OptionControls& c) { c.text[18] = ""; }, 0, OptionError::NormalGames},
        CheckCase{"EmptyResetRateIsZero", [](OptionControls& c) { c.text[17] = ""; }, 0, std::nullopt},
        CheckCase{"Start1920End1921", [](OptionControls& c) { c.text[14] = "1920"; c.text[15] = "1921"; }, 0,
                  std::nullopt},
        CheckCase{"Start1921", [](OptionControls& c) { c.text[14] = "1921"; c.text[15] = "1921"; }, 0, OptionError::StartNotBeforeEnd},
        CheckCase{"StartEqualsEnd", [](OptionControls& c) { c.text[2] = "500"; c.text[3] = "500"; }, 0, OptionError::StartNotBeforeEnd},
        CheckCase{"EndAbove1921", [](OptionControls& c) { c.text[15] = "1922"; }, 0, OptionError::EndGame},
        CheckCase{"StartTooLargeWithEmptySims", [](OptionControls& c) { c.text[4] = "2000"; c.text[16] = ""; }, 0,
                  OptionError::Simulations},
        CheckCase{"StartTooLargeAlone", [](OptionControls& c) { c.text[14] = "2000"; c.text[15] = "1921"; }, 0, OptionError::StartNotBeforeEnd},
        CheckCase{"StartAndEndTooLarge", [](OptionControls& c) { c.text[0] = "2000"; c.text[1] = "2100"; }, 0, OptionError::EndGame},
        CheckCase{"ResetRate100", [](OptionControls& c) { c.text[17] = "100"; }, 0, std::nullopt},
        CheckCase{"ResetRate101", [](OptionControls& c) { c.text[17] = "101"; }, 0, OptionError::ResetRate},
        CheckCase{"Sims1e8", [](OptionControls& c) { c.text[16] = "100000000"; }, 0, std::nullopt},
        CheckCase{"SimsAbove1e8", [](OptionControls& c) { c.text[16] = "100000001"; }, 0, OptionError::Simulations},
        CheckCase{"NormalGames7e8", [](OptionControls& c) { c.text[18] = "700000000"; }, 0, std::nullopt},
        CheckCase{"NormalGamesAbove7e8", [](OptionControls& c) { c.text[18] = "700000001"; }, 0, OptionError::NormalTotal},
        CheckCase{"TotalExactly7e8", [](OptionControls& c) { c.text[18] = "1000000"; }, 699000000, std::nullopt},
        CheckCase{"TotalAbove7e8", [](OptionControls& c) { c.text[18] = "2000000"; }, 699000000, OptionError::NormalTotal},
        CheckCase{"TotalAbove7e8HyenaKind",
                  [](OptionControls& c) {
                    // 699000000 counted games plus 2000000 make 701000000, above the limit of
                    // 700000000. Run kind 1 must not switch this check off.
                    c.text[18] = "2000000";
                    c.runKind = 1;
                  },
                  699000000, OptionError::NormalTotal},
        CheckCase{"ThirtyDigitNormalGames", [](OptionControls& c) { c.text[18] = k30Digits; }, 0, OptionError::NormalTotal},
        CheckCase{"ThirtyDigitSims", [](OptionControls& c) { c.text[16] = k30Digits; }, 0, OptionError::Simulations},
        CheckCase{"ThirtyDigitResetRate", [](OptionControls& c) { c.text[17] = k30Digits; }, 0, OptionError::ResetRate},
        CheckCase{"ThirtyDigitStartAndEnd",
                  [](OptionControls& c) {
                    c.text[0] = k30Digits;
                    c.text[1] = k30Digits;
                  },
                  0, OptionError::StartNotBeforeEnd},
        CheckCase{"FourHundredDigitEnd", [](OptionControls& c) { c.text[1] = k400Digits; }, 0, OptionError::EndGame},
        CheckCase{"LeadingDigitsOnly", [](OptionControls& c) { c.text[17] = "12%"; }, 0, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OptionMessages, OneTextPerCode) {
  EXPECT_STREQ(OptionErrorMessage(OptionError::StartGame), "開始Gは0～1920を入力してください。");
  EXPECT_STREQ(OptionErrorMessage(OptionError::EndGame), "終了Gは1～1921を入力してください。");
  EXPECT_STREQ(OptionErrorMessage(OptionError::StartNotBeforeEnd), "開始Gは終了Gより小さくしてください。");
  EXPECT_STREQ(OptionErrorMessage(OptionError::ResetRate), "リセットの可能性は0～100%です。");
  EXPECT_STREQ(OptionErrorMessage(OptionError::Simulations), "シミュ回数は1～1億回です。");
  EXPECT_STREQ(OptionErrorMessage(OptionError::NormalGames), "通常モードは1～7億Gです。");
  EXPECT_STREQ(OptionErrorMessage(OptionError::NormalTotal), "通常モードの総GAME数を7億Gまでにしてください。");
}

// Reading stops at the first character that is not an ASCII digit: 12a3 gives 12, while a sign, a
// blank or full-width digits in front leave no digits and the value 0. LeadingDigits keeps leading
// zeros, so 007 stays 007 although BoxValue gives 7.
TEST(BoxValue, LeadingDigitsFormTheNumber) {
  const struct {
    const char* text;
    double value;
    const char* digits;
  } cases[] = {
      {"", 0, ""},        {"007", 7, "007"}, {"12a3", 12, "12"}, {"-5", 0, ""},
      {" 5", 0, ""},      {"１２", 0, ""},    {"1921\n", 1921, "1921"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BoxValue(c.text), c.value) << c.text;
    EXPECT_EQ(LeadingDigits(c.text), c.digits) << c.text;
  }
}

// A record with every statistics slot and the machine's place non-zero.
Record PlayedRecord() {
  Record r = InitialisedRecord();
  for (int s = 0; s <= kStatisticsLast; ++s) r[s] = 1000 + s;
  r[cfgGames] = 5000;
  return r;
}

struct ClearCase {
  int kindAtOpen;
  int kindChosen;
  bool cleared;
};

class OptionClearing : public ::testing::TestWithParam<ClearCase> {};

TEST_P(OptionClearing, StatisticsFollowTheRunKind) {
  const ClearCase tc = GetParam();
  Record r = PlayedRecord();
  r[cfgRunKind] = tc.kindAtOpen;
  OptionControls c = FillControls(r);
  c.runKind = tc.kindChosen;
  // RunKindAtOpen(r) is evaluated before StoreOptions runs, so it still sees the old kind although
  // the same call overwrites the slot.
  ASSERT_EQ(StoreOptions(r, c, RunKindAtOpen(r)), std::nullopt);
  EXPECT_EQ(r[cfgRunKind], tc.kindChosen);
  const Record before = PlayedRecord();
  EXPECT_EQ(r[cfgSetting], before[cfgSetting]);
  EXPECT_EQ(r[cfgBigStock], before[cfgBigStock]);
  EXPECT_EQ(r[cfgRegStock], before[cfgRegStock]);
  for (int s = kStatisticsFirst; s <= kStatisticsLast; ++s) {
    EXPECT_EQ(r[s], tc.cleared ? 0 : before[s]) << "slot " << s;
  }
}

// Clearing depends on two kinds, the one at opening and the one chosen. Statistics survive just
// when both are 0; opening with kind 1 clears them even if nothing is changed.
INSTANTIATE_TEST_SUITE_P(Kinds, OptionClearing,
                         ::testing::Values(ClearCase{0, 0, false}, ClearCase{0, 1, true}, ClearCase{1, 1, true},
                                           ClearCase{1, 0, true}));

TEST(StoreOptions, StoresValuesAndSelections) {
  Record r = InitialisedRecord();
  OptionControls c = FillControls(r);
  // A leading zero does not reach the record: 0150 is stored as the number 150. Boxes 4 and 5 are
  // the start and end of preset 2.
  c.text[4] = "0150";
  c.text[5] = "1921";
  c.text[16] = "25";
  c.text[17] = "7";
  c.text[18] = "700000000";
  c.preset = 2;
  c.hyenaFast = true;
  c.normalFast = true;
  ASSERT_EQ(StoreOptions(r, c, 0), std::nullopt);
  EXPECT_EQ(r[HyenaStartSlot(2)], 150);
  EXPECT_EQ(r[HyenaEndSlot(2)], 1921);
  EXPECT_EQ(r[cfgHyenaSims], 25);
  EXPECT_EQ(r[cfgResetRate], 7);
  EXPECT_EQ(r[cfgNormalGames], 700000000);
  EXPECT_EQ(r[cfgHyenaPreset], 2);
  EXPECT_EQ(r[cfgRunKind], 0);
  EXPECT_EQ(r[cfgHyenaFast], 1);
  EXPECT_EQ(r[cfgNormalFast], 1);
}

// Opened with run kind 1, a successful store would clear the statistics. Comparing whole records
// thus shows that nothing, neither the preset nor the clearing, is applied before the checks have
// passed.
TEST(StoreOptions, FailingCheckLeavesRecordUntouched) {
  for (const std::string& huge : {k30Digits, k400Digits}) {
    Record r = PlayedRecord();
    r[cfgRunKind] = 1;
    const Record before = r;
    OptionControls c = FillControls(r);
    c.text[18] = huge;
    c.preset = 3;
    EXPECT_EQ(StoreOptions(r, c, 1), OptionError::NormalTotal);
    EXPECT_EQ(r, before);
  }
  // Counted games decide check 6 from the record itself.
  Record r = PlayedRecord();
  // 699000000 + 2000000 = 701000000 is over the limit, though 2000000 alone would pass.
  r[cfgGames] = 699000000;
  const Record before = r;
  OptionControls c = FillControls(r);
  c.text[18] = "2000000";
  EXPECT_EQ(StoreOptions(r, c, 0), OptionError::NormalTotal);
  EXPECT_EQ(r, before);
}

TEST(FillControls, ShowsTheRecord) {
  Record r = InitialisedRecord();
  r[HyenaStartSlot(7)] = 1538;
  r[cfgHyenaPreset] = 7;
  r[cfgRunKind] = 1;
  r[cfgNormalFast] = 1;
  const OptionControls c = FillControls(r);
  EXPECT_EQ(c.text[0], "0");
  EXPECT_EQ(c.text[1], "193");
  EXPECT_EQ(c.text[14], "1538");
  EXPECT_EQ(c.text[18], "1000000");
  EXPECT_EQ(c.preset, 7);
  EXPECT_EQ(c.runKind, 1);
  EXPECT_FALSE(c.hyenaFast);
  EXPECT_TRUE(c.normalFast);
}

// A damaged state file is read as the start button reads it.
TEST(FillControls, DamagedSelectionSlots) {
  // The rows want a preset outside 0 to 7 read as 0, a kind other than 0 as 1, and a non-zero flag
  // as set. 1LL << 40 has 32 zero low bits: cut down to an int before the test it would be 0, and
  // the kind would read as 0 instead of the 1 wanted here.
  const struct {
    std::int64_t preset, kind, hyenaFast, normalFast;
    int wantPreset, wantKind;
    bool wantHyenaFast, wantNormalFast;
  } cases[] = {
      {-1, 2, 5, 0, 0, 1, true, false},
      {8, -1, 0, -1, 0, 1, false, true},
      {1LL << 40, 1LL << 40, 0, 0, 0, 1, false, false},
      {5, 0, 1, 1, 5, 0, true, true},
  };
  for (const auto& tc : cases) {
    Record r = InitialisedRecord();
    r[cfgHyenaPreset] = tc.preset;
    r[cfgRunKind] = tc.kind;
    r[cfgHyenaFast] = tc.hyenaFast;
    r[cfgNormalFast] = tc.normalFast;
    const OptionControls c = FillControls(r);
    EXPECT_EQ(c.preset, tc.wantPreset) << tc.preset;
    EXPECT_EQ(c.runKind, tc.wantKind) << tc.kind;
    // Must agree with the controls, or the dialog would show one kind and the clearing rule would
    // work from another.
    EXPECT_EQ(RunKindAtOpen(r), tc.wantKind) << tc.kind;
    EXPECT_EQ(c.hyenaFast, tc.wantHyenaFast);
    EXPECT_EQ(c.normalFast, tc.wantNormalFast);
    // OK without changes writes the reading back as clean values.
    ASSERT_EQ(StoreOptions(r, c, RunKindAtOpen(r)), std::nullopt);
    EXPECT_EQ(r[cfgHyenaPreset], tc.wantPreset);
    EXPECT_EQ(r[cfgRunKind], tc.wantKind);
    EXPECT_EQ(r[cfgHyenaFast], tc.wantHyenaFast ? 1 : 0);
    EXPECT_EQ(r[cfgNormalFast], tc.wantNormalFast ? 1 : 0);
  }
}

TEST(ApplyOptionDefaults, WritesOptionSlotsOnly) {
  Record r = PlayedRecord();
  // 7 is none of the defaults, so an option slot left unwritten fails the comparison below.
  for (int s = kOptionsFirst; s <= kOptionsLast; ++s) r[s] = 7;
  r[cfgRunKind] = 1;
  r[127] = 42;
  ApplyOptionDefaults(r);
  const Record init = InitialisedRecord();
  for (int s = kOptionsFirst; s <= kOptionsLast; ++s) EXPECT_EQ(r[s], init[s]) << "slot " << s;
  // Run kind 1 makes StoreOptions clear the statistics; restoring the defaults must not.
  for (int s = 0; s <= kStatisticsLast; ++s) EXPECT_EQ(r[s], PlayedRecord()[s]) << "slot " << s;
  EXPECT_EQ(r[127], 42);
}

}  // namespace
}  // namespace varnok
