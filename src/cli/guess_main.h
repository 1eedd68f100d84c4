// varnoksim-cli guess: the setting behind what a player counted, and the
// calibration of that guess.
#pragma once

#include "jobs/exit_status.h"

namespace varnok {

Exit GuessMain(int argc, char** argv);

}  // namespace varnok
