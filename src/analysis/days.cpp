#include "analysis/days.h"

#include <algorithm>

#include <fmt/format.h>

#include "analysis/analysis.h"
#include "analysis/analysis_host.h"
#include "analysis/analysis_json.h"
#include "machine/fixed_numbers.h"
#include "machine/gameloop.h"
#include "reports/format.h"
#include "runs/host.h"
#include "runs/machine_commands.h"

namespace varnok {

namespace {

// The most a common game (one the loops may play in a run without calling
// the hook) can add to 差枚, and the most it can take.
constexpr std::int64_t kCommonGain = std::max({kTawaraPays, kCherryPays, kMatsuPays});
constexpr std::int64_t kCommonLoss = kBet;

BatchSeries::Batch Totals(const Record& c) {
  return {c[cfgCoinsIn], c[cfgCoinsOut], c[cfgGames], c[cfgBigCount], c[cfgRegCount]};
}

BatchSeries::Batch Since(const BatchSeries::Batch& now, const BatchSeries::Batch& then) {
  return {now.in - then.in, now.out - then.out, now.games - then.games, now.big - then.big, now.reg - then.reg};
}

// The day's hook: a block of figures every kEvery games, and the player's
// stops checked after every game. The loops play runs of common games
// without calling it, so it lets through only as many as cannot reach a
// stop.
class DayHook {
 public:
  DayHook(Engine& e, DayRules rules, std::vector<BatchSeries::Batch>& blocks,
          std::atomic<std::int64_t>* playing)
      : e_(e), rules_(rules), blocks_(blocks), playing_(playing), start_(e.lngCfg[cfgCoinDiff]),
        last_(Totals(e.lngCfg)) {}

  void operator()() {
    const std::int64_t diff = e_.lngCfg[cfgCoinDiff] - start_;
    if ((rules_.win && diff >= *rules_.win) || (rules_.loss && diff <= -*rules_.loss)) e_.blnAbort = true;
    if (++count_ == YieldHook::kEvery) Block();
  }
  std::int64_t Quiet() const {
    std::int64_t n = YieldHook::kEvery - 1 - count_;
    const std::int64_t diff = e_.lngCfg[cfgCoinDiff] - start_;
    if (rules_.win) n = std::min(n, (*rules_.win - diff - 1) / kCommonGain);
    if (rules_.loss) n = std::min(n, (diff + *rules_.loss - 1) / kCommonLoss);
    return std::max<std::int64_t>(n, 0);
  }
  void Pass(std::int64_t n) { count_ += n; }

  // The games after the last whole block.
  void Finish() {
    if (count_ != 0) Block();
  }

 private:
  void Block() {
    const BatchSeries::Batch now = Totals(e_.lngCfg);
    blocks_.push_back(Since(now, last_));
    last_ = now;
    count_ = 0;
    if (playing_) playing_->store(now.games, std::memory_order_relaxed);
  }

  Engine& e_;
  DayRules rules_;
  std::vector<BatchSeries::Batch>& blocks_;
  std::atomic<std::int64_t>* playing_;
  std::int64_t start_;
  BatchSeries::Batch last_;
  std::int64_t count_ = 0;
};

}  // namespace

PressFigures PlayDay(Engine& m, const DayRules& rules, std::uint32_t seed, std::atomic<std::int64_t>* playing) {
  PressFigures f;
  f.seed = seed;
  f.options = m.lngCfg;
  f.options[cfgRunKind] = 0;
  f.options[cfgNormalGames] = rules.games;
  f.options[cfgNormalFast] = 1;
  const BatchSeries::Batch first = Totals(m.lngCfg);
  m.blnAbort = false;
  DayHook hook(m, rules, f.batches, playing);
  PlayGamesFast(m, hook, GameCount::Games(rules.games));
  hook.Finish();
  const BatchSeries::Batch day = Since(Totals(m.lngCfg), first);
  f.state = m.lngCfg;
  f.counters = m.lngCfg;
  f.games = day.games;
  f.in = day.in;
  f.out = day.out;
  f.diff = day.out - day.in;
  f.gamesPerBatch = YieldHook::kEvery;
  f.units.Add(day.in, day.out);
  f.bigs.Add(day.games, day.big);
  f.regs.Add(day.games, day.reg);
  return f;
}

DaysJob::DaysJob(const Engine& loaded, const DaysOptions& o, std::uint32_t seed)
    : settings_(o.settings), rules_(o.rules()), days_(o.days) {
  if (settings_.empty()) settings_ = {static_cast<int>(ShownSetting(loaded.lngCfg[cfgSetting]))};
  for (int s : settings_) {
    Engine m = loaded;
    if (!o.fromLoaded) {
      SilentView view;
      SettingChange(m, view, s);
    }
    m.ClearRunState();
    starts_.push_back(std::move(m));
  }
  seeds_ = ShardSeeds(seed, static_cast<std::uint32_t>(settings_.size() * static_cast<std::size_t>(days_)));
  for (std::size_t i = 0; i < seeds_.size(); ++i) playing_.push_back(std::make_unique<std::atomic<std::int64_t>>(0));
}

TaskFigures DaysJob::Play(std::size_t task) {
  if (AbortRequests() != 0) {
    PressFigures skipped;
    skipped.aborted = true;
    return {skipped};
  }
  Engine m = starts_[task / static_cast<std::size_t>(days_)];
  m.sgenrand(seeds_[task]);
  TaskFigures figures{PlayDay(m, rules_, seeds_[task], playing_[task].get())};
  // Its games now count as finished, no longer as playing.
  playing_[task]->store(0, std::memory_order_relaxed);
  return figures;
}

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
  if (f.aborted) {
    d.end = DayEnd::Stopped;
  } else if (rules.win && d.diff >= *rules.win) {
    d.end = DayEnd::Win;
  } else if (rules.loss && d.diff <= -*rules.loss) {
    d.end = DayEnd::Loss;
  }
  std::int64_t sofar = 0;
  for (const auto& b : f.batches) {
    sofar += b.out - b.in;
    if (b.games == YieldHook::kEvery) d.path.push_back(sofar);
  }
  return d;
}

