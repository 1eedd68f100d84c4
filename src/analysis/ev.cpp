/*
 * Turns the simulated points of a sweep into a printed table, a JSON document and a CSV. All three
 * regroup the flat list by setting and start, work out the yen figures at the given rates, and
 * take the 狙い目 from AimRanges, so for equal rates and threshold they agree on which starts
 * qualify. The grouped curves hold pointers into the caller's vector, which has to stay alive and
 * unchanged while they are in use. Nothing is kept between calls.
 */
#include "analysis/ev.h"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "analysis/analysis_json.h"
#include "analysis/money_report.h"
#include "analysis/provenance.h"

namespace varnok {

namespace {

// The map hands the settings out in rising order whatever order the points came in. The pointers
// refer to elements of `points`, not to copies.
std::map<int, std::vector<const SweepPoint*>> BySetting(const std::vector<SweepPoint>& points) {
  std::map<int, std::vector<const SweepPoint*>> curves;
  for (const auto& p : points) curves[p.setting].push_back(&p);
  for (auto& [s, c] : curves) {
    // AimRanges joins points that are adjacent in the curve, so an unsorted curve would give wrong
    // ranges. Points with equal starts keep their input order.
    std::stable_sort(c.begin(), c.end(), [](auto* a, auto* b) { return a->start < b->start; });
  }
  return curves;
}

std::string Yen(std::optional<double> v) { return Signed(v, 0); }
std::string Coins(std::optional<double> v) { return Signed(v, 1); }
std::string Plain(std::optional<double> v) { return v ? fmt::format("{:.1f}", *v) : std::string("-"); }

Provenance EvProvenance(const EvMeta& m) {
  return {"ev", kEvFormatVersion, m.seed, m.tables, *m.start, kSweepStartRule};
}

// Both ends count as inside, so the one-point range 350 to 350 contains 350.
bool InRanges(const std::vector<StartRange>& ranges, std::int64_t start) {
  for (const auto& g : ranges) {
    if (g.from <= start && start <= g.to) return true;
  }
  return false;
}

}  // namespace

// With minYen 0 and lower bounds 5, 8, -1 and 3 at starts 100, 200, 300 and 400, the result is 100
// to 200 and 400 to 400.
std::vector<StartRange> AimRanges(const std::vector<const SweepPoint*>& curve, const MoneyRates& r, double minYen) {
  std::vector<StartRange> ranges;
  bool open = false;
  for (const SweepPoint* p : curve) {
    const Estimate yen = YenPerUnit(p->money, r);
    // A point without an interval cannot qualify and ends the run, as does a lower bound exactly
    // equal to minYen.
    const bool aim = yen.low && *yen.low > minYen;
    if (aim && open) {
      // `open` is true only after a point that pushed or extended a range, so back() exists here.
      ranges.back().to = p->start;
    } else if (aim) {
      ranges.push_back({p->start, p->start});
    }
    open = aim;
  }
  return ranges;
}

std::string RangesText(const std::vector<StartRange>& ranges) {
  if (ranges.empty()) return "なし";
  std::string s;
  for (const auto& g : ranges) {
    if (!s.empty()) s += ", ";
    s += g.from == g.to ? fmt::format("{}G", g.from) : fmt::format("{}～{}G", g.from, g.to);
  }
  return s;
}

// No points at all give 0, not an empty result. Intervals of 100 to 300 and -50 to 250 have
// half-widths 100 and 150, so the result is 150.
std::optional<double> WidestYenHalfWidth(const std::vector<SweepPoint>& points, const MoneyRates& r) {
  double widest = 0;
  for (const auto& p : points) {
    const Estimate yen = YenPerUnit(p.money, r);
    if (!yen.low) return std::nullopt;
    widest = std::max(widest, (*yen.high - *yen.low) / 2);
  }
  return widest;
}

std::string EvTable(const std::vector<SweepPoint>& points, const MoneyRates& r, double minYen,
                    std::optional<int> versus) {
  const auto curves = BySetting(points);
  // Stays empty without `versus`, or when that setting has no points. The heading and the rows
  // both test this, which keeps their columns in step.
  std::map<std::int64_t, const SweepPoint*> base;
  if (versus && curves.count(*versus)) {
    for (const SweepPoint* p : curves.at(*versus)) base[p->start] = p;
  }
  std::string s = fmt::format("[{}]\n", RatesText(r));
  for (const auto& [setting, curve] : curves) {
    s += fmt::format("設定{}\n", setting);
    s += fmt::format("{:>6} {:>6} {:>9} {:>9} {:>9} {:>9} {:>8} {:>9} {:>8} {:>9} {:>10}", "開始G", "終了G", "期待値円",
                     "95%下限", "95%上限", "期待差枚", "投資枚", "当たりまで", "時給円", "投資95%枚", "必要資金円");
    if (!base.empty()) {
      s += fmt::format(" {:>10} {:>9} {:>9}", fmt::format("差(設定{})", *versus), "差下限", "差上限");
    }
    s += '\n';
    for (const SweepPoint* p : curve) {
      const Estimate yen = YenPerUnit(p->money, r);
      const CashNeeded cash = CashNeededOf(p->money, r);
      s += fmt::format("{:>6} {:>6} {:>9} {:>9} {:>9} {:>9} {:>8} {:>9} {:>8} {:>9} {:>10}", p->start, p->end,
                       Yen(yen.mean), Yen(yen.low), Yen(yen.high), Coins(DiffPerUnit(p->money).mean),
                       Plain(cash.coinsMean), Plain(GamesToRelease(p->money)), Yen(YenPerHour(p->money, r).mean),
                       cash.coinsP95 ? fmt::format("{}", *cash.coinsP95) : std::string("-"),
                       cash.yenP95 ? fmt::format("{:.0f}", *cash.yenP95) : std::string("-"));
      if (!base.empty()) {
        const auto at = base.find(p->start);
        // The chosen setting's own rows, and starts it has no point for, get an empty estimate, so
        // the row still fills its three columns. A nonempty `base` implies that `versus` has a
        // value.
        const bool other = at != base.end() && setting != *versus;
        const Estimate d = other ? Difference(yen, YenPerUnit(at->second->money, r)) : Estimate{};
        s += fmt::format(" {:>10} {:>9} {:>9}", Yen(d.mean), Yen(d.low), Yen(d.high));
      }
      s += '\n';
    }
    s += fmt::format("狙い目（期待値の95%下限 > {:.0f} 円）: {}\n", minYen, RangesText(AimRanges(curve, r, minYen)));
  }
  return s;
}

std::string EvJson(const std::vector<SweepPoint>& points, const EvMeta& m) {
  const SweepOptions& o = *m.options;
  JsonWriter w;
  w.BeginObject();
  WriteProvenanceJson(w, EvProvenance(m));
  w.Field("program", m.program);
  w.Field("rounds", m.rounds);
  w.Field("sims_per_point_per_round", o.sims);
  w.Field("min_yen", o.minYen);
  w.Key("until_halfwidth_yen").Double(o.untilHalfWidth);
  w.Field("aim_rule", "neighbouring start games whose expected yen has its 95 % lower bound above min_yen");
  w.Field("complete", m.complete);
  w.Key("settings").BeginArray();
  for (const auto& [setting, curve] : BySetting(points)) {
    const auto aim = AimRanges(curve, o.money, o.minYen);
    w.BeginObject();
    w.Field("setting", setting);
    w.Key("aim").BeginArray();
    for (const auto& g : aim) {
      w.BeginObject().Field("from", g.from).Field("to", g.to).EndObject();
    }
    w.EndArray();
    w.Key("points").BeginArray();
    for (const SweepPoint* p : curve) {
      w.BeginObject();
      w.Field("start_game", p->start).Field("end_game", p->end).Field("simulations", p->simulations);
      WriteMoneyJson(w, p->money, o.money, "take_over");
      w.EndObject();
    }
    w.EndArray();
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return w.text() + "\n";
}

std::string EvCsv(const std::vector<SweepPoint>& points, const EvMeta& m) {
  const SweepOptions& o = *m.options;
  // The column order has to match the format string of the rows below. The money and provenance
  // parts are joined without a comma in both places.
  std::string s = std::string("setting,start_game,end_game,simulations,rounds,aim,") + MoneyCsvHeader() +
                  ProvenanceCsvHeader() + "\n";
  // The same for every row, so it is built once outside the loops.
  const std::string provenance = ProvenanceCsvFields(EvProvenance(m));
  for (const auto& [setting, curve] : BySetting(points)) {
    const auto aim = AimRanges(curve, o.money, o.minYen);
    for (const SweepPoint* p : curve) {
      s += fmt::format("{},{},{},{},{},{},{}{}\n", setting, p->start, p->end, p->simulations, m.rounds,
                       InRanges(aim, p->start) ? "true" : "false", MoneyCsvFields(p->money, o.money), provenance);
    }
  }
  return s;
}

}  // namespace varnok
