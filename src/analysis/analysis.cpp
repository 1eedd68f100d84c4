/*
 * Follows simulator runs, sums up what they played, and writes the results as JSON, CSV and short
 * text. A PressRecorder takes a snapshot in Begin, gathers batches in OnYield or totals in
 * SimulationDone, and hands back a PressFigures from End. For a sharded run, the loaded engine is
 * copied with a seed and a share of the work for each copy, PlayShards plays the copies on
 * threads, and MergePresses adds their figures into one. The writers take PressFigures and get
 * intervals from its running sums, so they serve a single run and a merged one alike.
 */
#include "analysis/analysis.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "analysis/analysis_json.h"
#include "reports/hyena_report.h"
#include "reports/normal_report.h"

namespace varnok {

namespace {

void WriteState(JsonWriter& w, const Record& r) {
  w.BeginObject();
  for (int slot : kMachineStateSlots) w.Field(SlotName(slot), r[slot]);
  w.EndObject();
}

// Gives no value for a zero denominator, so a counter that never moved does not become infinity or
// NaN in the output. With scale 100, 97 out of 200 gives 48.5.
std::optional<double> Ratio(std::int64_t num, std::int64_t den, double scale = 1.0) {
  if (den == 0) return std::nullopt;
  return static_cast<double>(num) / static_cast<double>(den) * scale;
}

// Adds its fields to the object the caller has open. The units behind the interval are simulations
// for a hyena run and batches of games for a normal one, and the unit and method fields tell the
// reader which.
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

void WriteRate(JsonWriter& w, const RatioSums& sums) {
  const RateInterval r = RateIntervalOf(sums);
  w.BeginObject();
  w.Field("games_per", r.gamesPer);
  w.Field("low", r.low);
  w.Field("high", r.high);
  w.Field("units", r.units);
  w.EndObject();
}

void WriteConvergence(JsonWriter& w, const std::vector<BatchSeries::Batch>& batches) {
  // The running payout after each batch with the interval of the batches so far.
  w.Key("convergence").BeginArray();
  // The sums keep growing across the loop, so the last entry covers all the batches and equals the
  // interval over the whole list.
  RatioSums sofar;
  std::int64_t games = 0;
  for (const auto& b : batches) {
    sofar.Add(b.in, b.out);
    games += b.games;
    const RatioInterval iv = IntervalOf(sofar);
    w.BeginObject();
    w.Field("games", games);
    w.Field("payout_percent", iv.percent);
    w.Field("low", iv.low);
    w.Field("high", iv.high);
    w.EndObject();
  }
  w.EndArray();
}

// A missing figure becomes an empty CSV cell, which keeps it apart from a real zero.
std::string Num(std::optional<double> v) { return v ? fmt::format("{}", *v) : std::string(); }
std::string Num(std::optional<std::int64_t> v) { return v ? fmt::format("{}", *v) : std::string(); }

std::string GamesPer(std::optional<double> v) { return v ? fmt::format("1/{:.1f}", *v) : std::string("-"); }

// Works from the counters it is given. For a normal run these include what the loaded record
// already held, so the payout here can differ from the one WriteInterval gives for the run alone.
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
  // The nine move counters lie row by row, three targets for each starting mode, at 3 * from + to.
  // Each row is divided by its own sum: counts 2, 1, 1 give 50, 25 and 25 percent, and a row
  // without moves gives three missing values.
  for (int from = 0; from < 3; ++from) {
    const std::int64_t sum =
        c[cfgModeMove + 3 * from] + c[cfgModeMove + 3 * from + 1] + c[cfgModeMove + 3 * from + 2];
    for (int to = 0; to < 3; ++to) w.Double(Ratio(c[cfgModeMove + 3 * from + to], sum, 100.0));
  }
  w.EndArray();
  w.EndObject();
}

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

// The braces fill Batch by position, so the order in, out, games, big, reg must match the one used
// in Since.
BatchSeries::Batch Cumulative(const Record& c) {
  return {c[cfgCoinsIn], c[cfgCoinsOut], c[cfgGames], c[cfgBigCount], c[cfgRegCount]};
}

BatchSeries::Batch Since(const BatchSeries::Batch& now, const BatchSeries::Batch& then) {
  return {now.in - then.in, now.out - then.out, now.games - then.games, now.big - then.big, now.reg - then.reg};
}

}  // namespace

