#include "cli/sweep_main.h"

#include "jobs/command_flags.h"
#include "jobs/sweep_run.h"

namespace varnok {

Exit SweepMain(int argc, char** argv) {
  SweepOptions o;
  if (const auto ended = ReadCommandArgs(argc, argv, ParseSweepArgs, SweepUsage(), "varnoksim-cli sweep", o)) return *ended;
  const auto threads = static_cast<std::size_t>(o.threads);
  return RunSweep(o, Placement{"varnoksim-cli", o.threads}, [threads](const TaskPlan&) { return OnThreads(threads); });
}

}  // namespace varnok
