// Payout ratios with their 95 % confidence intervals, and the seeds of the
// independent machines of a sharded run.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace varnok {

// Output k + 1 of SplitMix64 started at runSeed.
std::uint64_t SplitMix64Output(std::uint64_t runSeed, std::uint64_t k);

// Seed of copy k (0-based) of a run seeded with runSeed: the upper 32 bits
// of output k + 1 of SplitMix64 started at runSeed. Neighbouring copies thus
// get unrelated MT19937 streams, and a copy's seed depends only on the run
// seed and k.
std::uint32_t CopySeed(std::uint32_t runSeed, std::uint32_t copy);

// The seeds of copies 0..n-1; a 32-bit collision with an earlier copy is
// skipped by taking the next SplitMix64 output, so no two copies share a
// stream.
std::vector<std::uint32_t> CopySeeds(std::uint32_t runSeed, std::uint32_t n);

// Sums over units (simulations or batches of games) of IN and OUT and their
// products, held exactly so that merging copies in any order gives the same
// bits.
struct RatioSums {
  std::int64_t units = 0;
  std::int64_t in = 0;
  std::int64_t out = 0;
  __int128 inIn = 0;
  __int128 outOut = 0;
  __int128 inOut = 0;

  void Add(std::int64_t unitIn, std::int64_t unitOut);
  void Merge(const RatioSums& other);
  bool operator==(const RatioSums&) const = default;
};

// OUT/IN in percent with a 95 % interval from the ratio estimator: the
// variance of OUT/IN over n units is, by the delta method,
//   sum (out_i - R in_i)^2 / (n (n - 1) mean_in^2),
// and the half-width is Student's t for n - 1 degrees of freedom times its
// root. No interval below two units; no ratio without any IN.
struct RatioInterval {
  std::optional<double> percent;
  std::optional<double> low, high;
  std::int64_t units = 0;
};
RatioInterval IntervalOf(const RatioSums& sums);

// The 97.5 % point of Student's t with df degrees of freedom (df >= 1).
double StudentT975(std::int64_t df);

// Rates of BIG and REG as games per bonus with a 95 % interval: the ratio
// estimator of bonuses per game over units (in = games, out = bonuses),
// turned over. No high end while the low end of bonuses per game is 0.
struct RateInterval {
  std::optional<double> gamesPer, low, high;
  std::int64_t units = 0;
};
RateInterval RateIntervalOf(const RatioSums& sums);

// The 差枚 of every take-over, exactly: a count for each value seen (bin
// width one coin) and the exact sums. Merging adds the counts value by value,
// so copies merged in any order give the same bits, and percentiles are those
// of all take-overs, not an estimate.
class DiffHistogram {
 public:
  void Add(std::int64_t diff) { AddCount(diff, 1); }
  // `count` take-overs of the same 差枚.
  void AddCount(std::int64_t diff, std::int64_t count);
  void Merge(const DiffHistogram& other);

  std::int64_t count() const { return n_; }
  std::int64_t sum() const { return sum_; }
  __int128 sumOfSquares() const { return sumSq_; }
  // The smallest value with at least p % of the take-overs at or below it
  // (nearest rank); none without take-overs.
  std::optional<std::int64_t> Percentile(double p) const;
  // Share of take-overs that end above 0 coins, in percent.
  std::optional<double> ProfitPercent() const;
  std::optional<double> Mean() const;
  // Sample standard deviation (n - 1); none below two take-overs.
  std::optional<double> StdDev() const;

  // The values seen in rising order with their counts.
  template <class F>
  void ForEach(F&& f) const {
    for (std::size_t i = 0; i < counts_.size(); ++i) {
      if (counts_[i] != 0) f(lo_ + static_cast<std::int64_t>(i), counts_[i]);
    }
  }
  // Equal counts and sums, however the storage grew.
  bool operator==(const DiffHistogram& other) const;

 private:
  void Cover(std::int64_t value);

  std::int64_t lo_ = 0;
  std::vector<std::int64_t> counts_;  // counts_[i]: take-overs with 差枚 lo_ + i
  std::int64_t n_ = 0, sum_ = 0, profit_ = 0;
  __int128 sumSq_ = 0;
};

// The percentiles every result names.
inline constexpr double kDiffPercentiles[] = {5, 25, 50, 75, 95};

// Batch means for a normal run. The run reports its IN and OUT every block
// of games; consecutive blocks form batches of a fixed length, and whenever
// kMaxBatches batches are full, neighbours are joined and the length doubles.
// A long run thus ends with kMaxBatches / 2 to kMaxBatches batches, each long
// enough (at least kMinBlocks blocks) to span many release cycles, so their
// figures are close to independent.
class BatchSeries {
 public:
  static constexpr std::int64_t kMinBlocks = 16;
  static constexpr std::size_t kMaxBatches = 64;

  struct Batch {
    std::int64_t in = 0, out = 0, games = 0, big = 0, reg = 0;
    Batch& operator+=(const Batch& b);
    bool empty() const { return in == 0 && out == 0 && games == 0; }
  };

  // True when the block completed a batch.
  bool AddBlock(const Batch& block);
  void AddBlock(std::int64_t in, std::int64_t out) { AddBlock(Batch{in, out}); }
  // The games after the last whole block; the unfinished batch becomes the
  // last batch.
  std::vector<Batch> Finish(const Batch& rest) const;
  std::vector<Batch> Finish(std::int64_t in, std::int64_t out) const { return Finish(Batch{in, out}); }
  std::int64_t blocksPerBatch() const { return blocksPerBatch_; }
  // The whole batches so far.
  const std::vector<Batch>& batches() const { return batches_; }

 private:
  std::vector<Batch> batches_;
  Batch current_;
  std::int64_t currentBlocks_ = 0;
  std::int64_t blocksPerBatch_ = kMinBlocks;
};

}  // namespace varnok
