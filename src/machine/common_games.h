// Outputs of the generator sorted by what they would decide as the role draw
// of an ordinary game, 64 at a time, so that the game loops can find the next
// game that needs more than counters without looking at each draw in turn.
#pragma once

#include <cstdint>

#include "machine/fixed_numbers.h"
#include "machine/mt19937.h"

namespace varnok {

// An output w decides the role draw of an ordinary game by its top 16 bits,
// x = w >> 16 (DrawInt(65536)): a rare role (チェリー to 完全ハズレ) when
// x < rare, a 俵 when rare <= x < tawara, a replay when tawara <= x < replay
// and a plain miss from there on; a チェリー, 松, internal BIG or internal REG
// when x < paired and a 完全ハズレ from there to rare; a チェリー below
// kindEnds[0], a 松 from there to kindEnds[1], an internal BIG from there to
// kindEnds[2]. As the own draw of an event an output can only win when its x
// is below ownMax. Every limit is at most 65535, so 64 outputs are sorted as
// 16-bit values.
struct ClassLimits {
  std::uint32_t paired, rare, tawara, replay, ownMax;
  std::uint32_t kindEnds[3];
  bool operator==(const ClassLimits&) const = default;
};

// Bit i stands for word i of the 64. `event`: a rare role or a replay, the
// roles with draws or effects of their own; `rare`: a rare role;
// `fullMiss`: a 完全ハズレ; `tawara`: a 俵; `near`: the next word's x is below
// ownMax (as an event's own draw it may win); `below[k]`: x is below
// kindEnds[k], so that the scan counts the rare roles by kind without
// looking at each.
struct DrawClasses {
  std::uint64_t event = 0, rare = 0, fullMiss = 0, tawara = 0, near = 0;
  std::uint64_t below[3] = {};
};

// Sorts words[0 .. count - 1] (count at most 64; words[count] is read when
// count is 64) on a chosen instruction set (tests compare them; an
// unsupported one falls back to plain C++); the places from count - 1 on read
// as near and those beyond as complete misses, so a scan stops there. The
// scans sort with the same code on the best one.
void ClassifyDrawsOn(MtPath path, const std::uint32_t* words, int count, const ClassLimits& limits,
                     DrawClasses& out);
// The same on words of which 65 may be read whatever the count (a
// generator's block), so that a short chunk needs no padded copy.
void ClassifyDrawsReadableOn(MtPath path, const std::uint32_t* words, int count, const ClassLimits& limits,
                             DrawClasses& out);

// The events' own draws, by kind: チェリー, 松, internal BIG, internal REG
// (0 to 3), 完全ハズレ (always needs the machinery), replay.
inline constexpr int kFullMissEvent = 4;
inline constexpr int kReplayEvent = 5;
inline constexpr int kEventKinds = 6;

// What the scan of common games needs to know about the roles.
struct EventRules {
  ClassLimits limits{};
  std::uint32_t eventEnds[kFullMissEvent + 1] = {};  // the output at which each rare role's range ends
  std::uint32_t ownWins[kEventKinds] = {};           // an event's own draw below this wins (not for 完全ハズレ)
};

// The classes of the current block, sorted 64 outputs at a time when first
// needed; `block` is the generator's block count and `limits` the limits
// they belong to. One generator's successive calls may share them.
struct BlockClasses {
  static constexpr int kChunks = (Mt19937::kN + 63) / 64;
  std::uint64_t block = ~std::uint64_t{0};
  ClassLimits limits{};
  std::uint32_t sorted = 0;
  bool kinds = false;  // the chunks sorted carry `below` (only a scan that counts the roles needs it)
  DrawClasses chunk[kChunks];
};

// A run of common games found ahead in the block.
struct CommonRun {
  std::int64_t games = 0;
  std::int64_t tawaras = 0;
  std::int64_t events[kEventKinds] = {};  // events played (their own draws lost), by kind
  bool lastReplay = false;                // the run's last game is a replay
  int outputs = 0;                        // outputs the run takes
  bool blockEnd = false;                  // the next game's role draw is the next block's first output
  std::int64_t special = 0;               // special control left after the run's last game
  std::int64_t specialWins = 0;           // special-control draws won (with playSpecial)
  std::int64_t specialStarted = 0;        // the game of the run that started the latest special control (0: none)
  std::int64_t specialLength = 0;         // its length
};

// Finds the common games from output `first` of the block (a generator's
// Block(), read past its end as that allows) on, at most
// `most` of them (most >= 1): every game takes one output, an event (a rare
// role or a replay) two, its own draw following it. The run stops before a
// 完全ハズレ, an event whose own draw wins, an event whose own draw lies in
// the next block, and the block's end. Without countRoles only the games,
// outputs, block end and special control are found. `special` is special
// control left before the run; with playSpecial a won special-control draw
// does not stop the run: it starts a special control when none is running
// at its game (the run's last game's value is returned either way).
using CommonScan = CommonRun (*)(const std::uint32_t* words, int first, std::int64_t most, const EventRules& rules,
                                 BlockClasses& classes, std::int64_t special);
// The scan for countRoles and playSpecial on the best instruction set: a game
// loop picks it once and calls it at every run.
CommonScan CommonScanFor(bool countRoles, bool playSpecial);

}  // namespace varnok
