#include "analysis/analysis.h"

#include <fmt/format.h>

#include "analysis/money_report.h"

namespace varnok {

namespace {

std::string Num(std::optional<double> v) { return v ? fmt::format("{}", *v) : std::string(); }
std::string Num(std::optional<std::int64_t> v) { return v ? fmt::format("{}", *v) : std::string(); }

}  // namespace

const char* SpreadCsvHeader() {
  return "big_games_per,big_low,big_high,reg_games_per,reg_low,reg_high,take_overs,diff_mean,diff_std_dev,"
         "diff_p5,diff_p25,diff_p50,diff_p75,diff_p95,profit_percent";
}

std::string SpreadCsvFields(const RatioSums& bigs, const RatioSums& regs, const DiffHistogram* d) {
  const RateInterval b = RateIntervalOf(bigs), r = RateIntervalOf(regs);
  std::string s = fmt::format("{},{},{},{},{},{}", Num(b.gamesPer), Num(b.low), Num(b.high), Num(r.gamesPer),
                              Num(r.low), Num(r.high));
  if (!d) return s + ",,,,,,,,,";
  s += fmt::format(",{},{},{}", d->count(), Num(d->Mean()), Num(d->StdDev()));
  for (double p : kDiffPercentiles) s += fmt::format(",{}", Num(d->Percentile(p)));
  return s + fmt::format(",{}", Num(d->ProfitPercent()));
}

namespace {
std::string PressCsvRow(std::size_t run, std::optional<std::size_t> copy, const PressFigures& f,
                        const MoneyRates& rates) {
  const Record& o = f.options;
  const int preset = PresetIndex(o);
  const RatioInterval iv = IntervalOf(f.units);
  std::string s = fmt::format("{},{},{},{},{},", run + 1, copy ? fmt::format("{}", *copy) : std::string(),
                              f.hyena ? "hyena" : "normal", f.seed, ShownSetting(o[cfgSetting]));
  if (f.hyena) {
    s += fmt::format("{},{},{},{},{},", preset, o[HyenaStartSlot(preset)], o[HyenaEndSlot(preset)], o[cfgResetRate],
                     f.simulations);
  } else {
    s += ",,,,,";
  }
  s += fmt::format("{},{},{},{},{},{},{},{},{},", f.games, f.in, f.out, f.diff, Num(iv.percent), Num(iv.low),
                   Num(iv.high), iv.units, f.aborted ? "true" : "false");
  s += SpreadCsvFields(f.bigs, f.regs, f.hyena ? &f.diffs : nullptr);
  return s + "," + MoneyCsvFields(f.money, rates) + "\n";
}
}  // namespace

std::string PressCsv(const std::vector<PressFigures>& presses, const std::vector<std::vector<PressFigures>>& shards,
                     const MoneyRates& rates) {
  std::string s = std::string("run,copy,kind,seed,setting,preset,start_game,end_game,reset_rate_percent,simulations,"
                              "games,coins_in,coins_out,coin_diff,payout_percent,ci95_low,ci95_high,units,aborted,") +
                  SpreadCsvHeader() + "," + MoneyCsvHeader() + "\n";
  for (std::size_t i = 0; i < presses.size(); ++i) {
    s += PressCsvRow(i, std::nullopt, presses[i], rates);
    if (i < shards.size()) {
      for (std::size_t k = 0; k < shards[i].size(); ++k) s += PressCsvRow(i, k, shards[i][k], rates);
    }
  }
  return s;
}
}  // namespace varnok
