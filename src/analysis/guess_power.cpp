/*
 * Turns each true setting's visits into two shares and a mean, dividing sums by the visit count.
 */
#include "analysis/guess_power.h"

namespace varnok {

PowerRow SummarisePower(const VisitGuesses& guesses, std::int64_t games, double level) {
  PowerRow r;
  r.games = games;
  for (std::size_t truth = 0; truth < kGuessSettings; ++truth) {
    const auto& visits = guesses[truth];
    double high = 0, sure = 0, mean = 0;
    for (const auto& p : visits) {
      // Indexes 3 to 5 are 設定4–6; 0.5, 0.25 and 0.25 together reach a level of 0.9, though none
      // does alone.
      high += p[3] + p[4] + p[5] >= level ? 1 : 0;
      sure += p[truth] >= level ? 1 : 0;
      mean += p[truth];
    }
    const auto n = static_cast<double>(visits.size());
    r.highAtLevel[truth] = high / n;
    r.trueAtLevel[truth] = sure / n;
    r.meanTrue[truth] = mean / n;
  }
  return r;
}

}  // namespace varnok
