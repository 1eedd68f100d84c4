// The options the tool's commands fill from their flags, and the journal's
// line of the flags that change a run's figures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/sweep.h"

namespace varnok {

// A 設定 menu command, as its flag asks for it.
struct MachineCommand {
  enum Kind { Setting, Reset, EraseStocks, Init } kind;
  int setting = 0;  // 1..6, for Setting
};

// varnoksim-cli's runs (and varnoksim-mpi's).
struct CliArgs {
  std::string dir = ".";
  std::optional<std::uint32_t> seed;
  std::int64_t runs = 1;
  bool noSave = false;
  std::int64_t threads = 1;            // --threads N: threads that play the copies
  std::optional<std::int64_t> copies;  // --copies C: copies of the machine (fast runs)
  std::optional<std::string> journal;  // --journal FILE: finished copies, for a resume
  std::optional<std::string> json;  // --json FILE: machine-readable figures
  std::optional<std::string> csv;   // --csv FILE: one row a run (and a copy)
  std::optional<double> untilHalfWidth;  // --until-halfwidth H
  std::vector<MachineCommand> commands;  // in the order given
  bool help = false;
  bool version = false;

  // Option flags, as the options dialog's boxes would receive them.
  std::optional<std::string> normalGames;  // --normal GAMES
  std::optional<int> hyenaPreset;          // --hyena PRESET
  std::optional<std::string> start, end;   // --start G --end G
  std::optional<std::string> sims;         // --sims N
  std::optional<std::string> resetRate;    // --reset-rate P
  std::optional<bool> fast;                // --fast / --no-fast

  // Played on copies of the loaded machine rather than as the window would.
  bool Sharded() const { return copies || threads > 1; }

  bool AnyOptionFlag() const {
    return normalGames || hyenaPreset || start || end || sims || resetRate || fast;
  }
};

// The arguments that change a sharded run's figures, as one line: the option
// flags, --runs and the number of copies (what a journal must agree with).
std::string ShardedArguments(const CliArgs& args, std::int64_t copies);
// The same of a sweep, with the reset rate it plays with.
std::string SweepArguments(const SweepOptions& o, std::int64_t resetRate);

}  // namespace varnok
