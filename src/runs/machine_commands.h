// The 設定 menu's machine commands as plain procedures: what each does to the
// record and the working fields, and, in the same order, what it shows. The
// window shows it in its labels, menu marks, title and log box; the tool
// keeps only the log box. A confirmation, where the window asks one, is the
// caller's: these are the commands after Yes.
#pragma once

#include <cstdint>
#include <string>

#include "machine/engine.h"

namespace varnok {

class MachineView {
 public:
  virtual ~MachineView() = default;
  // Log box emptied, value labels at their idle texts.
  virtual void ClearDisplay() = 0;
  virtual void SetLabel(const char* name, const std::string& text) = 0;
  // The check mark off every setting item, then on item n (1..6).
  virtual void CheckSettingMenu(int n) = 0;
  virtual void SetCaption(const std::string& text) = 0;
  // Into the log box at the caret.
  virtual void InsertLog(const std::string& text) = 0;
};

// A view nobody watches: the commands on a machine of a sharded run, a day
// run or a sweep, which show no log box.
class SilentView : public MachineView {
 public:
  void ClearDisplay() override {}
  void SetLabel(const char*, const std::string&) override {}
  void CheckSettingMenu(int) override {}
  void SetCaption(const std::string&) override {}
  void InsertLog(const std::string&) override {}
};

// The setting item (1..6) that carries the check mark for a stored setting:
// 0..4 are settings 1..5, anything else is setting 6.
int SettingMenuNumber(std::int64_t setting);

// The setting change's log line: "設定" old + 1 "→設定" N, CR LF.
std::string SettingChangeLine(std::int64_t oldSetting, int n);

// "VarnokSIM - 設定 " & setting + 1: the idle title.
std::string SettingTitle(std::int64_t setting);

// mnuSettei1_Click .. mnuSettei6_Click: statistics cleared, stocks kept, the
// log line, setting n, machine reset.
void SettingChange(Engine& e, MachineView& view, int n);
// ResetMachine: mode 1, RT 1921/1921, a new release point, the odds.
void MachineReset(Engine& e, MachineView& view);
// mnuReset_Click: the setting change to the current setting.
void ResetCommand(Engine& e, MachineView& view);
// mnuStock_Click: both stocks and RT to 0.
void StockErase(Engine& e, MachineView& view);
// mnuInit_Click: everything to 0 but the option defaults, setting 1.
void InitialiseCommand(Engine& e, MachineView& view);

}  // namespace varnok
