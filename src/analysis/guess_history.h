// 設定判別 from the data counter's 当たり履歴: the gaps and kinds of the last
// paid bonuses, read against a first-order chain of the simulated hits.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/guess.h"

namespace varnok {

// One hit as the counter shows it: the games from the game after the last
// hit to this one's game, this one included (a 1G連 repeat BIG is 1), and
// its kind.
struct HistoryHit {
  std::int64_t gap = 0;
  bool reg = false;
};
struct HitHistory {
  std::vector<HistoryHit> hits;  // oldest first
  bool sinceOpening = false;     // the first gap runs from the day's start
};

// "152B,34R,901B": throws std::invalid_argument naming the position (the
// item's number, 1 first) and what is wrong.
HitHistory ParseHistory(std::string_view text);

// The longest gap the tables allow: twice the deepest release point plus
// the wait for the plain miss that releases (about 3 in 4 games are one, so
// 40 games more has a chance below 10^-25). Twice, because a release that
// finds no stock pays nothing and starts the next cycle: 32,000,000 games a
// setting saw gaps up to 1.2 cycles; two stockless releases in a row are
// taken as never happening.
std::int64_t LongestHistoryGap(const ReleaseTables& tables);
// Why the history cannot have come from these tables, or nullopt.
std::optional<std::string> CheckHistory(const HitHistory& h, const ReleaseTables& tables);

// Plays each setting for the history figures: `sampleGames` games after the
// burn-in (streams CopySeeds(seed, 66)[54 + k], apart from the counts' and
// a calibration's), and the day's first hit of 20,000 openings (a reset
// machine) on [60 + k]. Fills m.historyReach and m.history.
void SimulateHistoryModel(GuessModel& m, const Engine& loaded, std::uint32_t seed, std::int64_t sampleGames,
                          std::size_t threads, const std::function<void(double done)>& progress = {});

// The cache lines of the history figures, and their reader (false with the
// reason in *why when a line is missing or a figure out of range).
std::string HistoryModelText(const GuessModel& m);
bool ReadHistoryModel(std::istream& in, GuessModel& m, std::string* why);

// The guess with a history besides the counts. The history's factor is its
// chain likelihood divided by the count model's likelihood of the BIG and
// REG it holds over the games it spans, so that the counts' factors, which
// already hold those hits, are not counted twice: what it adds is the order
// and the gaps given how many hits there were.
struct HistoryGuessResult {
  GuessResult counts;  // the counts alone
  std::array<double, kGuessSettings> posterior{}, logRatio{};
  // Against 設定1, by hit (oldest first) and the counts' share taken out.
  std::array<std::vector<double>, kGuessSettings> hitLogRatio{};
  std::array<double, kGuessSettings> spanLogRatio{};
  // The strongest observation: a count term, or hit i (>= 0), or the span.
  struct Strongest {
    std::optional<GuessTerm> term;
    int hit = -1;
    bool span = false;
    double logRatio = 0;
  };
  std::array<std::optional<Strongest>, kGuessSettings> strongest{};
};

// The history must pass CheckHistory.
HistoryGuessResult GuessWithHistory(const GuessModel& m, const GuessObservation& o, const HitHistory& h,
                                    const std::array<double, kGuessSettings>& prior);

// Calibration of the history: visits of `hits` hits (after the first, which
// only anchors the gap) from machines of each setting, guessed from the
// visit's counts alone and from counts + history, uniform prior. Streams
// CopySeeds(seed, 120)[66 + k].
struct HistoryCalibration {
  CalibrationResult countsOnly, withHistory;
  double meanGames = 0;  // games a visit spans
};
HistoryCalibration CalibrateHistory(const GuessModel& m, const Engine& loaded, std::int64_t visits, int hits,
                                    std::uint32_t seed, std::size_t threads,
                                    const std::function<void(double done)>& progress);

}  // namespace varnok
