/*
 * Plays a grid of setting and start points in chunks and reports the merged figures. RunSweep
 * checks the output names, hands the grid to PlayGrid and writes what comes back; PlayGrid can
 * also be called alone, with a JobWatch taking the progress in place of stderr. Inside PlayGrid
 * the vector of chunk figures is the shared state: the journal fills part of it, the player's
 * results fill the rest, and the point lines and the final merge read it. An empty entry there
 * means a chunk not played.
 */
#include "jobs/sweep_run.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>

#include <fmt/format.h>

#include "analysis/money_report.h"
#include "jobs/chart_launch.h"
#include "jobs/command_flags.h"
#include "jobs/interrupts.h"
#include "jobs/open_workdir.h"
#include "jobs/output_files.h"
#include "jobs/progress.h"
#include "jobs/run_journal.h"
#include "jobs/stdout_writer.h"
#include "machine/seed.h"
#include "runs/workdir.h"
#include "state/atomicfile.h"
#include "state/statefile.h"

namespace varnok {

std::int64_t SweepResetRate(const SweepOptions& o, const Record& loaded) {
  // Only the record's own rate is clamped, so a stored 130 plays as 100; a rate given in the
  // options is taken as it is.
  return o.resetRate ? *o.resetRate : std::clamp<std::int64_t>(loaded[cfgResetRate], 0, 100);
}

namespace {

// Switches unit by size: 1800 s reads as 30 分, 5400 s as 1.5 時間, and from 48 hours on whole days,
// 172800 s as 2 日.
std::string HoursText(double seconds) {
  if (seconds < 3600) return fmt::format("{:.0f} 分", seconds / 60);
  if (seconds < 48 * 3600) return fmt::format("{:.1f} 時間", seconds / 3600);
  return fmt::format("{:.0f} 日", seconds / 86400);
}

// A grid too large to be meant is said before it starts: asked about on a
// terminal, refused elsewhere (a window: silently, it says so itself), with
// what it would take.
bool SizeAccepted(const SweepOptions& o, const Placement& placement, const char* name, bool window) {
  // This grid serves the estimate only, hence the fixed seed; PlayGrid builds the one it plays
  // once the seed is settled.
  const std::vector<SweepPoint> points = SweepGrid(o, 0);
  // A placement with 0 ranks counts as one, so 8 threads give 8 players, and 8 threads on 3 ranks
  // give 24.
  const std::int64_t players = placement.threads * std::max<std::int64_t>(1, placement.ranks);
  const SweepCost cost = EstimateSweep(points, o.sims, players);
  if (!cost.tooLarge()) return true;
  if (window) return false;
  const std::string what = fmt::format(
      "{} 点 × {} 回は、{} 並列で約 {}、メモリ約 {:.1f} GiB の見込みです（上限 {:.0f} 時間・{:.0f} GiB を超えます）",
      points.size(), o.sims, players, HoursText(cost.seconds), cost.bytes / (1024.0 * 1024 * 1024),
      kSweepMaxSeconds / 3600, kSweepMaxBytes / (1024.0 * 1024 * 1024));
  // Both ends must be a terminal: the question goes to stderr and the answer comes from stdin.
  if (::isatty(0) == 0 || ::isatty(2) == 0) {
    std::fprintf(stderr, "%s: %s。--sims か点を減らしてください\n", name, what.c_str());
    return false;
  }
  std::fprintf(stderr, "%s: %s。始めますか？ [y/N] ", name, what.c_str());
  std::fflush(stderr);
  char answer[16] = {};
  // End of input refuses, as does an empty line; only the first character of the answer is looked
  // at.
  if (!std::fgets(answer, sizeof answer, stdin)) return false;
  return answer[0] == 'y' || answer[0] == 'Y';
}

}  // namespace

// Returns nullopt once the grid is played, even if it was stopped. `out.loaded` is filled and used
// from the start, the other fields only at the very end, so after an early return they still hold
// what the caller passed in.
std::optional<Exit> PlayGrid(const SweepOptions& o, const Placement& placement, const PlayerFor& playerFor,
                             const char* name, PlayedGrid& out, std::optional<std::uint32_t> given,
                             bool showPoints, const JobWatch* watch) {
  // A window shows its points itself; stderr is the tool's.
  showPoints = showPoints && !watch;
  std::uint32_t seed = given ? *given : (o.seed ? *o.seed : EntropySeed());
  Engine& loaded = out.loaded;
  if (o.repeatsMerged > 0 && !watch) {
    std::fprintf(stderr, "%s: 重なった設定・開始G %zu 個をまとめました\n", name, o.repeatsMerged);
  }
  if (!SizeAccepted(o, placement, name, watch != nullptr)) return Exit::Usage;
  if (const auto failed = LoadJobMachine(loaded, o.dir, seed, name, watch)) return *failed;
  const TableFingerprints tables = FingerprintTables(loaded.tables);
  const std::int64_t resetRate = SweepResetRate(o, loaded.lngCfg);
  // The run's reset rate stays the loaded record's unless given; the
  // machine is the one the 初期化 command leaves.
  if (o.fromInitial) loaded.Initialise();
  // Task t is chunk t % kSweepChunks of point t / kSweepChunks. If there were 10 chunks a point,
  // task 23 would be chunk 3 of point 2. All the indexing below relies on this layout.
  const std::size_t tasks = o.settings.size() * o.starts.size() * kSweepChunks;
  RunJournal journal;
  // The seed goes in by address, so the grid, the plan and the result are built after this call,
  // from the seed as it then stands.
  if (const auto refused = journal.Open(o.journal, SweepArguments(o, resetRate), loaded, o.seed, &seed, tasks, 1, name)) {
    return *refused;
  }

  TakeTerminalSignals(watch);
  auto points = SweepGrid(o, seed);
  SweepJob job(loaded, points, o.sims, resetRate);
  std::vector<TaskFigures> chunks(job.count());
  if (!watch) std::fprintf(stderr, "%s: %zu 点 × %lld 回、種 %u、%s（varnokcfg.txt は書きません）\n", name, points.size(),
               static_cast<long long>(o.sims), seed, placement.Describe().c_str());
  const std::vector<std::size_t> todo = journal.Resume(job.order(), chunks, name, "組", "個");
  // A point's money line once its last chunk is in. A progress line on a
  // terminal is redrawn by the tick, so the lines wait for it there.
  std::vector<std::int64_t> chunksLeft(points.size(), 0);
  // Counts the chunks still to play. A point complete in the journal starts at 0 and gets no line,
  // since lines are made only when a played chunk comes in.
  for (std::size_t t : job.order()) chunksLeft[t / kSweepChunks] += chunks[t].empty() ? 1 : 0;
  std::mutex linesMutex;
  std::vector<std::string> pointLines;
  const auto pointDone = [&](std::size_t i) {
    MoneySums money;
    for (std::int64_t c = 0; c < kSweepChunks; ++c) {
      const TaskFigures& f = chunks[i * kSweepChunks + static_cast<std::size_t>(c)];
      if (f.empty()) continue;
      // An aborted chunk holds partial figures, so its point gets no line at all.
      if (f.front().aborted) return;
      money.Merge(f.front().money);
    }
    const SweepPoint& p = points[i];
    std::string text = fmt::format("{}: 設定{} {}～{}G: {}\n", name, p.setting, p.start, p.end, MoneyLine(money, o.money, "回"));
    const std::lock_guard<std::mutex> hold(linesMutex);
    pointLines.push_back(std::move(text));
  };
  StderrProgress line = watch ? StderrProgress(false) : StderrProgress();
  const auto flushLines = [&] {
    const std::lock_guard<std::mutex> hold(linesMutex);
    if (pointLines.empty()) return;
    // Takes the progress line away first, or the point lines would be appended to it.
    line.Clear();
    for (const std::string& l : pointLines) std::fputs(l.c_str(), stderr);
    pointLines.clear();
  };
  if (showPoints) {
    std::fprintf(stderr, "%s: 各点のお金 [%s]\n", name, RatesText(o.money).c_str());
  }
  // Per point, the finished chunks' simulations and games: the time left
  // follows each point's own measured games per simulation, since the
  // points' costs differ widely (a late start's take-over ends in a long
  // bonus, a short window soon).
  std::vector<std::atomic<std::int64_t>> pointSims(points.size()), pointGames(points.size());
  const auto count = [&](std::size_t t, const TaskFigures& f) {
    pointSims[t / kSweepChunks] += f.front().simulations;
    pointGames[t / kSweepChunks] += f.front().games;
  };
  // Chunks taken from the journal count towards the percentage from the first tick.
  for (std::size_t t = 0; t < chunks.size(); ++t) {
    if (!chunks[t].empty()) count(t, chunks[t]);
  }
  // Games from the journal took none of this run's time, so they are subtracted from the pace:
  // with 40000 resumed and 100000 in all, 60000 were played in the measured seconds.
  std::int64_t gamesBefore = 0;
  for (const auto& g : pointGames) gamesBefore += g;
  ProgressClock clock;
  const double total = static_cast<double>(points.size()) * static_cast<double>(o.sims);
  const auto tick = [&] {
    flushLines();
    const double secs = clock.Seconds();
    std::vector<std::int64_t> sims(points.size()), games(points.size());
    // Fresh copies at every tick: the atomics hold finished chunks only, and what AddPlaying adds
    // must not stay in them, or it would count twice when those chunks finish.
    for (std::size_t i = 0; i < points.size(); ++i) sims[i] = pointSims[i], games[i] = pointGames[i];
    job.AddPlaying(sims, games);
    std::vector<PointPace> pace(points.size());
    std::int64_t simsSoFar = 0, gamesSoFar = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
      pace[i] = {o.sims - sims[i], sims[i], static_cast<double>(games[i]), SweepGamesPerSimulation(points[i])};
      simsSoFar += sims[i];
      gamesSoFar += games[i];
    }
    const double playedGames = static_cast<double>(gamesSoFar - gamesBefore), gamesLeft = GamesLeft(pace);
    if (watch) {
      if (watch->progress) {
        watch->progress(total > 0 ? static_cast<double>(simsSoFar) / total : 1, SecondsLeft(secs, playedGames, gamesLeft));
      }
      return;
    }
    line.Show(fmt::format("{} 点  シミュ {:.1f}%  経過 {:.1f} 秒{}", points.size(),
                          total > 0 ? 100 * static_cast<double>(simsSoFar) / total : 0, secs,
                          TimeLeftText(secs, playedGames, gamesLeft)));
  };
  TaskPlan plan;
  plan.seed = seed;
  plan.resetRate = resetRate;
  // Assigned after Initialise(), so the players start from the same machine as the job.
  plan.loaded = loaded;
  playerFor(plan)(
      todo, [&](std::size_t t) { return job.Play(t); },
      [&](std::size_t t, TaskFigures&& f) {
        // Counting and recording read f, so they come before the move, and pointDone reads the
        // entry in chunks, so it comes after. An aborted chunk stays out of the journal, which
        // would otherwise offer partial figures to a resumed run.
        count(t, f);
        if (!f.front().aborted) journal.Record(t, f);
        chunks[t] = std::move(f);
        if (showPoints && --chunksLeft[t / kSweepChunks] == 0) {
          pointDone(t / kSweepChunks);
          if (!line.shown()) flushLines();
        }
      },
      line.shown() || watch ? std::function<void()>(tick) : std::function<void()>());
  line.Clear();
  // Prints the lines queued since the last tick.
  flushLines();
  MergeSweep(points, chunks);
  const double elapsed = clock.Seconds();
  if (journal.Failed(name)) return Exit::SaveFailed;
  // One Ctrl+C: the points finished so far are kept and written, marked
  // incomplete; only a second one ends without writing.
  out.stopped = Interrupted();
  out.tables = tables;
  out.resetRate = resetRate;
  out.seed = seed;
  out.elapsed = elapsed;
  out.points = std::move(points);
  return std::nullopt;
}

