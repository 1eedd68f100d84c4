// Outputs of the generator sorted by what they would decide as the role draw
// of an ordinary game, 64 at a time, so that the game loops can find the next
// game that needs more than counters without looking at each draw in turn.
#pragma once

#include <cstdint>

#include "machine/mt19937.h"

namespace varnok {

// An output w, as a role draw, is a チェリー, 松, internal BIG or internal
// REG when w < paired, a 完全ハズレ when paired <= w < fullMiss, a 俵 when
// fullMiss <= w < tawara, a replay when tawara <= w < replay.
struct ClassLimits {
  std::uint32_t paired, fullMiss, tawara, replay;
};

// Bit i stands for word i of the 64. `paired`: a role whose next draw is its
// own (the four rare roles with a forced-release draw, and a replay with its
// special-control draw); `fullMiss`: a 完全ハズレ; `tawara`: a 俵.
struct DrawClasses {
  std::uint64_t paired = 0, fullMiss = 0, tawara = 0;
};

// Sorts words[0 .. count - 1] (count at most 64); the places beyond count
// read as 完全ハズレ, so a scan stops there.
void ClassifyDraws(const std::uint32_t* words, int count, const ClassLimits& limits, DrawClasses& out);
// The same on a chosen instruction set (tests compare them); an unsupported
// one falls back to plain C++.
void ClassifyDrawsOn(MtPath path, const std::uint32_t* words, int count, const ClassLimits& limits,
                     DrawClasses& out);

}  // namespace varnok
