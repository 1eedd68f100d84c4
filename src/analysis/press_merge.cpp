/*
 * Splits a loaded machine's run into copies and folds their results back into one press.
 * MachineForCopy gives each copy its share of the run and its own random stream; MergePresses adds
 * up what the copies recorded. Both must be given the same loaded record, because the merge
 * subtracts it from counters that went on from it.
 */
#include "analysis/analysis.h"

#include <algorithm>

#include "reports/hyena_report.h"
#include "reports/normal_report.h"

namespace varnok {

// The first total % n copies take one extra, so the shares add up to total: 10 over 3 gives 4, 3,
// 3. n must not be 0, and k counts from 0.
std::int64_t ShareOf(std::int64_t total, std::int64_t n, std::int64_t k) {
  return total / n + (k < total % n ? 1 : 0);
}

// perCopy must not be empty. Batches are not merged; the convergence series reads them from the
// copies.
PressFigures MergePresses(const std::vector<PressFigures>& perCopy, const Record& loaded) {
  PressFigures m;
  m.hyena = perCopy.front().hyena;
  m.seed = perCopy.front().seed;
  m.options = perCopy.front().options;
  m.counters = loaded;
  m.state = loaded;
  m.gamesPerBatch = perCopy.front().gamesPerBatch;
  if (m.hyena) {
    for (int s : kSimulationCounterSlots) m.counters[s] = 0;
  }
  for (const auto& f : perCopy) {
    m.games += f.games;
    m.in += f.in;
    m.out += f.out;
    m.diff += f.diff;
    m.simulations += f.simulations;
    m.units.Merge(f.units);
    m.bigs.Merge(f.bigs);
    m.regs.Merge(f.regs);
    m.diffs.Merge(f.diffs);
    m.money.Merge(f.money);
    m.aborted = m.aborted || f.aborted;
    for (int s = 0; s < kSlotCount; ++s) {
      if (!IsCounterSlot(s)) continue;
      if (m.hyena && IsPerSimulationSlot(s)) {
        m.counters[s] += f.counters[s];
      } else {
        // Every copy started from the loaded value, so its growth alone is added: loaded 100 with
        // copies ending at 130 and 120 gives 150.
        m.counters[s] += f.counters[s] - loaded[s];
      }
    }
  }
  // Each copy's options hold its share, so summing them restores the requested total.
  if (m.hyena) {
    m.options[cfgHyenaSims] = 0;
    for (const auto& f : perCopy) m.options[cfgHyenaSims] += f.options[cfgHyenaSims];
  } else {
    m.options[cfgNormalGames] = 0;
    for (const auto& f : perCopy) m.options[cfgNormalGames] += f.options[cfgNormalGames];
  }
  return m;
}

std::string MergedRunText(const PressFigures& m) {
  if (!m.hyena) return NormalReportText(m.counters);
  if (m.aborted) return ">処理を中止しました\r\n";
  // A sharded run is a fast one: its result follows the fast run's dashes.
  return "----------------\r\n" + HyenaResultText(m.options, {m.games, m.in, m.out, m.diff});
}

std::int64_t DefaultCopies(std::int64_t total, bool hyena) {
  return std::clamp<std::int64_t>(total / (hyena ? kMinShareSims : kMinShareGames), 1, kMaxDefaultCopies);
}

Engine MachineForCopy(const Engine& loaded, std::uint32_t seed, std::int64_t copies, std::int64_t k) {
  const int shareSlot = loaded.lngCfg[cfgRunKind] != 0 ? cfgHyenaSims : cfgNormalGames;
  Engine m = loaded;
  m.countMoney = true;
  m.sgenrand(seed);
  m.lngCfg[shareSlot] = ShareOf(loaded.lngCfg[shareSlot], copies, k);
  return m;
}
}  // namespace varnok
