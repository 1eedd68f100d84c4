// Command-line arguments of varnoksim-cli.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "machine/engine.h"
#include "runs/machine_commands.h"
#include "state/record.h"

namespace varnok {

// A 設定 menu command, as its flag asks for it.
struct MachineCommand {
  enum Kind { Setting, Reset, EraseStocks, Init } kind;
  int setting = 0;  // 1..6, for Setting
};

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

// Throws std::invalid_argument with a one-line reason for a bad command line.
CliArgs ParseCliArgs(int argc, char** argv);

const char* CliUsage();

// The arguments that change a sharded run's figures, as one line: the option
// flags, --runs and the number of copies (what a journal must agree with).
std::string ShardedArguments(const CliArgs& args, std::int64_t copies);

// Carries out the machine commands in their order, as the menu items would
// after Yes; what they write to the log box goes to `view`.
void ApplyMachineCommands(const CliArgs& args, Engine& e, MachineView& view);

// Applies the option flags as the options dialog's OK would: the same checks
// and, when they pass, the same store and statistics clearing. Returns the
// error message of the failing check, or nullopt when stored.
std::optional<std::string> ApplyOptionFlags(const CliArgs& args, Record& lngCfg);

}  // namespace varnok