// Must run before the first game: the options copied here are also the baseline that End subtracts
// for a normal run. A hyena run's per-simulation counters start at zero because SimulationDone
// adds to them, while the other counters keep their loaded values.
void PressRecorder::Begin(const Engine& e, std::uint32_t seed) {
  f_ = PressFigures{};
  f_.hyena = e.lngCfg[cfgRunKind] != 0;
  f_.seed = seed;
  f_.options = e.lngCfg;
  f_.counters = e.lngCfg;
  if (f_.hyena) {
    for (int s : kSimulationCounterSlots) f_.counters[s] = 0;
  }
  batches_ = BatchSeries{};
  last_ = Cumulative(e.lngCfg);
  reached_ = false;
  // The two atomics exist for progress readers on another thread. Relaxed order is enough since no
  // other data is published through them.
  sims_.store(0, std::memory_order_relaxed);
  games_.store(0, std::memory_order_relaxed);
}

// Counts kEvery games for each call, so it has to be called at that spacing. A hyena run stops at
// the progress count because its statistical units are whole simulations, added in SimulationDone.
void PressRecorder::OnYield(const Engine& e) {
  games_.fetch_add(YieldHook::kEvery, std::memory_order_relaxed);
  if (f_.hyena) return;
  const BatchSeries::Batch now = Cumulative(e.lngCfg);
  const bool batchDone = batches_.AddBlock(Since(now, last_));
  // Moved forward before any early return, or the next block would count these games a second
  // time.
  last_ = now;
  // The precision test is made just when a batch has been completed and enough batches exist. Once
  // reached_ is set it stays set until the next Begin.
  if (!stopAt_ || reached_ || !batchDone || batches_.batches().size() < kMinStopBatches) return;
  RatioSums sums;
  for (const auto& b : batches_.batches()) sums.Add(b.in, b.out);
  const auto half = HalfWidth(sums);
  reached_ = half && *half <= *stopAt_;
}

// Half the distance between the bounds, in the same percent unit as the payout: 96.8 to 97.4 gives
// 0.3. Without bounds there is no width, and OnYield then keeps the run going.
std::optional<double> HalfWidth(const RatioSums& sums) {
  const RatioInterval iv = IntervalOf(sums);
  if (!iv.low) return std::nullopt;
  return (*iv.high - *iv.low) / 2;
}

// Reads the record's counters as the figures of one simulation, so it must be called after that
// simulation ends and before they are cleared for the next. The games go in first as the
// denominator and the bonuses second, the same order as coins in and coins out.
void PressRecorder::SimulationDone(const Record& cfg) {
  f_.units.Add(cfg[cfgCoinsIn], cfg[cfgCoinsOut]);
  f_.bigs.Add(cfg[cfgGames], cfg[cfgBigCount]);
  f_.regs.Add(cfg[cfgGames], cfg[cfgRegCount]);
  f_.diffs.Add(cfg[cfgCoinDiff]);
  for (int s : kSimulationCounterSlots) f_.counters[s] += cfg[s];
  ++f_.simulations;
  sims_.fetch_add(1, std::memory_order_relaxed);
}

PressFigures PressRecorder::End(const Engine& e) {
  const Record& cfg = e.lngCfg;
  f_.state = cfg;
  for (int s = 0; s < kSlotCount; ++s) {
    // In a hyena run the record's per-simulation slots are not totals, so the sums built by
    // SimulationDone are kept and the remaining counters are taken from the record.
    if (IsCounterSlot(s) && !(f_.hyena && IsPerSimulationSlot(s))) f_.counters[s] = cfg[s];
  }
  if (f_.hyena) {
    f_.games = f_.counters[cfgGames];
    f_.in = f_.counters[cfgCoinsIn];
    f_.out = f_.counters[cfgCoinsOut];
    f_.diff = f_.counters[cfgCoinDiff];
    f_.aborted = f_.simulations < f_.options[cfgHyenaSims];
  } else {
    // The loaded record may already hold games, so the run's own figures are differences: loaded
    // with 1,000 games and ending at 5,000, it played 4,000.
    f_.games = cfg[cfgGames] - f_.options[cfgGames];
    f_.in = cfg[cfgCoinsIn] - f_.options[cfgCoinsIn];
    f_.out = cfg[cfgCoinsOut] - f_.options[cfgCoinsOut];
    f_.diff = cfg[cfgCoinDiff] - f_.options[cfgCoinDiff];
    // A run that stopped early because its precision goal was reached is complete, not aborted.
    f_.aborted = f_.games < f_.options[cfgNormalGames] && !reached_;
    f_.gamesPerBatch = batches_.blocksPerBatch() * YieldHook::kEvery;
    // Games played after the last yield have not been through AddBlock yet. They are passed to
    // Finish as the remainder, and the units are summed from the batches it returns.
    f_.batches = batches_.Finish(Since(Cumulative(cfg), last_));
    for (const auto& b : f_.batches) {
      f_.units.Add(b.in, b.out);
      f_.bigs.Add(b.games, b.big);
      f_.regs.Add(b.games, b.reg);
    }
  }
  return f_;
}

