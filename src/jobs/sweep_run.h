// A sweep from its options: the working directory read, the journal, the
// chunks played, the table on stdout, the CSV, JSON and chart files.
#pragma once

#include <cstdint>

#include "analysis/sweep.h"
#include "jobs/analysis_session.h"
#include "jobs/exit_status.h"
#include "jobs/placement.h"

namespace varnok {

// The sweep of `o`, its chunks played by the player `playerFor` makes:
// opening, the journal, the table, CSV, JSON and chart.
Exit RunSweep(const SweepOptions& o, const Placement& placement, const PlayerFor& playerFor);

// The reset rate the sweep plays with: --reset-rate, else the loaded record's.
std::int64_t SweepResetRate(const SweepOptions& o, const Record& loaded);

}  // namespace varnok
