/*
 * Estimates which of six settings a machine has from its counts of games, roles and bonuses.
 * SimulateGuessModel plays each setting at length to measure bonus rates and how they scatter, and
 * the model travels through a checksummed text cache by GuessModelText and ParseGuessModel. Guess
 * scores an observation against each setting and PosteriorOf combines the scores with a prior.
 * DrawVisits and GuessVisits play visits of known setting, which SummariseCalibration uses to
 * measure how far the guesses can be relied on. Setting indices start at 0 in the code and at 1 in
 * text, and the simulated counts keep the order 完全ハズレ, BIG, REG throughout.
 */
#include "analysis/guess.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "analysis/analysis.h"
#include "analysis/analysis_stats.h"
#include "analysis/guess_history.h"
#include "analysis/table_fingerprint.h"
#include "analysis/tasks.h"
#include "analysis/thread_pool.h"
#include "machine/fixed_numbers.h"
#include "machine/gameloop.h"
#include "machine/odds.h"
#include "state/atomicfile.h"
#include "state/datareader.h"
#include "state/regularfile.h"

namespace varnok {

namespace {

// ParseGuessModel compares the whole first line with this, so changing one character makes
// existing caches unreadable.
constexpr const char* kCacheHead = "VarnokSIM 設定判別キャッシュ: データファイルではありません（varnoksim-cli guess が作り直します）";

// Counts, game by game, the games that were a 1G連 BIG game: after such a
// game the repeat count of the chain is above 0, after an ordinary one it is 0.
struct RepeatGameCounter {
  // Points at the engine being played, which must stay at the same address for as long as the
  // counter is used.
  const Engine* e;
  std::int64_t repeats = 0;
  void operator()() { repeats += e->lngRepeatCount > 0 ? 1 : 0; }
};

// A machine at `setting` as a fresh start leaves it, with the loaded tables,
// played through the burn-in.
Engine StartMachine(const Engine& loaded, int setting, std::uint32_t seed) {
  Engine m;
  m.tables = loaded.tables;
  m.Initialise();
  m.lngCfg[cfgSetting] = setting;
  m.ResetMachine();
  // Seeding follows the reset, so the burn-in begins at the head of this seed's number stream.
  m.sgenrand(seed);
  NoYield none;
  PlayGamesFast(m, none, GameCount::Games(kGuessBurnIn));
  return m;
}

// Working with lgamma avoids overflowing factorials and allows a fractional n, which Guess passes.
// It needs 0 <= k <= n and p strictly between 0 and 1. For k = 1, n = 2, p = 0.5 the result is log
// 0.5.
double LogBinomial(double k, double n, double p) {
  return std::lgamma(n + 1) - std::lgamma(k + 1) - std::lgamma(n - k + 1) + k * std::log(p) + (n - k) * std::log1p(-p);
}

// log P(k) of a count with this mean and variance.
double LogCount(double k, double mean, double var) {
  // Keeps the logarithms below finite when the mean is zero or negative.
  mean = std::max(mean, 1e-12);
  // A negative binomial is wider than its mean. At or below that the size r would be infinite or
  // negative, so the Poisson form takes over.
  if (var <= mean * (1 + 1e-9)) return k * std::log(mean) - mean - std::lgamma(k + 1);
  // Chosen so that mean + mean² / r equals the variance: mean 10 and variance 15 give r = 100 / 5
  // = 20, and 10 + 100 / 20 is 15 again.
  const double r = mean * mean / (var - mean);
  return std::lgamma(k + r) - std::lgamma(r) - std::lgamma(k + 1) + r * std::log(r / (r + mean)) +
         k * std::log(mean / (r + mean));
}

// The per-game spread at a visit of `games` games, linear in log2 of the
// visit length between the measured lengths, held at the ends.
CountCovariance AtLength(const std::array<CountCovariance, kGuessLadder>& v, double games) {
  // A visit of 1.5 base lengths gives t = log2 1.5 = 0.585, so the result is 41.5 % of the first
  // length's spread and 58.5 % of the second's. Shorter visits than the base clamp to 0.
  const double t = std::clamp(std::log2(std::max(games, 1.0) / kGuessBaseVisit), 0.0, kGuessLadder - 1.0);
  // Capped one below the last entry because k + 1 is read too. At the top end f becomes 1, which
  // picks the last entry exactly.
  const auto k = static_cast<std::size_t>(std::min(static_cast<int>(t), kGuessLadder - 2));
  const double f = t - static_cast<double>(k);
  CountCovariance c{};
  for (std::size_t i = 0; i < c.size(); ++i) c[i] = v[k][i] * (1 - f) + v[k + 1][i] * f;
  return c;
}

// Index of (i, j) in a CountCovariance.
constexpr std::size_t CovAt(int i, int j) {
  // The three variances sit at 0 to 2, then (0,1) at 3, (0,2) at 4 and (1,2) at 5. The order of i
  // and j does not matter.
  if (i == j) return static_cast<std::size_t>(i);
  const int a = std::min(i, j), b = std::max(i, j);
  return static_cast<std::size_t>(a == 0 ? 2 + b : 5);
}

// Mean and variance of count x given the counts `given` (at most two, each
// before x) took their values, for jointly normal counts with mean `mean`
// and covariance `c`.
std::pair<double, double> Conditional(int x, const std::vector<std::pair<int, double>>& given,
                                      const std::array<double, kSimCounts>& mean, const CountCovariance& c) {
  // These unconditional figures are the answer when `given` is empty, or when the given counts
  // have no usable variance.
  double m = mean[static_cast<std::size_t>(x)], v = c[CovAt(x, x)];
  if (given.size() == 1) {
    const auto [g, value] = given[0];
    const double sgg = c[CovAt(g, g)], sxg = c[CovAt(x, g)];
    // A count that does not vary tells nothing about x, and dividing by its variance would fail.
    if (sgg > 0) {
      // With means 10 for x and 100 for g, variance 25 for g and covariance -5, seeing g = 110
      // moves the mean to 10 - 0.2 * 10 = 8 and takes 1 off the variance.
      m += sxg / sgg * (value - mean[static_cast<std::size_t>(g)]);
      v -= sxg * sxg / sgg;
    }
  } else if (given.size() == 2) {
    const auto [g, gv] = given[0];
    const auto [h, hv] = given[1];
    const double a = c[CovAt(g, g)], b = c[CovAt(g, h)], d = c[CovAt(h, h)];
    const double det = a * d - b * b;
    // A zero determinant means that the two given counts are tied to each other linearly, so the
    // weights have no unique solution and neither count is used.
    if (det > 0) {
      const double sg = c[CovAt(x, g)], sh = c[CovAt(x, h)];
      // The weights solve the two-by-two system of the given counts' covariances. When b is 0 they
      // fall back to sg / a and sh / d, the single-count formula for each.
      const double wg = (d * sg - b * sh) / det, wh = (a * sh - b * sg) / det;
      m += wg * (gv - mean[static_cast<std::size_t>(g)]) + wh * (hv - mean[static_cast<std::size_t>(h)]);
      // Rounding can leave this at or slightly below 0, so the callers put a floor under it.
      v -= wg * sg + wh * sh;
    }
  }
  return {m, v};
}

}  // namespace

// Fills in all the counts, so a guess from the result uses every term. A counter that was reset in
// between gives a negative difference, which CheckObservation rejects.
GuessObservation ObservedBetween(const Record& before, const Record& after) {
  const auto counted = [&](int slot) { return after[slot] - before[slot]; };
  GuessObservation o;
  o.games = counted(cfgGames);
  o.big = counted(cfgBigCount);
  o.reg = counted(cfgRegCount);
  o.fullMiss = counted(cfgFullMissCount);
  o.cherry = counted(cfgCherryCount);
  o.matsu = counted(cfgMatsuCount);
  return o;
}

std::optional<std::string> CheckObservation(const GuessObservation& o) {
  // A count that was not given passes. Negatives are ruled out first, because one could hide an
  // excess in the sums further down.
  const auto neg = [](const std::optional<std::int64_t>& v) { return v && *v < 0; };
  if (o.games < 0 || neg(o.big) || neg(o.reg) || neg(o.fullMiss) || neg(o.cherry) || neg(o.matsu)) {
    return "回数は 0 以上でなければなりません";
  }
  const std::int64_t f = o.fullMiss.value_or(0), c = o.cherry.value_or(0), m = o.matsu.value_or(0);
  const std::int64_t b = o.big.value_or(0), r = o.reg.value_or(0);
  // The sum of the roles would catch this too; testing it alone gives a message that names the
  // single count at fault.
  if (f > o.games) return fmt::format("完全ハズレ {} 回はゲーム数 {} を超えています", f, o.games);
  // Each game draws one role, and pays at most one bonus.
  if (f + c + m > o.games) {
    return fmt::format("完全ハズレ・チェリー・松の合計 {} 回はゲーム数 {} を超えています", f + c + m, o.games);
  }
  if (b + r > o.games) return fmt::format("BIG と REG の合計 {} 回はゲーム数 {} を超えています", b + r, o.games);
  return std::nullopt;
}

namespace {

// `what` names the weights in the reasons: the flag, or a prior file's line.
std::array<double, kGuessSettings> ParseWeights(std::string_view text, std::string_view what) {
  std::array<double, kGuessSettings> p{};
  std::size_t n = 0;
  for (;;) {
    const auto comma = text.find(',');
    const std::string_view part = text.substr(0, comma);
    // Tested before the value is stored, so a seventh value stops here and does not write past the
    // array.
    if (n == kGuessSettings) throw std::invalid_argument(fmt::format("{} には 6 つの値が必要です", what));
    double v = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
    // The number has to fill the whole part, so "3x", a space after a comma and an empty part all
    // fail. from_chars accepts "inf" and "nan", which the finite test turns away.
    if (part.empty() || ec != std::errc() || end != part.data() + part.size() || !std::isfinite(v) || v < 0) {
      throw std::invalid_argument(fmt::format("{} の値 \"{}\" は 0 以上の数ではありません", what, part));
    }
    p[n++] = v;
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  if (n != kGuessSettings) throw std::invalid_argument(fmt::format("{} には 6 つの値が必要です", what));
  // Scaled by the largest first: finite weights near the double limit add up
  // to no more than 6, so only weights all 0 leave nothing to share.
  const double top = *std::max_element(p.begin(), p.end());
  if (!(top > 0)) throw std::invalid_argument(fmt::format("{} の値がすべて 0 です", what));
  double sum = 0;
  // Each value is divided by the largest before it is added. For 72,21,2,3,1,1 the scaled sum is
  // 100 / 72, and the first share becomes 1 / (100 / 72) = 0.72.
  for (auto& v : p) sum += v /= top;
  for (auto& v : p) v /= sum;
  return p;
}

// The carriage return counts as blank so that prior files with Windows line ends parse. Line feeds
// are already gone when rows get here.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trimmed(std::string_view t) {
  while (!t.empty() && IsBlank(t.front())) t.remove_prefix(1);
  while (!t.empty() && IsBlank(t.back())) t.remove_suffix(1);
  return t;
}

}  // namespace

std::array<double, kGuessSettings> ParsePrior(std::string_view text) { return ParseWeights(text, "--prior"); }

const std::vector<NamedPrior>& BuiltInPriors() {
  // Built once, on the first call. Going through ParseWeights gives the presets the same scaling
  // to a sum of 1 as the user's weights.
  static const std::vector<NamedPrior> presets = {
      {"uniform", ParseWeights("1,1,1,1,1,1", "uniform")},
      {"hall", ParseWeights("72,21,2,3,1,1", "hall")},
      {"halves", ParseWeights("1,1,1,1,1,1", "halves")},
  };
  return presets;
}

std::vector<NamedPrior> ParsePriorFile(std::string_view text) {
  std::vector<NamedPrior> presets;
  // The counter also advances over blank and comment lines, so the reported number is the one an
  // editor shows.
  for (int line = 1; !text.empty(); ++line) {
    const auto end = text.find('\n');
    std::string_view row = text.substr(0, end);
    // A last line without a line feed takes all the remaining text, which ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Cuts at the first # anywhere in the row, so a name cannot contain one.
    if (const auto hash = row.find('#'); hash != std::string_view::npos) row = row.substr(0, hash);
    row = Trimmed(row);
    if (row.empty()) continue;
    const std::string where = fmt::format("{} 行目", line);
    std::size_t gap = 0;
    while (gap < row.size() && !IsBlank(row[gap])) ++gap;
    // The name ends at the first blank. A row with a name alone leaves the weights empty and is
    // rejected.
    const std::string_view name = row.substr(0, gap), weights = Trimmed(row.substr(gap));
    if (weights.empty()) throw std::invalid_argument(where + ": 「名前 w1,w2,w3,w4,w5,w6」の形ではありません");
    // A name must be new in both lists. Otherwise FindPrior, which looks through the built-in ones
    // first, would hide the user's entry.
    const auto taken = [&](const NamedPrior& p) { return p.name == name; };
    if (std::any_of(BuiltInPriors().begin(), BuiltInPriors().end(), taken) ||
        std::any_of(presets.begin(), presets.end(), taken)) {
      throw std::invalid_argument(fmt::format("{}: 名前 {} はすでにあります", where, name));
    }
    // The line label goes along as `what`, so a bad weight is reported with its line.
    presets.push_back({std::string(name), ParseWeights(weights, where)});
  }
  return presets;
}

NamedPrior FindPrior(std::string_view name, const std::vector<NamedPrior>& user) {
  for (const auto* list : {&BuiltInPriors(), &user}) {
    for (const NamedPrior& p : *list) {
      if (p.name == name) return p;
    }
  }
  // Reached only when nothing matched exactly, case included. The message lists the names of both
  // lists to choose from.
  std::string known;
  for (const auto* list : {&BuiltInPriors(), &user}) {
    for (const NamedPrior& p : *list) known += (known.empty() ? "" : ", ") + p.name;
  }
  throw std::invalid_argument(fmt::format("事前確率 {} はありません（あるもの: {}）", name, known));
}

// The payout averaged over the settings, for weights that sum to 1: half each on payouts 0.95 and
// 1.05 gives 1.00.
double ExpectedPayout(const GuessModel& m, const std::array<double, kGuessSettings>& p) {
  double sum = 0;
  for (std::size_t s = 0; s < kGuessSettings; ++s) sum += p[s] * m.settings[s].payout;
  return sum;
}

SettingSummary SummariseSettings(const std::array<double, kGuessSettings>& p) {
  SettingSummary s;
  // The mean counts settings from 1, and settings 1 to 3 are low, 4 to 6 high. Equal shares of 1/6
  // give a mean of 3.5 and 0.5 on either side.
  for (int k = 0; k < kGuessSettings; ++k) {
    const double v = p[static_cast<std::size_t>(k)];
    s.meanSetting += (k + 1) * v;
    (k < kGuessSettings / 2 ? s.low : s.high) += v;
  }
  return s;
}

GuessModel SimulateGuessModel(const Engine& loaded, std::uint32_t seed, std::int64_t sampleGames,
                              std::size_t threads, const std::function<void(double done)>& progress) {
  // The history's games after the counts' (1.25 times as many): one line from 0 to 1.
  constexpr double kCountsShare = 1 / 2.25;
  // Read only for progress, so relaxed ordering is enough. The figures of the model do not pass
  // through it.
  std::atomic<std::int64_t> played{0};
  GuessModel model;
  model.seed = seed;
  model.sampleGames = sampleGames;
  model.tableSums = FingerprintTables(loaded.tables);
  // Every setting has a seed of its own and writes only its own entry of the model, so the threads
  // need no lock and their number does not change the counts.
  const auto seeds = CopySeeds(seed, kGuessSettings);
  ForEachOnThreads(
      kGuessSettings, threads,
      [&](std::size_t s) {
        Engine m = StartMachine(loaded, static_cast<int>(s), seeds[s]);
        // Games beyond the last full base visit are not played, and the progress divisor below
        // leaves them out as well.
        const std::int64_t visits = sampleGames / kGuessBaseVisit;
        // This order fixes the meaning of indices 0, 1 and 2 in the rates, the covariances and the
        // cache.
        constexpr int kSlots[kSimCounts] = {cfgFullMissCount, cfgBigCount, cfgRegCount};
        std::vector<std::array<std::int64_t, kSimCounts>> counts(static_cast<std::size_t>(visits));
        RepeatGameCounter repeats{&m};
        // The counters already hold the burn-in, so the figures below are taken as differences
        // from here.
        const std::int64_t games0 = m.lngCfg[cfgGames], in0 = m.lngCfg[cfgCoinsIn], out0 = m.lngCfg[cfgCoinsOut];
        for (auto& c : counts) {
          // Holds the counter values at the start of the visit for now. After the games the same
          // cell is overwritten with the difference.
          for (int i = 0; i < kSimCounts; ++i) c[static_cast<std::size_t>(i)] = m.lngCfg[kSlots[i]];
          PlayGamesFast(m, repeats, GameCount::Games(kGuessBaseVisit));
          played.fetch_add(kGuessBaseVisit, std::memory_order_relaxed);
          for (int i = 0; i < kSimCounts; ++i) c[static_cast<std::size_t>(i)] = m.lngCfg[kSlots[i]] - c[static_cast<std::size_t>(i)];
        }
        SettingBonusModel& out = model.settings[s];
        // The games of this setting alone. It hides the atomic progress counter of the same name,
        // which is updated above.
        const double played = static_cast<double>(m.lngCfg[cfgGames] - games0);
        out.repeatShare = static_cast<double>(repeats.repeats) / played;
        out.payout = static_cast<double>(m.lngCfg[cfgCoinsOut] - out0) / static_cast<double>(m.lngCfg[cfgCoinsIn] - in0);
        for (const auto& c : counts) {
          for (std::size_t i = 0; i < kSimCounts; ++i) out.rate[i] += static_cast<double>(c[i]);
        }
        for (auto& r : out.rate) r /= played;
        // Step k joins 2^k neighbouring base visits into one longer visit. With 100 visits, k = 3
        // gives 12 blocks of 8, and the last 4 visits are left out. Measuring each length
        // separately catches scatter that does not grow in proportion to the games.
        for (int k = 0; k < kGuessLadder; ++k) {
          const std::size_t per = std::size_t{1} << k;
          const std::size_t n = counts.size() / per;
          const double len = static_cast<double>(kGuessBaseVisit) * static_cast<double>(per);
          CountCovariance& cov = out.spread[static_cast<std::size_t>(k)];
          for (std::size_t i = 0; i < n; ++i) {
            std::array<double, kSimCounts> d{};
            for (std::size_t j = 0; j < per; ++j) {
              for (std::size_t q = 0; q < kSimCounts; ++q) d[q] += static_cast<double>(counts[i * per + j][q]);
            }
            // Deviations are taken from the long-run rate of all the visits, not from the mean of
            // the blocks at this length.
            for (std::size_t q = 0; q < kSimCounts; ++q) d[q] -= out.rate[q] * len;
            for (int a = 0; a < kSimCounts; ++a) {
              // Each pair is added once, with b starting at a, because CovAt maps (a, b) and (b,
              // a) to the same cell.
              for (int b = a; b < kSimCounts; ++b) cov[CovAt(a, b)] += d[static_cast<std::size_t>(a)] * d[static_cast<std::size_t>(b)];
            }
          }
          // Dividing by the block length as well makes this a covariance per game, so users
          // multiply it by the games of their visit. A single block divides by 1 instead of 0.
          for (auto& v : cov) v /= static_cast<double>(n > 1 ? n - 1 : 1) * len;
        }
      },
      progress ? std::function<void()>([&] {
        progress(kCountsShare * static_cast<double>(played.load(std::memory_order_relaxed)) /
                 static_cast<double>(sampleGames / kGuessBaseVisit * kGuessBaseVisit * kGuessSettings));
      })
               : std::function<void()>());
  // Runs after the counts are complete and fills the rest of the progress line: halfway through,
  // it shows 0.444 + 0.278 = 0.722.
  SimulateHistoryModel(model, loaded, seed, sampleGames, threads,
                       progress ? std::function<void(double)>([&](double d) {
                         progress(kCountsShare + (1 - kCountsShare) * d);
                       })
                                : std::function<void(double)>());
  return model;
}

std::string GuessModelText(const GuessModel& m) {
  // ParseGuessModel reads the fields in exactly this order, so a change here needs the same change
  // there and a new format number.
  std::string t = fmt::format("{}\nformat {}\nseed {}\nsample {}\nburnin {}\nvisit {}\n", kCacheHead,
                              kGuessCacheFormat, m.seed, m.sampleGames, kGuessBurnIn, kGuessBaseVisit);
  t += TableSumLines(m.tableSums);
  for (int s = 0; s < kGuessSettings; ++s) {
    const SettingBonusModel& b = m.settings[static_cast<std::size_t>(s)];
    // The plain {} writes a double in the shortest form that reads back to the same value, so the
    // cache loses no precision.
    t += fmt::format("setting {} {} {} {} {} {}\n", s + 1, b.repeatShare, b.rate[0], b.rate[1], b.rate[2], b.payout);
    for (std::size_t k = 0; k < kGuessLadder; ++k) {
      t += fmt::format("spread {} {} {}\n", s + 1, kGuessBaseVisit << k, fmt::join(b.spread[k], " "));
    }
  }
  t += HistoryModelText(m);
  return WithChecksum(t + "end\n");
}

namespace {

// Why a model's figures are none a simulation gives, or nullopt.
std::optional<std::string> OutOfRange(const GuessModel& m) {
  // The tests that use this are written as negated ranges, so NaN, which fails every comparison,
  // is reported too.
  const auto bad = [](int s, const char* what, double v) {
    return fmt::format("設定{}の{}が {} です", s + 1, what, v);
  };
  for (int s = 0; s < kGuessSettings; ++s) {
    const SettingBonusModel& b = m.settings[static_cast<std::size_t>(s)];
    // A share of the games: a number from 0 to 1.
    if (!(b.repeatShare >= 0 && b.repeatShare < 1)) return bad(s, "1G連の割合", b.repeatShare);
    // Coins out per coin in: no machine pays back fifteen times what it took.
    if (!(b.payout >= 0 && b.payout <= 15)) return bad(s, "機械割", b.payout);
    static constexpr const char* kRates[kSimCounts] = {"完全ハズレの率", "BIG の率", "REG の率"};
    for (int i = 0; i < kSimCounts; ++i) {
      const double r = b.rate[static_cast<std::size_t>(i)];
      if (!(r >= 0 && r <= 1)) return bad(s, kRates[i], r);
    }
    for (const CountCovariance& c : b.spread) {
      for (int i = 0; i < kSimCounts; ++i) {
        const double v = c[CovAt(i, i)];
        if (!(v >= 0 && std::isfinite(v))) return bad(s, "分散", v);
      }
      for (int i = 0; i < kSimCounts; ++i) {
        for (int j = i + 1; j < kSimCounts; ++j) {
          // Never wider than its two variances allow, but for rounding.
          const double v = c[CovAt(i, j)], limit = std::sqrt(c[CovAt(i, i)] * c[CovAt(j, j)]);
          if (!(std::abs(v) <= limit * (1 + 1e-9) + 1e-300)) return bad(s, "共分散", v);
        }
      }
    }
  }
  // The longest measured visit is the base visit times 2^(kGuessLadder - 1), and a smaller sample
  // would not hold even one of them.
  if (m.sampleGames < kGuessBaseVisit << (kGuessLadder - 1)) return fmt::format("ゲーム数 {} が少なすぎます", m.sampleGames);
  return std::nullopt;
}

}  // namespace

std::optional<GuessModel> ParseGuessModel(std::string_view text, std::string* why) {
  const auto fail = [why](std::string reason) -> std::optional<GuessModel> {
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  const auto nl = text.find('\n');
  if (nl == std::string_view::npos || text.substr(0, nl) != kCacheHead) return fail("VarnokSIM の表ではありません");
  CacheFields f(text.substr(nl + 1));
  GuessModel m;
  std::int64_t format = 0, burnIn = 0, visit = 0;
  // The format is read ahead of the checksum, so a cache of another format is reported as such and
  // not as damaged.
  if (!(f.Word("format") && f.Number(format))) return fail("壊れています（版がありません）");
  if (format != kGuessCacheFormat) return fail(fmt::format("別の版（{}）のものです", format));
  // The checksum first: a bit flipped anywhere is damage, whatever it turned into.
  constexpr std::string_view kSumKey = "checksum ";
  // The key, 16 hexadecimal digits and the line feed.
  constexpr std::size_t kSumLine = kSumKey.size() + 16 + 1;
  const std::size_t last = text.size() >= kSumLine ? text.size() - kSumLine : 0;
  const std::string_view sumLine = text.substr(last);
  std::uint64_t sum = 0;
  const auto [sumEnd, sumEc] = std::from_chars(sumLine.data() + kSumKey.size(), sumLine.data() + sumLine.size(), sum, 16);
  // The sum has to be the last line, start right after a line feed and consist of digits up to its
  // end. It covers all the text before that line, the heading and `end` included.
  if (sumLine.size() != kSumLine || last == 0 || sumLine.substr(0, kSumKey.size()) != kSumKey || text[last - 1] != '\n' ||
      sumLine.back() != '\n' || sumEc != std::errc() || sumEnd != sumLine.data() + kSumLine - 1 ||
      TextHash(text.substr(0, last)) != sum) {
    return fail("壊れています（チェックサムが合いません）");
  }
  const auto damaged = [&] { return fail("壊れています（読めない値があります）"); };
  if (!(f.Word("seed") && f.Number(m.seed) && f.Word("sample") && f.Number(m.sampleGames) && f.Word("burnin") &&
        f.Number(burnIn) && f.Word("visit") && f.Number(visit))) {
    return damaged();
  }
  // The rates and spreads depend on both lengths, so an intact cache made with other values is
  // refused rather than mixed with the current ones.
  if (burnIn != kGuessBurnIn || visit != kGuessBaseVisit) return fail("別の作り方（助走・来店の長さ）のものです");
  if (!f.TableSums(m.tableSums)) return damaged();
  for (int s = 0; s < kGuessSettings; ++s) {
    SettingBonusModel& b = m.settings[static_cast<std::size_t>(s)];
    int n = 0;
    // The setting number in the text must match the loop, so missing, repeated or reordered blocks
    // count as damage.
    if (!(f.Word("setting") && f.Number(n) && n == s + 1 && f.Number(b.repeatShare) && f.Number(b.rate[0]) &&
          f.Number(b.rate[1]) && f.Number(b.rate[2]) && f.Number(b.payout))) {
      return damaged();
    }
    for (std::size_t k = 0; k < kGuessLadder; ++k) {
      std::int64_t len = 0;
      if (!(f.Word("spread") && f.Number(n) && n == s + 1 && f.Number(len) && len == (kGuessBaseVisit << k))) {
        return damaged();
      }
      for (auto& v : b.spread[k]) {
        if (!f.Number(v)) return damaged();
      }
    }
  }
  // The history part stands between the last spread line and `end`, as GuessModelText writes it,
  // and gives its own reason on failure.
  if (std::string reason; !ReadHistoryModel(f.in(), m, &reason)) return fail(reason);
  if (!f.Word("end")) return damaged();
  // The checksum shows only that the text is unchanged, not that its figures make sense, so they
  // are tested last.
  if (const auto range = OutOfRange(m)) return fail("値が範囲外です（" + *range + "）");
  return m;
}

GuessCacheRead ReadGuessCache(const std::string& path, const ReleaseTables& tables, std::uint32_t seed,
                              std::int64_t sample) {
  return ReadModelCache<GuessModel>(
      path, tables, [](std::string_view text, std::string* why) { return ParseGuessModel(text, why); },
      [&](const GuessModel& m) -> std::optional<std::string> {
        // A readable model still counts as unfit when it came from another seed or sample size,
        // and the reason names the values it was made with.
        if (m.seed == seed && m.sampleGames == sample) return std::nullopt;
        return fmt::format("種 {}・設定ごと {} G で作られています", m.seed, m.sampleGames);
      });
}

void WriteGuessCache(const std::string& path, const GuessModel& m) { WriteRegularFileAtomically(path, GuessModelText(m)); }

const char* GuessTermName(GuessTerm t) {
  // Indexed by the value of the enum, so the order has to follow GuessTerm. The keys in the next
  // function depend on it in the same way.
  static constexpr const char* kNames[] = {"完全ハズレ", "チェリー", "松", "BIG", "REG"};
  return kNames[static_cast<int>(t)];
}

const char* GuessTermKey(GuessTerm t) {
  static constexpr const char* kKeys[] = {"fullmiss", "cherry", "matsu", "big", "reg"};
  return kKeys[static_cast<int>(t)];
}

// Takes, for each setting, the count that lies furthest from its expectation, then the setting
// where that distance is smallest. It warns only if even this nearest setting is too far off, so
// an observation that fits one setting well raises nothing.
std::optional<std::string> FarFromModel(const GuessModel& m, const GuessObservation& o) {
  if (o.games <= 0) return std::nullopt;
  const double games = static_cast<double>(o.games);
  const std::pair<GuessTerm, const std::optional<std::int64_t>*> counts[kSimCounts] = {
      {GuessTerm::FullMiss, &o.fullMiss}, {GuessTerm::Big, &o.big}, {GuessTerm::Reg, &o.reg}};
  struct Worst {
    double sigmas = 0, mean = 0;
    int count = -1;
  };
  std::optional<Worst> nearest;
  int nearestSetting = 0;
  for (int s = 0; s < kGuessSettings; ++s) {
    const SettingBonusModel& b = m.settings[static_cast<std::size_t>(s)];
    // The first three entries are the variances, which is why the count's index can be used on it
    // directly below.
    const CountCovariance cov = AtLength(b.spread, games);
    Worst w;
    for (int i = 0; i < kSimCounts; ++i) {
      if (!*counts[i].second) continue;
      const auto iu = static_cast<std::size_t>(i);
      const double mean = games * b.rate[iu];
      // Never narrower than a count of one: a rare bonus seen once is no alarm.
      const double sd = std::sqrt(std::max({cov[iu] * games, mean, 1.0}));
      // With an expected 0.2 and one seen, the floor of 1 on the deviation gives 0.8 sigmas; the
      // plain square root of 0.2 would give about 1.8.
      const double z = std::abs(static_cast<double>(**counts[i].second) - mean) / sd;
      if (z > w.sigmas) w = {z, mean, i};
    }
    // On a tie the lower setting stays.
    if (!nearest || w.sigmas < nearest->sigmas) {
      nearest = w;
      nearestSetting = s;
    }
  }
  // The count index is still -1 when no count was given or every one equals its expectation, and
  // must not be used as an index then.
  if (!nearest || nearest->count < 0 || !(nearest->sigmas > kGuessFarSigmas)) return std::nullopt;
  const auto& [term, value] = counts[nearest->count];
  return fmt::format(
      "{} {} 回（{} G）は、いちばん近い設定{}の見込み {:.1f} 回からも標準偏差の {:.0f} 倍離れています。"
      "表のシミュレーションが扱う範囲の外なので、確率は当てになりません",
      GuessTermName(term), **value, o.games, nearestSetting + 1, nearest->mean, nearest->sigmas);
}

GuessResult Guess(const GuessModel& m, const GuessObservation& o, const std::array<double, kGuessSettings>& prior) {
  GuessResult res;
  res.prior = prior;
  const double games = static_cast<double>(o.games);
  // Starts at 0, so a count that was not given adds the same to every setting and drops out of the
  // ratios.
  std::array<std::array<double, kGuessTerms>, kGuessSettings> ll{};
  for (int s = 0; s < kGuessSettings; ++s) {
    const SettingBonusModel& b = m.settings[static_cast<std::size_t>(s)];
    auto& t = ll[static_cast<std::size_t>(s)];
    // The roles: one multinomial draw per game that drew a role, written as
    // a chain of binomials so that each count has a term of its own.
    const double seen = static_cast<double>(o.fullMiss.value_or(0) + o.cherry.value_or(0) + o.matsu.value_or(0));
    // Games of a 1G連 draw no role and are taken out: 1000 games with a share of 0.1 leave 900. If
    // 910 roles were counted, n is raised to 910, since a binomial cannot hold more hits than
    // draws.
    double n = std::max(games * (1 - b.repeatShare), seen);
    res.roleGames[static_cast<std::size_t>(s)] = n;
    double mass = 1;
    const std::pair<GuessTerm, const std::optional<std::int64_t>*> roles[] = {
        {GuessTerm::FullMiss, &o.fullMiss}, {GuessTerm::Cherry, &o.cherry}, {GuessTerm::Matsu, &o.matsu}};
    // Only the first weight depends on the setting. The other two terms can still differ between
    // settings, through the draws and the probability that remain.
    const double weights[] = {static_cast<double>(WeightsForSetting(s).fullMiss), static_cast<double>(kCherryWeight),
                              static_cast<double>(kMatsuWeight)};
    for (int r = 0; r < 3; ++r) {
      if (!*roles[r].second) continue;
      const double p = weights[r] / static_cast<double>(kLotteryRange);
      const double k = static_cast<double>(**roles[r].second);
      // With 完全ハズレ at 0.5 and the next role at 0.1, that role has 0.1 / 0.5 = 0.2 of the draws
      // left over. A role not given leaves n and mass alone, so it stays part of the remainder.
      t[static_cast<std::size_t>(roles[r].first)] = LogBinomial(k, n, p / mass);
      n -= k;
      mass -= p;
    }
    // The bonuses: BIG given 完全ハズレ, REG given both, each negative
    // binomial with the mean and variance that the simulated covariance of
    // the three counts gives them (Poisson where that is no wider).
    if (o.games > 0) {
      std::array<double, kSimCounts> mean{};
      for (std::size_t i = 0; i < kSimCounts; ++i) mean[i] = games * b.rate[i];
      CountCovariance cov = AtLength(b.spread, games);
      for (auto& v : cov) v *= games;
      std::vector<std::pair<int, double>> given;
      // Used here only to shift the expected bonuses. Its own likelihood is already in the role
      // chain and is not counted again.
      if (o.fullMiss) given.emplace_back(0, static_cast<double>(*o.fullMiss));
      const std::pair<GuessTerm, const std::optional<std::int64_t>*> bonuses[] = {{GuessTerm::Big, &o.big},
                                                                                  {GuessTerm::Reg, &o.reg}};
      for (int i = 0; i < 2; ++i) {
        if (!*bonuses[i].second) continue;
        const double k = static_cast<double>(**bonuses[i].second);
        const auto [mu, var] = Conditional(1 + i, given, mean, cov);
        // The linear adjustment can push the mean below 0 for an unusual count, so both figures
        // get a small positive floor.
        t[static_cast<std::size_t>(bonuses[i].first)] = LogCount(k, std::max(mu, 1e-3), std::max(var, 1e-9));
        // BIG joins the given counts only after its own term is done, so REG is judged with BIG
        // known and their correlation is not counted twice.
        given.emplace_back(1 + i, k);
      }
    }
  }
  double best = -std::numeric_limits<double>::infinity();
  for (int s = 0; s < kGuessSettings; ++s) {
    const auto su = static_cast<std::size_t>(s);
    double sum = 0;
    for (int k = 0; k < kGuessTerms; ++k) {
      // Everything is relative to setting 1, whose own row is therefore 0.
      res.termLogRatio[su][static_cast<std::size_t>(k)] = ll[su][static_cast<std::size_t>(k)] - ll[0][static_cast<std::size_t>(k)];
      sum += res.termLogRatio[su][static_cast<std::size_t>(k)];
    }
    res.logRatio[su] = sum;
    // Settings that the prior excludes must not set the reference. If one of them fitted far
    // better, the exponentials of all the allowed settings could shrink to 0.
    if (prior[su] > 0) best = std::max(best, sum);
    // Terms at or below this are treated as no evidence, so `strongest` keeps its initial value
    // when nothing separates a setting from setting 1.
    double top = 1e-12;
    for (int k = 0; k < kGuessTerms; ++k) {
      const double a = std::abs(res.termLogRatio[su][static_cast<std::size_t>(k)]);
      if (a > top) {
        top = a;
        res.strongest[su] = static_cast<GuessTerm>(k);
      }
    }
  }
  res.posterior = PosteriorOf(prior, res.logRatio, best);
  return res;
}

// `best` has to be the largest ratio among the settings with a positive prior. Equal priors on two
// settings with ratios 0 and log 3 give 0.25 and 0.75.
std::array<double, kGuessSettings> PosteriorOf(const std::array<double, kGuessSettings>& prior,
                                               const std::array<double, kGuessSettings>& logRatio, double best) {
  std::array<double, kGuessSettings> posterior{};
  double total = 0;
  for (std::size_t s = 0; s < kGuessSettings; ++s) {
    // With `best` taken off, the largest exponential is exactly 1 and cannot overflow. The
    // excluded settings are skipped because 0 times an infinite exponential would be NaN.
    posterior[s] = prior[s] > 0 ? prior[s] * std::exp(logRatio[s] - best) : 0;
    total += posterior[s];
  }
  for (auto& p : posterior) p /= total;
  return posterior;
}

// Scores the bonuses for one setting, with s counted from 0, as Guess does but without 完全ハズレ as a
// known count. Counts not given add nothing.
double BonusLogLikelihood(const GuessModel& m, int s, double games, std::optional<std::int64_t> big,
                          std::optional<std::int64_t> reg) {
  if (games <= 0) return 0;
  const SettingBonusModel& b = m.settings[static_cast<std::size_t>(s)];
  std::array<double, kSimCounts> mean{};
  for (std::size_t i = 0; i < kSimCounts; ++i) mean[i] = games * b.rate[i];
  CountCovariance cov = AtLength(b.spread, games);
  for (auto& v : cov) v *= games;
  std::vector<std::pair<int, double>> given;
  double ll = 0;
  const std::optional<std::int64_t>* counts[] = {&big, &reg};
  for (int i = 0; i < 2; ++i) {
    if (!*counts[i]) continue;
    const double k = static_cast<double>(**counts[i]);
    const auto [mu, var] = Conditional(1 + i, given, mean, cov);
    ll += LogCount(k, std::max(mu, 1e-3), std::max(var, 1e-9));
    // REG is then scored given BIG, so the sum is the joint likelihood of the two.
    given.emplace_back(1 + i, k);
  }
  return ll;
}

CalibrationResult Calibrate(const GuessModel& m, const Engine& loaded, std::int64_t visits, std::int64_t games,
                            std::uint32_t seed, std::size_t threads,
                            const std::function<void(double done)>& progress) {
  // Equal priors let the calibration show what the counts alone can tell.
  std::array<double, kGuessSettings> uniform;
  uniform.fill(1.0 / kGuessSettings);
  return SummariseCalibration(GuessVisits(m, loaded, visits, games, seed, threads, progress, uniform), visits, games,
                              seed);
}

void DrawVisits(const Engine& loaded, std::int64_t visits, std::uint32_t seed, std::uint32_t firstSeed,
                std::size_t threads, const std::function<void(double done)>& progress,
                const std::function<void(Engine& e)>& begin, const VisitPlayer& visit) {
  constexpr std::int64_t kRuns = kGuessVisitRuns;
  // The tasks use the seeds from `firstSeed` on. GuessVisits passes kGuessSettings, which steps
  // over as many leading seeds as SimulateGuessModel takes.
  const auto seeds = CopySeeds(seed, firstSeed + static_cast<std::uint32_t>(kGuessSettings * kRuns));
  std::atomic<std::int64_t> done{0};
  ForEachOnThreads(
      kGuessSettings * kRuns, threads,
      [&](std::size_t task) {
        // Tasks are numbered setting by setting, with kRuns runs for each.
        const auto s = static_cast<int>(task / kRuns);
        const auto run = static_cast<std::int64_t>(task % kRuns);
        std::int64_t first = 0;
        // Adds up the visits of the earlier runs, so every visit of a setting has its own index.
        // After two runs of 3 visits, the third starts at 6.
        for (std::int64_t k = 0; k < run; ++k) first += ShareOf(visits, kRuns, k);
        Engine e = StartMachine(loaded, s, seeds[firstSeed + task]);
        if (begin) begin(e);
        // The visits of a run follow each other on one machine, so each starts in the state that
        // the one before it left.
        for (std::int64_t v = 0; v < ShareOf(visits, kRuns, run); ++v) {
          visit(e, s, static_cast<std::size_t>(first + v));
          done.fetch_add(1, std::memory_order_relaxed);
        }
      },
      progress ? std::function<void()>([&] {
        progress(static_cast<double>(done.load(std::memory_order_relaxed)) /
                 static_cast<double>(visits * kGuessSettings));
      })
               : std::function<void()>());
}

VisitGuesses GuessVisits(const GuessModel& m, const Engine& loaded, std::int64_t visits, std::int64_t games,
                         std::uint32_t seed, std::size_t threads, const std::function<void(double done)>& progress,
                         const std::array<double, kGuessSettings>& prior) {
  // posteriors[s][v]: the guess for visit v of true setting s.
  VisitGuesses posteriors(kGuessSettings);
  // Sized before the threads start. Each visit then writes only its own element, and no vector
  // grows under another thread.
  for (auto& p : posteriors) p.resize(static_cast<std::size_t>(visits));
  NoYield none;
  DrawVisits(loaded, visits, seed, kGuessSettings, threads, progress, {}, [&](Engine& e, int s, std::size_t at) {
    // A copy, because the counters in the engine run on during the games.
    const Record before = e.lngCfg;
    PlayGamesFast(e, none, GameCount::Games(games));
    posteriors[static_cast<std::size_t>(s)][at] = Guess(m, ObservedBetween(before, e.lngCfg), prior).posterior;
  });
  return posteriors;
}

CalibrationResult SummariseCalibration(const VisitGuesses& posteriors,
                                       std::int64_t visits, std::int64_t games, std::uint32_t seed) {
  CalibrationResult c;
  c.visits = visits;
  c.games = games;
  c.seed = seed;
  double bits = 0;
  for (int truth = 0; truth < kGuessSettings; ++truth) {
    double sumTrue = 0, top = 0;
    for (const auto& p : posteriors[static_cast<std::size_t>(truth)]) {
      for (int s = 0; s < kGuessSettings; ++s) {
        const double q = p[static_cast<std::size_t>(s)];
        // A probability of 0.37 falls in bin 3. Exactly 1 would give 10 and is put in the last
        // bin. One visit adds an entry for each setting, not just for the true one.
        CalibrationBin& bin = c.bins[static_cast<std::size_t>(std::min(9, static_cast<int>(q * 10)))];
        ++bin.count;
        bin.predicted += q;
        bin.hits += s == truth ? 1 : 0;
      }
      const double pt = p[static_cast<std::size_t>(truth)];
      sumTrue += pt;
      // Bits gained over an equal guess: 1/6 on the truth gives 0 and certainty gives log2 6 =
      // 2.585. The floor keeps a truth at probability 0 from making the sum infinite.
      bits += std::log2(std::max(pt, 1e-300) * kGuessSettings);
      // On a tie max_element returns the first, so the lower setting counts as the top guess.
      top += std::max_element(p.begin(), p.end()) - p.begin() == truth ? 1 : 0;
    }
    c.meanTruePosterior[static_cast<std::size_t>(truth)] = sumTrue / static_cast<double>(visits);
    c.topIsTrue[static_cast<std::size_t>(truth)] = top / static_cast<double>(visits);
  }
  for (auto& b : c.bins) {
    // Turns the sum into a mean to compare with hits / count, while `hits` stays a plain count. An
    // empty bin stays at 0.
    if (b.count > 0) b.predicted /= static_cast<double>(b.count);
  }
  c.bitsGained = bits / static_cast<double>(visits * kGuessSettings);
  return c;
}

}  // namespace varnok
