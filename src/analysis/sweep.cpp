/*
 * Plays simulations over a grid of settings and start games and writes the merged figures as text
 * tables, CSV or JSON. SweepGrid lays out the points and their chunk seeds, SweepJob plays one
 * chunk of one point per task, and MergeSweep adds the chunks up again. All three rely on one
 * numbering, point * kSweepChunks + chunk, whatever order the tasks run in. PlaySweep joins
 * playing and merging on local threads; the writers expect points that have been merged.
 */
#include "analysis/sweep.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string_view>

#include <fmt/format.h>

#include "analysis/analysis.h"
#include "analysis/analysis_host.h"
#include "analysis/analysis_json.h"
#include "analysis/provenance.h"
#include "analysis/money_report.h"
#include "analysis/tasks.h"
#include "machine/seed.h"
#include "reports/format.h"
#include "runs/runs.h"

namespace varnok {

namespace {

std::string Num(std::optional<double> v) { return v ? fmt::format("{}", *v) : std::string(); }

std::string Percent(std::optional<double> v) { return v ? FormatRatio(*v) : std::string(kNoRatio); }

}  // namespace

// Settings form the outer loop and starts the inner one. Without endGame the window must be set,
// as it is read unchecked. Seeds go by a point's place: with 2 settings and 3 starts, the last
// point is number 5 and takes seeds 40 to 47 at 8 chunks a point. Adding a start in the middle
// therefore shifts the seeds of the points after it.
std::vector<SweepPoint> SweepGrid(const SweepOptions& o, std::uint32_t seed) {
  std::vector<SweepPoint> points;
  for (int setting : o.settings) {
    for (auto start : o.starts) {
      SweepPoint p;
      p.setting = setting;
      p.start = start;
      p.end = o.endGame ? *o.endGame : start + *o.window;
      points.push_back(p);
    }
  }
  const auto seeds = CopySeeds(seed, static_cast<std::uint32_t>(points.size() * kSweepChunks));
  for (std::size_t i = 0; i < points.size(); ++i) {
    points[i].chunkSeeds.assign(seeds.begin() + static_cast<std::ptrdiff_t>(i * kSweepChunks),
                                seeds.begin() + static_cast<std::ptrdiff_t>((i + 1) * kSweepChunks));
  }
  return points;
}

SweepJob::SweepJob(const Engine& loaded, const std::vector<SweepPoint>& points, std::int64_t sims,
                   std::int64_t resetRate)
    : loaded_(loaded), points_(points), sims_(sims), resetRate_(resetRate) {
  for (std::size_t i = 0; i < points.size(); ++i) {
    for (std::int64_t c = 0; c < kSweepChunks; ++c) {
      // With fewer simulations than chunks some shares are zero. Those tasks are left out but keep
      // their numbers, and MergeSweep skips their empty results.
      if (ShareOf(sims, kSweepChunks, c) > 0) order_.push_back(i * kSweepChunks + static_cast<std::size_t>(c));
    }
  }
  // The costly late start games first, so the players finish together.
  std::stable_sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
    // Changes only the order of play, since results are filed by task number. Equal starts keep
    // their grid order.
    return points[a / kSweepChunks].start > points[b / kSweepChunks].start;
  });
  // One for every task number, even those left out of the order, so a task's number is its index
  // here.
  for (std::size_t i = 0; i < count(); ++i) recorders_.push_back(std::make_unique<PressRecorder>());
}

