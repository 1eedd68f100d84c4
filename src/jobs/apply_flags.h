// A run's machine commands and option flags applied to the loaded machine,
// as the window's menu items and options dialog would.
#pragma once

#include <optional>
#include <string>

#include "jobs/command_flags.h"
#include "machine/engine.h"
#include "runs/machine_commands.h"
#include "state/record.h"

namespace varnok {

// Carries out the machine commands in their order, as the menu items would
// after Yes; what they write to the log box goes to `view`.
void ApplyMachineCommands(const CliArgs& args, Engine& e, MachineView& view);

// Applies the option flags as the options dialog's OK would: the same checks
// and, when they pass, the same store and statistics clearing. Returns the
// error message of the failing check, or nullopt when stored.
// `--start/--end` without `--hyena` change the chosen preset: `notice` then
// says which preset took which range and what is played; where the press
// plays a normal run, nothing would read the range, so it is refused.
std::optional<std::string> ApplyOptionFlags(const CliArgs& args, Record& lngCfg, std::string& notice);

// The refusal of a range that the press would not read.
inline constexpr const char* kRangeWithoutHyena =
    "--start/--end はエナモードの範囲で、この実行（通常モード）では使われません。--hyena PRESET と一緒に"
    "指定してください（--runs 0 なら範囲だけ保存します）";

}  // namespace varnok
