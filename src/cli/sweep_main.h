// varnoksim-cli sweep: the subcommand's arguments, its files and the chart.
#pragma once

#include "analysis/sweep.h"
#include "jobs/exit_status.h"

namespace varnok {

// Throws std::invalid_argument with a one-line reason.
SweepOptions ParseSweepArgs(int argc, char** argv);
const char* SweepUsage();

// The subcommand.
Exit SweepMain(int argc, char** argv);

}  // namespace varnok
