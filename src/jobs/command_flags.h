// The flags of every command of the tool and the cluster program, as one
// table each (command_flags.cpp), and the options they fill.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/days.h"
#include "analysis/guess.h"
#include "analysis/guess_history.h"
#include "analysis/setting_table.h"
#include "analysis/policy.h"
#include "analysis/sweep.h"
#include "jobs/exit_status.h"
#include "jobs/flags.h"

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
  MoneyRates money;                      // --lend, --exchange, --cash / --medals, --pace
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

// varnoksim-cli guess.
struct GuessOptions {
  bool help = false;
  std::string dir = ".";
  GuessObservation observed;
  bool gamesGiven = false;
  std::string gamesText;  // --games as given: one count, or a list with --calibrate
  std::array<double, kGuessSettings> prior{1.0 / 6, 1.0 / 6, 1.0 / 6, 1.0 / 6, 1.0 / 6, 1.0 / 6};
  bool priorGiven = false;
  std::string priorName = kDefaultPriorName;  // the preset's name, or "--prior"
  std::optional<std::string> priorPreset;     // --prior-preset NAME
  std::string priorFile;                      // --prior-file F: the user's presets
  std::string json;
  std::uint32_t cacheSeed = kGuessDefaultSeed;
  std::int64_t sample = kGuessDefaultSample;
  std::int64_t threads = 0;  // 0: one per setting, at most the cores
  std::int64_t calibrate = 0;  // visits per setting; 0: no calibration
  std::vector<std::int64_t> calibrateGames;  // visit lengths, --games as a list
  std::string out;             // calibration: PREFIX of the JSON file and the diagram
  bool chart = true;
  std::optional<std::uint32_t> seed;  // the calibration's visits
  std::optional<HitHistory> history;  // --history, --since-opening
  bool sinceOpening = false;
  std::int64_t calibrateHits = 0;  // --calibrate with --hits K: the history's calibration
  std::int64_t power = 0;          // visits per setting of --power; 0: none
  double level = 0.75;             // --level: the probability a judgement must reach
  bool levelGiven = false;
  std::optional<std::int64_t> start;  // --start G: the take-over value at G
  std::optional<std::int64_t> window;  // its take-overs' games before extensions
  std::optional<std::int64_t> sims;    // its take-overs per setting
  MoneyRates money;                    // --lend, --exchange, --cash, --pace
};

// varnoksim-cli table: the スペック表.
struct TableOptions {
  bool help = false;
  std::string dir = ".";
  std::string settingsText = "1-6";
  std::vector<int> settings{1, 2, 3, 4, 5, 6};  // shown 1-based, in rising order
  std::uint32_t seed = kTableDefaultSeed;
  std::int64_t games = kTableDefaultGames;  // per setting and round
  std::optional<double> untilHalfWidth;     // points of 機械割
  std::int64_t threads = 0;                 // 0: the cores
  std::optional<std::string> json, csv;
};

// varnoksim-cli compare A.json B.json.
struct CompareOptions {
  bool help = false;
  std::string a, b;  // the two files, first on the command line
};

const CommandFlags<CliArgs>& CliFlags();
const CommandFlags<CompareOptions>& CompareFlags();
const CommandFlags<SweepOptions>& SweepFlags();
const CommandFlags<SweepOptions>& EvFlags();  // the sweep's grid, shown as 円 and 狙い目
const CommandFlags<GuessOptions>& GuessFlags();
const CommandFlags<DaysOptions>& DaysFlags();
const CommandFlags<TableOptions>& TableFlags();
const CommandFlags<PolicyOptions>& PolicyFlags();

// The cluster program's own lines, above the tool's usage in its --help.
const char* MpiPreamble();

// Each throws std::invalid_argument with a one-line reason for a bad command line.
CliArgs ParseCliArgs(int argc, char** argv);
SweepOptions ParseSweepArgs(int argc, char** argv);
SweepOptions ParseEvArgs(int argc, char** argv);
CompareOptions ParseCompareArgs(int argc, char** argv);
GuessOptions ParseGuessArgs(int argc, char** argv);
DaysOptions ParseDaysArgs(int argc, char** argv);
TableOptions ParseTableArgs(int argc, char** argv);
PolicyOptions ParsePolicyArgs(int argc, char** argv);

const char* CliUsage();
const char* SweepUsage();
const char* EvUsage();
const char* CompareUsage();
const char* GuessUsage();
const char* DaysUsage();
const char* TableUsage();
const char* PolicyUsage();

// The arguments that change a sharded run's figures, as one line: the option
// flags, --runs and the number of copies (what a journal must agree with).
std::string CopiesArguments(const CliArgs& args, std::int64_t copies);
// The same of a sweep, with the reset rate it plays with.
std::string SweepArguments(const SweepOptions& o, std::int64_t resetRate);
// The same of a day run.
std::string DaysArguments(const DaysOptions& o);

// A bad command line, worded on stderr in one line after `program`
// ("varnoksim-cli sweep") with where its usage is; the exit status for it.
Exit UsageError(const char* program, const char* reason);

// A command's arguments read by `parse` into `o`. A bad one is a
// UsageError; --help prints `usage`. Returns the exit status when the
// command ends there.
template <class Options, class Parse>
std::optional<Exit> ReadCommandArgs(int argc, char** argv, const Parse& parse, const char* usage, const char* program,
                                    Options& o) {
  try {
    o = parse(argc, argv);
  } catch (const std::invalid_argument& ex) {
    return UsageError(program, ex.what());
  }
  if (!o.help) return std::nullopt;
  std::fputs(usage, stdout);
  return Exit::Ok;
}

}  // namespace varnok