Exit RunSweep(const SweepOptions& o, const Placement& placement, const PlayerFor& playerFor) {
  const std::string program = placement.program + " sweep";
  const char* name = program.c_str();
  std::vector<OutputFile> outputs = {{"--out", o.out + ".csv"}, {"--out", o.out + ".json"}};
  if (o.chart) {
    outputs.push_back({"--out", o.out + ".png"});
    outputs.push_back({"--out", o.out + ".svg"});
  }
  // Done before anything is played, so that a refused output name does not cost a whole sweep.
  if (const auto refused = CheckOutputFiles(name, o.dir, outputs, o.journal)) return *refused;
  PlayedGrid grid;
  if (const auto failed = PlayGrid(o, placement, playerFor, name, grid)) return *failed;
  const std::uint32_t seed = grid.seed;
  const Engine& loaded = grid.loaded;
  const TableFingerprints& tables = grid.tables;
  const std::int64_t resetRate = grid.resetRate;
  const double elapsed = grid.elapsed;
  const bool stopped = grid.stopped;
  std::vector<SweepPoint>& points = grid.points;
  if (stopped) points = FinishedPoints(points);

  PrintOut(o.metric == SweepOptions::Metric::Payout ? SweepTable(points) : SweepMoneyTable(points, o));
  // The meta points into `o` and `grid`, so both must outlive the writing below.
  const SweepMeta meta{seed,    placement.threads, o.sims,    resetRate, elapsed, &o, program, placement.ranks,
                       &loaded.lngCfg, tables, !stopped};
  const std::string json = o.out + ".json", csv = o.out + ".csv";
  if (!WriteOutputFile(name, csv, SweepCsv(points, meta)) || !WriteOutputFile(name, json, SweepJson(points, meta))) {
    return Exit::SaveFailed;
  }
  std::fprintf(stderr, "%s: %s, %s を書きました（%.1f 秒）\n", name, csv.c_str(), json.c_str(), elapsed);
  if (stopped) {
    std::fprintf(stderr, "%s: 中止しました。終わった %zu 点だけを未完了（\"complete\": false）として書きました\n", name,
                 points.size());
    // A stopped sweep ends here without a chart, even when one was asked for.
    return WithStdout(Exit::Stopped, name);
  }
  if (o.chart) {
    // The chart is drawn from the JSON file, which therefore has to be written first.
    if (!RenderChart(json, o.out + ".png", o.out + ".svg", name)) {
      std::fprintf(stderr, "%s: グラフを作れませんでした\n", name);
      return Exit::SaveFailed;
    }
    std::fprintf(stderr, "%s: %s.png, %s.svg を書きました\n", name, o.out.c_str(), o.out.c_str());
  }
  return WithStdout(Exit::Ok, name);
}

}  // namespace varnok
