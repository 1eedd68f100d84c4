/*
 * Writes one press's figures as a JSON object, streamed through a JsonWriter in the order the keys
 * appear. WritePressJson drives it: it opens the object, passes the writer to the helpers for
 * options, interval, spread, money, counters and ratios, and closes it. The helpers branch on the
 * kind of run: a hyena run is described by simulations and a histogram of coin differences, a
 * normal one by batches and a convergence series. When the copies are passed in, the object ends
 * with one shard for each copy instead of a single machine state.
 */
#include "analysis/analysis.h"

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include "analysis/analysis_json.h"
#include "analysis/money_report.h"

namespace varnok {

namespace {

void WriteState(JsonWriter& w, const Record& r) {
  w.BeginObject();
  for (int slot : kMachineStateSlots) w.Field(SlotName(slot), r[slot]);
  w.EndObject();
}

// A zero denominator gives no value instead of a division, so a bonus that has not come up yet has
// no ratio. Ratio(50, 200, 100.0) is 25.
std::optional<double> Ratio(std::int64_t num, std::int64_t den, double scale = 1.0) {
  if (den == 0) return std::nullopt;
  return static_cast<double>(num) / static_cast<double>(den) * scale;
}

// The unit named here has to match what the recorder adds to f.units: one entry a simulation in a
// hyena run, one a batch in a normal run.
void WriteInterval(JsonWriter& w, const PressFigures& f) {
  const RatioInterval iv = IntervalOf(f.units);
  w.Field("payout_percent", iv.percent);
  w.Key("interval").BeginObject();
  w.Field("level", 0.95);
  w.Field("low", iv.low);
  w.Field("high", iv.high);
  w.Field("units", iv.units);
  if (f.hyena) {
    w.Field("unit", "simulation");
    w.Field("method", "ratio estimator over simulations, delta-method variance, Student t");
  } else {
    w.Field("unit", "batch");
    w.Field("games_per_batch", f.gamesPerBatch);
    w.Field("method", "batch means: ratio estimator over batches of consecutive games, delta-method variance, Student t");
  }
  w.EndObject();
}

// Both members are running totals up to and including this point, not the figures of one batch.
struct ConvergencePoint {
  std::int64_t games = 0;
  RatioSums sofar;
};

// The running payout after each batch with the interval of the batches so
// far. A sharded run's point i holds batch i of every copy, each a unit of
// its own (the copies are independent streams), and the last point
// everything played; none when the copies' batches differ in length, as no
// point would then cover the same stretch of each copy.
std::optional<std::vector<ConvergencePoint>> ConvergenceOf(const PressFigures& f,
                                                           const std::vector<PressFigures>* perCopy) {
  std::vector<ConvergencePoint> points;
  // With a single stream p is not reset between batches, so each push stores the totals so far:
  // batches of 100, 100 and 40 games give points at 100, 200 and 240.
  if (!perCopy || perCopy->empty()) {
    ConvergencePoint p;
    for (const auto& b : f.batches) {
      p.sofar.Add(b.in, b.out);
      p.games += b.games;
      points.push_back(p);
    }
    return points;
  }
  // common ends as the batch count of the shortest copy and most as that of the longest.
  std::size_t common = SIZE_MAX, most = 0;
  for (const auto& s : *perCopy) {
    if (s.gamesPerBatch != perCopy->front().gamesPerBatch) return std::nullopt;
    common = std::min(common, s.batches.size());
    most = std::max(most, s.batches.size());
  }
  ConvergencePoint p;
  for (std::size_t i = 0; i < most; ++i) {
    for (const auto& s : *perCopy) {
      if (i >= s.batches.size()) continue;
      p.sofar.Add(s.batches[i].in, s.batches[i].out);
      p.games += s.batches[i].games;
    }
    // Past the shortest copy's end a point would cover later games of some copies and not of
    // others, so it is left out, except for the last one, which holds everything. Copies with 3
    // and 5 batches give points for i = 0, 1, 2 and 4; the batch at i = 3 still enters the sums.
    if (i < common || i + 1 == most) points.push_back(p);
  }
  return points;
}

void WriteConvergence(JsonWriter& w, const PressFigures& f, const std::vector<PressFigures>* perCopy) {
  const auto points = ConvergenceOf(f, perCopy);
  if (!points) {
    w.Field("convergence_note",
            "the copies' batches differ in length, so no point covers the same games of each: give --copies a "
            "count that divides the games into shares of whole batches, or run one stream (no --copies, no "
            "--threads)");
  }
  w.Key("convergence").BeginArray();
  // Without points the array is still written, empty, so the key is present beside the note.
  for (const auto& p : points.value_or(std::vector<ConvergencePoint>{})) {
    const RatioInterval iv = IntervalOf(p.sofar);
    w.BeginObject();
    w.Field("games", p.games);
    w.Field("payout_percent", iv.percent);
    w.Field("low", iv.low);
    w.Field("high", iv.high);
    w.EndObject();
  }
  w.EndArray();
}

// Taken from the counters, not from this press's own games. In a normal run the counters go on
// from the loaded record, so payout_percent here can differ from the one WriteInterval writes.
void WriteRatios(JsonWriter& w, const Record& c) {
  const std::int64_t bonuses = c[cfgBigCount] + c[cfgRegCount];
  w.BeginObject();
  w.Field("payout_percent", Ratio(c[cfgCoinsOut], c[cfgCoinsIn], 100.0));
  w.Field("games_per_big", Ratio(c[cfgGames], c[cfgBigCount]));
  w.Field("games_per_reg", Ratio(c[cfgGames], c[cfgRegCount]));
  w.Field("big_share_percent", Ratio(c[cfgBigCount], bonuses, 100.0));
  w.Field("games_per_tawara", Ratio(c[cfgGames], c[cfgTawaraCount]));
  w.Field("games_per_matsu", Ratio(c[cfgGames], c[cfgMatsuCount]));
  w.Field("games_per_cherry", Ratio(c[cfgGames], c[cfgCherryCount]));
  w.Field("games_per_replay", Ratio(c[cfgGames], c[cfgReplayCount]));
  w.Field("games_per_full_miss", Ratio(c[cfgGames], c[cfgFullMissCount]));
  w.Field("games_per_special", Ratio(c[cfgGames], c[cfgSpecialCount]));
  w.Key("mode_move_percent").BeginArray();
  for (int from = 0; from < 3; ++from) {
    // The nine slots from cfgModeMove form a 3 by 3 table, one row for each mode left. Each row is
    // divided by its own sum: counts 1, 1, 2 give 25, 25 and 50. A row with no moves has no
    // values.
    const std::int64_t sum =
        c[cfgModeMove + 3 * from] + c[cfgModeMove + 3 * from + 1] + c[cfgModeMove + 3 * from + 2];
    for (int to = 0; to < 3; ++to) w.Double(Ratio(c[cfgModeMove + 3 * from + to], sum, 100.0));
  }
  w.EndArray();
  w.EndObject();
}

// These are the values asked for. The simulations field here is the requested number, while the
// one WritePressJson writes is the number finished, which is smaller after an abort.
void WriteOptions(JsonWriter& w, const Record& r, bool hyena) {
  w.BeginObject();
  w.Field("setting", ShownSetting(r[cfgSetting]));
  if (hyena) {
    const int p = PresetIndex(r);
    w.Field("preset", p);
    w.Field("start_game", r[HyenaStartSlot(p)]);
    w.Field("end_game", r[HyenaEndSlot(p)]);
    w.Field("simulations", r[cfgHyenaSims]);
    w.Field("reset_rate_percent", r[cfgResetRate]);
    w.Field("fast", r[cfgHyenaFast] != 0);
  } else {
    w.Field("games", r[cfgNormalGames]);
    w.Field("fast", r[cfgNormalFast] != 0);
  }
  w.EndObject();
}

}  // namespace

void WriteRateJson(JsonWriter& w, const RateInterval& r) {
  w.BeginObject();
  w.Field("games_per", r.gamesPer);
  w.Field("low", r.low);
  w.Field("high", r.high);
  w.Field("units", r.units);
  w.EndObject();
}

// Writes keys into an object the caller has already opened. A null diffs ends the output after the
// rates, which is how a normal run uses it.
void WriteSpreadJson(JsonWriter& w, const RatioSums& bigs, const RatioSums& regs, const DiffHistogram* diffs) {
  w.Key("rates").BeginObject();
  w.Field("level", 0.95);
  w.Field("method", "games per bonus: ratio estimator of bonuses per game over the same units, turned over");
  w.Key("big");
  WriteRateJson(w, RateIntervalOf(bigs));
  w.Key("reg");
  WriteRateJson(w, RateIntervalOf(regs));
  w.EndObject();
  if (!diffs) return;
  const DiffHistogram& d = *diffs;
  w.Key("coin_diff_per_take_over").BeginObject();
  w.Field("take_overs", d.count());
  w.Field("mean", d.Mean());
  w.Field("std_dev", d.StdDev());
  w.Field("profit_percent", d.ProfitPercent());
  w.Key("percentiles").BeginObject();
  WriteDiffPercentiles(w, d);
  w.EndObject();
  w.Field("percentile_rule", "nearest rank over every take-over");
  w.Key("histogram");
  WriteDiffHistogramJson(w, d);
  w.EndObject();
}

// Writes bare keys, so the caller must have opened an object. The key drops the fraction of the
// percentile: 5.0 becomes p5. A percentile without a value is written as null, which keeps the set
// of keys the same for an empty histogram.
void WriteDiffPercentiles(JsonWriter& w, const DiffHistogram& d) {
  for (double p : kDiffPercentiles) {
    const auto v = d.Percentile(p);
    w.Key(fmt::format("p{}", static_cast<int>(p)));
    if (v) {
      w.Int(*v);
    } else {
      w.Null();
    }
  }
}

// Each entry is a pair of value and count, in the order ForEach visits them.
void WriteDiffHistogramJson(JsonWriter& w, const DiffHistogram& d) {
  w.BeginArray();
  d.ForEach([&](std::int64_t v, std::int64_t c) {
    w.BeginArray();
    w.Int(v);
    w.Int(c);
    w.EndArray();
  });
  w.EndArray();
}

// Names what one entry in f.money stands for: the recorder adds one for each simulation of a hyena
// run and one for a whole normal run.
const char* MoneyUnit(const PressFigures& f) { return f.hyena ? "take_over" : "run"; }
const char* MoneyUnitText(const PressFigures& f) { return f.hyena ? "回" : "台"; }

// perCopy is null for a run without copies; otherwise f is the merged press and perCopy holds the
// presses it was merged from.
void WritePressJson(JsonWriter& w, const PressFigures& f, const std::vector<PressFigures>* perCopy,
                    const MoneyRates& rates) {
  w.BeginObject();
  w.Field("kind", f.hyena ? "hyena" : "normal");
  w.Key("options");
  WriteOptions(w, f.options, f.hyena);
  w.Field("aborted", f.aborted);
  if (f.hyena) w.Field("simulations", f.simulations);
  w.Field("games", f.games);
  w.Field("coins_in", f.in);
  w.Field("coins_out", f.out);
  w.Field("coin_diff", f.diff);
  WriteInterval(w, f);
  WriteSpreadJson(w, f.bigs, f.regs, f.hyena ? &f.diffs : nullptr);
  // The recorder adds money only when the machine counts it, so the section is left out when
  // nothing was gathered.
  if (f.money.units > 0) WriteMoneyJson(w, f.money, rates, MoneyUnit(f));
  // The recorder fills batches for normal runs alone, so a hyena run has no series to show.
  if (!f.hyena) WriteConvergence(w, f, perCopy);
  w.Key("counters");
  WriteCounters(w, f.counters);
  w.Key("ratios");
  WriteRatios(w, f.counters);
  // MergePresses sets the merged state to the loaded record, which no copy ended in, so each shard
  // carries its own state instead.
  if (perCopy) {
    w.Key("shards").BeginArray();
    for (const auto& s : *perCopy) {
      w.BeginObject();
      w.Field("seed", s.seed);
      if (s.hyena) w.Field("simulations", s.simulations);
      w.Field("games", s.games);
      w.Field("coins_in", s.in);
      w.Field("coins_out", s.out);
      w.Field("coin_diff", s.diff);
      w.Field("payout_percent", IntervalOf(s.units).percent);
      w.Key("state");
      WriteState(w, s.state);
      w.EndObject();
    }
    w.EndArray();
  } else {
    w.Key("state");
    WriteState(w, f.state);
  }
  w.EndObject();
}
}  // namespace varnok
