/*
 * Gives a job its machine, copied from the window's or read from the directory, and its signal
 * handling, which a non-null watch leaves untouched.
 */
#include "jobs/job_watch.h"

#include <csignal>

#include "jobs/interrupts.h"
#include "jobs/open_workdir.h"
#include "runs/workdir.h"

namespace varnok {

std::optional<Exit> LoadJobMachine(Engine& loaded, const std::string& dir, std::uint32_t seed, const char* program,
                                   const JobWatch* watch) {
  if (watch && watch->loaded) {
    loaded = *watch->loaded;
    return std::nullopt;
  }
  // The WorkDir ends with this function, so it is gone before the job plays from `loaded`.
  WorkDir workDir(loaded);
  return OpenWorkDir(workDir, dir, seed, program, Access::ReadOnly);
}

void TakeTerminalSignals(const JobWatch* watch) {
  if (watch) return;
  InstallInterruptHandler();
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace varnok
