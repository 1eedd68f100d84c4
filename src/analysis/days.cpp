/*
 * Days pass through here in four steps: DaysJob prepares a starting machine per setting and a seed
 * per task, Play runs one task on its own copy, DayOf reduces the press to a Day, and
 * SummariseDays adds the days of each setting. The text, JSON and CSV writers then only read those
 * results. Days marked Stopped are kept out of the sums and the CSV rows, so an aborted run still
 * summarises whole days.
 */
#include "analysis/days.h"

#include <algorithm>

#include <fmt/format.h>

#include "analysis/analysis.h"
#include "analysis/analysis_host.h"
#include "analysis/analysis_json.h"
#include "analysis/days_play.h"
#include "analysis/money_report.h"
#include "reports/format.h"
#include "runs/machine_commands.h"

namespace varnok {

PressFigures PlayDay(Engine& m, const DayRules& rules, std::uint32_t seed, std::atomic<std::int64_t>* playing) {
  return PlayDayOn(m, m.draws, rules, seed, playing);
}

Engine DayStart(const Engine& loaded, int setting, bool fromLoaded) {
  // The change is made on a copy, so loaded stays as it was for the next setting. ClearRunState
  // comes last and thus covers both the changed machine and the one taken as loaded.
  Engine m = loaded;
  if (!fromLoaded) {
    SilentView view;
    SettingChange(m, view, setting);
  }
  m.ClearRunState();
  return m;
}

DaysJob::DaysJob(const Engine& loaded, const DaysOptions& o, std::uint32_t seed)
    : settings_(o.settings), rules_(o.rules()), days_(o.days) {
  if (settings_.empty()) settings_ = {static_cast<int>(ShownSetting(loaded.lngCfg[cfgSetting]))};
  for (int s : settings_) starts_.push_back(DayStart(loaded, s, o.fromLoaded));
  // One call seeds the days of all settings together, so no two days share a stream, even across
  // settings. With 1000 days per setting, day 5 of the second setting (both counted from 0 within
  // it) is task 1005.
  seeds_ = CopySeeds(seed, static_cast<std::uint32_t>(settings_.size() * static_cast<std::size_t>(days_)));
  // Atomics can be neither copied nor moved, so each counter sits on the heap and the vector holds
  // pointers to it.
  for (std::size_t i = 0; i < seeds_.size(); ++i) playing_.push_back(std::make_unique<std::atomic<std::int64_t>>(0));
}

TaskFigures DaysJob::Play(std::size_t task) {
  // Checked before the machine is copied, so the tasks left after an abort cost almost nothing.
  // DayOf turns the aborted mark into DayEnd::Stopped.
  if (AbortRequests() != 0) {
    PressFigures skipped;
    skipped.aborted = true;
    return {skipped};
  }
  // Integer division finds the setting: with 1000 days, task 2500 starts from starts_[2]. The copy
  // keeps starts_ unchanged, which lets several threads play from the same starting machine.
  Engine m = starts_[task / static_cast<std::size_t>(days_)];
  m.sgenrand(seeds_[task]);
  TaskFigures figures{PlayDay(m, rules_, seeds_[task], playing_[task].get())};
  // Its games now count as finished, no longer as playing.
  playing_[task]->store(0, std::memory_order_relaxed);
  return figures;
}

// The counters are read one after another while days go on, so the sum is a progress figure and
// not a snapshot. Each day raises its counter block by block, so it lags by up to one block.
std::int64_t DaysJob::gamesPlaying() const {
  std::int64_t n = 0;
  for (const auto& p : playing_) n += p->load(std::memory_order_relaxed);
  return n;
}

Day DayOf(const PressFigures& f, int setting, const DayRules& rules) {
  Day d;
  d.setting = setting;
  d.seed = f.seed;
  d.games = f.games;
  d.in = f.in;
  d.out = f.out;
  d.diff = f.diff;
  d.big = f.bigs.out;
  d.reg = f.regs.out;
  d.bought = f.money.bought;
  d.allGames = f.money.games;
  // The press does not record which stop was met, so the end is worked out again from the totals.
  // The order settles ties: a day that reaches win and maxGames in the same game is a Win, and so
  // is one that reaches win in its last planned game. The tests are >= and <= because one game can
  // overshoot: with win 1000, a day ending at +1003 is a Win.
  if (f.aborted) {
    d.end = DayEnd::Stopped;
  } else if (rules.win && d.diff >= *rules.win) {
    d.end = DayEnd::Win;
  } else if (rules.loss && d.diff <= -*rules.loss) {
    d.end = DayEnd::Loss;
  } else if (rules.maxGames && d.allGames >= *rules.maxGames) {
    d.end = DayEnd::MaxGames;
  }
  std::int64_t sofar = 0;
  for (const auto& b : f.batches) {
    sofar += b.out - b.in;
    // A shorter last block has no yield point, so it is summed but not stored. Whole blocks of
    // +120 and -50 give the path 120, 70.
    if (b.games == YieldHook::kEvery) d.path.push_back(sofar);
  }
  return d;
}

std::vector<DaySummary> SummariseDays(const std::vector<int>& settings, const std::vector<std::vector<Day>>& days,
                                      const DayRules& rules) {
  // Rounded down: games after the last whole block get no fan entry.
  const std::size_t yields = static_cast<std::size_t>(rules.games / YieldHook::kEvery);
  std::vector<DaySummary> out;
  for (std::size_t s = 0; s < settings.size(); ++s) {
    DaySummary m;
    m.setting = settings[s];
    m.fan.resize(yields);
    for (const Day& d : days[s]) {
      // A day that was not played would count as a day with 0 games and pull the percentiles
      // towards 0.
      if (d.end == DayEnd::Stopped) continue;
      ++m.days;
      m.games += d.games;
      m.in += d.in;
      m.out += d.out;
      m.diffs.Add(d.diff);
      m.units.Add(d.in, d.out);
      m.bigs.Add(d.games, d.big);
      m.regs.Add(d.games, d.reg);
      m.money.Add(d.diff, d.bought, d.allGames);
      ++m.ends[static_cast<int>(d.end)];
      if (d.diff > 0) ++m.wins;
      // A day that ended early keeps its final value at the later yields: with 3 path points and 5
      // yields, entries 3 and 4 get d.diff. Each fan histogram therefore holds exactly m.days
      // values.
      for (std::size_t i = 0; i < yields; ++i) m.fan[i].Add(i < d.path.size() ? d.path[i] : d.diff);
    }
    out.push_back(std::move(m));
  }
  return out;
}

namespace {

std::string Signed(std::int64_t v) { return v > 0 ? fmt::format("+{}", v) : fmt::format("{}", v); }

// Needs at least one day in h, since the percentiles and the mean are dereferenced unchecked;
// DaysText skips settings without days first.
std::string PercentilesText(const DiffHistogram& h) {
  std::string s;
  for (double p : kDiffPercentiles) s += fmt::format(" {}%:{}", static_cast<int>(p), Signed(*h.Percentile(p)));
  return s + fmt::format("  平均 {:+.1f}", *h.Mean());
}

std::string PlainPercentiles(const DiffHistogram& h) {
  std::string s;
  for (double p : kDiffPercentiles) s += fmt::format(" {}%:{}", static_cast<int>(p), *h.Percentile(p));
  return s + fmt::format("  平均 {:.1f}", *h.Mean());
}

std::string StartText(const DaysOptions& o) { return o.fromLoaded ? "読み込んだ台から" : "設定変更直後から"; }

}  // namespace

std::optional<double> NeededYen(const DaySummary& m, const MoneyRates& r) {
  // None without days, which DaysJson passes on as it is. A 95th percentile of 920 coins at a
  // lending price of 20 would give 18400.
  const auto p95 = m.money.boughtHistogram.Percentile(95);
  if (!p95) return std::nullopt;
  return static_cast<double>(*p95) * r.LendPrice();
}

std::string DaysText(const std::vector<DaySummary>& all, const DaysOptions& o) {
  std::string s;
  for (const DaySummary& m : all) {
    s += fmt::format("設定{}  {} G × {} 日（{}）\n", m.setting, o.games, m.days, StartText(o));
    // Only the heading is printed for a setting without days; the dereferences below rely on this.
    if (m.days == 0) continue;
    s += "  差枚/日" + PercentilesText(m.diffs) + "\n";
    const RatioInterval iv = IntervalOf(m.units);
    s += fmt::format("  勝率 {:.1f}%（{}/{} 日）", *m.diffs.ProfitPercent(), m.wins, m.days);
    if (iv.percent) {
      s += fmt::format("  機械割 {}%", FormatRatio(*iv.percent));
      if (iv.low) s += fmt::format("（95%信頼区間 {}% ～ {}%）", FormatRatio(*iv.low), FormatRatio(*iv.high));
    }
    s += "\n";
    s += "  購入枚数/日" + PlainPercentiles(m.money.boughtHistogram) + "\n";
    s += fmt::format("  必要資金 {:.0f} 円（購入枚数の 95%点 {} 枚、貸し {:g}枚/1000円）\n", *NeededYen(m, o.money),
                     *m.money.boughtHistogram.Percentile(95), o.money.lend);
    // The money module's lines, indented as the rest of the block.
    const std::string money = MoneyText(m.money, o.money, "日");
    // Each line is copied with its newline and at moves just past it, so the text from MoneyText
    // has to end with a newline for the loop to finish.
    for (std::size_t at = 0; at < money.size();) {
      const std::size_t end = money.find('\n', at);
      s += "  " + money.substr(at, end - at + 1);
      at = end + 1;
    }
    s += "  " + SpreadText(m.bigs, m.regs, nullptr);
    s += fmt::format("  終わり方: {} G まで {} 日", o.games, m.ends[static_cast<int>(DayEnd::Played)]);
    if (o.win) s += fmt::format("、勝ち目標 +{} 枚 {} 日", *o.win, m.ends[static_cast<int>(DayEnd::Win)]);
    if (o.loss) s += fmt::format("、負け限度 -{} 枚 {} 日", *o.loss, m.ends[static_cast<int>(DayEnd::Loss)]);
    if (o.maxGames) {
      s += fmt::format("、ボーナス込み {} G {} 日", *o.maxGames, m.ends[static_cast<int>(DayEnd::MaxGames)]);
    }
    s += "\n";
  }
  return s;
}

namespace {

void WritePercentiles(JsonWriter& w, const DiffHistogram& h) {
  w.BeginObject();
  WriteDiffPercentiles(w, h);
  w.Field("mean", h.Mean());
  w.Field("std_dev", h.StdDev());
  w.EndObject();
}

// These names are both JSON keys under "ends" and values of the CSV's end column, so a change here
// reaches readers of both.
const char* EndName(DayEnd e) {
  switch (e) {
    case DayEnd::Played: return "games";
    case DayEnd::Win: return "win";
    case DayEnd::Loss: return "loss";
    case DayEnd::MaxGames: return "max_games";
    case DayEnd::Stopped: return "stopped";
  }
  return "";
}

}  // namespace

std::string DaysJson(const std::vector<DaySummary>& all, const std::vector<std::vector<Day>>& days,
                     const DaysMeta& meta) {
  // meta.options must be set by the caller, and days[s] must belong to the same setting as all[s].
  const DaysOptions& o = *meta.options;
  JsonWriter w;
  w.BeginObject();
  w.Field("kind", "days");
  w.Field("program", meta.program);
  w.Field("seed", meta.seed);
  w.Field("threads", meta.threads);
  if (meta.ranks != 0) w.Field("ranks", meta.ranks);
  w.Field("seed_rule", "day k of the s-th setting: shard s*days+k, upper 32 bits of output k+1 of SplitMix64 "
                       "started at the seed");
  w.Field("days", o.days);
  w.Field("games", o.games);
  w.Key("win");
  // A stop that is not set is written as null, so the key is present in either case.
  o.win ? w.Int(*o.win) : w.Null();
  w.Key("loss");
  o.loss ? w.Int(*o.loss) : w.Null();
  w.Key("max_games");
  o.maxGames ? w.Int(*o.maxGames) : w.Null();
  w.Field("from_loaded", o.fromLoaded);
  w.Field("yield_games", static_cast<std::int64_t>(YieldHook::kEvery));
  w.Field("complete", meta.complete);
  w.Field("elapsed_seconds", meta.elapsed);
  w.Key("settings").BeginArray();
  for (std::size_t s = 0; s < all.size(); ++s) {
    const DaySummary& m = all[s];
    w.BeginObject();
    w.Field("setting", m.setting);
    w.Field("days", m.days);
    w.Field("games", m.games);
    w.Field("coins_in", m.in);
    w.Field("coins_out", m.out);
    const RatioInterval iv = IntervalOf(m.units);
    w.Field("payout_percent", iv.percent);
    w.Key("interval").BeginObject();
    w.Field("level", 0.95);
    w.Field("low", iv.low);
    w.Field("high", iv.high);
    w.Field("units", iv.units);
    w.Field("unit", "day");
    w.Field("method", "ratio estimator over days, delta-method variance, Student t");
    w.EndObject();
    w.Field("win_percent", m.diffs.ProfitPercent());
    w.Key("coin_diff");
    WritePercentiles(w, m.diffs);
    w.Field("percentile_rule", "nearest rank over all days");
    w.Key("coins_bought");
    WritePercentiles(w, m.money.boughtHistogram);
    w.Field("needed_yen", NeededYen(m, o.money));
    WriteMoneyJson(w, m.money, o.money, "day");
    w.Key("ends").BeginObject();
    // Every end is listed, also those with no days. Summaries from SummariseDays have 0 under
    // "stopped", as such days are skipped there.
    for (int e = 0; e < kDayEnds; ++e) w.Field(EndName(static_cast<DayEnd>(e)), m.ends[e]);
    w.EndObject();
    WriteSpreadJson(w, m.bigs, m.regs, nullptr);
    w.Key("histogram");
    WriteDiffHistogramJson(w, m.diffs);
    // At every yield, and at the day's end when it falls between two.
    const auto fanPoint = [&](std::int64_t games, const DiffHistogram& h) {
      w.BeginObject();
      w.Field("games", games);
      for (double p : kDiffPercentiles) w.Field(fmt::format("p{}", static_cast<int>(p)), *h.Percentile(p));
      w.EndObject();
    };
    w.Key("fan").BeginArray();
    // Without days the histograms have no percentiles to dereference, so the fan stays an empty
    // array.
    if (m.days > 0) {
      for (std::size_t i = 0; i < m.fan.size(); ++i) fanPoint(static_cast<std::int64_t>((i + 1) * YieldHook::kEvery), m.fan[i]);
      if (o.games % YieldHook::kEvery != 0) fanPoint(o.games, m.diffs);
    }
    w.EndArray();
    w.Key("sample_days").BeginArray();
    // A setting with fewer than kSampleDays days lists what it has.
    for (std::size_t k = 0; k < std::min(kSampleDays, days[s].size()); ++k) {
      const Day& d = days[s][k];
      w.BeginObject();
      w.Field("day", static_cast<std::int64_t>(k));
      w.Field("games", d.games);
      w.Field("coin_diff", d.diff);
      w.Key("path").BeginArray();
      for (auto v : d.path) w.Int(v);
      w.EndArray();
      w.EndObject();
    }
    w.EndArray();
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return w.text();
}

std::string DaysCsv(const std::vector<std::vector<Day>>& days) {
  std::string s = "setting,day,seed,games,games_with_bonus,coins_in,coins_out,coin_diff,coins_bought,big,reg,end\n";
  for (const auto& one : days) {
    for (std::size_t k = 0; k < one.size(); ++k) {
      const Day& d = one[k];
      if (d.end == DayEnd::Stopped) continue;  // not played
      // k is the day's place within its setting, counted over skipped days too, so the numbers may
      // have gaps but still lead to the day's task. The order of the values must follow the header
      // row.
      s += fmt::format("{},{},{},{},{},{},{},{},{},{},{},{}\n", d.setting, k, d.seed, d.games, d.allGames, d.in, d.out,
                       d.diff, d.bought, d.big, d.reg, EndName(d.end));
    }
  }
  return s;
}

}  // namespace varnok