// Splits total into n whole shares, with k counted from 0 and the first total % n shares one
// larger. Ten over three gives 4, 3, 3, so the shares add up to the total. n must not be zero.
std::int64_t ShareOf(std::int64_t total, std::int64_t n, std::int64_t k) {
  return total / n + (k < total % n ? 1 : 0);
}

// Needs at least one shard, and all of them must have started from the same loaded record. The
// merged state stays the loaded one, because copies that end in different states have no common
// end state.
PressFigures MergePresses(const std::vector<PressFigures>& shards, const Record& loaded) {
  PressFigures m;
  m.hyena = shards.front().hyena;
  m.seed = shards.front().seed;
  m.options = shards.front().options;
  m.counters = loaded;
  m.state = loaded;
  m.gamesPerBatch = shards.front().gamesPerBatch;
  if (m.hyena) {
    for (int s : kSimulationCounterSlots) m.counters[s] = 0;
  }
  for (const auto& f : shards) {
    m.games += f.games;
    m.in += f.in;
    m.out += f.out;
    m.diff += f.diff;
    m.simulations += f.simulations;
    m.units.Merge(f.units);
    m.bigs.Merge(f.bigs);
    m.regs.Merge(f.regs);
    m.diffs.Merge(f.diffs);
    m.aborted = m.aborted || f.aborted;
    for (int s = 0; s < kSlotCount; ++s) {
      if (!IsCounterSlot(s)) continue;
      if (m.hyena && IsPerSimulationSlot(s)) {
        m.counters[s] += f.counters[s];
      } else {
        // Each copy's counter already contains the loaded value, so just its growth is added.
        // Loaded at 100 with copies ending at 150 and 170, the result is 100 + 50 + 70 = 220, not
        // 420.
        m.counters[s] += f.counters[s] - loaded[s];
      }
    }
  }
  if (m.hyena) {
    // Each copy's options hold its own share, so the shares are added up again to show the size of
    // the whole run.
    m.options[cfgHyenaSims] = 0;
    for (const auto& f : shards) m.options[cfgHyenaSims] += f.options[cfgHyenaSims];
  } else {
    m.options[cfgNormalGames] = 0;
    for (const auto& f : shards) m.options[cfgNormalGames] += f.options[cfgNormalGames];
  }
  return m;
}

std::string MergedRunText(const PressFigures& m) {
  if (!m.hyena) return NormalReportText(m.counters);
  if (m.aborted) return ">処理を中止しました\r\n";
  // A sharded run is a fast one: its result follows the fast run's dashes.
  return "----------------\r\n" + HyenaResultText(m.options, {m.games, m.in, m.out, m.diff});
}

// Workers draw the next index from a shared counter, so a slow task does not hold up the rest. The
// calling thread waits for them and runs tick about every 100 ms. With a count of 3 and 8 threads
// asked for, 3 are started; with a count of 0, none are, and the wait ends at once.
void ForEachOnThreads(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& task,
                      const std::function<void()>& tick) {
  const std::size_t n = std::min(std::max<std::size_t>(1, threads), count);
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::condition_variable ended;
  std::size_t running = n;
  std::vector<std::thread> pool;
  for (std::size_t t = 0; t < n; ++t) {
    pool.emplace_back([&] {
      for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) task(i);
      // The count drops under the mutex so that the waiting thread cannot check it and then miss
      // the notification.
      const std::lock_guard<std::mutex> hold(mutex);
      --running;
      ended.notify_one();
    });
  }
  for (;;) {
    {
      std::unique_lock<std::mutex> hold(mutex);
      if (ended.wait_for(hold, std::chrono::milliseconds(100), [&] { return running == 0; })) break;
    }
    // Called with the mutex released, so a slow tick does not block workers that are finishing.
    if (tick) tick();
  }
  // The threads refer to this function's locals and must be joined before those go away;
  // destroying a joinable std::thread would also end the program.
  for (auto& t : pool) t.join();
}

// The number of copies depends on the amount of work and not on the thread count, so the same run
// is split the same way on any machine. The result is at least 1, even when the total is below one
// minimum share.
std::int64_t DefaultCopies(std::int64_t total, bool hyena) {
  return std::clamp<std::int64_t>(total / (hyena ? kMinShareSims : kMinShareGames), 1, kMaxDefaultCopies);
}

