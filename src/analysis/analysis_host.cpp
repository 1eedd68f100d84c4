#include "analysis/analysis_host.h"

#include "analysis/analysis.h"

namespace varnok {

namespace {
volatile std::sig_atomic_t g_abortRequests = 0;
}  // namespace

int AbortRequests() { return g_abortRequests; }

int CountAbortRequest() {
  g_abortRequests = g_abortRequests + 1;
  return g_abortRequests;
}

void ClearAbortRequests() { g_abortRequests = 0; }

AnalysisHost::AnalysisHost(Engine& e, PressRecorder* recorder) : e_(e), recorder_(recorder) {}

void AnalysisHost::ClearLog() { logBox_.clear(); }

void AnalysisHost::LockCommands() { lastTick_ = std::chrono::steady_clock::now(); }

void AnalysisHost::StartTimer(RunTimer t) { timer_[static_cast<int>(t)] = true; }
void AnalysisHost::StopTimer(RunTimer t) { timer_[static_cast<int>(t)] = false; }

bool AnalysisHost::AskAbort() {
  // The loop only stops early when an abort request asked it to, and a
  // request means Yes; so does a normal run that reached its precision.
  return AbortRequests() != 0 || (recorder_ && recorder_->targetReached());
}

void AnalysisHost::Timer1_Timer() {
  logBox_ += e_.strTextBuff;
  e_.strTextBuff.clear();
}

void AnalysisHost::Yield() {
  if (recorder_) recorder_->OnYield(e_);
  // One request is one press of the abort button: once answered, the hyena
  // run's last simulation must be able to play on to its end.
  const int requests = AbortRequests();
  if (requests != abortsPassed_) {
    abortsPassed_ = requests;
    e_.blnAbort = true;
  }
  if (recorder_ && recorder_->targetReached()) e_.blnAbort = true;
  const auto now = std::chrono::steady_clock::now();
  if (now - lastTick_ < std::chrono::milliseconds(100)) return;
  lastTick_ = now;
  if (timer_[0]) Timer1_Timer();
  Tick();
}

}  // namespace varnok
