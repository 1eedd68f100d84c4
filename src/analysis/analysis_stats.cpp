/*
 * Turns the raw counts of runs into statistics and derives the seeds of copies from one run seed.
 * Totals, squares and histogram counts are kept as integers, so merging gives the same sums in
 * whatever order parts arrive, and floating point enters only when a figure is asked for.
 * RateIntervalOf builds on IntervalOf, which scales its standard error by StudentT975.
 */
#include "analysis/analysis_stats.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace varnok {

// Computes output k directly by advancing the state k + 1 increments at once, modulo 2^64, so no
// earlier output is needed.
std::uint64_t SplitMix64Output(std::uint64_t runSeed, std::uint64_t k) {
  std::uint64_t z = runSeed + (k + 1) * 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Matches entry `copy` of CopySeeds only while no duplicate has been skipped before it.
std::uint32_t CopySeed(std::uint32_t runSeed, std::uint32_t copy) {
  return static_cast<std::uint32_t>(SplitMix64Output(runSeed, copy) >> 32);
}

std::vector<std::uint32_t> CopySeeds(std::uint32_t runSeed, std::uint32_t n) {
  std::vector<std::uint32_t> seeds;
  seeds.reserve(n);
  std::unordered_set<std::uint32_t> taken;
  std::uint64_t k = 0;
  while (seeds.size() < n) {
    const auto s = static_cast<std::uint32_t>(SplitMix64Output(runSeed, k++) >> 32);
    // Two outputs can share their upper 32 bits; a repeat is skipped and the next k tried, so the
    // seeds are distinct. A shorter list is a prefix of a longer one from the same run seed.
    if (taken.insert(s).second) seeds.push_back(s);
  }
  return seeds;
}

void RatioSums::Add(std::int64_t unitIn, std::int64_t unitOut) {
  ++units;
  in += unitIn;
  out += unitOut;
  // The cast comes before the multiplication so that the product itself is formed in 128 bits.
  inIn += static_cast<__int128>(unitIn) * unitIn;
  outOut += static_cast<__int128>(unitOut) * unitOut;
  inOut += static_cast<__int128>(unitIn) * unitOut;
}

void RatioSums::Merge(const RatioSums& o) {
  units += o.units;
  in += o.in;
  out += o.out;
  inIn += o.inIn;
  outOut += o.outOut;
  inOut += o.inOut;
}

double StudentT975(std::int64_t df) {
  static constexpr double kTable[30] = {
      12.706205, 4.302653, 3.182446, 2.776445, 2.570582, 2.446912, 2.364624, 2.306004, 2.262157, 2.228139,
      2.200985,  2.178813, 2.160369, 2.144787, 2.131450, 2.119905, 2.109816, 2.100922, 2.093024, 2.085963,
      2.079614,  2.073873, 2.068658, 2.063899, 2.059539, 2.055529, 2.051831, 2.048407, 2.045230, 2.042272};
  if (df < 1) df = 1;
  if (df <= 30) return kTable[df - 1];
  // Cornish-Fisher expansion about the normal point; within 1e-6 from 30 on.
  const double z = 1.959963984540054;
  const double v = static_cast<double>(df);
  const double z3 = z * z * z, z5 = z3 * z * z, z7 = z5 * z * z;
  return z + (z3 + z) / (4 * v) + (5 * z5 + 16 * z3 + 3 * z) / (96 * v * v) +
         (3 * z7 + 19 * z5 + 17 * z3 - 15 * z) / (384 * v * v * v);
}

RatioInterval IntervalOf(const RatioSums& s) {
  RatioInterval r;
  r.units = s.units;
  if (s.in <= 0) return r;
  const long double ratio = static_cast<long double>(s.out) / static_cast<long double>(s.in);
  r.percent = static_cast<double>(ratio * 100);
  if (s.units < 2) return r;
  const long double n = static_cast<long double>(s.units);
  // This is the sum of (out - ratio * in)^2 expanded, so the units themselves need not be kept.
  // For units (100, 90) and (100, 110) the ratio is 1 and the residual 20200 - 40000 + 20000 =
  // 200. The standard error is then sqrt(200 / 2) / 100 = 0.1, and with one degree of freedom the
  // interval is 100 ± 127.06 points.
  long double residual = static_cast<long double>(s.outOut) - 2 * ratio * static_cast<long double>(s.inOut) +
                         ratio * ratio * static_cast<long double>(s.inIn);
  if (residual < 0) residual = 0;  // rounding when every unit has the same ratio
  const long double meanIn = static_cast<long double>(s.in) / n;
  const long double se = std::sqrt(residual / (n * (n - 1))) / meanIn;
  const double half = static_cast<double>(se * 100) * StudentT975(s.units - 1);
  r.low = *r.percent - half;
  r.high = *r.percent + half;
  return r;
}

BatchSeries::Batch& BatchSeries::Batch::operator+=(const Batch& b) {
  in += b.in;
  out += b.out;
  games += b.games;
  big += b.big;
  reg += b.reg;
  return *this;
}

// Returns true when the block completes a batch. On reaching kMaxBatches, neighbours are joined in
// pairs and later batches take twice the blocks, so all stored batches stay equally long and their
// number bounded. kMaxBatches must be even, or the last batch would have no partner.
bool BatchSeries::AddBlock(const Batch& block) {
  current_ += block;
  if (++currentBlocks_ < blocksPerBatch_) return false;
  batches_.push_back(current_);
  current_ = {};
  currentBlocks_ = 0;
  if (batches_.size() < kMaxBatches) return true;
  for (std::size_t i = 0; i < kMaxBatches / 2; ++i) {
    Batch joined = batches_[2 * i];
    joined += batches_[2 * i + 1];
    batches_[i] = joined;
  }
  batches_.resize(kMaxBatches / 2);
  blocksPerBatch_ *= 2;
  return true;
}

// The unfinished batch and `rest` become one final batch, which may be shorter than the others.
// The series itself is left unchanged.
std::vector<BatchSeries::Batch> BatchSeries::Finish(const Batch& rest) const {
  std::vector<Batch> all = batches_;
  Batch last = current_;
  last += rest;
  if (!last.empty()) all.push_back(last);
  return all;
}

RateInterval RateIntervalOf(const RatioSums& s) {
  RateInterval r;
  const RatioInterval iv = IntervalOf(s);
  r.units = iv.units;
  if (!iv.percent || *iv.percent <= 0) return r;
  r.gamesPer = 100 / *iv.percent;
  // The reciprocal swaps the ends: 0.4 % with the interval 0.32 to 0.5 becomes one in 250 games,
  // from 200 to 312.5. A lower end at or below zero leaves `high` unset.
  if (iv.high && *iv.high > 0) r.low = 100 / *iv.high;
  if (iv.low && *iv.low > 0) r.high = 100 / *iv.low;
  return r;
}

// Makes sure a slot exists for v, where counts_[i] belongs to the value lo_ + i.
void DiffHistogram::Cover(std::int64_t v) {
  if (counts_.empty()) {
    lo_ = v;
    counts_.assign(1, 0);
    return;
  }
  const std::int64_t hi = lo_ + static_cast<std::int64_t>(counts_.size()) - 1;
  if (v < lo_) {
    // Grow by at least half again, so a run of new lows costs few copies.
    const std::int64_t grow = std::max<std::int64_t>(lo_ - v, static_cast<std::int64_t>(counts_.size() / 2) + 16);
    counts_.insert(counts_.begin(), static_cast<std::size_t>(grow), 0);
    // lo_ drops by as many slots as were put in front, so existing counts keep their values. With
    // only 0 stored, adding -5 grows by 16 and lo_ becomes -16.
    lo_ -= grow;
  } else if (v > hi) {
    const std::int64_t grow = std::max<std::int64_t>(v - hi, static_cast<std::int64_t>(counts_.size() / 2) + 16);
    counts_.resize(counts_.size() + static_cast<std::size_t>(grow), 0);
  }
}

void DiffHistogram::AddCount(std::int64_t d, std::int64_t c) {
  // Must come before the index is worked out, since it can move lo_.
  Cover(d);
  counts_[static_cast<std::size_t>(d - lo_)] += c;
  n_ += c;
  sum_ += d * c;
  sumSq_ += static_cast<__int128>(d) * d * c;
  if (d > 0) profit_ += c;
}

void DiffHistogram::Merge(const DiffHistogram& o) {
  o.ForEach([&](std::int64_t v, std::int64_t c) { AddCount(v, c); });
}

// Compares value and count pairs rather than counts_, whose range and zero padding depend on the
// order in which values arrived.
bool DiffHistogram::operator==(const DiffHistogram& o) const {
  if (n_ != o.n_ || sum_ != o.sum_ || sumSq_ != o.sumSq_ || profit_ != o.profit_) return false;
  std::vector<std::pair<std::int64_t, std::int64_t>> a, b;
  ForEach([&](std::int64_t v, std::int64_t c) { a.emplace_back(v, c); });
  o.ForEach([&](std::int64_t v, std::int64_t c) { b.emplace_back(v, c); });
  return a == b;
}

// Of 10 entries, p = 25 gives 2.5 and so the 3rd smallest. The small subtraction stops a rounding
// error just above a whole rank from selecting the next one.
std::optional<std::int64_t> DiffHistogram::Percentile(double p) const {
  if (n_ == 0) return std::nullopt;
  // Nearest rank: the ceil(p/100 * n)-th smallest, at least the first.
  const auto rank = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(p / 100 * static_cast<double>(n_) - 1e-9)));
  std::int64_t seen = 0;
  for (std::size_t i = 0; i < counts_.size(); ++i) {
    seen += counts_[i];
    if (seen >= rank) return lo_ + static_cast<std::int64_t>(i);
  }
  return lo_ + static_cast<std::int64_t>(counts_.size()) - 1;
}

std::optional<double> DiffHistogram::ProfitPercent() const {
  if (n_ == 0) return std::nullopt;
  return 100.0 * static_cast<double>(profit_) / static_cast<double>(n_);
}

std::optional<double> DiffHistogram::Mean() const {
  if (n_ == 0) return std::nullopt;
  return static_cast<double>(sum_) / static_cast<double>(n_);
}

std::optional<double> DiffHistogram::StdDev() const {
  // The divisor n - 1 needs at least two entries. For the values 1 and 3, spread is 2 * 10 - 16 =
  // 4 and the variance 4 / (2 * 1) = 2.
  if (n_ < 2) return std::nullopt;
  // n * sum(x^2) - sum(x)^2 is exact in 128 bits; only the last step rounds.
  const __int128 n = n_;
  const __int128 spread = n * sumSq_ - static_cast<__int128>(sum_) * sum_;
  const long double var = static_cast<long double>(spread) / (static_cast<long double>(n_) * static_cast<long double>(n_ - 1));
  return static_cast<double>(std::sqrt(var));
}

}  // namespace varnok