// Plays one chunk on its own copy of the loaded engine with its own recorder, so tasks share no
// machine. At 8 chunks a point, task 13 is point 1, chunk 5.
TaskFigures SweepJob::Play(std::size_t task) {
  const SweepPoint& p = points_[task / kSweepChunks];
  const auto chunk = static_cast<std::int64_t>(task % kSweepChunks);
  // Once an abort is asked for, a task not yet begun returns a result marked aborted instead of an
  // empty one, so MergeSweep can tell it from a chunk without simulations.
  if (AbortRequests() != 0) {
    PressFigures skipped;
    skipped.aborted = true;
    return {skipped};
  }
  Engine m = loaded_;
  m.lngCfg[cfgSetting] = p.setting - 1;
  m.ClearStatistics();
  m.ResetMachine();
  m.ClearRunState();
  // The run's own fields are set only after the clearing calls above, so none of those can undo
  // them.
  m.lngCfg[cfgRunKind] = 1;
  m.lngCfg[cfgHyenaPreset] = 0;
  m.lngCfg[HyenaStartSlot(0)] = p.start;
  m.lngCfg[HyenaEndSlot(0)] = p.end;
  m.lngCfg[cfgHyenaSims] = ShareOf(sims_, kSweepChunks, chunk);
  m.lngCfg[cfgResetRate] = resetRate_;
  m.lngCfg[cfgHyenaFast] = 1;
  const std::uint32_t seed = p.chunkSeeds[static_cast<std::size_t>(chunk)];
  // Seeded after the resets, so a draw made by them could not shift the run's sequence.
  m.sgenrand(seed);
  m.countMoney = true;
  PressRecorder& rec = *recorders_[task];
  AnalysisHost host(m, &rec);
  rec.Begin(m, seed);
  HyenaRun(m, host, &rec);
  // Taken before the recorder is begun again below, which starts its counts afresh.
  TaskFigures figures{rec.End(m)};
  // Its simulations now count as finished, no longer as playing.
  rec.Begin(m, seed);
  return figures;
}

// Meant to be called while tasks play. A task that is through counts nothing here, so PlaySweep
// can add its own finished total without counting it twice.
std::int64_t SweepJob::simulationsPlaying() const {
  std::int64_t n = 0;
  for (const auto& r : recorders_) n += r->simulationsDone();
  return n;
}

// Adds to what the vectors hold instead of setting it, so they can carry finished figures already.
// Both need an element for every point.
void SweepJob::AddPlaying(std::vector<std::int64_t>& sims, std::vector<std::int64_t>& games) const {
  for (std::size_t t = 0; t < recorders_.size(); ++t) {
    sims[t / kSweepChunks] += recorders_[t]->simulationsDone();
    games[t / kSweepChunks] += recorders_[t]->gamesDone();
  }
}

// Adds onto the points' figures, so they should come fresh from the grid: merging twice would
// double every count. `chunks` needs kSweepChunks entries for each point, empty ones included.
void MergeSweep(std::vector<SweepPoint>& points, const std::vector<TaskFigures>& chunks) {
  for (std::size_t i = 0; i < points.size(); ++i) {
    SweepPoint& p = points[i];
    RatioSums sums;
    p.finished = true;
    for (std::int64_t c = 0; c < kSweepChunks; ++c) {
      const TaskFigures& t = chunks[i * kSweepChunks + static_cast<std::size_t>(c)];
      if (t.empty()) continue;  // a chunk without simulations
      const PressFigures& f = t.front();
      // One aborted chunk makes the whole point unfinished, though what it played is still added.
      if (f.aborted) p.finished = false;
      p.bigs.Merge(f.bigs);
      p.regs.Merge(f.regs);
      p.diffs.Merge(f.diffs);
      p.money.Merge(f.money);
      p.simulations += f.simulations;
      p.games += f.games;
      p.in += f.in;
      p.out += f.out;
      p.diff += f.diff;
      p.aborted = p.aborted || f.aborted;
      sums.Merge(f.units);
    }
    // The interval comes from the pooled units of all chunks, not from an average of their
    // percentages, so chunks of unequal size weigh as they should.
    const RatioInterval iv = IntervalOf(sums);
    p.percent = iv.percent;
    p.low = iv.low;
    p.high = iv.high;
  }
}

void PlaySweep(const Engine& loaded, std::vector<SweepPoint>& points, std::int64_t sims, std::int64_t resetRate,
               std::int64_t threads, const std::function<void(std::int64_t simsDone)>& progress) {
  SweepJob job(loaded, points, sims, resetRate);
  // Sized for every task number, so tasks left out of the order stay empty, as MergeSweep expects.
  std::vector<TaskFigures> chunks(job.count());
  std::atomic<std::int64_t> finished{0};
  OnThreads(static_cast<std::size_t>(std::max<std::int64_t>(1, threads)))(
      job.order(), [&](std::size_t t) { return job.Play(t); },
      [&](std::size_t t, TaskFigures&& f) {
        // Counted before the move, after which `f` can no longer be relied on. front() is there
        // because Play returns one figure even for a skipped task.
        finished += f.front().simulations;
        chunks[t] = std::move(f);
      },
      progress ? std::function<void()>([&] { progress(finished + job.simulationsPlaying()); })
               : std::function<void()>());
  MergeSweep(points, chunks);
}

