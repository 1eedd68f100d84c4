#include "jobs/sweep_run.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>

#include <fmt/format.h>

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
  return o.resetRate ? *o.resetRate : std::clamp<std::int64_t>(loaded[cfgResetRate], 0, 100);
}

std::optional<Exit> PlayGrid(const SweepOptions& o, const Placement& placement, const PlayerFor& playerFor,
                             const char* name, PlayedGrid& out, std::optional<std::uint32_t> given) {
  std::uint32_t seed = given ? *given : (o.seed ? *o.seed : TimeOfDaySeed());
  Engine& loaded = out.loaded;
  {
    // Held only while the files are read: the sweep plays on copies.
    WorkDir workDir(loaded);
    if (const auto failed = OpenWorkDir(workDir, o.dir, seed, name, Access::ReadOnly)) return *failed;
  }
  const TableFingerprints tables = FingerprintTables(loaded.tables);
  const std::int64_t resetRate = SweepResetRate(o, loaded.lngCfg);
  // The run's reset rate stays the loaded record's unless given; the
  // machine is the one the 初期化 command leaves.
  if (o.fromInitial) loaded.Initialise();
  const std::size_t tasks = o.settings.size() * o.starts.size() * kSweepChunks;
  RunJournal journal;
  if (const auto refused = journal.Open(o.journal, SweepArguments(o, resetRate), loaded, o.seed, &seed, tasks, 1, name)) {
    return *refused;
  }

  InstallInterruptHandler();
  std::signal(SIGPIPE, SIG_IGN);
  auto points = SweepGrid(o, seed);
  SweepJob job(loaded, points, o.sims, resetRate);
  std::vector<TaskFigures> chunks(job.count());
  std::fprintf(stderr, "%s: %zu 点 × %lld 回、種 %u、%s（varnokcfg.txt は書きません）\n", name, points.size(),
               static_cast<long long>(o.sims), seed, placement.Describe().c_str());
  const std::vector<std::size_t> todo = journal.Resume(job.order(), chunks, name, "組", "個");
  std::atomic<std::int64_t> simsDone{0};
  std::atomic<double> workDone{0};  // by the finished chunks
  for (std::size_t t = 0; t < chunks.size(); ++t) {
    if (chunks[t].empty()) continue;
    simsDone += chunks[t].front().simulations;
    workDone += job.WorkOf(t, chunks[t].front().simulations);
  }
  ProgressClock clock;
  const double total = static_cast<double>(points.size()) * static_cast<double>(o.sims);
  // The late start games cost the most and are played first, so the time
  // left follows the games played from each opening, not the simulations.
  const double allWork = SweepWork(points, o.sims);
  const double workBefore = workDone;
  StderrProgress line;
  const auto tick = [&] {
    const double secs = clock.Seconds();
    const double frac = total > 0 ? static_cast<double>(simsDone + job.simulationsPlaying()) / total : 0;
    const double worked = workDone + job.workPlaying() - workBefore;
    const double left = allWork - workDone - job.workPlaying();
    line.Show(fmt::format("{} 点  シミュ {:.1f}%  経過 {:.1f} 秒{}", points.size(), 100 * frac, secs,
                          TimeLeftText(secs, worked, left)));
  };
  TaskPlan plan;
  plan.seed = seed;
  plan.resetRate = resetRate;
  plan.loaded = loaded;
  playerFor(plan)(
      todo, [&](std::size_t t) { return job.Play(t); },
      [&](std::size_t t, TaskFigures&& f) {
        simsDone += f.front().simulations;
        workDone += job.WorkOf(t, f.front().simulations);
        if (!f.front().aborted) journal.Record(t, f);
        chunks[t] = std::move(f);
      },
      line.shown() ? std::function<void()>(tick) : std::function<void()>());
  line.Clear();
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
    return WithStdout(Exit::Stopped, name);
  }
  if (o.chart) {
    if (!RenderChart(json, o.out + ".png", o.out + ".svg", name)) {
      std::fprintf(stderr, "%s: グラフを作れませんでした\n", name);
      return Exit::SaveFailed;
    }
    std::fprintf(stderr, "%s: %s.png, %s.svg を書きました\n", name, o.out.c_str(), o.out.c_str());
  }
  return WithStdout(Exit::Ok, name);
}

}  // namespace varnok