// The run kind decides which slot holds the amount of work, and that slot alone is cut down to
// share k. The seed is set after the copy, or every copy would go on from the loaded generator.
Engine CopyForShard(const Engine& loaded, std::uint32_t seed, std::int64_t copies, std::int64_t k) {
  const int shareSlot = loaded.lngCfg[cfgRunKind] != 0 ? cfgHyenaSims : cfgNormalGames;
  Engine m = loaded;
  m.sgenrand(seed);
  m.lngCfg[shareSlot] = ShareOf(loaded.lngCfg[shareSlot], copies, k);
  return m;
}

ShardMachines CopyForShards(const Engine& loaded, std::uint32_t seed, std::int64_t copies) {
  ShardMachines s;
  s.seeds = ShardSeeds(seed, static_cast<std::uint32_t>(copies));
  for (std::size_t k = 0; k < s.seeds.size(); ++k) {
    s.machines.push_back(CopyForShard(loaded, s.seeds[k], copies, static_cast<std::int64_t>(k)));
  }
  return s;
}

// Plays each machine in place and returns the figures in machine order, whichever finishes first.
// seeds must have an entry for each machine. A task touches only the elements at its own index, so
// the vectors need no lock.
std::vector<PressFigures> PlayShards(std::vector<Engine>& machines, const std::vector<std::uint32_t>& seeds,
                                     std::size_t threads,
                                     const std::function<void(std::int64_t, std::int64_t)>& progress) {
  const std::size_t n = machines.size();
  // The recorders contain atomics and cannot be moved, so the vector holds pointers to them.
  std::vector<std::unique_ptr<PressRecorder>> recorders;
  std::vector<PressFigures> figures(n);
  for (std::size_t k = 0; k < n; ++k) recorders.push_back(std::make_unique<PressRecorder>());
  ForEachOnThreads(
      n, threads,
      [&](std::size_t k) {
        AnalysisHost host(machines[k], recorders[k].get());
        recorders[k]->Begin(machines[k], seeds[k]);
        Command1_Click(machines[k], host, recorders[k].get());
        figures[k] = recorders[k]->End(machines[k]);
      },
      progress ? std::function<void()>([&] {
        // Runs on the calling thread while the workers play, and reads just the atomic counts. The
        // games advance in steps of kEvery, so the sum can trail the real number.
        std::int64_t sims = 0, games = 0;
        for (const auto& r : recorders) {
          sims += r->simulationsDone();
          games += r->gamesDone();
        }
        progress(sims, games);
      })
               : std::function<void()>());
  return figures;
}

// Adds its keys to the object the caller has open. Without a histogram, as for a normal run, the
// take-over part is left out.
void WriteSpreadJson(JsonWriter& w, const RatioSums& bigs, const RatioSums& regs, const DiffHistogram* diffs) {
  w.Key("rates").BeginObject();
  w.Field("level", 0.95);
  w.Field("method", "games per bonus: ratio estimator of bonuses per game over the same units, turned over");
  w.Key("big");
  WriteRate(w, bigs);
  w.Key("reg");
  WriteRate(w, regs);
  w.EndObject();
  if (!diffs) return;
  const DiffHistogram& d = *diffs;
  w.Key("coin_diff_per_take_over").BeginObject();
  w.Field("take_overs", d.count());
  w.Field("mean", d.Mean());
  w.Field("std_dev", d.StdDev());
  w.Field("profit_percent", d.ProfitPercent());
  w.Key("percentiles").BeginObject();
  for (double p : kDiffPercentiles) {
    const auto v = d.Percentile(p);
    w.Key(fmt::format("p{}", static_cast<int>(p)));
    if (v) {
      w.Int(*v);
    } else {
      // The key is written even without a value, so readers find the same percentiles in each
      // result.
      w.Null();
    }
  }
  w.EndObject();
  w.Field("percentile_rule", "nearest rank over every take-over");
  w.Key("histogram");
  WriteDiffHistogramJson(w, d);
  w.EndObject();
}

const char* SpreadCsvHeader() {
  return "big_games_per,big_low,big_high,reg_games_per,reg_low,reg_high,take_overs,diff_mean,diff_std_dev,"
         "diff_p5,diff_p25,diff_p50,diff_p75,diff_p95,profit_percent";
}

