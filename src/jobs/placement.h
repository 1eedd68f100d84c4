// Who plays a run's tasks, for the messages and the JSON; nothing of it
// changes a figure.
#pragma once

#include <cstdint>
#include <string>

namespace varnok {

struct Placement {
  std::string program = "varnoksim-cli";
  std::int64_t threads = 1;
  std::int64_t ranks = 0;  // processes of an MPI run; 0: this process only
  std::string Describe() const;
};

}  // namespace varnok
