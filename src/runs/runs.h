// The two runs behind the start button.
#pragma once

#include <string>

#include "machine/engine.h"
#include "runs/host.h"

namespace varnok {

// Told about each hyena simulation as it ends, with the record holding that
// simulation's counters and its money figures (meaningful when the engine
// counts money). The analysis tools take the per-simulation spread from it;
// a run without one plays and costs the same.
class HyenaObserver {
 public:
  virtual ~HyenaObserver() = default;
  virtual void SimulationDone(const Record& lngCfg, const MoneyTrack& money) = 0;
};

// The start button: the normal run when cfgRunKind is 0, the hyena run otherwise.
void Command1_Click(Engine& e, RunHost& host, HyenaObserver* observer = nullptr);

// Plays cfgNormalGames games and prints the report.
void NormalRun(Engine& e, RunHost& host);

// Plays cfgHyenaSims hyena simulations and prints the result block.
void HyenaRun(Engine& e, RunHost& host, HyenaObserver* observer = nullptr);

// Brings the machine to a hyena simulation's start, silently: the others'
// play up to a release (or, by the reset rate, a reset at opening), then the
// start games, repeated until those start games hold no release. Returns
// whether the attempt that stood began with a reset. `forwardGames`, when
// given, is increased by the games the fast-forward played.
// With a `hook` it yields every YieldHook::kEvery games as the game loops do,
// since some machines need a very long preparation (or an endless one: a
// start game beyond every release point the tables can draw), and an abort
// request gets the abort question there: Yes stops it at once (Aborted),
// No goes on.
enum class HyenaStart { Ready, ReadyAfterReset, Aborted };
HyenaStart PrepareHyenaStart(Engine& e, std::int64_t start, std::int64_t* forwardGames = nullptr,
                             YieldHook* hook = nullptr);

// The counters a hyena simulation starts again from 0 (kSimulationCounterSlots).
void ClearSimulationCounters(Record& lngCfg);

// Status texts of the progress timers.
std::string Timer2Text(const Engine& e);  // "残りシミュ回数: " & lngSimsLeft
std::string Timer3Text(const Engine& e);  // "残りゲーム数: " & lngGamesLeft

// "VarnokSIM - 設定" & setting + 1 (the caption after a run).
std::string IdleCaption(const Engine& e);

}  // namespace varnok
