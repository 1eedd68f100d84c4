// The terminal's side of a run: the headless host of the analysis library,
// with Ctrl+C as the abort button and progress on stderr when it is a
// terminal.
#pragma once

#include <chrono>
#include <cstdint>

#include "analysis/analysis_host.h"

namespace varnok {

class CliHost : public AnalysisHost {
 public:
  CliHost(Engine& e, bool progress, PressRecorder* recorder = nullptr);

  void LockCommands() override;
  void UnlockCommands() override;
  void Yield() override;

  // Ctrl+C: the first asks the run to stop (answered Yes); a second one ends
  // the process at once without saving.
  static void InstallInterruptHandler();
  static bool Interrupted();

 protected:
  void Tick() override;

 private:
  void ShowProgress(bool final);

  bool progress_;
  std::chrono::steady_clock::time_point runStart_{};
  std::uint64_t gamesPlayed_ = 0;  // counted in yield steps
};

}  // namespace varnok
