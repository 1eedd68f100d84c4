// The pieces the BIG and the REG share: taking a bonus from its stock, one
// JAC set of 8 JAC games, and settling the bonus's net coins.
#pragma once

#include <cstdint>
#include <string_view>

#include "machine/engine.h"
#include "state/logtext.h"

namespace varnok::bonus {

// Takes one bonus from its stock and counts it; false (and only the
// "no stock" text) when the stock is empty.
template <bool Log>
bool TakeFromStock(Engine& e, int stockSlot, int countSlot, std::string_view noStockText, std::string_view headText) {
  auto& cfg = e.lngCfg;
  if (cfg[stockSlot] == 0) {
    if constexpr (Log) AppendText(e.strTextBuff, cfg[cfgGames], noStockText);
    return false;
  }
  --cfg[stockSlot];
  ++cfg[countSlot];
  if constexpr (Log) AppendText(e.strTextBuff, cfg[cfgGames], headText);
  return true;
}

// A bet inside a bonus, whose coins so far (`bonusCoins`, the bet taken)
// are not yet in 差枚.
inline void NoteBet(Engine& e, std::int64_t bonusCoins) { e.money.Bet(e.lngCfg[cfgCoinDiff] + bonusCoins); }

// 8 JAC games: each bets 1; a JAC miss pays nothing and earns a repeat,
// otherwise 15 is paid and a second draw decides 俵. Returns the 俵 run.
template <bool Log, bool Money = false, class Src>
int PlayJacGames(Engine& e, Src& src, std::int64_t& lngBonusCoins) {
  int intTawaraRun = 0;
  if constexpr (Money) e.money.bonusGames += 8;
  for (int g = 0; g < 8; ++g) {
    lngBonusCoins -= 1;
    if constexpr (Money) NoteBet(e, lngBonusCoins);
    if (src.DrawInt(65536) < 50) {
      e.lngRepeatPending += 1;
      if constexpr (Log) AppendText(e.strTextBuff, "[JACハズレ(1G連+1)]");
    } else {
      lngBonusCoins += 15;
      if (src.DrawInt(2) == 0) ++intTawaraRun;
    }
  }
  return intTawaraRun;
}

// The net coins go to 差枚 and OUT; the line ends only when repeats are
// pending, otherwise the game loop continues it with the mode text.
template <bool Log>
void SettleBonus(Engine& e, std::int64_t lngBonusCoins) {
  e.lngCfg[cfgCoinDiff] += lngBonusCoins;
  e.lngCfg[cfgCoinsOut] += lngBonusCoins;
  if constexpr (Log) {
    AppendText(e.strTextBuff, "(", lngBonusCoins, "枚) ");
    if (e.lngRepeatPending != 0) e.strTextBuff += "\r\n";
  }
}

}  // namespace varnok::bonus
