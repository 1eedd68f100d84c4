/*
 * Collects a press's figures while the machine plays. Begin snapshots the record, then OnYield
 * feeds blocks of a normal run into batches, or SimulationDone adds each finished hyena simulation
 * as a unit, and End completes the result. A normal run's own figures are differences from the
 * snapshot kept in f_.options, so Begin must come first.
 */
#include "analysis/analysis.h"

namespace varnok {

namespace {

BatchSeries::Batch Cumulative(const Record& c) {
  return {c[cfgCoinsIn], c[cfgCoinsOut], c[cfgGames], c[cfgBigCount], c[cfgRegCount]};
}

BatchSeries::Batch Since(const BatchSeries::Batch& now, const BatchSeries::Batch& then) {
  return {now.in - then.in, now.out - then.out, now.games - then.games, now.big - then.big, now.reg - then.reg};
}

}  // namespace

void PressRecorder::Begin(const Engine& e, std::uint32_t seed) {
  f_ = PressFigures{};
  f_.hyena = e.lngCfg[cfgRunKind] != 0;
  f_.seed = seed;
  counting_ = e.countMoney;
  f_.options = e.lngCfg;
  f_.counters = e.lngCfg;
  if (f_.hyena) {
    // SimulationDone sums these slots over the simulations, so what the record held before must
    // not count.
    for (int s : kSimulationCounterSlots) f_.counters[s] = 0;
  }
  batches_ = BatchSeries{};
  last_ = Cumulative(e.lngCfg);
  reached_ = false;
  sims_.store(0, std::memory_order_relaxed);
  games_.store(0, std::memory_order_relaxed);
}

void PressRecorder::OnYield(const Engine& e) {
  games_.fetch_add(YieldHook::kEvery, std::memory_order_relaxed);
  if (f_.hyena) return;
  const BatchSeries::Batch now = Cumulative(e.lngCfg);
  const bool batchDone = batches_.AddBlock(Since(now, last_));
  last_ = now;
  // The interval changes only with a finished batch, and it is not trusted before kMinStopBatches
  // of them. Once reached_ is set it stays set until the next Begin.
  if (!stopAt_ || reached_ || !batchDone || batches_.batches().size() < kMinStopBatches) return;
  RatioSums sums;
  for (const auto& b : batches_.batches()) sums.Add(b.in, b.out);
  const auto half = HalfWidth(sums);
  reached_ = half && *half <= *stopAt_;
}

std::optional<double> HalfWidth(const RatioSums& sums) {
  const RatioInterval iv = IntervalOf(sums);
  if (!iv.low) return std::nullopt;
  // An interval from 99 to 103 gives 2.
  return (*iv.high - *iv.low) / 2;
}

void PressRecorder::SimulationDone(const Record& cfg, const MoneyTrack& money) {
  if (counting_) {
    // diffLow is the lowest coin difference, so its negation is the coins bought: a low of -300
    // counts as 300.
    f_.money.Add(cfg[cfgCoinDiff], -money.diffLow, cfg[cfgGames] + money.bonusGames);
    if (money.releaseGame != 0) f_.money.AddRelease(money.releaseGame);
  }
  f_.units.Add(cfg[cfgCoinsIn], cfg[cfgCoinsOut]);
  f_.bigs.Add(cfg[cfgGames], cfg[cfgBigCount]);
  f_.regs.Add(cfg[cfgGames], cfg[cfgRegCount]);
  f_.diffs.Add(cfg[cfgCoinDiff]);
  for (int s : kSimulationCounterSlots) f_.counters[s] += cfg[s];
  ++f_.simulations;
  sims_.fetch_add(1, std::memory_order_relaxed);
}

// Call once for each Begin: a normal run adds its units and money here, and a second call would
// add them again.
PressFigures PressRecorder::End(const Engine& e) {
  const Record& cfg = e.lngCfg;
  f_.state = cfg;
  for (int s = 0; s < kSlotCount; ++s) {
    // Per-simulation slots of a hyena run keep their sums; the other counters take the machine's
    // final value.
    if (IsCounterSlot(s) && !(f_.hyena && IsPerSimulationSlot(s))) f_.counters[s] = cfg[s];
  }
  if (f_.hyena) {
    f_.games = f_.counters[cfgGames];
    f_.in = f_.counters[cfgCoinsIn];
    f_.out = f_.counters[cfgCoinsOut];
    f_.diff = f_.counters[cfgCoinDiff];
    f_.aborted = f_.simulations < f_.options[cfgHyenaSims];
  } else {
    f_.games = cfg[cfgGames] - f_.options[cfgGames];
    f_.in = cfg[cfgCoinsIn] - f_.options[cfgCoinsIn];
    f_.out = cfg[cfgCoinsOut] - f_.options[cfgCoinsOut];
    f_.diff = cfg[cfgCoinDiff] - f_.options[cfgCoinDiff];
    // Stopping early because the interval became narrow enough is not an abort.
    f_.aborted = f_.games < f_.options[cfgNormalGames] && !reached_;
    // The low is measured from the starting difference: a start of 200 and a low of -100 make 300
    // coins.
    if (counting_) f_.money.Add(f_.diff, f_.options[cfgCoinDiff] - e.money.diffLow, f_.games + e.money.bonusGames);
    f_.gamesPerBatch = batches_.blocksPerBatch() * YieldHook::kEvery;
    // Games played since the last yield have not been in any block, so they are handed over here.
    f_.batches = batches_.Finish(Since(Cumulative(cfg), last_));
    for (const auto& b : f_.batches) {
      f_.units.Add(b.in, b.out);
      f_.bigs.Add(b.games, b.big);
      f_.regs.Add(b.games, b.reg);
    }
  }
  return f_;
}
}  // namespace varnok
