#include "analysis/sweep.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string_view>

#include <fmt/format.h>

#include "analysis/analysis.h"
#include "analysis/analysis_json.h"
#include "machine/seed.h"
#include "reports/format.h"
#include "runs/runs.h"

namespace varnok {

namespace {

std::string CsvField(std::string_view s) {
  if (s.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(s);
  std::string q = "\"";
  for (char c : s) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

std::string Num(std::optional<double> v) { return v ? fmt::format("{}", *v) : std::string(); }

std::string Percent(std::optional<double> v) { return v ? FormatRatio(*v) : std::string(kNoRatio); }

}  // namespace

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
  const auto seeds = ShardSeeds(seed, static_cast<std::uint32_t>(points.size() * kSweepChunks));
  for (std::size_t i = 0; i < points.size(); ++i) {
    points[i].chunkSeeds.assign(seeds.begin() + static_cast<std::ptrdiff_t>(i * kSweepChunks),
                                seeds.begin() + static_cast<std::ptrdiff_t>((i + 1) * kSweepChunks));
  }
  return points;
}

void PlaySweep(const Engine& loaded, std::vector<SweepPoint>& points, std::int64_t sims, std::int64_t resetRate,
               std::int64_t threads, const std::function<void(std::int64_t simsDone)>& progress) {
  // Tasks are (point, chunk) pairs, the costly late start games first, so the
  // threads finish together.
  struct Task {
    std::size_t point;
    std::int64_t chunk;
  };
  std::vector<Task> tasks;
  for (std::size_t i = 0; i < points.size(); ++i) {
    for (std::int64_t c = 0; c < kSweepChunks; ++c) {
      if (ShareOf(sims, kSweepChunks, c) > 0) tasks.push_back({i, c});
    }
  }
  std::stable_sort(tasks.begin(), tasks.end(),
                   [&](const Task& a, const Task& b) { return points[a.point].start > points[b.point].start; });
  std::vector<std::unique_ptr<PressRecorder>> recorders;
  std::vector<PressFigures> figures(points.size() * kSweepChunks);
  for (std::size_t i = 0; i < tasks.size(); ++i) recorders.push_back(std::make_unique<PressRecorder>());
  const auto play = [&](std::size_t t) {
    const SweepPoint& p = points[tasks[t].point];
    const std::size_t slot = tasks[t].point * kSweepChunks + static_cast<std::size_t>(tasks[t].chunk);
    if (AbortRequests() != 0) {
      figures[slot].aborted = true;
      return;
    }
    Engine m = loaded;
    m.lngCfg[cfgSetting] = p.setting - 1;
    m.ClearStatistics();
    m.ResetMachine();
    m.ClearRunState();
    m.lngCfg[cfgRunKind] = 1;
    m.lngCfg[cfgHyenaPreset] = 0;
    m.lngCfg[HyenaStartSlot(0)] = p.start;
    m.lngCfg[HyenaEndSlot(0)] = p.end;
    m.lngCfg[cfgHyenaSims] = ShareOf(sims, kSweepChunks, tasks[t].chunk);
    m.lngCfg[cfgResetRate] = resetRate;
    m.lngCfg[cfgHyenaFast] = 1;
    const std::uint32_t seed = p.chunkSeeds[static_cast<std::size_t>(tasks[t].chunk)];
    m.sgenrand(seed);
    PressRecorder& rec = *recorders[t];
    AnalysisHost host(m, &rec);
    rec.Begin(m, seed);
    HyenaRun(m, host, &rec);
    figures[slot] = rec.End(m);
  };
  const auto tick = [&] {
    std::int64_t simsDone = 0;
    for (const auto& r : recorders) simsDone += r->simulationsDone();
    progress(simsDone);
  };
  ForEachOnThreads(tasks.size(), static_cast<std::size_t>(std::max<std::int64_t>(1, threads)), play,
                   progress ? std::function<void()>(tick) : std::function<void()>());

  for (std::size_t i = 0; i < points.size(); ++i) {
    SweepPoint& p = points[i];
    RatioSums sums;
    for (std::int64_t c = 0; c < kSweepChunks; ++c) {
      const PressFigures& f = figures[i * kSweepChunks + static_cast<std::size_t>(c)];
      p.simulations += f.simulations;
      p.games += f.games;
      p.in += f.in;
      p.out += f.out;
      p.diff += f.diff;
      p.aborted = p.aborted || f.aborted;
      sums.Merge(f.units);
    }
    const RatioInterval iv = IntervalOf(sums);
    p.percent = iv.percent;
    p.low = iv.low;
    p.high = iv.high;
  }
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

std::string SweepCsv(const std::vector<SweepPoint>& points, const SweepMeta& m) {
  const SweepOptions& o = *m.options;
  std::string s =
      "setting,start_game,end_game,simulations,games,coins_in,coins_out,coin_diff,payout_percent,ci95_low,ci95_high,"
      "seed,threads,sims_per_point,reset_rate_percent,window,end_game_option,settings,starts,"
      "elapsed_seconds\n";
  for (const auto& p : points) {
    s += fmt::format("{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{}\n", p.setting, p.start, p.end,
                     p.simulations, p.games, p.in, p.out, p.diff, Num(p.percent), Num(p.low), Num(p.high), m.seed, m.threads, m.sims, m.resetRate, o.window ? fmt::format("{}", *o.window) : "",
                     o.endGame ? fmt::format("{}", *o.endGame) : "", CsvField(o.settingsText),
                     CsvField(o.startsText), m.elapsed);
  }
  return s;
}

std::string SweepJson(const std::vector<SweepPoint>& points, const SweepMeta& m) {
  const SweepOptions& o = *m.options;
  JsonWriter w;
  w.BeginObject();
  w.Field("program", "varnoksim-cli sweep");
  w.Field("seed", m.seed);
  w.Field("seed_rule",
          "point i, chunk c (8 chunks a point): upper 32 bits of output 8i+c+1 of SplitMix64 started at the seed, "
          "repeats skipped");
  w.Field("chunks_per_point", kSweepChunks);
  w.Field("threads", m.threads);
  w.Field("elapsed_seconds", m.elapsed);
  w.Key("options").BeginObject();
  w.Key("settings").BeginArray();
  for (int s : o.settings) w.Int(s);
  w.EndArray();
  w.Key("starts").BeginArray();
  for (auto s : o.starts) w.Int(s);
  w.EndArray();
  if (o.window) w.Field("window", *o.window);
  if (o.endGame) w.Field("end_game", *o.endGame);
  w.Field("sims_per_point", m.sims);
  w.Field("reset_rate_percent", m.resetRate);
  w.Field("interval", "95 %, ratio estimator over simulations, delta-method variance, Student t");
  w.EndObject();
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
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return w.text();
}

}  // namespace varnok
