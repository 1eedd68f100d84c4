/*
 * Writes the figures of money.h as Japanese text, JSON and CSV. Each writer takes the raw sums and
 * the rates and computes its estimates anew, so nothing is shared between them but those inputs.
 * Missing values are kept apart from zero: a dash in text, an empty field in CSV. CashNeededOf
 * supplies the funds to all three forms, so they agree on how coins become 円.
 */
#include "analysis/money_report.h"

#include <fmt/format.h>

#include "analysis/analysis_json.h"

namespace varnok {

namespace {

// fmt's plain "{}" gives the shortest text that reads back as the same double, so the CSV loses no
// precision.
std::string Num(std::optional<double> v) { return v ? fmt::format("{}", *v) : std::string(); }

}  // namespace

std::string Signed(std::optional<double> v, int digits) {
  return v ? fmt::format("{:+.{}f}", *v, digits) : std::string("-");
}

std::string Range(const Estimate& e, int digits) {
  // Testing low is enough, as the estimates of money.cpp set low and high together.
  if (!e.low) return std::string();
  return fmt::format("（95%信頼区間 {} ～ {}）", Signed(e.low, digits), Signed(e.high, digits));
}

void WriteEstimate(JsonWriter& w, std::string_view key, const Estimate& e) {
  w.Key(key).BeginObject();
  w.Field("mean", e.mean);
  w.Field("low", e.low);
  w.Field("high", e.high);
  w.EndObject();
}


std::string RatesText(const MoneyRates& r) {
  // Exchange is counted per 100 円 and lending per 1,000 円, hence the factor 10: at lend 50 an
  // exchange of 5 is even (50 = 50), one of 5.6 is not (56).
  const bool even = !r.exchange || *r.exchange * 10 == r.lend;
  return fmt::format("貸し {:g}枚/1000円・交換 {:g}枚/100円{}・{}・{:g} G/時", r.lend, r.ExchangeCoins(),
                     even ? "（等価）" : "", r.cash ? "現金投資" : "貯メダル", r.pace);
}

std::string MoneyLine(const MoneySums& s, const MoneyRates& r, const char* unit) {
  if (s.units == 0) return std::string();
  const Estimate diff = DiffPerUnit(s), yen = YenPerUnit(s, r);
  return fmt::format("期待差枚 {} 枚/{}{}  期待値 {} 円/{}{}", Signed(diff.mean, 1), unit, Range(diff, 1),
                     Signed(yen.mean, 0), unit, Range(yen, 0));
}

std::string MoneyText(const MoneySums& s, const MoneyRates& r, const char* unit) {
  // The means dereferenced below exist from one unit on, so this return has to stay ahead of them.
  if (s.units == 0) return std::string();
  const Estimate hour = YenPerHour(s, r);
  // Both lines of the result end in a line feed; PolicyText relies on that when it indents them.
  std::string t = MoneyLine(s, r, unit) + "\n";
  const auto toRelease = GamesToRelease(s);
  const CashNeeded cash = CashNeededOf(s, r);
  t += fmt::format("投資 平均 {:.1f} 枚（95%点 {} 枚）  必要資金 平均 {:.0f} 円（95%点 {:.0f} 円）  ゲーム数 平均 {:.1f} G（ボーナス中を含む）  当たりまで 平均 {}  "
                   "時給 {} 円{}  [{}]\n",
                   *BoughtPerUnit(s).mean, *s.boughtHistogram.Percentile(95), *cash.yenMean, *cash.yenP95,
                   *GamesPerUnit(s).mean,
                   toRelease ? fmt::format("{:.1f} G", *toRelease) : std::string("-"), Signed(hour.mean, 0),
                   Range(hour, 0), RatesText(r));
  return t;
}

void WriteMoneyJson(JsonWriter& w, const MoneySums& s, const MoneyRates& r, const char* unit) {
  w.Key("money").BeginObject();
  w.Field("unit", unit);
  w.Field("units", s.units);
  w.Key("rates").BeginObject();
  w.Field("lend_coins_per_1000_yen", r.lend);
  w.Field("exchange_coins_per_100_yen", r.ExchangeCoins());
  w.Field("lend_yen_per_coin", r.LendPrice());
  w.Field("exchange_yen_per_coin", r.ExchangeValue());
  w.Field("cash", r.cash);
  w.Field("pace_games_per_hour", r.pace);
  w.EndObject();
  w.Field("level", 0.95);
  w.Field("method",
          "means over units with Student t; yen per hour: ratio estimator of yen per game, delta-method variance");
  WriteEstimate(w, "coin_diff", DiffPerUnit(s));
  WriteEstimate(w, "yen", YenPerUnit(s, r));
  WriteEstimate(w, "coins_bought", BoughtPerUnit(s));
  WriteEstimate(w, "games_with_bonus", GamesPerUnit(s));
  WriteEstimate(w, "yen_per_hour", YenPerHour(s, r));
  w.Field("released_units", s.released);
  w.Field("games_to_first_release", GamesToRelease(s));
  w.Key("coins_bought_percentiles").BeginObject();
  for (double p : kDiffPercentiles) {
    const auto v = s.boughtHistogram.Percentile(p);
    // The key keeps the whole part of p alone, so the listed percentiles must differ in it.
    w.Key(fmt::format("p{}", static_cast<int>(p)));
    if (v) {
      w.Int(*v);
    } else {
      w.Null();
    }
  }
  w.EndObject();
  const CashNeeded cash = CashNeededOf(s, r);
  w.Key("cash_needed").BeginObject();
  w.Field("rule", "coins bought at the lending price: their mean, and their 95th percentile over the units");
  w.Field("coins_mean", cash.coinsMean);
  w.Key("coins_p95");
  if (cash.coinsP95) {
    w.Int(*cash.coinsP95);
  } else {
    w.Null();
  }
  w.Field("yen_mean", cash.yenMean);
  w.Field("yen_p95", cash.yenP95);
  w.EndObject();
  w.EndObject();
}

CashNeeded CashNeededOf(const MoneySums& s, const MoneyRates& r) {
  CashNeeded c;
  c.coinsMean = BoughtPerUnit(s).mean;
  // The percentile is picked in coins and priced afterwards. A fixed price keeps the order of the
  // units, so this is also the 95th percentile in 円.
  c.coinsP95 = s.boughtHistogram.Percentile(95);
  // The full lending price is used whether or not r.cash is set: at lend 50 a coin costs 20 円, so
  // a mean of 100 coins needs 2,000 円.
  if (c.coinsMean) c.yenMean = *c.coinsMean * r.LendPrice();
  if (c.coinsP95) c.yenP95 = static_cast<double>(*c.coinsP95) * r.LendPrice();
  return c;
}

// Twenty names, matched by position with the twenty values of MoneyCsvFields; a column added or
// moved here must be added or moved there.
const char* MoneyCsvHeader() {
  return "money_units,expected_diff,expected_diff_low,expected_diff_high,expected_yen,expected_yen_low,"
         "expected_yen_high,coins_bought_mean,coins_bought_p95,games_with_bonus_mean,yen_per_hour,yen_per_hour_low,"
         "yen_per_hour_high,lend,exchange,cash,pace,games_to_first_release,cash_needed_yen_mean,cash_needed_yen_p95";
}

std::string MoneyCsvFields(const MoneySums& s, const MoneyRates& r) {
  const Estimate diff = DiffPerUnit(s), yen = YenPerUnit(s, r), hour = YenPerHour(s, r);
  const auto p95 = s.boughtHistogram.Percentile(95);
  const CashNeeded cash = CashNeededOf(s, r);
  return fmt::format("{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{}", s.units, Num(diff.mean), Num(diff.low),
                     Num(diff.high), Num(yen.mean), Num(yen.low), Num(yen.high), Num(BoughtPerUnit(s).mean),
                     p95 ? fmt::format("{}", *p95) : std::string(), Num(GamesPerUnit(s).mean), Num(hour.mean),
                     Num(hour.low), Num(hour.high), r.lend, r.ExchangeCoins(), r.cash ? "true" : "false", r.pace,
                     Num(GamesToRelease(s)), Num(cash.yenMean), Num(cash.yenP95));
}

}  // namespace varnok
