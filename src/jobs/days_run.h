// The day run from its options: the working directory read, the journal,
// the days played, the summary on stdout, the CSV, JSON and chart files.
#pragma once

#include "analysis/days.h"
#include "jobs/analysis_session.h"
#include "jobs/exit_status.h"
#include "jobs/placement.h"

namespace varnok {

// The days of `o`, played by the player `playerFor` makes.
Exit RunDays(const DaysOptions& o, const Placement& placement, const PlayerFor& playerFor);

}  // namespace varnok
