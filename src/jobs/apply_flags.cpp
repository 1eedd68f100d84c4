#include "jobs/apply_flags.h"

#include <fmt/format.h>

#include "state/options.h"

namespace varnok {

void ApplyMachineCommands(const CliArgs& args, Engine& e, MachineView& view) {
  for (const MachineCommand& c : args.commands) {
    switch (c.kind) {
      case MachineCommand::Setting: SettingChange(e, view, c.setting); break;
      case MachineCommand::Reset: ResetCommand(e, view); break;
      case MachineCommand::EraseStocks: StockErase(e, view); break;
      case MachineCommand::Init: InitialiseCommand(e, view); break;
    }
  }
}

std::optional<std::string> ApplyOptionFlags(const CliArgs& args, Record& cfg, std::string& notice) {
  if (!args.AnyOptionFlag()) return std::nullopt;
  OptionControls c = FillControls(cfg);
  const int kindAtOpen = RunKindAtOpen(cfg);
  if (args.normalGames) {
    c.runKind = 0;
    c.Box(cfgNormalGames) = *args.normalGames;
  }
  if (args.hyenaPreset) {
    c.runKind = 1;
    c.preset = *args.hyenaPreset;
  }
  if (args.start) c.Box(HyenaStartSlot(c.preset)) = *args.start;
  if (args.end) c.Box(HyenaEndSlot(c.preset)) = *args.end;
  if (args.sims) c.Box(cfgHyenaSims) = *args.sims;
  if (args.resetRate) c.Box(cfgResetRate) = *args.resetRate;
  if (args.fast) (c.runKind == 1 ? c.hyenaFast : c.normalFast) = *args.fast;
  // The dialog's own checks speak first, about the values themselves.
  if (const auto error = ValidateOptions(c, cfg[cfgGames])) return std::string(OptionErrorMessage(*error));
  // A user naming a range wants it played: a press of the stored normal run
  // would not read it, so say what to add instead of storing it unseen.
  const bool rangeOnly = (args.start || args.end) && !args.hyenaPreset;
  if (rangeOnly && c.runKind == 0 && args.runs > 0) {
    return std::string(kRangeWithoutHyena);
  }
  if (const auto error = StoreOptions(cfg, c, kindAtOpen)) return std::string(OptionErrorMessage(*error));
  if (rangeOnly) {
    notice = fmt::format("プリセット {} の範囲を {}G～{}G にしました。{}", c.preset, cfg[HyenaStartSlot(c.preset)],
                         cfg[HyenaEndSlot(c.preset)],
                         args.runs == 0 ? "保存だけで、何も回しません" : "このプリセットでエナモードを回します");
  }
  return std::nullopt;
}

}  // namespace varnok
