// The REG bonus: one JAC set of 8 JAC games.
#pragma once

#include "machine/engine.h"
#include "machine/logtext.h"

namespace varnok {

// One algorithm for PlayReg (Log = true, appends its text) and PlayRegFast.
template <bool Log, class Src>
void PlayRegT(Engine& e, Src& src) {
  auto& cfg = e.lngCfg;
  if (cfg[cfgRegStock] == 0) {
    if constexpr (Log) AppendText(e.strTextBuff, cfg[cfgGames], "G xxREGxx (ストック無し) ");
    return;
  }
  std::int64_t lngBonusCoins = 15;
  --cfg[cfgRegStock];
  ++cfg[cfgRegCount];
  if constexpr (Log) AppendText(e.strTextBuff, cfg[cfgGames], "G --REG-- ");

  int intTawaraRun = 0;
  for (int g = 0; g < 8; ++g) {
    lngBonusCoins -= 1;
    if (src.DrawInt(65536) < 50) {
      e.lngRepeatPending += 1;
      if constexpr (Log) AppendText(e.strTextBuff, "[JACハズレ(1G連+1)]");
    } else {
      lngBonusCoins += 15;
      if (src.DrawInt(2) == 0) ++intTawaraRun;
    }
  }
  if (intTawaraRun == 8) {
    e.lngRepeatPending += 1;
    if constexpr (Log) AppendText(e.strTextBuff, "[JAC8連続俵(1G連+1)]");
  }

  cfg[cfgCoinDiff] += lngBonusCoins;
  cfg[cfgCoinsOut] += lngBonusCoins;
  if constexpr (Log) {
    AppendText(e.strTextBuff, "(", lngBonusCoins, "枚) ");
    if (e.lngRepeatPending != 0) e.strTextBuff += "\r\n";
  }
}

template <class Src>
void PlayReg(Engine& e, Src& src) { PlayRegT<true>(e, src); }
template <class Src>
void PlayRegFast(Engine& e, Src& src) { PlayRegT<false>(e, src); }

}  // namespace varnok
