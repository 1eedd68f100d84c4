// The exit codes of varnoksim-cli and all its subcommands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "runs/workdir.h"

namespace varnok {

enum class Exit : int {
  Ok = 0,
  DataError = 1,    // a data file or the working directory cannot be used
  Usage = 2,        // a bad argument or option
  Locked = 3,       // another VarnokSIM holds the working directory
  SaveFailed = 4,   // a file could not be written
  Stopped = 5,      // Ctrl+C once: stopped early; what finished is saved and written
  Interrupted = 130,  // Ctrl+C twice, nothing saved
};

constexpr int ExitCode(Exit e) { return static_cast<int>(e); }

// Opens `dir` for `wd`, or words why not on stderr after `program` ("varnoksim-cli")
// and returns the exit code for it.
std::optional<Exit> OpenWorkDir(WorkDir& wd, const std::string& dir, std::uint32_t seed, const char* program,
                                Access access = Access::ReadWrite);

// `status`, unless stdout could not take the report (a full disk, a reader
// that went away): then that is said after `program`, followed by `done`
// (what was saved all the same, may be empty), and a success becomes
// SaveFailed.
Exit WithStdout(Exit status, const char* program, const char* done = "");

}  // namespace varnok
