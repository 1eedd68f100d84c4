// A job played for a window rather than a terminal: no signal handlers, no
// question or line on the terminal, the progress handed to a callback, the
// stop asked for with CountAbortRequest. The machine may be given, for a
// window that holds its directory's lock itself.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "jobs/exit_status.h"
#include "machine/engine.h"

namespace varnok {

struct JobWatch {
  // Played from instead of the directory's files when not null.
  const Engine* loaded = nullptr;
  // The share done (0 to 1) and the seconds left at the pace so far, about
  // ten times a second from the thread that waits for the job.
  std::function<void(double done, std::optional<double> secondsLeft)> progress;
};

// The machine a job plays from: the window's when it hands one, else the
// directory's, read under the shared lock held only while the files are read
// (the job plays on copies).
std::optional<Exit> LoadJobMachine(Engine& loaded, const std::string& dir, std::uint32_t seed, const char* program,
                                   const JobWatch* watch);

// On a terminal a job takes Ctrl+C and outlives a reader that went away;
// played for a window it leaves the process's signals alone.
void TakeTerminalSignals(const JobWatch* watch);

}  // namespace varnok
