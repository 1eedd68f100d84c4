// A job played for a window rather than a terminal: no signal handlers, no
// question or line on the terminal, the progress handed to a callback, the
// stop asked for with CountAbortRequest. The machine may be given, for a
// window that holds its directory's lock itself.
#pragma once

#include <functional>
#include <optional>

#include "machine/engine.h"

namespace varnok {

struct JobWatch {
  // Played from instead of the directory's files when not null.
  const Engine* loaded = nullptr;
  // The share done (0 to 1) and the seconds left at the pace so far, about
  // ten times a second from the thread that waits for the job.
  std::function<void(double done, std::optional<double> secondsLeft)> progress;
};

}  // namespace varnok
