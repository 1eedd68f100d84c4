#include "jobs/interrupts.h"

#include <unistd.h>

#include <csignal>

#include "jobs/exit_status.h"
#include "analysis/analysis_host.h"

namespace varnok {

namespace {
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

void InstallInterruptHandler() {
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  // A Ctrl+C must not make a write to stdout or a save fail with EINTR.
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
}

bool Interrupted() { return AbortRequests() != 0; }

void BeginSaving() { g_saving = 1; }

bool InterruptedTwice() { return AbortRequests() >= 2; }

}  // namespace varnok
