// Per-setting odds: lottery weights, BIG share at a release, mode cut points.
#pragma once

#include <cstdint>

#include "state/record.h"

namespace varnok {

// Mode 0 and 1 select their own row; anything else means モード3.
constexpr int ModeRow(std::int64_t mode) { return mode == 0 ? 0 : (mode == 1 ? 1 : 2); }

struct SettingWeights {
  std::int32_t big;
  std::int32_t reg;
  std::int32_t fullMiss;
};

SettingWeights WeightsForSetting(std::int64_t setting);

// BIG when DrawInt(kBigShareRange) is below this.
std::int32_t BigShareThreshold(std::int64_t mode, std::int64_t setting);

struct ModeCuts {
  std::int32_t c1;
  std::int32_t c2;
};
ModeCuts ModeCutsFor(std::int64_t mode, std::int64_t setting);

}  // namespace varnok
