/*
 * Puts the record and working fields into known states between runs; the odds are a copy taken
 * from cfgSetting, so a changed setting counts only once they are applied again.
 */
#include "machine/engine.h"

#include "machine/odds.h"

namespace varnok {

void Engine::ApplySettingOdds() {
  const SettingWeights w = WeightsForSetting(lngCfg[cfgSetting]);
  // A game loop sums these into its role boundaries when constructed, so new weights count from
  // the next loop on.
  lngBigWeight = w.big;
  lngRegWeight = w.reg;
  lngFullMissWeight = w.fullMiss;
}

void Engine::ClearRunState() {
  lngRepeatPending = 0;
  lngRepeatCount = 0;
  lngSpecialLeft = 0;
  lngSpecialLength = 0;
  lngSpecialStart = 0;
  blnAbort = false;
  lngRunLeft = 0;
  blnReleased = false;
  lngPrevMode = 0;
  blnHyena = false;
  lngSimsLeft = 0;
  lngGamesLeft = 0;
}

void Engine::ClearStatistics() {
  ClearStatisticsSlots(lngCfg);
  // A chain left pending would make the next game a repeat BIG instead of a role draw.
  lngRepeatPending = 0;
  lngSpecialLeft = 0;
}

void Engine::ResetMachine() {
  // At 0, the next game loop calls SelectReleasePoint before its first game.
  lngCfg[cfgRtChosen] = 0;
  lngCfg[cfgMode] = 0;
  lngCfg[cfgRt] = 1921;
  lngCfg[cfgRtSelected] = 1921;
  ApplySettingOdds();
}

void Engine::EraseStocks() {
  lngCfg[cfgBigStock] = 0;
  lngCfg[cfgRegStock] = 0;
  // With RT at 0, the next plain miss releases, unless a release point is still to be chosen.
  lngCfg[cfgRt] = 0;
  lngCfg[cfgRtSelected] = 0;
}

void Engine::Initialise() {
  lngCfg.fill(0);
  SetOptionDefaults(lngCfg);
  ClearRunState();
  // Reads cfgSetting, so it must come after the fill and the option defaults.
  ApplySettingOdds();
}

}  // namespace varnok