std::string SweepTable(const std::vector<SweepPoint>& points) {
  std::string s = fmt::format("{:>4} {:>6} {:>6} {:>10} {:>12} {:>12} {:>12} {:>9} {:>9} {:>9}\n", "設定", "開始G",
                              "終了G", "シミュ", "GAME", "IN", "OUT", "OUT/IN%", "95%下限", "95%上限");
  for (const auto& p : points) {
    s += fmt::format("{:>4} {:>6} {:>6} {:>10} {:>12} {:>12} {:>12} {:>9} {:>9} {:>9}\n", p.setting, p.start, p.end,
                     p.simulations, p.games, p.in, p.out, Percent(p.percent), Percent(p.low), Percent(p.high));
  }
  return s;
}

std::string SweepMoneyTable(const std::vector<SweepPoint>& points, const SweepOptions& o) {
  const bool yen = o.metric == SweepOptions::Metric::Yen;
  const char* unit = yen ? "円" : "枚";
  std::string s = fmt::format("[{}]\n{:>4} {:>6} {:>6} {:>10} {:>12} {:>10} {:>10} {:>10}\n", RatesText(o.money), "設定",
                              "開始G", "終了G", "シミュ", "GAME", fmt::format("期待値{}", unit), "95%下限", "95%上限");
  for (const auto& p : points) {
    // Yen needs the exchange rates, coins only the differences. The sign is always shown: 12.34
    // prints as +12 in yen and +12.3 in coins.
    const Estimate e = yen ? YenPerUnit(p.money, o.money) : DiffPerUnit(p.money);
    const auto f = [&](std::optional<double> v) {
      return v ? fmt::format("{:+.{}f}", *v, yen ? 0 : 1) : std::string("-");
    };
    s += fmt::format("{:>4} {:>6} {:>6} {:>10} {:>12} {:>10} {:>10} {:>10}\n", p.setting, p.start, p.end,
                     p.simulations, p.games, f(e.mean), f(e.low), f(e.high));
  }
  return s;
}

namespace {

// The values follow Provenance's member order, and m.start must be set.
Provenance SweepProvenance(const SweepMeta& m) {
  return {"sweep", kSweepFormatVersion, m.seed, m.tables, *m.start, kSweepStartRule};
}

}  // namespace

// Relies on the mark MergeSweep sets, so call it after merging. Leaves out points with an aborted
// chunk.
std::vector<SweepPoint> FinishedPoints(const std::vector<SweepPoint>& points) {
  std::vector<SweepPoint> done;
  for (const auto& p : points) {
    if (p.finished) done.push_back(p);
  }
  return done;
}

// A range of 100 games counts as 100 and one of 1000 as 300, each plus the bonus games.
double SweepGamesPerSimulation(const SweepPoint& p) {
  return std::min<double>(static_cast<double>(p.end - p.start), 300) + kSweepBonusGames;
}

SweepCost EstimateSweep(const std::vector<SweepPoint>& points, std::int64_t sims, std::int64_t threads) {
  SweepCost c;
  // Holds games until the multiplication below turns them into seconds.
  for (const auto& p : points) c.seconds += static_cast<double>(sims) * SweepGamesPerSimulation(p);
  // No more threads than chunks are ever busy.
  const double busy = static_cast<double>(
      std::clamp<std::int64_t>(threads, 1, static_cast<std::int64_t>(points.size()) * kSweepChunks));
  // One point with 16 threads keeps only 8 busy at 8 chunks a point. The clamp needs an upper
  // limit of at least 1, so `points` must not be empty.
  c.seconds *= kSweepSecondsPerGame / busy;
  c.bytes = static_cast<double>(points.size()) * kSweepBytesPerPoint;
  return c;
}

