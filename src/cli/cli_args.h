// Command-line arguments of varnoksim-cli.
#pragma once

#include "jobs/command_flags.h"

namespace varnok {

// Throws std::invalid_argument with a one-line reason for a bad command line.
CliArgs ParseCliArgs(int argc, char** argv);

const char* CliUsage();

}  // namespace varnok
