/*
 * Builds the hyena run's texts in layers: the result block opens with the head, the head wraps the
 * range, and the range reads the start and end slots of the record's current preset.
 */
#include "reports/hyena_report.h"

#include "reports/format.h"
#include "state/logtext.h"

namespace varnok {

std::string HyenaRange(const Record& cfg) {
  const int preset = PresetIndex(cfg);
  std::string s;
  AppendText(s, cfg[HyenaStartSlot(preset)], "G～", cfg[HyenaEndSlot(preset)], "G リセット率", cfg[cfgResetRate],
             "% ", cfg[cfgHyenaSims]);
  return s;
}

std::string HyenaHead(const Record& cfg) {
  std::string s;
  AppendText(s, "設定", ShownSetting(cfg[cfgSetting]), " ", HyenaRange(cfg));
  return s;
}

std::string HyenaResultText(const Record& cfg, const HyenaTotals& t) {
  std::string s;
  // IN 0 makes the quotient infinite or NaN, which FormatRatio shows as "---".
  AppendText(s, HyenaHead(cfg), "回シミュ結果\r\n", "GAME: ", t.games, "\r\n", "IN: ", t.in, "\r\n", "OUT: ", t.out,
             "\r\n", "差枚: ", t.diff, "\r\n", "OUT/IN: ",
             FormatRatio(static_cast<double>(t.out) / static_cast<double>(t.in) * 100.0), "%\r\n",
             "----------------\r\n");
  return s;
}

}  // namespace varnok
