// The terminal's side of a run: the headless host of the analysis library,
// with Ctrl+C as the abort button and progress on stderr when it is a
// terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "analysis/analysis_host.h"
#include "runs/runs.h"

namespace varnok {

// Writes to stdout, its lines ending in LF (the log file keeps CR LF). A
// failed write (a full disk, a reader that went away) is remembered, so that
// the tool can say so and end with an error status instead of reporting
// success with the report lost.
void PrintOut(std::string_view text);
// Flushes stdout; the error number of the first failed write, or 0.
int StdoutError();

class CliHost : public AnalysisHost, public HyenaObserver {
 public:
  CliHost(Engine& e, bool progress, PressRecorder* recorder = nullptr);

  void LockCommands() override;
  void UnlockCommands() override;

  // The observer to give the start button: it counts each finished hyena
  // simulation's games for the progress line and passes it on to `next`.
  HyenaObserver* Observing(HyenaObserver* next);
  void SimulationDone(const Record& lngCfg) override;

  // Ctrl+C: the first asks the run to stop (answered Yes); a second one ends
  // the process at once without saving.
  // From here on the files are being written: a second Ctrl+C no longer
  // ends the process at once but once the saving is done, so that the
  // state and the log never disagree and the message can say what was saved.
  static void InstallInterruptHandler();
  static bool Interrupted();
  static void BeginSaving();
  static bool InterruptedTwice();

  // The games the run has played so far, as its progress line counts them:
  // a normal run's games, a hyena run's finished simulations' GAME (never the
  // games its preparations fast-forward).
  std::int64_t gamesPlayed() const;

 protected:
  void Tick() override;

 private:
  void ShowProgress(bool final);

  bool progress_;
  std::chrono::steady_clock::time_point runStart_{};
  HyenaObserver* next_ = nullptr;
  std::int64_t gamesAtStart_ = 0;  // cfgGames when the run began
  std::int64_t simulationGames_ = 0;
};

}  // namespace varnok
