// The BIG bonus: 27 small-role games, then one JAC set per JAC-in.
#pragma once

#include "machine/bonus/jac.h"
#include "machine/engine.h"
#include "state/logtext.h"

namespace varnok {

namespace bonus {

// The small-role games' role draw DrawInt(65536): a BIG role below the
// first, a small-role miss below the second, a JAC-in below the third.
inline constexpr std::uint32_t kBigRoleBelow = 385;
inline constexpr std::uint32_t kSmallMissBelow = 388;
inline constexpr std::uint32_t kJacInBelow = 14952;
inline constexpr int kSmallRoleGames = 27;
inline constexpr int kMostJacIns = 3;

// The 27 small-role games when none is a BIG role or a small-role miss (the
// role draw, DrawInt(65536), the word's top half, below 388: about 1 BIG in
// 6 has one), from the block, one draw each: the JAC-ins they count (at most
// three), or -1 with nothing taken when such a game is among them or the
// block ends first.
template <class Src>
int QuietSmallRoles(Src& src) {
  constexpr int kGames = kSmallRoleGames;
  const std::uint32_t* w = WordsAhead(src, kGames);
  if (w == nullptr) return -1;
  std::uint32_t odd = 0;
  int ins = 0;
  for (int g = 0; g < kGames; ++g) {
    odd |= static_cast<std::uint32_t>((w[g] >> 16) < kSmallMissBelow);
    ins += static_cast<int>((w[g] >> 16) < kJacInBelow);
  }
  if (odd != 0) return -1;
  src.Words().Skip(kGames);
  return ins < kMostJacIns ? ins : kMostJacIns;
}

}  // namespace bonus

// One algorithm for PlayBig (Log = true, appends its text) and PlayBigFast;
// with Money it also keeps the engine's money figures.
template <bool Log, bool Money = false, class Src>
void PlayBigT(Engine& e, Src& src) {
  if (!bonus::TakeFromStock<Log>(e, cfgBigStock, cfgBigCount, "G XXBIGXX (ストック無し) ", "G **BIG** ")) return;
  std::int64_t lngBonusCoins = 15;
  if constexpr (Money) e.money.bonusGames += 27;

  int intJacIns = 0;
  int g = 0;
  if constexpr (BlockSource<Src>) {
    const int ins = bonus::QuietSmallRoles(src);
    if (ins >= 0) {
      // Each quiet game pays more than its bet: the lowest point is the first bet.
      if constexpr (Money) bonus::NoteBet(e, lngBonusCoins - 3);
      lngBonusCoins += bonus::kSmallRoleGames * (15 - 3);
      intJacIns = ins;
      g = bonus::kSmallRoleGames;
    }
  }
  for (; g < bonus::kSmallRoleGames; ++g) {
    lngBonusCoins -= 3;
    if constexpr (Money) bonus::NoteBet(e, lngBonusCoins);
    const std::uint32_t r = src.DrawInt(65536);
    if (r < bonus::kBigRoleBelow) {
      lngBonusCoins += 15;
      if (src.DrawInt(8) == 0) {
        e.lngRepeatPending += 2;
        if constexpr (Log) AppendText(e.strTextBuff, "[BIGダブル(1G連+2)]");
      } else {
        e.lngRepeatPending += 1;
        if constexpr (Log) AppendText(e.strTextBuff, "[BIGシングル(1G連+1)]");
      }
    } else if (r < bonus::kSmallMissBelow) {
      e.lngRepeatPending += 3;
      if constexpr (Log) AppendText(e.strTextBuff, "[小役ハズレ(1G連+3)]");
    } else {
      // A JAC-in, at most three, counted without a branch: the outcome is
      // random, and a mispredicted branch costs more than the game.
      lngBonusCoins += 15;
      intJacIns += static_cast<int>(r < bonus::kJacInBelow) & static_cast<int>(intJacIns < bonus::kMostJacIns);
    }
  }

  if (intJacIns == 0) {
    e.lngRepeatPending += 3;
    if constexpr (Log) AppendText(e.strTextBuff, "[0パン(1G連+3)]");
  } else if (intJacIns == 1) {
    e.lngRepeatPending += 2;
    if constexpr (Log) AppendText(e.strTextBuff, "[1パン(1G連+2)]");
  } else if (intJacIns == 2) {
    e.lngRepeatPending += 1;
    if constexpr (Log) AppendText(e.strTextBuff, "[2パン(1G連+1)]");
  }

  for (int set = 0; set < intJacIns; ++set) {
    if constexpr (Money) {
      e.money.bonusGames += 1;
      bonus::NoteBet(e, lngBonusCoins - 3);
    }
    lngBonusCoins += 12;  // the JAC-in game: bet 3, paid 15
    const int intTawaraRun = bonus::PlayJacGames<Log, Money>(e, src, lngBonusCoins);
    if (e.lngRepeatPending == 0 && intTawaraRun == 8) {
      e.lngRepeatPending = 1;
      if constexpr (Log) AppendText(e.strTextBuff, "[JAC8連続俵(1G連+1)]");
    }
  }

  bonus::SettleBonus<Log>(e, lngBonusCoins);
}

template <class Src>
void PlayBig(Engine& e, Src& src) { PlayBigT<true>(e, src); }
template <class Src>
void PlayBigFast(Engine& e, Src& src) { PlayBigT<false>(e, src); }

}  // namespace varnok
