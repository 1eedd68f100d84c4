// The analysis side of one run command of varnoksim-cli or varnoksim-mpi:
// the figures of each press (intervals and spread on stderr), the sharded
// presses, the stop at a target precision, and the --json and --csv files.
#pragma once

#include <chrono>
#include <functional>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/tasks.h"
#include "jobs/command_flags.h"
#include "jobs/exit_status.h"
#include "jobs/placement.h"
#include "runs/machine_commands.h"
#include "runs/workdir.h"

namespace varnok {

// Turns a run's plan into the player of its tasks; called once the plan
// is final (the journal read), before the first task.
using PlayerFor = std::function<PlayTasks(const TaskPlan& plan)>;

class AnalysisSession {
 public:
  // The --json and --csv paths are made absolute against the current
  // directory now.
  AnalysisSession(const CliArgs& args, Placement placement);

  PressRecorder* recorder() { return &recorder_; }
  HyenaObserver* observer() { return &recorder_; }

  // Around each single-stream press.
  void BeginPress(const Engine& e, std::uint32_t seed);
  void EndPress(const Engine& e);

  // The sharded run of `args` (--copies, or --threads above 1): `runs`
  // presses on copies of the loaded machine, played by the player
  // `playerFor` makes, skipping what the --journal holds. Prints the merged
  // text of each press to stdout; never saves the state or log file. With a
  // target precision the copies are played in rounds and taken in their
  // order up to the first after which the merged interval is narrow enough.
  Exit RunCopies(const CliArgs& args, const Engine& loaded, std::uint32_t seed, const PlayerFor& playerFor);

  // Whether the presses of `args` were cut short by a request to stop:
  // fewer than --runs played, one stopped before its games or simulations,
  // or a target precision's rounds ended early. A request that came once
  // every press had ended (during the save, say) cut nothing.
  bool StoppedEarly(const CliArgs& args) const;

  // Writes the --json and --csv files when asked for; false (with a message
  // on stderr) when one could not be written.
  bool Finish(std::uint32_t seed);

 private:
  void Report(const PressFigures& f);
  bool WriteOrSay(const std::string& path, const std::string& text);

  std::optional<std::string> json_, csv_;
  std::optional<double> until_;
  MoneyRates money_;
  Placement placement_;
  PressRecorder recorder_;
  std::vector<PressFigures> presses_;
  std::vector<std::vector<PressFigures>> copyPresses_;
  std::vector<std::uint32_t> copySeeds_;
  // What the run starts from, for the files' provenance: taken at the first
  // press, or from the loaded machine of a sharded run.
  std::optional<Record> startRecord_;
  TableFingerprints tables_{};
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// The seed a run plays with, on stderr.
void PrintSeed(const char* program, std::uint32_t seed);

// The working directory of `args` opened for `e`, the machine commands and
// the option flags applied, the seed told on stderr (a sharded run tells its
// own once its journal has chosen it); or the exit code that ends the
// program. `view` gets what the commands write to the log box.
std::optional<Exit> OpenAndApply(const CliArgs& args, const char* program, Engine& e, WorkDir& workDir,
                                 std::uint32_t seed, MachineView& view);

// A sharded run from its command line: opens the working directory, applies
// the machine commands and option flags and runs AnalysisSession::RunCopies. The directory stays
// locked until the run ends and is never saved.
Exit RunCopiesCommand(const CliArgs& args, const Placement& placement, const PlayerFor& playerFor);

}  // namespace varnok
