// Analysis of runs from the command line: the figures of each press of the
// start button with their intervals, sharded runs on copies of the machine,
// and the --json record of it all: recorded in press_recorder.cpp, merged
// in press_merge.cpp, written in press_json.cpp, press_csv.cpp and
// press_text.cpp (the stderr lines).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analysis_host.h"
#include "analysis/analysis_stats.h"
#include "analysis/money.h"
#include "analysis/provenance.h"
#include "machine/engine.h"
#include "runs/runs.h"

namespace varnok {

class JsonWriter;

// What one machine did during one press of the start button.
struct PressFigures {
  bool hyena = false;
  std::uint32_t seed = 0;
  Record options{};  // the record as the press found it
  Record counters{};  // counters as the result text counts them (see docs/analysis.md)
  Record state{};     // the record after the press
  std::int64_t games = 0, in = 0, out = 0, diff = 0;  // this press alone
  std::int64_t simulations = 0;                        // hyena only
  std::int64_t gamesPerBatch = 0;                      // normal only
  RatioSums units;  // simulations (hyena) or batches of games (normal)
  // Per unit: in = games, out = BIG (bigs) or REG (regs) count.
  RatioSums bigs, regs;
  DiffHistogram diffs;                         // hyena: 差枚 of each take-over
  std::vector<BatchSeries::Batch> batches;     // normal: in the order played
  bool aborted = false;
  // Money, when the engine counted it: one unit a take-over (hyena) or a
  // press (normal; merged presses of copies: one a copy).
  MoneySums money;
};

// Collects a press's figures from one machine: per-simulation IN and OUT from
// the hyena run, per-block IN and OUT from the yields of the normal run.
class PressRecorder : public HyenaObserver {
 public:
  void Begin(const Engine& e, std::uint32_t seed);
  void OnYield(const Engine& e);  // YieldHook::kEvery games have been played
  void SimulationDone(const Record& lngCfg, const MoneyTrack& money) override;
  PressFigures End(const Engine& e);

  // A normal run: targetReached() turns true at the first whole batch after
  // which the 95 % interval of OUT/IN over at least kMinStopBatches batches
  // is at most ±halfWidth points.
  static constexpr std::size_t kMinStopBatches = BatchSeries::kMaxBatches / 2;
  void StopAtHalfWidth(std::optional<double> halfWidth) { stopAt_ = halfWidth; }
  bool targetReached() const { return reached_; }

  // Progress, readable from another thread.
  std::int64_t simulationsDone() const { return sims_.load(std::memory_order_relaxed); }
  std::int64_t gamesDone() const { return games_.load(std::memory_order_relaxed); }

 private:
  PressFigures f_;
  BatchSeries batches_;
  BatchSeries::Batch last_;  // the cumulative counters at the last block
  std::optional<double> stopAt_;
  bool reached_ = false;
  bool counting_ = false;  // the engine counts money
  std::atomic<std::int64_t> sims_{0}, games_{0};
};

// The figures of N machines' presses merged: sums of 64-bit totals and of
// the exact interval sums; cumulative counters as the loaded record plus
// each machine's increase. `loaded` is the record all machines started from.
PressFigures MergePresses(const std::vector<PressFigures>& perCopy, const Record& loaded);

// Half the width of the 95 % interval of OUT/IN in points; none without one.
std::optional<double> HalfWidth(const RatioSums& sums);

// The log text a fast run of the merged figures shows: the report of a
// normal run, the result block (or the abort line) of a hyena run.
std::string MergedRunText(const PressFigures& merged);

// How many copies a sharded run of `total` games (normal) or simulations
// (hyena) is cut into when --copies is not given: one a kMinShareGames games
// or kMinShareSims simulations, at least one and at most kMaxDefaultCopies.
// Nothing else counts, so the figures do not depend on how many threads or
// processes play the copies.
inline constexpr std::int64_t kMaxDefaultCopies = 256;
inline constexpr std::int64_t kMaxCopies = 4096;  // --copies
inline constexpr std::int64_t kMinShareGames = 1000000;
inline constexpr std::int64_t kMinShareSims = 1000;
std::int64_t DefaultCopies(std::int64_t total, bool hyena);

// Copy k of `copies` of the loaded machine for a sharded run: seeded with
// `seed` (its copy seed) and given share k of the run's games (normal) or
// simulations (hyena).
Engine MachineForCopy(const Engine& loaded, std::uint32_t seed, std::int64_t copies, std::int64_t k);

// Splits `total` into n shares, the first total % n of them one larger.
std::int64_t ShareOf(std::int64_t total, std::int64_t n, std::int64_t k);

// The spread of a result: the BIG and REG rates with their intervals and,
// for hyena results, the 差枚 per take-over (percentiles, mean, standard
// deviation, share in profit). The same figures as JSON, as CSV columns and
// as lines for stderr.
// A rate as {"games_per", "low", "high", "units"}.
void WriteRateJson(JsonWriter& w, const RateInterval& r);
void WriteSpreadJson(JsonWriter& w, const RatioSums& bigs, const RatioSums& regs, const DiffHistogram* diffs);
const char* SpreadCsvHeader();
std::string SpreadCsvFields(const RatioSums& bigs, const RatioSums& regs, const DiffHistogram* diffs);
std::string SpreadText(const RatioSums& bigs, const RatioSums& regs, const DiffHistogram* diffs);
// What the tool says of a press on stderr: OUT/IN with its interval, the
// spread, and the money at `rates`.
std::string PressReportText(const PressFigures& f, const MoneyRates& rates);

// [[差枚, take-overs], ...] for every value seen, in rising order.
// The nearest-rank percentiles of `d` as fields p5, p25, ... (null where it is empty).
void WriteDiffPercentiles(JsonWriter& w, const DiffHistogram& d);
void WriteDiffHistogramJson(JsonWriter& w, const DiffHistogram& d);

// One CSV row a press, and for a sharded press one more for each copy
// (`copy` its number, `copy_seed` its seed); the run rows leave both empty.
// `perCopy` is empty or holds each press's copies. The money columns are
// figured at `rates`; every row ends in the file's provenance.
std::string PressCsv(const std::vector<PressFigures>& presses, const std::vector<std::vector<PressFigures>>& perCopy,
                     const MoneyRates& rates, const Provenance& provenance);

void WritePressJson(JsonWriter& w, const PressFigures& f, const std::vector<PressFigures>* perCopy,
                    const MoneyRates& rates);

// What a press's money unit is: a take-over, or a run of one machine (a copy).
const char* MoneyUnit(const PressFigures& f);
const char* MoneyUnitText(const PressFigures& f);

}  // namespace varnok
