/*
 * Turns finished power figures into text, as a Markdown table for one game count or as a single
 * JSON object covering a list of them. Both forms read the same PowerRow arrays, where index 0 is
 * setting 1, so a table column and a JSON entry for one setting agree. Nothing is printed here;
 * the caller gets the string.
 */
#include "cli/guess_power_text.h"

#include <fmt/format.h>

#include "analysis/analysis_json.h"

namespace varnok {

std::string PowerText(const PowerRow& r, std::int64_t visits, double level) {
  // level is a fraction: 0.9 is shown as 90%, while the JSON keeps 0.9.
  std::string t = fmt::format("判別の力: 1 回 {} G、設定ごと {} 回、基準 {:.0f}%\n", r.games, visits, 100 * level);
  t += "| 真の設定 | 1 | 2 | 3 | 4 | 5 | 6 |\n|---|---:|---:|---:|---:|---:|---:|\n";
  // Appends to t, so call order is row order; the header's six columns must match kGuessSettings.
  const auto row = [&](std::string_view name, const std::array<double, kGuessSettings>& v) {
    t += fmt::format("| {} |", name);
    for (double x : v) t += fmt::format(" {:.3f} |", x);
    t += "\n";
  };
  row(fmt::format("設定4–6 に {:.0f}% 以上", 100 * level), r.highAtLevel);
  row(fmt::format("真の設定に {:.0f}% 以上", 100 * level), r.trueAtLevel);
  row("真の設定の事後確率（平均）", r.meanTrue);
  return t;
}

std::string PowerJson(const std::vector<PowerRow>& rows, std::int64_t visits, double level,
                      const std::array<double, kGuessSettings>& prior, std::uint32_t seed) {
  JsonWriter w;
  w.BeginObject().Field("kind", "power").Field("seed", seed).Field("visits_per_setting", visits).Field("level", level);
  w.Key("prior").BeginArray();
  for (double p : prior) w.Double(p);
  w.EndArray().Key("lengths").BeginArray();
  for (const PowerRow& r : rows) {
    w.BeginObject().Field("games", r.games).Key("settings").BeginArray();
    for (std::size_t s = 0; s < kGuessSettings; ++s) {
      w.BeginObject().Field("true_setting", static_cast<int>(s) + 1);
      w.Field("share_high_at_level", r.highAtLevel[s]).Field("share_true_at_level", r.trueAtLevel[s]);
      w.Field("mean_true_posterior", r.meanTrue[s]).EndObject();
    }
    w.EndArray().EndObject();
  }
  w.EndArray().EndObject();
  return w.text() + "\n";
}

}  // namespace varnok
