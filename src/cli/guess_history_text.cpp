/*
 * Words a guess made with the hit history, as text for the terminal and as one JSON object. Both
 * functions read the same HistoryGuessResult, so each setting shows its posterior with the history
 * next to the one from the counts alone. The text turns the log ratios into plain ratios through
 * RatioText, while the JSON keeps them as logs.
 */
#include "cli/guess_history_text.h"

#include <cmath>

#include <fmt/format.h>

#include "analysis/analysis_json.h"

#include "jobs/guess_figures.h"
#include "cli/guess_start_text.h"

namespace varnok {

// a.history must be set, since it is dereferenced without a test; GuessMain calls this only for an
// answer made from a history.
std::string HistoryGuessText(const GuessAnswer& a, const GuessObservation& o, const HitHistory& h,
                             std::string_view priorName) {
  const HistoryGuessResult& r = *a.history;
  std::string list;
  for (const HistoryHit& hit : h.hits) {
    if (!list.empty()) list += ',';
    list += HitText(hit);
  }
  std::string t = fmt::format("設定判別: {} G、当たり履歴 {}{}\n", o.games, list, h.sinceOpening ? "（開店から）" : "");
  t += PriorLine(priorName, r.counts.prior);
  t += "設定    事前確率   事後確率   回数だけ   尤度比(対設定1)  最も効いた観測\n";
  for (int s = 0; s < kGuessSettings; ++s) {
    const auto su = static_cast<std::size_t>(s);
    t += fmt::format("設定{}  {:>9}  {:>9}  {:>9}  {:>15}  {}\n", s + 1, GuessPercent(r.counts.prior[su]),
                     GuessPercent(r.posterior[su]), GuessPercent(r.counts.posterior[su]), RatioText(r.logRatio[su]),
                     StrongestText(a, s, h));
  }
  t += GuessSummaryText(a);
  t += "当たりごとの尤度比(対設定1):";
  // The heading has one column for each hit and a last one for the counts' part. The rows below
  // follow the same order: hitLogRatio first, then spanLogRatio.
  for (std::size_t i = 0; i < h.hits.size(); ++i) t += fmt::format("  {}", HitText(h.hits[i]));
  t += "  回数の分\n";
  // Starts at setting 2, because the ratios are against setting 1. A log ratio of 0 prints as 1,
  // and one of 0.693 as 2.
  for (int s = 1; s < kGuessSettings; ++s) {
    const auto su = static_cast<std::size_t>(s);
    t += fmt::format("設定{}", s + 1);
    for (double v : r.hitLogRatio[su]) t += fmt::format("  {}", RatioText(v));
    t += fmt::format("  {}\n", RatioText(r.spanLogRatio[su]));
  }
  return t;
}

// Needs a.history set, as the text does. A null `start` leaves the take-over value out of the
// object.
std::string HistoryGuessJson(const GuessAnswer& a, const GuessObservation& o, const HitHistory& h,
                             std::string_view priorName, const StartValueShown* start) {
  const HistoryGuessResult& r = *a.history;
  JsonWriter w;
  w.BeginObject();
  WriteGuessSummaryJson(w, a, priorName);
  w.Field("games", o.games).Field("since_opening", h.sinceOpening);
  w.Key("history").BeginArray();
  for (const HistoryHit& hit : h.hits) w.BeginObject().Field("gap", hit.gap).Field("kind", hit.reg ? "REG" : "BIG").EndObject();
  w.EndArray().Key("settings").BeginArray();
  for (int s = 0; s < kGuessSettings; ++s) {
    const auto su = static_cast<std::size_t>(s);
    w.BeginObject().Field("setting", s + 1).Field("prior", r.counts.prior[su]).Field("posterior", r.posterior[su]);
    w.Field("posterior_counts_only", r.counts.posterior[su]).Field("log_likelihood_ratio", r.logRatio[su]);
    w.Key("log_likelihood_ratio_by_hit").BeginArray();
    for (double v : r.hitLogRatio[su]) w.Double(v);
    w.EndArray().Field("log_likelihood_ratio_counts_taken_out", r.spanLogRatio[su]).EndObject();
  }
  w.EndArray();
  if (start) WriteStartValueJson(w, *start);
  w.EndObject();
  return w.text() + "\n";
}

}  // namespace varnok
