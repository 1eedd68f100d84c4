// How the guess's texts write a probability and a likelihood ratio.
#pragma once

#include <array>
#include <cmath>
#include <string>

#include "analysis/guess.h"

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

}  // namespace varnok
