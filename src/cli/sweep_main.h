// varnoksim-cli sweep: the subcommand's arguments, its files and the chart.
#pragma once

#include "analysis/sweep.h"
#include "jobs/exit_status.h"

namespace varnok {

// The subcommand.
Exit SweepMain(int argc, char** argv);
// varnoksim-cli ev: the same grid in 円, with 狙い目.
Exit EvMain(int argc, char** argv);
// varnoksim-cli compare A.json B.json: the differences with their intervals.
Exit CompareMain(int argc, char** argv);

}  // namespace varnok
