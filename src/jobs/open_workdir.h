// Opening a command's working directory, with the refusal worded on stderr.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "jobs/exit_status.h"
#include "runs/workdir.h"

namespace varnok {

// Opens `dir` for `wd`, or words why not on stderr after `program` ("varnoksim-cli")
// and returns the exit code for it.
std::optional<Exit> OpenWorkDir(WorkDir& wd, const std::string& dir, std::uint32_t seed, const char* program,
                                Access access = Access::ReadWrite);

}  // namespace varnok
