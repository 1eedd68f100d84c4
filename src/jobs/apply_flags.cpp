#include "jobs/apply_flags.h"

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

std::optional<std::string> ApplyOptionFlags(const CliArgs& args, Record& cfg) {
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
  if (const auto error = StoreOptions(cfg, c, kindAtOpen)) return std::string(OptionErrorMessage(*error));
  return std::nullopt;
}

}  // namespace varnok
