/*
 * Reads the flags of the days subcommand and hands them to RunDays, with a player that uses
 * o.threads threads whatever the plan.
 */
#include "cli/days_main.h"

#include "jobs/command_flags.h"
#include "jobs/days_run.h"

namespace varnok {

Exit DaysMain(int argc, char** argv) {
  DaysOptions o;
  if (const auto ended = ReadCommandArgs(argc, argv, ParseDaysArgs, DaysUsage(), "varnoksim-cli days", o)) return *ended;
  const auto threads = static_cast<std::size_t>(o.threads);
  return RunDays(o, Placement{"varnoksim-cli", o.threads}, [threads](const TaskPlan&) { return OnThreads(threads); });
}

}  // namespace varnok
