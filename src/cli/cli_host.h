// The terminal's side of a run: the headless host of the analysis library,
// with Ctrl+C as the abort button and progress on stderr when it is a
// terminal.
#pragma once

#include <cstdint>

#include "analysis/analysis_host.h"
#include "jobs/progress.h"
#include "runs/runs.h"

namespace varnok {

class CliHost : public AnalysisHost, public HyenaObserver {
 public:
  CliHost(Engine& e, bool progress, PressRecorder* recorder = nullptr);

  void LockCommands() override;
  void UnlockCommands() override;

  // The observer to give the start button: it counts each finished hyena
  // simulation's games for the progress line and passes it on to `next`.
  HyenaObserver* Observing(HyenaObserver* next);
  void SimulationDone(const Record& lngCfg, const MoneyTrack& money) override;

  // The games the run has played so far, as its progress line counts them:
  // a normal run's games, a hyena run's finished simulations' GAME (never the
  // games its preparations fast-forward).
  std::int64_t gamesPlayed() const;

 protected:
  void Tick() override;

 private:
  void ShowProgress();

  StderrProgress progress_;
  ProgressClock clock_;
  HyenaObserver* next_ = nullptr;
  std::int64_t gamesAtStart_ = 0;  // cfgGames when the run began
  std::int64_t simulationGames_ = 0;
};

}  // namespace varnok
