/*
 * Words a finished guess for people and for JSON. The functions compute no new posterior: they
 * read the GuessAnswer and format its figures with the helpers from the header. The comparison
 * under another prior is written only when the answer holds one.
 */
#include "jobs/guess_figures.h"

#include "analysis/analysis_json.h"

namespace varnok {

std::string GuessSummaryText(const GuessAnswer& a) {
  std::string t = SummaryLine(a.summary);
  t += fmt::format("期待機械割 {:.2f}%（設定ごとの機械割を事後確率で重み付け）\n", 100 * a.expectedPayout);
  if (a.compared) {
    // The last element is 設定6, as settings are stored from index 0. The 4–6 share is summed afresh
    // from the compared posterior, since a.summary belongs to the prior in use.
    t += fmt::format("事前確率で結果は変わります: 同じ回数で {} なら 設定6 {}、設定4–6 {}（--prior-preset）\n",
                     kComparedPriorName, GuessPercent((*a.compared)[kGuessSettings - 1]),
                     GuessPercent(SummariseSettings(*a.compared).high));
  }
  return t;
}

// Needs an object open in `w` and leaves it open. The comparison is nested inside "prior", while
// the other fields go straight into the caller's object.
void WriteGuessSummaryJson(JsonWriter& w, const GuessAnswer& a, std::string_view priorName) {
  w.Key("prior").BeginObject().Field("name", priorName).Key("weights").BeginArray();
  for (double v : a.counts.prior) w.Double(v);
  w.EndArray();
  if (a.compared) {
    w.Key("compared").BeginObject().Field("name", kComparedPriorName).Key("posterior").BeginArray();
    for (double v : *a.compared) w.Double(v);
    w.EndArray().EndObject();
  }
  w.EndObject();
  w.Field("expected_payout", a.expectedPayout);
  w.Field("mean_setting", a.summary.meanSetting).Field("p_settings_4_6", a.summary.high);
  w.Field("p_settings_1_3", a.summary.low);
}

std::string HitText(const HistoryHit& h) { return fmt::format("{}{}", h.gap, h.reg ? 'R' : 'B'); }

std::string StrongestText(const GuessAnswer& a, int s, const std::optional<HitHistory>& history) {
  const auto su = static_cast<std::size_t>(s);
  if (!a.history) {
    const auto k = a.counts.strongest[su];
    if (!k) return "-";
    return fmt::format("{} ×{}", GuessTermName(*k), RatioText(a.counts.termLogRatio[su][static_cast<std::size_t>(*k)]));
  }
  const auto& strongest = a.history->strongest[su];
  if (!strongest) return "-";
  std::string what;
  if (strongest->term) {
    what = GuessTermName(*strongest->term);
  } else if (strongest->hit >= 0) {
    // Hits are stored from 0 and shown from 1, so hit 0 is printed as 当たり1.
    what = fmt::format("当たり{}（{}）", strongest->hit + 1, HitText(history->hits[static_cast<std::size_t>(strongest->hit)]));
  } else {
    what = "履歴の BIG・REG 回数の分";
  }
  return fmt::format("{} ×{}", what, RatioText(strongest->logRatio));
}

}  // namespace varnok
