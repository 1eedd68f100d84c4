/*
 * Rewrites one line on stderr and estimates what is left of a job: seconds from the pace so far,
 * and games summed over points that cost differently.
 */
#include "jobs/progress.h"

#include <unistd.h>

#include <cstdio>

#include <fmt/format.h>

namespace varnok {

StderrProgress::StderrProgress() : shown_(::isatty(2) != 0) {}

void StderrProgress::Show(const std::string& line) {
  if (!shown_) return;
  // The carriage return goes back to the line's start, and the escape sequence erases what a
  // longer earlier line would leave at the end.
  std::fputs(("\r" + line + "\033[K").c_str(), stderr);
  std::fflush(stderr);
}

void StderrProgress::Clear() {
  if (!shown_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
}

std::optional<double> SecondsLeft(double secs, double done, double left) {
  // Also keeps the division from a zero `done`. With 10 seconds for 0.25 done and 0.75 left, the
  // result is 10 * 0.75 / 0.25 = 30 seconds.
  if (!(done > 0 && secs > 0.5 && left > 0)) return std::nullopt;
  return secs * left / done;
}

std::string TimeLeftText(double secs, double done, double left) {
  const auto s = SecondsLeft(secs, done, left);
  return s ? fmt::format("  残り 約 {:.0f} 秒", *s) : std::string();
}

double GamesLeft(const std::vector<PointPace>& points) {
  // A point not yet measured is taken to compare with its prior as the
  // nearest measured point does (by position: neighbours cost alike).
  const auto ratio = [&](std::size_t i) {
    const PointPace& p = points[i];
    const double prior = static_cast<double>(p.simsMeasured) * p.priorGamesPerSim;
    // A prior of zero gives nothing to compare with, so the ratio is 1 and no division by zero
    // happens.
    return prior > 0 ? p.gamesMeasured / prior : 1.0;
  };
  const std::size_t n = points.size();
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<std::size_t> after(n, kNone);
  for (std::size_t i = n; i-- > 0;) {
    // Filled from the end, after[i] is the nearest measured point at or after i, or kNone.
    after[i] = points[i].simsMeasured > 0 ? i : i + 1 < n ? after[i + 1] : kNone;
  }
  double left = 0;
  std::size_t before = kNone;
  for (std::size_t i = 0; i < n; ++i) {
    const PointPace& p = points[i];
    if (p.simsMeasured > 0) before = i;
    double perSim = p.priorGamesPerSim;
    if (p.simsMeasured > 0) {
      perSim = p.gamesMeasured / static_cast<double>(p.simsMeasured);
    } else if (before != kNone || after[i] != kNone) {
      // At equal distance the later point is used: point 2 between measured points 1 and 3 takes
      // the ratio of 3. If that measured 300 games in 10 simulations against a prior of 20, the
      // ratio is 300 / 200 = 1.5.
      const bool useAfter = before == kNone || (after[i] != kNone && after[i] - i <= i - before);
      perSim *= ratio(useAfter ? after[i] : before);
    }
    left += static_cast<double>(p.simsLeft) * perSim;
  }
  return left;
}

}  // namespace varnok
