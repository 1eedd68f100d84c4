// How the guess's outputs, the tool's and the window's, write its figures:
// a probability, a likelihood ratio, the prior, the summary lines.
#pragma once

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/guess.h"
#include "jobs/guess_run.h"

#include <fmt/format.h>

namespace varnok {

inline std::string GuessPercent(double p) { return fmt::format("{:.2f}%", 100 * p); }

// A likelihood ratio readable at any size.
inline std::string RatioText(double logRatio) {
  const double r = std::exp(logRatio);
  if (!std::isfinite(r)) return fmt::format("e^{:.1f}", logRatio);
  return fmt::format("{:.3g}", r);
}

// "事前確率: hall（72.00% …）": the prior a guess used.
inline std::string PriorLine(std::string_view name, const std::array<double, kGuessSettings>& w) {
  std::string t = fmt::format("事前確率: {}（", name);
  for (int s = 0; s < kGuessSettings; ++s) {
    if (s > 0) t += ' ';
    t += GuessPercent(w[static_cast<std::size_t>(s)]);
  }
  t += "）\n";
  return t;
}

// 平均設定 and the halves' sums of a posterior.
inline std::string SummaryLine(const SettingSummary& s) {
  return fmt::format("平均設定 {:.2f}  設定4–6 {}  設定1–3 {}\n", s.meanSetting, GuessPercent(s.high), GuessPercent(s.low));
}

// The lines under every guess's table: 平均設定 and the halves, 期待機械割,
// and, under the default prior, the same observation under a hall's.
std::string GuessSummaryText(const GuessAnswer& a);

class JsonWriter;
// "prior" {name, weights, compared} and the summary's fields, in the open object.
void WriteGuessSummaryJson(JsonWriter& w, const GuessAnswer& a, std::string_view priorName);

// "152B": a hit as the counter shows it.
std::string HitText(const HistoryHit& h);
// What moved setting s (0-based) most against 設定1, "BIG ×1.2", or "-".
std::string StrongestText(const GuessAnswer& a, int s, const std::optional<HitHistory>& history);

}  // namespace varnok
