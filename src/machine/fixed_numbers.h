// The machine's fixed numbers, the same at every setting: the role lottery's
// weights, the coins, the forced-release and special-control draws and what
// a release leaves. The game loops, the common-game step and the guess model
// read them here; the per-setting odds are odds.h's, the bonuses' numbers
// the bonus plays'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace varnok {

// The role lottery: x = DrawInt(kLotteryRange) against consecutive ranges
// of these weights, in this order: チェリー, 松, internal BIG, internal REG,
// 完全ハズレ (those three lngBigWeight, lngRegWeight, lngFullMissWeight, by
// setting), 俵, リプレイ; the rest is a plain miss.
inline constexpr std::uint32_t kLotteryRange = 65536;
inline constexpr std::int64_t kCherryWeight = 800;
inline constexpr std::int64_t kMatsuWeight = 720;
inline constexpr std::int64_t kTawaraWeight = 5900;
inline constexpr std::int64_t kReplayWeight = 8992;

// Coins of an ordinary game: the bet (none after a replay) and the small
// roles' payouts.
inline constexpr std::int64_t kBet = 3;
inline constexpr std::int64_t kCherryPays = 4;
inline constexpr std::int64_t kMatsuPays = 5;
inline constexpr std::int64_t kTawaraPays = 10;

// A stock grows by an internal win only below this.
inline constexpr std::int64_t kMaxStock = 255;

// The events that may force a release, indexing the two tables below.
enum class ForcedEvent { Cherry, Matsu, Big, Reg, FullMiss };

// The forced-release draw after チェリー, 松, internal BIG and internal REG:
// DrawInt(kForcedRange), won below the event's value (a 完全ハズレ always
// releases).
inline constexpr std::uint32_t kForcedRange = 4096;
inline constexpr std::uint32_t kForcedWins[] = {111, 25, 165, 166};
static_assert(std::size(kForcedWins) == static_cast<std::size_t>(ForcedEvent::FullMiss));

// A forced release with RT above kForcedRtAbove sets RT to the event's value,
// a チェリー's plus DrawInt(kCherryRtRange) (1 to 4).
inline constexpr std::int64_t kForcedRtAbove = 32;
inline constexpr std::int64_t kForcedRt[] = {1, 1, 1, 3, 32};
static_assert(std::size(kForcedRt) == static_cast<std::size_t>(ForcedEvent::FullMiss) + 1);
inline constexpr std::uint32_t kCherryRtRange = 4;

// The cherry's forced-release draw names it in the log: single below the
// first, double below the second, triple up to the win.
inline constexpr std::uint32_t kSingleCherryBelow = 55;
inline constexpr std::uint32_t kDoubleCherryBelow = 83;

// The special-control draw after a replay: DrawInt(kSpecialRange), won below
// kSpecialWins, and the length a won draw y gives a special control that was
// off. A forced release during special control holds it at kSpecialHeld.
inline constexpr std::uint32_t kSpecialRange = 640;
inline constexpr std::uint32_t kSpecialWins = 16;
constexpr std::int64_t SpecialLength(std::uint32_t y) { return y < 8 ? 20 : (y < 11 ? 40 : (y < 14 ? 50 : 60)); }
inline constexpr std::int64_t kSpecialHeld = 2000;

// The release: BIG when DrawInt(kBigShareRange) is below the setting's and
// mode's share; the next mode from DrawInt(kModeRange) against its cuts.
inline constexpr std::uint32_t kBigShareRange = 128;
inline constexpr std::uint32_t kModeRange = 128;

// In a hyena run a release sets the games left to this (its own game among
// them), and a チェリー raises them to at least this.
inline constexpr std::int64_t kHyenaGamesAfterRelease = 193;
inline constexpr std::int64_t kHyenaGamesAfterCherry = 4;

// A game loop asked to play until the next release plays at most this many.
inline constexpr std::int64_t kUntilReleaseLimit = 2000;

}  // namespace varnok
