// The analysis side of one varnoksim-cli invocation: the intervals of each
// press on stderr, the sharded presses, and the --json file.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/tasks.h"
#include "cli/cli_args.h"
#include "cli/exit.h"

namespace varnok {

// Who plays a run's tasks, for the messages and the JSON; nothing of it
// changes a figure.
struct Placement {
  std::string program = "varnoksim-cli";
  std::int64_t threads = 1;
  std::int64_t ranks = 0;  // processes of an MPI run; 0: this process only
  std::string Describe() const;
};

// Turns a run's plan into the player of its tasks; called once the plan
// is final (the journal read), before the first task.
using PlayerFor = std::function<PlayTasks(const TaskPlan& plan)>;

class AnalysisSession {
 public:
  // jsonPath is resolved against the current directory now, before the tool
  // moves into its working directory.
  AnalysisSession(const std::optional<std::string>& jsonPath, Placement placement);

  bool active() const { return json_.has_value(); }
  PressRecorder* recorder() { return active() ? &recorder_ : nullptr; }
  HyenaObserver* observer() { return recorder(); }

  // Around each single-stream press.
  void BeginPress(const Engine& e, std::uint32_t seed);
  void EndPress(const Engine& e);

  // The sharded run of `args` (--copies, or --threads above 1): `runs`
  // presses on copies of the loaded machine, played by the player
  // `playerFor` makes, skipping what the --journal holds. Prints the merged
  // text of each press to stdout; never saves the state or log file.
  Exit RunSharded(const CliArgs& args, const Engine& loaded, std::uint32_t seed, const PlayerFor& playerFor);

  // Writes the --json file when asked for; false (with a message on stderr)
  // when it could not be written.
  bool Finish(std::uint32_t seed);

 private:
  std::optional<std::string> json_;
  Placement placement_;
  PressRecorder recorder_;
  std::vector<PressFigures> presses_;
  std::vector<std::vector<PressFigures>> shardPresses_;
  std::vector<std::uint32_t> shardSeeds_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// A sharded run from its command line: opens the working directory, applies
// the option flags and runs AnalysisSession::RunSharded. The directory stays
// locked until the run ends and is never saved.
Exit RunShardedCommand(const CliArgs& args, const Placement& placement, const PlayerFor& playerFor);

}  // namespace varnok
