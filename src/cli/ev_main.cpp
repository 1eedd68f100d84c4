/*
 * Reads the flags of the ev subcommand and hands them to RunEv, with a player that uses o.threads
 * threads whatever the plan.
 */
#include "cli/sweep_main.h"

#include "jobs/command_flags.h"
#include "jobs/ev_run.h"

namespace varnok {

Exit EvMain(int argc, char** argv) {
  SweepOptions o;
  if (const auto ended = ReadCommandArgs(argc, argv, ParseEvArgs, EvUsage(), "varnoksim-cli ev", o)) return *ended;
  const auto threads = static_cast<std::size_t>(o.threads);
  return RunEv(o, Placement{"varnoksim-cli", o.threads}, [threads](const TaskPlan&) { return OnThreads(threads); });
}

}  // namespace varnok
