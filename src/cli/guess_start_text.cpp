/*
 * Renders one take-over valuation twice, as an aligned terminal table and as a "take_over" object
 * inside a larger JSON document. Both follow the pointers in StartValueShown without copying or
 * null checks, so the plan, value, posterior and rates they use must be set and outlive the call.
 * The end game is derived here as start plus window.
 */
#include "cli/guess_start_text.h"

#include <fmt/format.h>

#include "analysis/analysis_json.h"
#include "analysis/money_report.h"
#include "jobs/guess_figures.h"

namespace varnok {

std::string StartValueText(const StartValueShown& v) {
  const StartValuePlan& p = *v.plan;
  std::string t = fmt::format("開始G {} から終了G {} まで打ったときの期待値（設定ごとに {} 回、種 {}）\n[{}]\n", p.start,
                              p.start + p.window, p.sims, p.seed, RatesText(*v.money));
  t += fmt::format("設定    事後確率  {:>9} {:>9} {:>9} {:>9} {:>9} {:>9}\n", "期待値円", "95%下限", "95%上限",
                   "期待差枚", "95%下限", "95%上限");
  for (int s = 0; s < kGuessSettings; ++s) {
    const auto su = static_cast<std::size_t>(s);
    const Estimate& y = v.value->yen[su];
    const Estimate& c = v.value->coins[su];
    // Yen is rounded to whole numbers and coins to one decimal; each triple runs mean, lower
    // bound, upper bound, as in the header.
    t += fmt::format("設定{}  {:>9}  {:>9} {:>9} {:>9} {:>9} {:>9} {:>9}\n", s + 1, GuessPercent((*v.posterior)[su]),
                     Signed(y.mean, 0), Signed(y.low, 0), Signed(y.high, 0), Signed(c.mean, 1), Signed(c.low, 1),
                     Signed(c.high, 1));
  }
  const Estimate& y = v.value->weightedYen;
  const Estimate& c = v.value->weightedCoins;
  t += fmt::format("事後確率で重み付け: 期待値 {} 円{}  期待差枚 {} 枚{}\n", Signed(y.mean, 0), Range(y, 0),
                   Signed(c.mean, 1), Range(c, 1));
  t += "（区間は設定ごとのシミュのばらつきだけ: 設定ごとのシミュは独立、事後確率は決まった重みとみなす）\n";
  return t;
}

// Adds a key to the object the caller already has open, and closes just what it opened itself, so
// the caller goes on with that outer object.
void WriteStartValueJson(JsonWriter& w, const StartValueShown& v) {
  const StartValuePlan& p = *v.plan;
  w.Key("take_over").BeginObject();
  w.Field("start", p.start).Field("end", p.start + p.window).Field("simulations_per_setting", p.sims);
  w.Field("seed", p.seed);
  w.Key("rates").BeginObject().Field("lend", v.money->lend).Field("exchange", v.money->ExchangeCoins());
  w.Field("cash", v.money->cash).Field("pace", v.money->pace).EndObject();
  w.Key("settings").BeginArray();
  for (int s = 0; s < kGuessSettings; ++s) {
    const auto su = static_cast<std::size_t>(s);
    w.BeginObject().Field("setting", s + 1).Field("posterior", (*v.posterior)[su]);
    WriteEstimate(w, "yen", v.value->yen[su]);
    WriteEstimate(w, "coins", v.value->coins[su]);
    w.EndObject();
  }
  w.EndArray();
  // The interval holds the take-overs' spread only: the posterior's weights are taken as fixed.
  WriteEstimate(w, "weighted_yen", v.value->weightedYen);
  WriteEstimate(w, "weighted_coins", v.value->weightedCoins);
  w.EndObject();
}

}  // namespace varnok
