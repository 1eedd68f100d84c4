// Release point and mode transition draws.
#pragma once

#include <cstdint>

#include "machine/engine.h"
#include "machine/fixed_numbers.h"
#include "machine/odds.h"

namespace varnok {

// Draws a row of the current mode's table and a point inside it into cfgRt
// and cfgRtSelected, and counts the row.
template <class Src>
void SelectReleasePoint(Engine& e, Src& src) {
  auto& cfg = e.lngCfg;
  const std::int64_t draw = src.DrawInt(kWeightTotal);
  const int mode = ModeRow(cfg[cfgMode]);
  const bool low = SettingColumn(cfg[cfgSetting]) <= 2;
  const std::int32_t* t;
  int rows;
  int hist;
  if (mode == 0) {
    t = low ? e.tables.lngTblM1S13.data() : e.tables.lngTblM1S46.data();
    rows = kTableRows;
    hist = cfgRtHistM1;
  } else if (mode == 1) {
    t = low ? e.tables.lngTblM2S13.data() : e.tables.lngTblM2S46.data();
    rows = kTableRows;
    hist = cfgRtHistM2;
  } else {
    t = e.tables.lngTblM3S16.data();
    rows = kTableRowsM3;
    hist = cfgRtHistM3;
  }
  int k = 0;
  if (draw < t[2]) {
    cfg[cfgRt] = 1;
  } else {
    // Tables are checked to sum to 4096 at load; the last row catches any
    // remainder so a draw can never run past the table.
    k = 1;
    while (k < rows - 1 && draw >= t[3 * k + 2]) ++k;
    cfg[cfgRt] = t[3 * k] + static_cast<std::int64_t>(src.DrawInt(static_cast<std::uint32_t>(t[3 * k + 1])));
  }
  ++cfg[hist + k];
  cfg[cfgRtSelected] = cfg[cfgRt];
}

// Draws the next mode from the current one and the setting.
template <class Src>
void ChooseNextMode(Engine& e, Src& src) {
  auto& cfg = e.lngCfg;
  e.lngPrevMode = cfg[cfgMode];
  const std::int64_t a = src.DrawInt(kModeRange);
  const int from = ModeRow(cfg[cfgMode]);
  const ModeCuts cuts = ModeCutsFor(cfg[cfgMode], cfg[cfgSetting]);
  const int to = a < cuts.c1 ? 0 : (a < cuts.c2 ? 1 : 2);
  cfg[cfgMode] = to;
  ++cfg[cfgModeMove + 3 * from + to];
}

}  // namespace varnok
