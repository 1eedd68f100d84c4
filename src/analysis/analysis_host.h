// The host of a run played without a window: the log box is a string, there
// are no labels or caption to set, and the abort question is answered by the
// abort requests counted so far (Ctrl+C on a terminal). The sharded runs and
// the sweep play on it; the terminal's host adds progress to it.
#pragma once

#include <chrono>
#include <csignal>
#include <string>

#include "machine/engine.h"
#include "runs/host.h"

namespace varnok {

class PressRecorder;

// Requests to stop that come from outside the runs. Counting one is
// async-signal-safe, so a signal handler may do it.
int AbortRequests();
int CountAbortRequest();
// For a process that plays one job after another (the window): the next
// job starts unasked to stop. Never while a job plays.
void ClearAbortRequests();

class AnalysisHost : public RunHost {
 public:
  // `recorder` (may be null) is passed every yield.
  AnalysisHost(Engine& e, PressRecorder* recorder);

  void ClearLog() override;
  void SetLogEnabled(bool) override {}
  void SetCaption(const std::string&) override {}
  void SetStatus(const std::string&) override {}
  void LockCommands() override;
  void UnlockCommands() override {}
  void StartTimer(RunTimer t) override;
  void StopTimer(RunTimer t) override;
  bool AskAbort() override;
  void Yield() override;
  void InsertLog(const std::string& text) override { logBox_ += text; }
  void Timer1_Timer() override;

  const std::string& logBox() const { return logBox_; }

 protected:
  // Called at most every 100 ms during a run, after the timers.
  virtual void Tick() {}
  bool TimerOn(RunTimer t) const { return timer_[static_cast<int>(t)]; }
  const Engine& engine() const { return e_; }

 private:
  Engine& e_;
  PressRecorder* recorder_;
  std::string logBox_;
  bool timer_[3] = {false, false, false};
  std::chrono::steady_clock::time_point lastTick_{};
  int abortsPassed_ = 0;  // abort requests already passed to blnAbort
};

}  // namespace varnok
