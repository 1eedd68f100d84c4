// The money figures of the runs (one unit a take-over, or a press of a
// normal run) and the 円 they turn into.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/money.h"
#include "analysis/money_report.h"
#include "analysis/tasks.h"
#include "machine/engine.h"
#include "runs/runs.h"
#include "state/statefile.h"
#include "state/tables.h"
#include "support/workdir.h"

using namespace varnok;

namespace {

// Tables and state are read afresh on each call, so no press sees what an earlier one left. Both
// kinds of run are configured and cfgRunKind picks one: 300 take-overs in the 600 to 700 game
// window, or a single normal run of 200000 games.
Engine ShippedMachine(bool hyena, bool fast) {
  Engine e;
  e.tables = LoadReleaseTables(testsupport::ShippedData().string());
  e.lngCfg = LoadState((testsupport::ShippedData() / "varnokcfg.txt").string());
  e.lngCfg[cfgSetting] = 3;
  e.ResetMachine();
  e.lngCfg[cfgRunKind] = hyena ? 1 : 0;
  e.lngCfg[cfgHyenaPreset] = 0;
  e.lngCfg[HyenaStartSlot(0)] = 600;
  e.lngCfg[HyenaEndSlot(0)] = 700;
  e.lngCfg[cfgHyenaSims] = 300;
  e.lngCfg[cfgHyenaFast] = fast ? 1 : 0;
  e.lngCfg[cfgNormalGames] = 200000;
  e.lngCfg[cfgNormalFast] = fast ? 1 : 0;
  return e;
}

// The engine comes in by value, so the caller's machine stays as it was. Generator and recorder
// get the same fixed seed, which makes two presses differ only in what the caller varied: the fast
// flag, the counting or the kind of run. The recorder must begin before the click, since End gives
// the figures of what happened between the two.
PressFigures Press(Engine e, bool counting, std::string* log = nullptr) {
  e.countMoney = counting;
  e.sgenrand(4242);
  PressRecorder rec;
  AnalysisHost host(e, &rec);
  rec.Begin(e, 4242);
  Command1_Click(e, host, &rec);
  if (log) *log = host.logBox();
  return rec.End(e);
}

TEST(RunMoney, ATakeOverIsAUnitAndLoggingAndFastRunsCountTheSame) {
  const PressFigures fast = Press(ShippedMachine(true, true), true);
  const PressFigures logged = Press(ShippedMachine(true, false), true);
  // 300 is the cfgHyenaSims set in ShippedMachine. The histogram below must hold as many entries,
  // so a take-over that bought nothing has to be entered too.
  EXPECT_EQ(fast.money.units, 300);
  EXPECT_EQ(fast.money.diff, fast.diff);
  EXPECT_GT(fast.money.games, fast.games) << "bonus games come on top of the games";
  EXPECT_GT(fast.money.bought, 0);
  EXPECT_EQ(fast.money.boughtHistogram.count(), 300);
  // The whole of the sums is compared, so a single field that the fast path counts differently
  // from the logging path fails here.
  EXPECT_EQ(logged.money, fast.money);
  EXPECT_EQ(logged.diffs, fast.diffs);
}

// Both presses run with logging on and start from equal machines. A random draw spent by the
// counting, or a state slot it wrote, would show up as a different end state or log text.
TEST(RunMoney, CountingChangesNeitherThePlayNorTheLog) {
  for (const bool hyena : {true, false}) {
    std::string plainLog, countedLog;
    const PressFigures plain = Press(ShippedMachine(hyena, false), false, &plainLog);
    const PressFigures counted = Press(ShippedMachine(hyena, false), true, &countedLog);
    EXPECT_EQ(plain.state, counted.state);
    EXPECT_EQ(plainLog, countedLog);
    EXPECT_EQ(plain.money.units, 0) << "nothing is counted unless asked";
    EXPECT_EQ(counted.money.units, hyena ? 300 : 1);
  }
}

TEST(RunMoney, ANormalPressIsOneUnitFromItsOwnStart) {
  Engine e = ShippedMachine(false, true);
  // With a start other than zero, a unit measured from 0 instead of from the start of the press
  // would carry the 5000 into its 差枚 and no longer equal f.diff.
  e.lngCfg[cfgCoinDiff] = 5000;  // what earlier runs left
  const PressFigures f = Press(e, true);
  EXPECT_EQ(f.money.units, 1);
  EXPECT_EQ(f.money.diff, f.diff);
  // Whoever ends 1200 coins down must have bought at least 1200. After a gain the bound is only 0,
  // since coins may or may not have been bought on the way.
  EXPECT_GE(f.money.bought, std::max<std::int64_t>(0, -f.diff));
}

TEST(RunMoney, CopiesMergeExactlyInAnyOrderAndTravelThroughTheJournalForm) {
  for (const bool hyena : {true, false}) {
    const Engine loaded = ShippedMachine(hyena, true);
    // The job has four copies. A normal run is one unit in each, giving 4 after the merge, while
    // the 300 take-overs are shared out among the copies and must still total 300.
    CopyJob job(loaded, 99, 4, 1);
    std::vector<PressFigures> perCopy;
    for (std::size_t k = 0; k < job.count(); ++k) {
      const TaskFigures f = job.Play(k);
      const TaskFigures back = DecodeFigures(EncodeFigures(f));
      EXPECT_EQ(back.front().money, f.front().money);
      perCopy.push_back(f.front());
    }
    const PressFigures merged = MergePresses(perCopy, loaded.lngCfg);
    // Reversing the copies after the first merge and asking for equal money shows that no sum
    // depends on which copy finished first.
    std::reverse(perCopy.begin(), perCopy.end());
    EXPECT_EQ(MergePresses(perCopy, loaded.lngCfg).money, merged.money);
    EXPECT_EQ(merged.money.units, hyena ? 300 : 4) << "a take-over, or a copy of a normal run";
    EXPECT_EQ(merged.money.diff, merged.diff);
  }
}

TEST(RunMoney, AJournalLineWrittenBeforeMoneyWasCountedStillReads) {
  const Engine loaded = ShippedMachine(true, true);
  CopyJob job(loaded, 7, 2, 1);
  TaskFigures f = job.Play(0);
  // Zeroed sums make the end of the encoded line known text, so the money fields can be cut off by
  // length below.
  f.front().money = MoneySums{};
  std::string text = EncodeFigures(f);
  // The older form ends before the money fields.
  const TaskFigures uncounted = DecodeFigures(EncodeFigures(f));
  ASSERT_EQ(uncounted.front().money, MoneySums{});
  // One " 0" stands for each money field. A field added to the encoding needs another one here,
  // because the assert only checks that the line ends in these zeros.
  const std::string tail = " 0 0 0 0 0 0 0 0 0 0 0 0 0";
  ASSERT_EQ(text.substr(text.size() - tail.size()), tail);
  text.resize(text.size() - tail.size());
  const TaskFigures old = DecodeFigures(text);
  EXPECT_EQ(old.front().money.units, 0);
  EXPECT_EQ(old.front().diffs, f.front().diffs);
}

// ---------------------------------------------------------------- 円

// Three take-overs worked by hand: 差枚 +100, −60, +20; bought 30, 60, 0;
// games 200, 150, 100. E[差枚] 20, E[bought] 30, E[games] 150.
MoneySums ThreeTakeOvers() {
  MoneySums s;
  // The arguments are 差枚, coins bought and games, in that order.
  s.Add(100, 30, 200);
  s.Add(-60, 60, 150);
  s.Add(20, 0, 100);
  return s;
}

struct YenCase {
  const char* name;
  double exchange;  // coins per 100 円
  bool cash;
  // The hourly figure is yen × 750 / 150: the mean take-over lasts 150 games, so five fit in an
  // hour and 400 円 becomes 2,000.
  double yen, perHour;  // at 50 coins for 1,000 円, 750 games an hour
};

// GoogleTest prints a parameter through this operator, so a failing case shows its name rather
// than raw bytes.
std::ostream& operator<<(std::ostream& os, const YenCase& c) { return os << c.name; }

class Yen : public ::testing::TestWithParam<YenCase> {};

TEST_P(Yen, ExpectedValueAndHourlyWage) {
  const YenCase& c = GetParam();
  MoneyRates r;
  r.exchange = c.exchange;
  r.cash = c.cash;
  const MoneySums s = ThreeTakeOvers();
  const Estimate v = YenPerUnit(s, r);
  ASSERT_TRUE(v.mean && v.low && v.high);
  EXPECT_NEAR(*v.mean, c.yen, 1e-9);
  // The interval of the per-take-over values themselves.
  const double a = 100 / c.exchange, b = c.cash ? 20 - a : 0;
  // Here a is what one coin brings at the exchange and b what each bought coin loses when playing
  // with cash. At 5.6 with cash they are 17.857 and 2.143, so the values are about 1721.43, −1200
  // and 357.14, with mean 292.86.
  std::vector<double> values{a * 100 - b * 30, a * -60 - b * 60, a * 20 - b * 0};
  double ss = 0;
  for (double x : values) ss += (x - c.yen) * (x - c.yen);
  // Three values leave two degrees of freedom: ss / 2 is their variance, the further / 3 makes it
  // the variance of the mean, and the quantile is Student's for 2.
  const double half = StudentT975(2) * std::sqrt(ss / 2 / 3);
  EXPECT_NEAR(*v.high - *v.mean, half, 1e-6);
  EXPECT_NEAR(*v.mean - *v.low, half, 1e-6);
  EXPECT_NEAR(*YenPerHour(s, r).mean, c.perHour, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, Yen,
    ::testing::Values(YenCase{"等価, saved coins", 5, false, 400, 2000},
                      YenCase{"等価, cash: no gap", 5, true, 400, 2000},
                      YenCase{"5.6, saved coins", 5.6, false, 20 * 100 / 5.6, 20 * 100 / 5.6 * 5},
                      // 357.14 − 30 × (20 − 17.857) = 292.86
                      YenCase{"5.6, cash", 5.6, true, 20 * 100 / 5.6 - 30 * (20 - 100 / 5.6),
                              (20 * 100 / 5.6 - 30 * (20 - 100 / 5.6)) * 5}));

TEST(Yen, DefaultsAreTwentyYenACoinBothWaysAndSevenHundredFiftyGames) {
  const MoneyRates r;
  EXPECT_DOUBLE_EQ(r.LendPrice(), 20);
  EXPECT_DOUBLE_EQ(r.ExchangeValue(), 20);
  EXPECT_DOUBLE_EQ(r.BoughtCost(), 0);
  EXPECT_DOUBLE_EQ(r.pace, 750);
}

TEST(Yen, MergingInAnyOrderGivesTheSameSums) {
  MoneySums a, b, ab, ba;
  a.Add(5, 1, 10);
  b.Add(-7, 9, 20);
  b.Add(300, 3, 90);
  ab.Merge(a);
  ab.Merge(b);
  ba.Merge(b);
  ba.Merge(a);
  EXPECT_EQ(ab, ba);
  EXPECT_EQ(ab.units, 3);
  // The bought counts are 1, 3 and 9. The nearest rank is 0.95 × 3 = 2.85 rounded up to 3, so the
  // largest is taken.
  EXPECT_EQ(ab.boughtHistogram.Percentile(95), 9);
}

// 必要資金 is the coins bought at the lending price, whatever the exchange:
// 20 take-overs bought 0..19 coins; the 95th percentile by nearest rank is
// the 19th smallest, 18.
TEST(Yen, CashNeededIsTheCoinsBoughtAtTheLendingPrice) {
  MoneySums s;
  // Each take-over loses just what it bought. The counts add up to 190, which over 20 take-overs
  // gives the mean of 9.5.
  for (int b = 0; b < 20; ++b) s.Add(-b, b, 100);
  const struct {
    double lend, exchange;
    // This is 1000 / lend: 20 円 at 50 coins, 25 at 40.
    double yenPerCoin;
  } cases[] = {{50, 5.6, 20}, {40, 4, 25}, {46, 5, 1000 / 46.0}};
  for (const auto& c : cases) {
    MoneyRates r;
    r.lend = c.lend;
    r.exchange = c.exchange;
    r.cash = true;
    const CashNeeded n = CashNeededOf(s, r);
    ASSERT_TRUE(n.coinsMean && n.coinsP95 && n.yenMean && n.yenP95) << c.lend;
    EXPECT_DOUBLE_EQ(*n.coinsMean, 9.5);
    EXPECT_EQ(*n.coinsP95, 18);
    EXPECT_NEAR(*n.yenMean, 9.5 * c.yenPerCoin, 1e-9) << c.lend;
    EXPECT_NEAR(*n.yenP95, 18 * c.yenPerCoin, 1e-9) << c.lend;
  }
  // Without a unit there is no mean or percentile, so the fields stay empty instead of reading 0.
  const CashNeeded none = CashNeededOf(MoneySums{}, MoneyRates{});
  EXPECT_FALSE(none.coinsMean || none.coinsP95 || none.yenMean || none.yenP95);
}

TEST(Yen, TheDifferenceOfTwoEstimatesJoinsTheirErrors) {
  MoneySums s = ThreeTakeOvers();
  const Estimate a = DiffPerUnit(s);
  const Estimate d = Difference(a, a);
  ASSERT_TRUE(d.mean && d.low);
  EXPECT_DOUBLE_EQ(*d.mean, 0);
  // Dividing the half-width by the Student quantile it was built with gives back the standard
  // error. Difference treats its two estimates as independent even when they are the same one, so
  // the error grows by √2 and the normal quantile is applied.
  const double se = (*a.high - *a.low) / 2 / StudentT975(2);
  EXPECT_NEAR(*d.high, 1.959963984540054 * std::sqrt(2) * se, 1e-9);
  EXPECT_FALSE(DiffPerUnit(MoneySums{}).mean);
}

// Fixed weights: the mean is the weighted mean, the errors scale by their
// weights, and an estimate of weight 0 counts for nothing even without a mean.
TEST(Yen, AWeightedSumScalesEachErrorByItsWeight) {
  const Estimate a = DiffPerUnit(ThreeTakeOvers());
  ASSERT_TRUE(a.mean && a.low);
  const double se = (*a.high - *a.low) / 2 / StudentT975(2);
  const Estimate none = DiffPerUnit(MoneySums{});
  // The weights of the two equal estimates add up to 1, so the mean stays 20, while the error
  // shrinks to √0.625, about 0.79 of one estimate's.
  const Estimate w = WeightedSum({a, a, none}, {0.25, 0.75, 0});
  ASSERT_TRUE(w.mean && w.low);
  EXPECT_NEAR(*w.mean, *a.mean, 1e-9);
  EXPECT_NEAR(*w.high - *w.mean, 1.959963984540054 * std::sqrt(0.25 * 0.25 + 0.75 * 0.75) * se, 1e-9);
  // Once an estimate without a mean has a weight above 0, the whole sum has no mean.
  EXPECT_FALSE(WeightedSum({a, none}, {0.5, 0.5}).mean);
}

}  // namespace
