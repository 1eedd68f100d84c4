#include "cli/cli_host.h"

#include <unistd.h>

#include <cstdio>

#include <fmt/format.h>

#include "runs/runs.h"

namespace varnok {

namespace {
volatile std::sig_atomic_t g_interrupts = 0;

void OnInterrupt(int) {
  g_interrupts = g_interrupts + 1;
  if (g_interrupts >= 2) {
    static const char msg[] = "\n中断しました（保存していません）\n";
    (void)!::write(2, msg, sizeof msg - 1);
    ::_exit(130);
  }
  static const char msg[] = "\n中止します（もう一度 Ctrl+C で保存せずに終了します）\n";
  (void)!::write(2, msg, sizeof msg - 1);
}
}  // namespace

void CliHost::InstallInterruptHandler() {
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  // A Ctrl+C must not make a write to stdout or a save fail with EINTR.
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
}

bool CliHost::Interrupted() { return g_interrupts != 0; }

CliHost::CliHost(Engine& e, bool progress) : e_(e), progress_(progress) {}

void CliHost::ClearLog() { logBox_.clear(); }

void CliHost::LockCommands() {
  runStart_ = lastTick_ = std::chrono::steady_clock::now();
  gamesPlayed_ = 0;
}

void CliHost::UnlockCommands() {
  if (progress_) ShowProgress(true);
}

void CliHost::StartTimer(RunTimer t) { timer_[static_cast<int>(t)] = true; }
void CliHost::StopTimer(RunTimer t) { timer_[static_cast<int>(t)] = false; }

bool CliHost::AskAbort() {
  // The loop only stops early when Ctrl+C asked it to, and Ctrl+C means Yes.
  return Interrupted();
}

void CliHost::Timer1_Timer() {
  logBox_ += e_.strTextBuff;
  e_.strTextBuff.clear();
}

void CliHost::Yield() {
  gamesPlayed_ += YieldHook::kEvery;
  // One Ctrl+C is one press of the abort button: once answered, the hyena
  // run's last simulation must be able to play on to its end.
  const int interrupts = g_interrupts;
  if (interrupts != abortsPressed_) {
    abortsPressed_ = interrupts;
    e_.blnAbort = true;
  }
  const auto now = std::chrono::steady_clock::now();
  if (now - lastTick_ < std::chrono::milliseconds(100)) return;
  lastTick_ = now;
  if (timer_[0]) Timer1_Timer();
  if (timer_[1]) status_ = Timer2Text(e_);
  if (timer_[2]) status_ = Timer3Text(e_);
  if (progress_) ShowProgress(false);
}

void CliHost::ShowProgress(bool final) {
  if (final) {
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  const double secs = std::chrono::duration<double>(now - runStart_).count();
  const double rate = secs > 0 ? static_cast<double>(gamesPlayed_) / secs : 0;
  // The remaining count as the timers word it; a logging normal run's label
  // says only "Busy...", which tells a terminal user nothing.
  const std::string left = timer_[1] ? Timer2Text(e_) : Timer3Text(e_);
  const std::string line = fmt::format("\r{}  経過 {:.1f} 秒  {:.0f} G/秒\033[K", left, secs, rate);
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace varnok
