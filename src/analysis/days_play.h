// How one day plays, on any draw source (the engine's stream in a run, a
// scripted one in the tests): the day's hook and the press it makes.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/days.h"
#include "machine/fixed_numbers.h"
#include "machine/gameloop.h"
#include "runs/host.h"

namespace varnok {

namespace days_detail {

// The most a common game (one the loops may play in a run without calling
// the hook) can add to 差枚, and the most it can take.
inline constexpr std::int64_t kCommonGain = std::max({kTawaraPays, kCherryPays, kMatsuPays});
inline constexpr std::int64_t kCommonLoss = kBet;

inline BatchSeries::Batch Totals(const Record& c) {
  return {c[cfgCoinsIn], c[cfgCoinsOut], c[cfgGames], c[cfgBigCount], c[cfgRegCount]};
}

inline BatchSeries::Batch Since(const BatchSeries::Batch& now, const BatchSeries::Batch& then) {
  return {now.in - then.in, now.out - then.out, now.games - then.games, now.big - then.big, now.reg - then.reg};
}

// The day's hook: a block of figures every kEvery games, and the player's
// stops checked after every game. The loops play runs of common games
// without calling it, so it lets through only as many as cannot reach a
// stop (a common game has no bonus games).
class DayHook {
 public:
  DayHook(Engine& e, DayRules rules, std::vector<BatchSeries::Batch>& blocks, std::atomic<std::int64_t>* playing)
      : e_(e), rules_(rules), blocks_(blocks), playing_(playing), startDiff_(e.lngCfg[cfgCoinDiff]),
        startGames_(e.lngCfg[cfgGames]), last_(Totals(e.lngCfg)) {}

  void operator()() {
    const std::int64_t diff = Diff();
    if ((rules_.win && diff >= *rules_.win) || (rules_.loss && diff <= -*rules_.loss) ||
        (rules_.maxGames && AllGames() >= *rules_.maxGames)) {
      e_.blnAbort = true;
    }
    if (++count_ == YieldHook::kEvery) Block();
  }
  std::int64_t Quiet() const {
    std::int64_t n = YieldHook::kEvery - 1 - count_;
    if (rules_.win) n = std::min(n, (*rules_.win - Diff() - 1) / kCommonGain);
    if (rules_.loss) n = std::min(n, (Diff() + *rules_.loss - 1) / kCommonLoss);
    if (rules_.maxGames) n = std::min(n, *rules_.maxGames - AllGames() - 1);
    return std::max<std::int64_t>(n, 0);
  }
  void Pass(std::int64_t n) { count_ += n; }

  // The games after the last whole block.
  void Finish() {
    if (count_ != 0) Block();
  }

 private:
  std::int64_t Diff() const { return e_.lngCfg[cfgCoinDiff] - startDiff_; }
  std::int64_t AllGames() const { return e_.lngCfg[cfgGames] - startGames_ + e_.money.bonusGames; }

  void Block() {
    const BatchSeries::Batch now = Totals(e_.lngCfg);
    blocks_.push_back(Since(now, last_));
    last_ = now;
    count_ = 0;
    if (playing_) playing_->store(now.games - startGames_, std::memory_order_relaxed);
  }

  Engine& e_;
  DayRules rules_;
  std::vector<BatchSeries::Batch>& blocks_;
  std::atomic<std::int64_t>* playing_;
  std::int64_t startDiff_, startGames_;
  BatchSeries::Batch last_;
  std::int64_t count_ = 0;
};

}  // namespace days_detail

// One day on `m` from `src` under `rules`: a normal press of its games with
// the money figures counted (one unit, the day), whose batches are its
// blocks of YieldHook::kEvery games (the last one shorter). `playing` (may
// be null) is kept at the games played so far.
template <class Src>
PressFigures PlayDayOn(Engine& m, Src& src, const DayRules& rules, std::uint32_t seed,
                       std::atomic<std::int64_t>* playing = nullptr) {
  using days_detail::Since;
  using days_detail::Totals;
  PressFigures f;
  f.seed = seed;
  f.options = m.lngCfg;
  f.options[cfgRunKind] = 0;
  f.options[cfgNormalGames] = rules.games;
  f.options[cfgNormalFast] = 1;
  const BatchSeries::Batch first = Totals(m.lngCfg);
  m.blnAbort = false;
  m.countMoney = true;
  m.money.Restart(m.lngCfg[cfgCoinDiff]);
  days_detail::DayHook hook(m, rules, f.batches, playing);
  PlayGamesCounted(m, src, hook, GameCount::Games(rules.games), false);
  hook.Finish();
  const BatchSeries::Batch day = Since(Totals(m.lngCfg), first);
  f.state = m.lngCfg;
  f.counters = m.lngCfg;
  f.games = day.games;
  f.in = day.in;
  f.out = day.out;
  f.diff = day.out - day.in;
  f.gamesPerBatch = YieldHook::kEvery;
  f.units.Add(day.in, day.out);
  f.bigs.Add(day.games, day.big);
  f.regs.Add(day.games, day.reg);
  f.money.Add(f.diff, f.options[cfgCoinDiff] - m.money.diffLow, day.games + m.money.bonusGames);
  return f;
}

}  // namespace varnok
