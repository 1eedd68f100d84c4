#include "jobs/interrupts.h"

#include <unistd.h>

#include <csignal>
#include <cstring>

#include "jobs/exit_status.h"
#include "analysis/analysis_host.h"

namespace varnok {

namespace {
volatile std::sig_atomic_t g_saving = 0;
volatile std::sig_atomic_t g_keepsNothing = 0;
volatile std::sig_atomic_t g_quiet = 0;
const char* g_lost = "\n中断しました（varnokcfg.txt も varnoklog.txt も保存していません）\n";

void OnInterrupt(int) {
  if (CountAbortRequest() >= 2 || g_keepsNothing) {
    if (g_saving) {
      // Cut now, a new state file could stand beside an old log, or a
      // temporary file be left: the save is short, it is finished first.
      static const char saving[] = "\n保存中です。保存を終えてから終了します\n";
      (void)!::write(2, saving, sizeof saving - 1);
      return;
    }
    (void)!::write(2, g_lost, std::strlen(g_lost));
    ::_exit(ExitCode(Exit::Interrupted));
  }
  static const char msg[] = "\n中止します（もう一度 Ctrl+C で保存せずに終了します）\n";
  if (!g_quiet) (void)!::write(2, msg, sizeof msg - 1);
}
}  // namespace

void InstallEndingHandler(const char* lost) {
  g_lost = lost;
  g_keepsNothing = 1;
  InstallInterruptHandler();
}

void InstallQuietInterruptHandler() {
  g_quiet = 1;
  InstallInterruptHandler();
}

void InstallInterruptHandler() {
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  // A Ctrl+C must not make a write to stdout or a save fail with EINTR.
  sa.sa_flags = SA_RESTART;
  // A closed terminal (SIGHUP) and a shutdown or kill (SIGTERM) are asked
  // the same way: the run stops between games, saves and reports.
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

bool Interrupted() { return AbortRequests() != 0; }

void BeginSaving() { g_saving = 1; }

void EndSaving() { g_saving = 0; }

bool InterruptedTwice() { return AbortRequests() >= 2; }

}  // namespace varnok
