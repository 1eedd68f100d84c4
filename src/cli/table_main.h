// varnoksim-cli table: the スペック表.
#pragma once

#include "jobs/exit_status.h"

namespace varnok {

Exit TableMain(int argc, char** argv);

}  // namespace varnok
