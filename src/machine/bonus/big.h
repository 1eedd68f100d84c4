// The BIG bonus: 27 small-role games, then one JAC set per JAC-in.
#pragma once

#include "machine/bonus/jac.h"
#include "machine/engine.h"
#include "state/logtext.h"

namespace varnok {

// One algorithm for PlayBig (Log = true, appends its text) and PlayBigFast;
// with Money it also keeps the engine's money figures.
template <bool Log, bool Money = false, class Src>
void PlayBigT(Engine& e, Src& src) {
  if (!bonus::TakeFromStock<Log>(e, cfgBigStock, cfgBigCount, "G XXBIGXX (ストック無し) ", "G **BIG** ")) return;
  std::int64_t lngBonusCoins = 15;
  if constexpr (Money) e.money.bonusGames += 27;

  int intJacIns = 0;
  for (int g = 0; g < 27; ++g) {
    lngBonusCoins -= 3;
    if constexpr (Money) bonus::NoteBet(e, lngBonusCoins);
    const std::uint32_t r = src.DrawInt(65536);
    if (r < 385) {
      lngBonusCoins += 15;
      if (src.DrawInt(8) == 0) {
        e.lngRepeatPending += 2;
        if constexpr (Log) AppendText(e.strTextBuff, "[BIGダブル(1G連+2)]");
      } else {
        e.lngRepeatPending += 1;
        if constexpr (Log) AppendText(e.strTextBuff, "[BIGシングル(1G連+1)]");
      }
    } else if (r < 388) {
      e.lngRepeatPending += 3;
      if constexpr (Log) AppendText(e.strTextBuff, "[小役ハズレ(1G連+3)]");
    } else {
      // A JAC-in below 14952, at most three, counted without a branch: the
      // outcome is random, and a mispredicted branch costs more than the game.
      lngBonusCoins += 15;
      intJacIns += static_cast<int>(r < 14952) & static_cast<int>(intJacIns < 3);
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
