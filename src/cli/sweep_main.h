// varnoksim-cli sweep: the subcommand's arguments, its files and the chart.
#pragma once

#include "analysis/sweep.h"
#include "cli/analysis_session.h"
#include "cli/exit.h"
#include "jobs/command_flags.h"

namespace varnok {

// The subcommand.
Exit SweepMain(int argc, char** argv);

// The sweep of `o`, its chunks played by the player `playerFor` makes:
// opening, the journal, the table, CSV, JSON and chart.
Exit RunSweep(const SweepOptions& o, const Placement& placement, const PlayerFor& playerFor);

// The reset rate the sweep plays with: --reset-rate, else the loaded record's.
std::int64_t SweepResetRate(const SweepOptions& o, const Record& loaded);

}  // namespace varnok