std::string SpreadCsvFields(const RatioSums& bigs, const RatioSums& regs, const DiffHistogram* d) {
  const RateInterval b = RateIntervalOf(bigs), r = RateIntervalOf(regs);
  std::string s = fmt::format("{},{},{},{},{},{}", Num(b.gamesPer), Num(b.low), Num(b.high), Num(r.gamesPer),
                              Num(r.low), Num(r.high));
  // Nine empty cells stand for the columns from take_overs to profit_percent, keeping the row as
  // wide as SpreadCsvHeader.
  if (!d) return s + ",,,,,,,,,";
  s += fmt::format(",{},{},{}", d->count(), Num(d->Mean()), Num(d->StdDev()));
  // The header spells these columns out, so a change to kDiffPercentiles needs the same change
  // there and in the empty cells above.
  for (double p : kDiffPercentiles) s += fmt::format(",{}", Num(d->Percentile(p)));
  return s + fmt::format(",{}", Num(d->ProfitPercent()));
}

std::string SpreadText(const RatioSums& bigs, const RatioSums& regs, const DiffHistogram* d) {
  std::string s;
  // The count check comes first because the percentiles, the mean and the profit share are
  // dereferenced without a further test. The standard deviation has its own test.
  if (d && d->count() > 0) {
    s += "差枚/回";
    for (double p : kDiffPercentiles) s += fmt::format(" {}%:{}", static_cast<int>(p), *d->Percentile(p));
    s += fmt::format("  平均 {:.1f}", *d->Mean());
    if (const auto sd = d->StdDev()) s += fmt::format("  標準偏差 {:.1f}", *sd);
    s += fmt::format("  勝ち {:.1f}%（{} 回）\n", *d->ProfitPercent(), d->count());
  }
  const RateInterval b = RateIntervalOf(bigs), r = RateIntervalOf(regs);
  const auto rate = [](const char* name, const RateInterval& iv) {
    std::string t = fmt::format("{} {}", name, GamesPer(iv.gamesPer));
    if (iv.low) t += fmt::format("（95%信頼区間 {} ～ {}）", GamesPer(iv.low), GamesPer(iv.high));
    return t;
  };
  if (bigs.units > 0) s += rate("BIG", b) + "  " + rate("REG", r) + "\n";
  return s;
}

namespace {
// Runs are numbered from 1 but copies from 0. The copy cell is blank on the row for the run as a
// whole.
std::string PressCsvRow(std::size_t run, std::optional<std::size_t> copy, const PressFigures& f) {
  const Record& o = f.options;
  const int preset = PresetIndex(o);
  const RatioInterval iv = IntervalOf(f.units);
  std::string s = fmt::format("{},{},{},{},{},", run + 1, copy ? fmt::format("{}", *copy) : std::string(),
                              f.hyena ? "hyena" : "normal", f.seed, ShownSetting(o[cfgSetting]));
  if (f.hyena) {
    s += fmt::format("{},{},{},{},{},", preset, o[HyenaStartSlot(preset)], o[HyenaEndSlot(preset)], o[cfgResetRate],
                     f.simulations);
  } else {
    // Five blank cells, from preset to simulations, keep the later columns of a normal run aligned
    // with those of a hyena run.
    s += ",,,,,";
  }
  s += fmt::format("{},{},{},{},{},{},{},{},{},", f.games, f.in, f.out, f.diff, Num(iv.percent), Num(iv.low),
                   Num(iv.high), iv.units, f.aborted ? "true" : "false");
  return s + SpreadCsvFields(f.bigs, f.regs, f.hyena ? &f.diffs : nullptr) + "\n";
}
}  // namespace

std::string PressCsv(const std::vector<PressFigures>& presses, const std::vector<std::vector<PressFigures>>& shards) {
  std::string s = std::string("run,copy,kind,seed,setting,preset,start_game,end_game,reset_rate_percent,simulations,"
                              "games,coins_in,coins_out,coin_diff,payout_percent,ci95_low,ci95_high,units,aborted,") +
                  SpreadCsvHeader() + "\n";
  for (std::size_t i = 0; i < presses.size(); ++i) {
    s += PressCsvRow(i, std::nullopt, presses[i]);
    // shards may be shorter than presses, or empty; such runs get their own row and no copy rows.
    if (i < shards.size()) {
      for (std::size_t k = 0; k < shards[i].size(); ++k) s += PressCsvRow(i, k, shards[i][k]);
    }
  }
  return s;
}

// Writes pairs of value and count, such as [[-50,3],[120,1]] for three results of -50 and one of
// 120.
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

// A null shards pointer means a single run, whose end state is written at the top level. With
// shards, each copy is listed with its seed and its own end state instead.
void WritePressJson(JsonWriter& w, const PressFigures& f, const std::vector<PressFigures>* shards) {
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
  if (!f.hyena) WriteConvergence(w, f.batches);
  w.Key("counters");
  WriteCounters(w, f.counters);
  w.Key("ratios");
  WriteRatios(w, f.counters);
  if (shards) {
    w.Key("shards").BeginArray();
    for (const auto& s : *shards) {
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
