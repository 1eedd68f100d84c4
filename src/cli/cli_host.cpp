#include "cli/cli_host.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <fmt/format.h>

#include "cli/exit.h"
#include "runs/runs.h"

namespace varnok {

namespace {
int g_stdoutError = 0;
volatile std::sig_atomic_t g_saving = 0;

void OnInterrupt(int) {
  if (CountAbortRequest() >= 2) {
    if (g_saving) {
      // Cut now, a new state file could stand beside an old log, or a
      // temporary file be left: the save is short, it is finished first.
      static const char saving[] = "\n保存中です。保存を終えてから終了します\n";
      (void)!::write(2, saving, sizeof saving - 1);
      return;
    }
    static const char msg[] = "\n中断しました（varnokcfg.txt も varnoklog.txt も保存していません）\n";
    (void)!::write(2, msg, sizeof msg - 1);
    ::_exit(ExitCode(Exit::Interrupted));
  }
  static const char msg[] = "\n中止します（もう一度 Ctrl+C で保存せずに終了します）\n";
  (void)!::write(2, msg, sizeof msg - 1);
}
}  // namespace

void PrintOut(std::string_view text) {
  // The log box ends its lines in CR LF, as the log file keeps them; a
  // terminal and a pipe (grep '%$') want LF only. A CR before LF is never a
  // byte of a UTF-8 character, so dropping it cuts none.
  bool failed = false;
  while (!text.empty() && !failed) {
    const std::size_t cr = text.find("\r\n");
    const std::string_view part = text.substr(0, cr);
    failed = std::fwrite(part.data(), 1, part.size(), stdout) != part.size();
    text.remove_prefix(cr == std::string_view::npos ? text.size() : cr + 1);
  }
  if ((failed || std::fflush(stdout) != 0) && g_stdoutError == 0) g_stdoutError = errno != 0 ? errno : EIO;
}

int StdoutError() {
  if (std::fflush(stdout) != 0 && g_stdoutError == 0) g_stdoutError = errno != 0 ? errno : EIO;
  return g_stdoutError;
}

void CliHost::InstallInterruptHandler() {
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  // A Ctrl+C must not make a write to stdout or a save fail with EINTR.
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
}

bool CliHost::Interrupted() { return AbortRequests() != 0; }

void CliHost::BeginSaving() { g_saving = 1; }

bool CliHost::InterruptedTwice() { return AbortRequests() >= 2; }

CliHost::CliHost(Engine& e, bool progress, PressRecorder* recorder)
    : AnalysisHost(e, recorder), progress_(progress) {}

void CliHost::LockCommands() {
  AnalysisHost::LockCommands();
  runStart_ = std::chrono::steady_clock::now();
  gamesAtStart_ = engine().lngCfg[cfgGames];
  simulationGames_ = 0;
}

void CliHost::UnlockCommands() {
  if (progress_) ShowProgress(true);
}

HyenaObserver* CliHost::Observing(HyenaObserver* next) {
  next_ = next;
  return this;
}

void CliHost::SimulationDone(const Record& lngCfg) {
  simulationGames_ += lngCfg[cfgGames];
  if (next_) next_->SimulationDone(lngCfg);
}

std::int64_t CliHost::gamesPlayed() const {
  // A hyena simulation starts cfgGames again from 0; the yields cannot tell
  // played games from the preparation's fast-forwarded ones.
  const Record& cfg = engine().lngCfg;
  return cfg[cfgRunKind] != 0 ? simulationGames_ : cfg[cfgGames] - gamesAtStart_;
}

void CliHost::Tick() {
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
  const std::string eta =
      done > 0 && secs > 0.5 && total > done ? fmt::format("  残り 約 {:.0f} 秒", secs * (total - done) / done) : "";
  const std::string line = fmt::format("\r{}  経過 {:.1f} 秒{}  {:.0f} G/秒\033[K", left, secs, eta, rate);
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace varnok
