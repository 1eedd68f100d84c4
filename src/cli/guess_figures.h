// How the guess's texts write a probability and a likelihood ratio.
#pragma once

#include <cmath>
#include <string>

#include <fmt/format.h>

namespace varnok {

inline std::string GuessPercent(double p) { return fmt::format("{:.2f}%", 100 * p); }

// A likelihood ratio readable at any size.
inline std::string RatioText(double logRatio) {
  const double r = std::exp(logRatio);
  if (!std::isfinite(r)) return fmt::format("e^{:.1f}", logRatio);
  return fmt::format("{:.3g}", r);
}

}  // namespace varnok
