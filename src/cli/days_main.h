// varnoksim-cli days: a day at the machine, N times.
#pragma once

#include "jobs/exit_status.h"

namespace varnok {

Exit DaysMain(int argc, char** argv);

}  // namespace varnok
