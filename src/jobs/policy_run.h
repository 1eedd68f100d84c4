// The stop-rule run from its options: the working directory and the guess's
// table read, the days played on the thread pool, the comparison on stdout,
// the JSON and CSV files.
#pragma once

#include "analysis/policy.h"
#include "jobs/exit_status.h"

namespace varnok {

Exit RunPolicy(const PolicyOptions& o);

}  // namespace varnok
