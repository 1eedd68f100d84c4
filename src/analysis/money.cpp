/*
 * Turns exact integer sums over units into means with 95 % intervals. Each estimate is a choice of
 * weights for diff, bought and games, put through one of two closed formulas: a plain mean, or a
 * ratio to games. Since squares and cross products are summed too, a 円 figure at new rates needs
 * no second pass over the units. Finished estimates can then be combined through the standard
 * errors recovered from their intervals.
 */
#include "analysis/money.h"

#include <cmath>

namespace varnok {

void MoneySums::Add(std::int64_t d, std::int64_t b, std::int64_t g) {
  ++units;
  diff += d;
  bought += b;
  games += g;
  // The cast comes before the multiplication, so the product is formed in 128 bits and cannot
  // overflow 64.
  diffDiff += static_cast<__int128>(d) * d;
  boughtBought += static_cast<__int128>(b) * b;
  gamesGames += static_cast<__int128>(g) * g;
  diffBought += static_cast<__int128>(d) * b;
  diffGames += static_cast<__int128>(d) * g;
  boughtGames += static_cast<__int128>(b) * g;
  boughtHistogram.Add(b);
}

void MoneySums::Merge(const MoneySums& o) {
  units += o.units;
  diff += o.diff;
  bought += o.bought;
  games += o.games;
  diffDiff += o.diffDiff;
  boughtBought += o.boughtBought;
  gamesGames += o.gamesGames;
  diffBought += o.diffBought;
  diffGames += o.diffGames;
  boughtGames += o.boughtGames;
  boughtHistogram.Merge(o.boughtHistogram);
  released += o.released;
  releaseGames += o.releaseGames;
}

namespace {

using Wide = long double;

Wide W(__int128 v) { return static_cast<Wide>(v); }

// The unit figure a·差枚 + b·bought + c·games: its sum and its sum of squares.
struct Linear {
  Wide a = 0, b = 0, c = 0;
  Wide Sum(const MoneySums& s) const { return a * s.diff + b * s.bought + c * s.games; }
  Wide SumSq(const MoneySums& s) const {
    // The expanded square of a·diff + b·bought + c·games; the factor 2 belongs to the three mixed
    // products.
    return a * a * W(s.diffDiff) + b * b * W(s.boughtBought) + c * c * W(s.gamesGames) +
           2 * a * b * W(s.diffBought) + 2 * a * c * W(s.diffGames) + 2 * b * c * W(s.boughtGames);
  }
};

Estimate MeanOf(const MoneySums& s, const Linear& f) {
  Estimate e;
  e.units = s.units;
  if (s.units == 0) return e;
  const Wide n = static_cast<Wide>(s.units);
  const Wide sum = f.Sum(s);
  const Wide mean = sum / n;
  e.mean = static_cast<double>(mean);
  if (s.units < 2) return e;
  // The sample variance without the single values: units of 10 and 20 have sum 30, mean 15 and
  // squares 500, so (500 − 30·15) / 1 = 50, and the mean's standard error is sqrt(50 / 2) = 5.
  Wide var = (f.SumSq(s) - sum * mean) / (n - 1);
  if (var < 0) var = 0;  // rounding of an exact 0
  const double half = StudentT975(s.units - 1) * static_cast<double>(std::sqrt(var / n));
  e.low = *e.mean - half;
  e.high = *e.mean + half;
  return e;
}

Linear YenOf(const MoneyRates& r) { return {r.ExchangeValue(), -r.BoughtCost(), 0}; }

}  // namespace

Estimate DiffPerUnit(const MoneySums& s) { return MeanOf(s, {1, 0, 0}); }
Estimate BoughtPerUnit(const MoneySums& s) { return MeanOf(s, {0, 1, 0}); }
Estimate GamesPerUnit(const MoneySums& s) { return MeanOf(s, {0, 0, 1}); }
Estimate YenPerUnit(const MoneySums& s, const MoneyRates& r) { return MeanOf(s, YenOf(r)); }

std::optional<double> GamesToRelease(const MoneySums& s) {
  if (s.released == 0) return std::nullopt;
  return static_cast<double>(s.releaseGames) / static_cast<double>(s.released);
}

Estimate YenPerHour(const MoneySums& s, const MoneyRates& r) {
  Estimate e;
  e.units = s.units;
  if (s.units == 0 || s.games <= 0) return e;
  const Linear v = YenOf(r);
  const Wide n = static_cast<Wide>(s.units);
  const Wide games = static_cast<Wide>(s.games);
  const Wide ratio = v.Sum(s) / games;  // 円 a game
  e.mean = static_cast<double>(ratio * r.pace);
  if (s.units < 2) return e;
  // sum (v_i − ratio·g_i)², the residual of the ratio estimator.
  const Linear resid{v.a, v.b, -ratio};
  // With the ratio taken from the same sums, the residuals add up to zero, so their plain sum of
  // squares serves and no mean is subtracted as in MeanOf.
  Wide ss = resid.SumSq(s);
  if (ss < 0) ss = 0;
  const Wide meanGames = games / n;
  const Wide var = ss / (n * (n - 1) * meanGames * meanGames);
  const double half = StudentT975(s.units - 1) * static_cast<double>(std::sqrt(var)) * r.pace;
  e.low = *e.mean - half;
  e.high = *e.mean + half;
  return e;
}

namespace {

// An interval's half-width back to its standard error by its own t.
double StandardError(const Estimate& e) { return (*e.high - *e.low) / 2 / StudentT975(e.units - 1); }

}  // namespace

Estimate Difference(const Estimate& a, const Estimate& b) {
  Estimate d;
  d.units = a.units + b.units;
  if (!a.mean || !b.mean) return d;
  d.mean = *a.mean - *b.mean;
  if (!a.low || !b.low) return d;
  const double sa = StandardError(a), sb = StandardError(b);
  const double half = 1.959963984540054 * std::sqrt(sa * sa + sb * sb);
  d.low = *d.mean - half;
  d.high = *d.mean + half;
  return d;
}

Estimate WeightedSum(const std::vector<Estimate>& e, const std::vector<double>& w) {
  Estimate sum;
  double mean = 0, var = 0;
  bool spread = true;
  for (const Estimate& x : e) sum.units += x.units;
  for (std::size_t i = 0; i < e.size(); ++i) {
    // A weight of 0 is passed over before the mean is looked at, so an empty estimate there does
    // no harm, though its units were counted above.
    if (w[i] == 0) continue;
    if (!e[i].mean) return sum;
    mean += w[i] * *e[i].mean;
    if (!e[i].low) {
      // One term without an interval costs the sum its interval, while the mean is still added up
      // to the end.
      spread = false;
      continue;
    }
    const double s = w[i] * StandardError(e[i]);
    var += s * s;
  }
  sum.mean = mean;
  if (!spread) return sum;
  const double half = 1.959963984540054 * std::sqrt(var);
  sum.low = mean - half;
  sum.high = mean + half;
  return sum;
}

}  // namespace varnok
