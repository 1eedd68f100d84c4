// The pieces the BIG and the REG share: taking a bonus from its stock, one
// JAC set of 8 JAC games, and settling the bonus's net coins.
#pragma once

#include <cstdint>
#include <string_view>

#include "machine/engine.h"
#include "machine/mt19937.h"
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

// A JAC game's role draw DrawInt(65536) is a JAC miss below this.
inline constexpr std::uint32_t kJacMissBelow = 50;
inline constexpr int kJacGames = 8;

// The draws of n games read straight from the generator's block, when n
// words remain in it, or none. A spent block is regenerated first, as the
// next draw would do.
template <class Src>
const std::uint32_t* WordsAhead(Src& src, int n) {
  Mt19937& gen = src.Words();
  const std::uint32_t* block = gen.Block();
  return gen.Position() <= Mt19937::kN - n ? block + gen.Position() : nullptr;
}

// A JAC set without a JAC miss (all but about 1 in 160), from the block:
// the role draws DrawInt(65536) are the even words' top halves, the 俵
// draws DrawInt(2) the odd words' top bits. The 俵 run, or -1 with nothing
// taken when a miss is among them or the block ends first.
template <class Src>
int QuietJacSet(Src& src) {
  constexpr int kWords = 2 * kJacGames;
  const std::uint32_t* w = WordsAhead(src, kWords);
  if (w == nullptr) return -1;
  std::uint32_t miss = 0;
  int tawaras = 0;
  for (int g = 0; g < kWords; g += 2) {
    miss |= static_cast<std::uint32_t>((w[g] >> 16) < kJacMissBelow);
    tawaras += static_cast<int>(w[g + 1] >> 31 == 0);
  }
  if (miss != 0) return -1;
  src.Words().Skip(kWords);
  return tawaras;
}

// A bet inside a bonus, whose coins so far (`bonusCoins`, the bet taken)
// are not yet in 差枚.
inline void NoteBet(Engine& e, std::int64_t bonusCoins) { e.money.Bet(e.lngCfg[cfgCoinDiff] + bonusCoins); }

// 8 JAC games: each bets 1; a JAC miss pays nothing and earns a repeat,
// otherwise 15 is paid and a second draw decides 俵. Returns the 俵 run.
template <bool Log, bool Money = false, class Src>
int PlayJacGames(Engine& e, Src& src, std::int64_t& lngBonusCoins) {
  if constexpr (Money) e.money.bonusGames += kJacGames;
  if constexpr (BlockSource<Src>) {
    const int tawaras = QuietJacSet(src);
    if (tawaras >= 0) {
      // Each game without a miss pays more than its bet: the lowest point is the first bet.
      if constexpr (Money) NoteBet(e, lngBonusCoins - 1);
      lngBonusCoins += kJacGames * (15 - 1);
      return tawaras;
    }
  }
  int intTawaraRun = 0;
  for (int g = 0; g < kJacGames; ++g) {
    lngBonusCoins -= 1;
    if constexpr (Money) NoteBet(e, lngBonusCoins);
    if (src.DrawInt(65536) < kJacMissBelow) {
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
