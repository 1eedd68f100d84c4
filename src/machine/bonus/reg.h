// The REG bonus: one JAC set of 8 JAC games.
#pragma once

#include "machine/bonus/jac.h"
#include "machine/engine.h"
#include "state/logtext.h"

namespace varnok {

// One algorithm for PlayReg (Log = true, appends its text) and PlayRegFast;
// with Money it also keeps the engine's money figures.
template <bool Log, bool Money = false, class Src>
void PlayRegT(Engine& e, Src& src) {
  if (!bonus::TakeFromStock<Log>(e, cfgRegStock, cfgRegCount, "G xxREGxx (ストック無し) ", "G --REG-- ")) return;
  std::int64_t lngBonusCoins = 15;
  // No JAC-in game of its own: the 8 JAC games follow the opening 15 coins.
  const int intTawaraRun = bonus::PlayJacGames<Log, Money>(e, src, lngBonusCoins);
  if (intTawaraRun == 8) {
    e.lngRepeatPending += 1;
    if constexpr (Log) AppendText(e.strTextBuff, "[JAC8連続俵(1G連+1)]");
  }

  bonus::SettleBonus<Log>(e, lngBonusCoins);
}

template <class Src>
void PlayReg(Engine& e, Src& src) { PlayRegT<true>(e, src); }
template <class Src>
void PlayRegFast(Engine& e, Src& src) { PlayRegT<false>(e, src); }

}  // namespace varnok
