/*
 * Builds the text lines that sum up a press: payout with its interval, then the spread of coin
 * differences and bonus rates, then money. PressReportText joins them, and a part without enough
 * data is left out.
 */
#include "analysis/analysis.h"

#include <fmt/format.h>

#include "analysis/money_report.h"
#include "reports/format.h"

namespace varnok {

namespace {

std::string GamesPer(std::optional<double> v) { return v ? fmt::format("1/{:.1f}", *v) : std::string("-"); }

}  // namespace

std::string SpreadText(const RatioSums& bigs, const RatioSums& regs, const DiffHistogram* d) {
  std::string s;
  // The count check is what allows the percentiles, mean and winning share to be dereferenced
  // below; the standard deviation is tested separately.
  if (d && d->count() > 0) {
    s += "差枚/回";
    for (double p : kDiffPercentiles) s += fmt::format(" {}%:{}", static_cast<int>(p), *d->Percentile(p));
    s += fmt::format("  平均 {:.1f}", *d->Mean());
    if (const auto sd = d->StdDev()) s += fmt::format("  標準偏差 {:.1f}", *sd);
    s += fmt::format("  勝ち {:.1f}%（{} 回）\n", *d->ProfitPercent(), d->count());
  }
  const RateInterval b = RateIntervalOf(bigs), r = RateIntervalOf(regs);
  const auto rate = [](const char* name, const RateInterval& iv) {
    std::string t = fmt::format("{} {}", name, GamesPer(iv.gamesPer));
    // Only the low end is tested; a missing high end is shown as "-" by GamesPer.
    if (iv.low) t += fmt::format("（95%信頼区間 {} ～ {}）", GamesPer(iv.low), GamesPer(iv.high));
    return t;
  };
  // The recorder adds to bigs and regs together, so one unit check covers both.
  if (bigs.units > 0) s += rate("BIG", b) + "  " + rate("REG", r) + "\n";
  return s;
}

std::string PressReportText(const PressFigures& f, const MoneyRates& rates) {
  std::string s;
  const RatioInterval iv = IntervalOf(f.units);
  if (iv.low) {
    // Only this press's games, where the report of a normal run covers all
    // since the statistics were last cleared: the line says which.
    s += fmt::format("OUT/IN（この実行の {} G）{}%  95%信頼区間 {}% ～ {}%（{} {}）\n", f.games, FormatRatio(*iv.percent),
                     FormatRatio(*iv.low), FormatRatio(*iv.high), f.hyena ? "シミュ" : "バッチ", iv.units);
  }
  s += SpreadText(f.bigs, f.regs, f.hyena ? &f.diffs : nullptr);
  s += MoneyText(f.money, rates, MoneyUnitText(f));
  return s;
}

}  // namespace varnok
