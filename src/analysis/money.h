// Money in the player's terms: per unit (a take-over, or a normal run of
// one machine) the 差枚, the coins bought (how deep the running 差枚 went
// below its start) and the games with the bonus games, summed exactly; and
// from them 期待差枚, 期待値 in 円 at a lending and exchange rate, cash or
// saved coins, and 時給 at a pace. Every output that speaks 円 takes its
// figures from here.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/analysis_stats.h"

namespace varnok {

// Sums over units of the three figures and of their products, exactly, so
// that merging copies in any order gives the same bits; and the coins
// bought of each unit as a per-value histogram (its percentiles are exact).
struct MoneySums {
  std::int64_t units = 0;
  std::int64_t diff = 0, bought = 0, games = 0;
  __int128 diffDiff = 0, boughtBought = 0, gamesGames = 0;
  __int128 diffBought = 0, diffGames = 0, boughtGames = 0;
  DiffHistogram boughtHistogram;
  // The units that saw a release, and the sum of their games up to it.
  std::int64_t released = 0, releaseGames = 0;

  void Add(std::int64_t unitDiff, std::int64_t unitBought, std::int64_t unitGames);
  // A unit's first release came at its game `games` (counted from 1).
  void AddRelease(std::int64_t games) {
    ++released;
    releaseGames += games;
  }
  void Merge(const MoneySums& other);
  bool operator==(const MoneySums&) const = default;
};

// The rates a player's money is figured at.
struct MoneyRates {
  static constexpr double kDefaultLend = 50;   // coins for 1,000 円: 20 円 a coin
  static constexpr double kDefaultPace = 750;  // games an hour, bonus games included
  double lend = kDefaultLend;
  std::optional<double> exchange;  // coins per 100 円; none: the lending rate (等価)
  bool cash = false;               // coins beyond what the machine paid are bought
  double pace = kDefaultPace;

  double LendPrice() const { return 1000.0 / lend; }  // 円 a coin lent
  double ExchangeCoins() const { return exchange ? *exchange : lend / 10; }
  double ExchangeValue() const { return 100.0 / ExchangeCoins(); }  // 円 a coin exchanged
  // What a coin bought costs beyond its exchange value; 0 with saved coins.
  double BoughtCost() const { return cash ? LendPrice() - ExchangeValue() : 0.0; }
};

// A mean with its 95 % interval (Student's t; none below two units).
struct Estimate {
  std::optional<double> mean, low, high;
  std::int64_t units = 0;
};

// 期待差枚: the mean 差枚 a unit.
Estimate DiffPerUnit(const MoneySums& s);
// The mean coins bought and the mean games (bonus games included) a unit.
Estimate BoughtPerUnit(const MoneySums& s);
Estimate GamesPerUnit(const MoneySums& s);
// The mean games to the first release over the units that saw one.
std::optional<double> GamesToRelease(const MoneySums& s);
// 期待値 in 円 a unit: E[差枚] × exchange value − E[coins bought] × the
// bought coin's extra cost (cash only).
Estimate YenPerUnit(const MoneySums& s, const MoneyRates& r);
// 時給: 期待値 in 円 an hour at r.pace games an hour (a ratio of means; its
// interval by the delta method, as OUT/IN's).
Estimate YenPerHour(const MoneySums& s, const MoneyRates& r);
// The difference a − b of two independent estimates, with its interval from
// the two standard errors (normal approximation of Welch's).
Estimate Difference(const Estimate& a, const Estimate& b);
// Σ w[i]·e[i] of independent estimates with the weights taken as fixed,
// its interval from their standard errors (normal approximation); no mean
// while an estimate of a weight above 0 has none.
Estimate WeightedSum(const std::vector<Estimate>& e, const std::vector<double>& w);

}  // namespace varnok
