// The terminal's side of a run: the log box is a string, the abort question
// is answered by Ctrl+C, progress goes to stderr when it is a terminal.
#pragma once

#include <chrono>
#include <csignal>
#include <string>

#include "machine/engine.h"
#include "runs/host.h"

namespace varnok {

class CliHost : public RunHost {
 public:
  explicit CliHost(Engine& e, bool progress);

  void ClearLog() override;
  void SetLogEnabled(bool) override {}
  void SetCaption(const std::string& text) override { caption_ = text; }
  void SetStatus(const std::string& text) override { status_ = text; }
  void LockCommands() override;
  void UnlockCommands() override;
  void StartTimer(RunTimer t) override;
  void StopTimer(RunTimer t) override;
  bool AskAbort() override;
  void Yield() override;
  void InsertLog(const std::string& text) override { logBox_ += text; }
  void Timer1_Timer() override;

  const std::string& logBox() const { return logBox_; }
  const std::string& caption() const { return caption_; }

  // Ctrl+C: the first asks the run to stop (answered Yes); a second one ends
  // the process at once without saving.
  static void InstallInterruptHandler();
  static bool Interrupted();

 private:
  void ShowProgress(bool final);

  Engine& e_;
  bool progress_;
  std::string logBox_;
  std::string caption_;
  std::string status_;
  bool timer_[3] = {false, false, false};
  std::chrono::steady_clock::time_point runStart_{};
  std::chrono::steady_clock::time_point lastTick_{};
  std::uint64_t gamesPlayed_ = 0;  // counted in yield steps
  int abortsPressed_ = 0;          // Ctrl+C presses already passed to blnAbort
};

}  // namespace varnok
