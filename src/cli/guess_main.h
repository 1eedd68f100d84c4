// varnoksim-cli guess: the setting behind what a player counted, and the
// calibration of that guess.
#pragma once

#include "cli/exit.h"
#include "jobs/command_flags.h"

namespace varnok {

Exit GuessMain(int argc, char** argv);

}  // namespace varnok
