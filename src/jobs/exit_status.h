// The exit statuses of every VarnokSIM program: the tool and its
// subcommands, the cluster program and the window.
#pragma once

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

}  // namespace varnok
