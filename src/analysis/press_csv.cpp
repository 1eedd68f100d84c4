#include "analysis/analysis.h"

#include <array>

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

// The counts a player checks a guess against: this press's own, whatever the
// statistics held before it. A hyena run's counters start at 0 with each
// simulation and are summed over them; a normal run's go on from the record.
constexpr int kPressCountSlots[] = {cfgBigCount, cfgRegCount, cfgFullMissCount};
using PressCounts = std::array<std::int64_t, std::size(kPressCountSlots)>;

PressCounts CountsOf(const PressFigures& f) {
  PressCounts c{};
  for (std::size_t i = 0; i < c.size(); ++i) {
    const int slot = kPressCountSlots[i];
    c[i] = f.hyena ? f.counters[slot] : f.counters[slot] - f.options[slot];
  }
  return c;
}

// A merged press's counts are its copies' summed: a later press of a copy
// starts from that copy's own record, not from the merged one.
PressCounts CountsOf(const PressFigures& f, const std::vector<PressFigures>* copies) {
  if (!copies || copies->empty()) return CountsOf(f);
  PressCounts sum{};
  for (const auto& c : *copies) {
    const PressCounts one = CountsOf(c);
    for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += one[i];
  }
  return sum;
}

std::string PressCsvRow(std::size_t run, std::optional<std::size_t> copy, const PressFigures& f,
                        const PressCounts& counts, const MoneyRates& rates, const std::string& provenance) {
  const Record& o = f.options;
  const int preset = PresetIndex(o);
  const RatioInterval iv = IntervalOf(f.units);
  std::string s = fmt::format("{},{},{},{},{},", run + 1, copy ? fmt::format("{}", *copy) : std::string(),
                              f.hyena ? "hyena" : "normal", copy ? fmt::format("{}", f.seed) : std::string(),
                              ShownSetting(o[cfgSetting]));
  if (f.hyena) {
    s += fmt::format("{},{},{},{},{},", preset, o[HyenaStartSlot(preset)], o[HyenaEndSlot(preset)], o[cfgResetRate],
                     f.simulations);
  } else {
    s += ",,,,,";
  }
  s += fmt::format("{},{},{},{},{},{},{},{},{},", f.games, f.in, f.out, f.diff, Num(iv.percent), Num(iv.low),
                   Num(iv.high), iv.units, f.aborted ? "true" : "false");
  for (const std::int64_t c : counts) s += fmt::format("{},", c);
  s += SpreadCsvFields(f.bigs, f.regs, f.hyena ? &f.diffs : nullptr);
  return s + "," + MoneyCsvFields(f.money, rates) + provenance + "\n";
}
}  // namespace

std::string PressCsv(const std::vector<PressFigures>& presses, const std::vector<std::vector<PressFigures>>& perCopy,
                     const MoneyRates& rates, const Provenance& provenance) {
  // `seed` (in the provenance) is the run's on every row; a copy's own
  // stream is its row's `copy_seed`.
  std::string s = std::string("run,copy,kind,copy_seed,setting,preset,start_game,end_game,reset_rate_percent,simulations,"
                              "games,coins_in,coins_out,coin_diff,payout_percent,ci95_low,ci95_high,units,aborted,"
                              "big_count,reg_count,full_miss_count,") +
                  SpreadCsvHeader() + "," + MoneyCsvHeader() + ProvenanceCsvHeader() + "\n";
  const std::string tail = ProvenanceCsvFields(provenance);
  for (std::size_t i = 0; i < presses.size(); ++i) {
    const std::vector<PressFigures>* copies = i < perCopy.size() ? &perCopy[i] : nullptr;
    s += PressCsvRow(i, std::nullopt, presses[i], CountsOf(presses[i], copies), rates, tail);
    if (!copies) continue;
    for (std::size_t k = 0; k < copies->size(); ++k) {
      s += PressCsvRow(i, k, (*copies)[k], CountsOf((*copies)[k]), rates, tail);
    }
  }
  return s;
}
}  // namespace varnok