std::string SweepCsv(const std::vector<SweepPoint>& points, const SweepMeta& m) {
  const SweepOptions& o = *m.options;
  std::string s =
      "setting,start_game,end_game,simulations,games,coins_in,coins_out,coin_diff,payout_percent,ci95_low,ci95_high,"
      "threads,sims_per_point,reset_rate_percent,window,end_game_option,settings,starts,"
      "elapsed_seconds," +
      std::string(SpreadCsvHeader()) + ",sweep_complete,from_initial," + MoneyCsvHeader() + ProvenanceCsvHeader() +
      "\n";
  // Built once, as it is the same for every row.
  const std::string provenance = ProvenanceCsvFields(SweepProvenance(m));
  for (const auto& p : points) {
    // The run's options are repeated in each row, so a row can be read alone. An unset window or
    // end game leaves its field empty, and the lists are quoted because they can hold commas.
    s += fmt::format("{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{}", p.setting, p.start, p.end,
                     p.simulations, p.games, p.in, p.out, p.diff, Num(p.percent), Num(p.low), Num(p.high), m.threads, m.sims, m.resetRate, o.window ? fmt::format("{}", *o.window) : "",
                     o.endGame ? fmt::format("{}", *o.endGame) : "", CsvField(o.settingsText),
                     CsvField(o.startsText), m.elapsed);
    // No comma stands before the last field, since the provenance text brings its own.
    s += fmt::format(",{},{},{},{}{}\n", SpreadCsvFields(p.bigs, p.regs, &p.diffs), m.complete, o.fromInitial,
                     MoneyCsvFields(p.money, o.money), provenance);
  }
  return s;
}

std::string SweepJson(const std::vector<SweepPoint>& points, const SweepMeta& m) {
  const SweepOptions& o = *m.options;
  JsonWriter w;
  w.BeginObject();
  WriteProvenanceJson(w, SweepProvenance(m));
  w.Field("program", m.program);
  // Describes in words how SweepGrid draws seeds, with the chunk count written out, so it must
  // change along with SweepGrid and kSweepChunks.
  w.Field("seed_rule",
          "point i, chunk c (8 chunks a point): upper 32 bits of output 8i+c+1 of SplitMix64 started at the seed, "
          "repeats skipped");
  w.Field("chunks_per_point", kSweepChunks);
  w.Field("threads", m.threads);
  if (m.ranks != 0) w.Field("ranks", m.ranks);
  w.Field("elapsed_seconds", m.elapsed);
  w.Key("options").BeginObject();
  w.Key("settings").BeginArray();
  for (int s : o.settings) w.Int(s);
  w.EndArray();
  w.Key("starts").BeginArray();
  for (auto s : o.starts) w.Int(s);
  w.EndArray();
  // Unlike the CSV, which keeps an empty column, the JSON leaves out the one that was not given.
  if (o.window) w.Field("window", *o.window);
  if (o.endGame) w.Field("end_game", *o.endGame);
  w.Field("sims_per_point", m.sims);
  w.Field("reset_rate_percent", m.resetRate);
  w.Field("interval", "95 %, ratio estimator over simulations, delta-method variance, Student t");
  w.Field("from_initial", o.fromInitial);
  w.Field("metric", o.metric == SweepOptions::Metric::Yen     ? "yen"
                    : o.metric == SweepOptions::Metric::Coins ? "coins"
                                                              : "payout");
  w.EndObject();
  w.Field("complete", m.complete);
  // Planned counts the grid asked for, written the points passed in: 2 settings by 5 starts with 7
  // points passed gives 10 and 7.
  w.Field("points_planned", static_cast<std::int64_t>(o.settings.size() * o.starts.size()));
  w.Field("points_written", static_cast<std::int64_t>(points.size()));
  w.Key("points").BeginArray();
  for (const auto& p : points) {
    w.BeginObject();
    w.Field("setting", p.setting);
    w.Field("start_game", p.start);
    w.Field("end_game", p.end);
    w.Key("chunk_seeds").BeginArray();
    for (auto cs : p.chunkSeeds) w.Int(cs);
    w.EndArray();
    w.Field("simulations", p.simulations);
    w.Field("games", p.games);
    w.Field("coins_in", p.in);
    w.Field("coins_out", p.out);
    w.Field("coin_diff", p.diff);
    w.Field("payout_percent", p.percent);
    w.Field("ci95_low", p.low);
    w.Field("ci95_high", p.high);
    WriteSpreadJson(w, p.bigs, p.regs, &p.diffs);
    WriteMoneyJson(w, p.money, o.money, "take_over");
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return w.text();
}

}  // namespace varnok
