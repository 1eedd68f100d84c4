// The machine object: the record, the tables, the per-setting weights, the
// working fields, the pending log text and the one random stream.
#pragma once

#include <cstdint>
#include <string>

#include "machine/mt19937.h"
#include "state/record.h"
#include "state/tables.h"

namespace varnok {

// The money figures the record does not hold, kept out of it so that the
// state file stays as it is: the lowest 差枚 reached right after a bet (the
// coins a player must have bought) and the bonus games played (a BIG's
// small-role games, JAC-in games and JAC games, a REG's JAC games). Only the
// loops that count money (PlayGamesCounted) change them; they also note the
// game count at the first release (0: none yet).
struct MoneyTrack {
  std::int64_t diffLow = 0;
  std::int64_t bonusGames = 0;
  std::int64_t releaseGame = 0;

  // From a 差枚 of `diff` on.
  void Restart(std::int64_t diff) {
    diffLow = diff;
    bonusGames = 0;
    releaseGame = 0;
  }
  void Released(std::int64_t games) { releaseGame = releaseGame == 0 ? games : releaseGame; }
  void Bet(std::int64_t diffAfterBet) { diffLow = diffAfterBet < diffLow ? diffAfterBet : diffLow; }
};

struct Engine {
  Record lngCfg{};
  ReleaseTables tables{};

  std::int32_t lngBigWeight = 0;
  std::int32_t lngRegWeight = 0;
  std::int32_t lngFullMissWeight = 0;

  // Working fields, in the order ClearRunState clears them.
  std::int64_t lngRepeatPending = 0;
  std::int64_t lngRepeatCount = 0;
  std::int64_t lngSpecialLeft = 0;
  std::int64_t lngSpecialLength = 0;
  std::int64_t lngSpecialStart = 0;
  bool blnAbort = false;
  std::int64_t lngRunLeft = 0;
  bool blnReleased = false;
  std::int64_t lngPrevMode = 0;
  bool blnHyena = false;
  std::int64_t lngSimsLeft = 0;
  std::int64_t lngGamesLeft = 0;

  // What the counting loops add; the runs that report money ask for it with
  // countMoney (the analysis tools), and restart it where a unit begins.
  bool countMoney = false;
  MoneyTrack money;

  // Pending log text; only the status refresh moves it into the log box.
  std::string strTextBuff;

  // The one random stream of the process.
  MtDraws draws;

  void sgenrand(std::uint32_t seed) { draws.sgenrand(seed); }

  // The per-setting lottery weights from cfgSetting.
  void ApplySettingOdds();

  // Every working field from lngRepeatPending to lngGamesLeft to 0 / false.
  void ClearRunState();

  // Slots 3..99 to 0, and the repeat chain and special control off.
  void ClearStatistics();

  // Setting-change reset of the machine: mode 1, RT 1921/1921, a new release
  // point at the next game loop, the odds of cfgSetting.
  void ResetMachine();

  // Stock erase: both stocks and RT to 0.
  void EraseStocks();

  // Initialise: all 0 but the option defaults, working fields cleared, odds
  // of setting 1.
  void Initialise();
};

}  // namespace varnok
