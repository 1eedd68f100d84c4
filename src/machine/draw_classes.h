// Outputs of the generator sorted by what they would decide as the role draw
// of an ordinary game, 64 at a time, so that the game loops can find the next
// game that needs more than counters without looking at each draw in turn.
#pragma once

#include <cstdint>

#include "machine/mt19937.h"

namespace varnok {

// An output w, as a role draw, is a rare role (チェリー to 完全ハズレ) when
// w < rare, a 俵 when rare <= w < tawara, a replay when tawara <= w < replay
// and a plain miss from there on.
struct ClassLimits {
  std::uint32_t rare, tawara, replay;
};

// Bit i stands for word i of the 64. `event`: a rare role or a replay, the
// roles with draws or effects of their own; `tawara`: a 俵.
struct DrawClasses {
  std::uint64_t event = 0, tawara = 0;
};

// Sorts words[0 .. count - 1] (count at most 64); the places beyond count
// read as events, so a scan stops there.
void ClassifyDraws(const std::uint32_t* words, int count, const ClassLimits& limits, DrawClasses& out);
// The same on a chosen instruction set (tests compare them); an unsupported
// one falls back to plain C++.
void ClassifyDrawsOn(MtPath path, const std::uint32_t* words, int count, const ClassLimits& limits,
                     DrawClasses& out);

}  // namespace varnok
