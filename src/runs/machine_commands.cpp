/*
 * Carries out the machine commands by changing the engine and telling the view what to show. A
 * reset command is a setting change to the current setting, and a setting change ends in a machine
 * reset.
 */
#include "runs/machine_commands.h"

#include "state/logtext.h"

namespace varnok {

int SettingMenuNumber(std::int64_t setting) { return SettingColumn(setting) + 1; }

std::string SettingChangeLine(std::int64_t oldSetting, int n) {
  std::string s;
  AppendText(s, "設定", ShownSetting(oldSetting), "→設定", n, "\r\n");
  return s;
}

std::string SettingTitle(std::int64_t setting) { return "VarnokSIM - 設定 " + Dec(ShownSetting(setting)); }

void MachineReset(Engine& e, MachineView& view) {
  e.ResetMachine();
  view.SetLabel("Label12", "1");
  view.SetLabel("Label14", "1921/1921");
}

// The old setting is read first for the log line, which must follow ClearDisplay because that
// empties the log box. Item n is stored as n - 1 before the machine is reset.
void SettingChange(Engine& e, MachineView& view, int n) {
  const std::int64_t oldSetting = e.lngCfg[cfgSetting];
  e.ClearStatistics();
  view.ClearDisplay();
  view.SetLabel("Label16", Dec(e.lngCfg[cfgBigStock]));
  view.SetLabel("Label31", Dec(e.lngCfg[cfgRegStock]));
  view.CheckSettingMenu(n);
  view.SetCaption(SettingTitle(n - 1));
  view.InsertLog(SettingChangeLine(oldSetting, n));
  e.lngCfg[cfgSetting] = n - 1;
  MachineReset(e, view);
}

// A stored 9 counts as item 6 and so is stored back as 5.
void ResetCommand(Engine& e, MachineView& view) { SettingChange(e, view, SettingMenuNumber(e.lngCfg[cfgSetting])); }

void StockErase(Engine& e, MachineView& view) {
  e.EraseStocks();
  view.SetLabel("Label16", "0");
  view.SetLabel("Label31", "0");
  view.SetLabel("Label14", "0/0");
}

void InitialiseCommand(Engine& e, MachineView& view) {
  e.Initialise();
  view.ClearDisplay();
  view.SetLabel("Label14", "0/0");
  view.SetCaption("VarnokSIM - 設定 1");
  view.CheckSettingMenu(1);
}

}  // namespace varnok
