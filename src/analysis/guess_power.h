// How many games a judgement needs: the calibration's visits guessed with a
// hall's prior, summed up as how often the guess is sure enough.
#pragma once

#include <array>
#include <cstdint>

#include "analysis/guess.h"

namespace varnok {

struct PowerRow {
  std::int64_t games = 0;
  // By true setting: the share of visits putting at least the level on
  // 設定4–6, on the true setting, and the truth's mean posterior.
  std::array<double, kGuessSettings> highAtLevel{}, trueAtLevel{}, meanTrue{};
};

PowerRow SummarisePower(const VisitGuesses& guesses, std::int64_t games, double level);

}  // namespace varnok