std::vector<DaySummary> SummariseDays(const std::vector<int>& settings, const std::vector<std::vector<Day>>& days,
                                      const DayRules& rules) {
  const std::size_t yields = static_cast<std::size_t>(rules.games / YieldHook::kEvery);
  std::vector<DaySummary> out;
  for (std::size_t s = 0; s < settings.size(); ++s) {
    DaySummary m;
    m.setting = settings[s];
    m.fan.resize(yields);
    for (const Day& d : days[s]) {
      if (d.end == DayEnd::Stopped) continue;
      ++m.days;
      m.games += d.games;
      m.in += d.in;
      m.out += d.out;
      m.diffs.Add(d.diff);
      m.units.Add(d.in, d.out);
      m.bigs.Add(d.games, d.big);
      m.regs.Add(d.games, d.reg);
      ++m.ends[static_cast<int>(d.end)];
      if (d.diff > 0) ++m.wins;
      for (std::size_t i = 0; i < yields; ++i) m.fan[i].Add(i < d.path.size() ? d.path[i] : d.diff);
    }
    out.push_back(std::move(m));
  }
  return out;
}

namespace {

std::string Signed(std::int64_t v) { return v > 0 ? fmt::format("+{}", v) : fmt::format("{}", v); }

std::string PercentilesText(const DiffHistogram& h) {
  std::string s;
  for (double p : kDiffPercentiles) s += fmt::format(" {}%:{}", static_cast<int>(p), Signed(*h.Percentile(p)));
  return s + fmt::format("  平均 {:+.1f}", *h.Mean());
}

std::string StartText(const DaysOptions& o) { return o.fromLoaded ? "読み込んだ台から" : "設定変更直後から"; }

}  // namespace

std::string DaysText(const std::vector<DaySummary>& all, const DaysOptions& o) {
  std::string s;
  for (const DaySummary& m : all) {
    s += fmt::format("設定{}  {} G × {} 日（{}）\n", m.setting, o.games, m.days, StartText(o));
    if (m.days == 0) continue;
    s += "  差枚/日" + PercentilesText(m.diffs) + "\n";
    const RatioInterval iv = IntervalOf(m.units);
    s += fmt::format("  勝率 {:.1f}%（{}/{} 日）", *m.diffs.ProfitPercent(), m.wins, m.days);
    if (iv.percent) {
      s += fmt::format("  機械割 {}%", FormatRatio(*iv.percent));
      if (iv.low) s += fmt::format("（95%信頼区間 {}% ～ {}%）", FormatRatio(*iv.low), FormatRatio(*iv.high));
    }
    s += "\n";
    s += "  " + SpreadText(m.bigs, m.regs, nullptr);
    s += fmt::format("  終わり方: {} G まで {} 日", o.games, m.ends[static_cast<int>(DayEnd::Played)]);
    if (o.win) s += fmt::format("、勝ち目標 +{} 枚 {} 日", *o.win, m.ends[static_cast<int>(DayEnd::Win)]);
    if (o.loss) s += fmt::format("、負け限度 -{} 枚 {} 日", *o.loss, m.ends[static_cast<int>(DayEnd::Loss)]);
    s += "\n";
  }
  return s;
}

namespace {

void WritePercentiles(JsonWriter& w, const DiffHistogram& h) {
  w.BeginObject();
  for (double p : kDiffPercentiles) {
    const auto v = h.Percentile(p);
    w.Key(fmt::format("p{}", static_cast<int>(p)));
    if (v) {
      w.Int(*v);
    } else {
      w.Null();
    }
  }
  w.Field("mean", h.Mean());
  w.Field("std_dev", h.StdDev());
  w.EndObject();
}

const char* EndName(DayEnd e) {
  switch (e) {
    case DayEnd::Played: return "games";
    case DayEnd::Win: return "win";
    case DayEnd::Loss: return "loss";
    case DayEnd::Stopped: return "stopped";
  }
  return "";
}

}  // namespace

std::string DaysJson(const std::vector<DaySummary>& all, const std::vector<std::vector<Day>>& days,
                     const DaysMeta& meta) {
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
  o.win ? w.Int(*o.win) : w.Null();
  w.Key("loss");
  o.loss ? w.Int(*o.loss) : w.Null();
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
    w.Key("ends").BeginObject();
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
    if (m.days > 0) {
      for (std::size_t i = 0; i < m.fan.size(); ++i) fanPoint(static_cast<std::int64_t>((i + 1) * YieldHook::kEvery), m.fan[i]);
      if (o.games % YieldHook::kEvery != 0) fanPoint(o.games, m.diffs);
    }
    w.EndArray();
    w.Key("sample_days").BeginArray();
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
  std::string s = "setting,day,seed,games,coins_in,coins_out,coin_diff,big,reg,end\n";
  for (const auto& one : days) {
    for (std::size_t k = 0; k < one.size(); ++k) {
      const Day& d = one[k];
      if (d.end == DayEnd::Stopped) continue;  // not played
      s += fmt::format("{},{},{},{},{},{},{},{},{},{}\n", d.setting, k, d.seed, d.games, d.in, d.out, d.diff, d.big,
                       d.reg, EndName(d.end));
    }
  }
  return s;
}

}  // namespace varnok
