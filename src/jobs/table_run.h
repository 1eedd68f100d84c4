// varnoksim-cli table: the スペック表 from the cache beside the tables, or
// played and kept there for the next time.
#pragma once

#include "jobs/command_flags.h"
#include "jobs/exit_status.h"

namespace varnok {

Exit RunTable(const TableOptions& o);

}  // namespace varnok
