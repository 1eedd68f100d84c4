#include "cli/cli_host.h"

#include <fmt/format.h>

#include "runs/runs.h"

namespace varnok {

CliHost::CliHost(Engine& e, bool progress, PressRecorder* recorder)
    : AnalysisHost(e, recorder), progress_(progress) {}

void CliHost::LockCommands() {
  AnalysisHost::LockCommands();
  clock_.Restart();
  gamesAtStart_ = engine().lngCfg[cfgGames];
  simulationGames_ = 0;
}

void CliHost::UnlockCommands() { progress_.Clear(); }

HyenaObserver* CliHost::Observing(HyenaObserver* next) {
  next_ = next;
  return this;
}

void CliHost::SimulationDone(const Record& lngCfg, const MoneyTrack& money) {
  simulationGames_ += lngCfg[cfgGames];
  if (next_) next_->SimulationDone(lngCfg, money);
}

std::int64_t CliHost::gamesPlayed() const {
  // A hyena simulation starts cfgGames again from 0; the yields cannot tell
  // played games from the preparation's fast-forwarded ones.
  const Record& cfg = engine().lngCfg;
  return cfg[cfgRunKind] != 0 ? simulationGames_ : cfg[cfgGames] - gamesAtStart_;
}

void CliHost::Tick() {
  if (progress_.shown()) ShowProgress();
}

void CliHost::ShowProgress() {
  const double secs = clock_.Seconds();
  const double played = static_cast<double>(gamesPlayed());
  const double rate = secs > 0 ? played / secs : 0;
  // The remaining count as the timers word it; a logging normal run's label
  // says only "Busy...", which tells a terminal user nothing.
  const std::string left = TimerOn(RunTimer::Timer2) ? Timer2Text(engine()) : Timer3Text(engine());
  // Time left at the pace so far: simulations for a hyena run, whose
  // preparations the game count does not see; games for a normal run.
  const Record& cfg = engine().lngCfg;
  const bool hyena = TimerOn(RunTimer::Timer2);
  const double total = static_cast<double>(hyena ? cfg[cfgHyenaSims] : cfg[cfgNormalGames]);
  const double done = hyena ? total - static_cast<double>(engine().lngSimsLeft) : played;
  progress_.Show(fmt::format("{}  経過 {:.1f} 秒{}  {:.0f} G/秒", left, secs, TimeLeftText(secs, done, total - done), rate));
}

}  // namespace varnok
