// The analysis side of one varnoksim-cli invocation: the intervals of each
// press on stderr, the sharded presses, and the --json file.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "cli/exit.h"

namespace varnok {

class AnalysisSession {
 public:
  // jsonPath is resolved against the current directory now, before the tool
  // moves into its working directory.
  AnalysisSession(const std::optional<std::string>& jsonPath, std::int64_t threads);

  bool active() const { return json_.has_value(); }
  PressRecorder* recorder() { return active() ? &recorder_ : nullptr; }
  HyenaObserver* observer() { return recorder(); }

  // Around each single-stream press.
  void BeginPress(const Engine& e, std::uint32_t seed);
  void EndPress(const Engine& e);

  // N > 1: `runs` presses on N copies of the loaded machine. Prints the
  // merged text of each press to stdout; never saves the state or log file.
  Exit RunSharded(const Engine& loaded, std::uint32_t seed, std::int64_t runs);

  // Writes the --json file when asked for; false (with a message on stderr)
  // when it could not be written.
  bool Finish(std::uint32_t seed);

 private:
  std::optional<std::string> json_;
  std::int64_t threads_;
  PressRecorder recorder_;
  std::vector<PressFigures> presses_;
  std::vector<std::vector<PressFigures>> shardPresses_;
  std::vector<std::uint32_t> shardSeeds_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace varnok
