/*
 * Plays a run of machine days and turns it into a summary on stdout, with CSV, JSON and chart
 * files when asked for. RunDays drives it: PlayDays loads the machine, takes finished days from
 * the journal, hands the rest to the player and groups the results by setting, then PlayedDaysMeta
 * describes the run for the JSON. A day is known by its task number throughout, and its setting is
 * worked out from that, so the order in which days finish does not matter.
 */
#include "jobs/days_run.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>

#include <fmt/format.h>

#include "jobs/chart_launch.h"
#include "jobs/command_flags.h"
#include "jobs/interrupts.h"
#include "jobs/open_workdir.h"
#include "jobs/progress.h"
#include "jobs/run_journal.h"
#include "jobs/stdout_writer.h"
#include "machine/seed.h"
#include "runs/workdir.h"
#include "state/atomicfile.h"
#include "state/statefile.h"

namespace varnok {

// A returned status means `out` holds no days. A stop while the days are being played is not such
// a status: it shows as out.stopped, with the days that were kept.
std::optional<Exit> PlayDays(const DaysOptions& o, const Placement& placement, const PlayerFor& playerFor,
                             const char* name, PlayedDays& out, const JobWatch* watch) {
  std::uint32_t seed = o.seed ? *o.seed : TimeOfDaySeed();
  Engine loaded;
  if (const auto failed = LoadJobMachine(loaded, o.dir, seed, name, watch)) return *failed;
  const std::size_t settings = o.settings.empty() ? 1 : o.settings.size();
  const std::size_t tasks = settings * static_cast<std::size_t>(o.days);
  RunJournal journal;
  // Open gets the address of `seed` besides the seed asked for, so the job, the notice and the
  // plan read `seed` only after this call.
  if (const auto refused = journal.Open(o.journal, DaysArguments(o), loaded, o.seed, &seed, tasks, 1, name)) {
    return *refused;
  }
  TakeTerminalSignals(watch);
  DaysJob job(loaded, o, seed);
  std::vector<TaskFigures> played(job.count());
  if (!watch) std::fprintf(stderr, "%s: %zu 設定 × %lld 日 × %lld G、種 %u、%s（varnokcfg.txt は書きません）\n", name, settings,
               static_cast<long long>(o.days), static_cast<long long>(o.games), seed,
               placement.Describe().c_str());
  std::vector<std::size_t> order(job.count());
  for (std::size_t t = 0; t < order.size(); ++t) order[t] = t;
  const std::vector<std::size_t> todo = journal.Resume(order, played, name, "日", "日");
  // Each day is kept as its few figures, not its press: a press holds three
  // records.
  const std::size_t perSetting = static_cast<std::size_t>(o.days);
  std::vector<Day> days(job.count());
  std::vector<bool> have(job.count(), false);
  // Tasks run setting by setting, so task t belongs to setting t / perSetting: with 2 settings of
  // 3 days, task 4 gives 4 / 3 = 1, the second setting.
  const auto keep = [&](std::size_t t, const PressFigures& f) {
    days[t] = DayOf(f, job.settings()[t / perSetting], o.rules());
    have[t] = true;
  };
  std::atomic<std::int64_t> gamesDone{0};
  for (std::size_t t = 0; t < played.size(); ++t) {
    if (played[t].empty()) continue;
    gamesDone += played[t].front().games;
    keep(t, played[t].front());
  }
  played = {};
  ProgressClock clock;
  const double all = static_cast<double>(tasks) * static_cast<double>(o.games);
  // Games taken from the journal cost no time on this clock, so the time estimate leaves them out.
  // With 1000 games in all, 400 resumed and 600 done, it is given 200 played and 400 left.
  const double before = static_cast<double>(gamesDone.load());
  StderrProgress line = watch ? StderrProgress(false) : StderrProgress();
  const auto tick = [&] {
    const double secs = clock.Seconds();
    const double games = static_cast<double>(gamesDone + job.gamesPlaying());
    if (watch) {
      if (watch->progress) watch->progress(all > 0 ? games / all : 1, SecondsLeft(secs, games - before, all - games));
      return;
    }
    line.Show(fmt::format("{} 日  ゲーム {:.1f}%  経過 {:.1f} 秒{}", tasks, 100 * games / all, secs,
                          TimeLeftText(secs, games - before, all - games)));
  };
  TaskPlan plan;
  plan.seed = seed;
  plan.loaded = loaded;
  playerFor(plan)(
      todo, [&](std::size_t t) { return job.Play(t); },
      [&](std::size_t t, TaskFigures&& f) {
        gamesDone += f.front().games;
        // An aborted day counts in this run's summary but stays out of the journal, so a resume
        // does not find it there.
        if (!f.front().aborted) journal.Record(t, f);
        keep(t, f.front());
      },
      line.shown() || watch ? std::function<void()>(tick) : std::function<void()>());
  line.Clear();
  out.elapsed = clock.Seconds();
  if (journal.Failed(name)) return Exit::SaveFailed;
  out.stopped = Interrupted();
  out.seed = seed;
  // One list per setting is made first, so a setting left without days by a stop keeps its place
  // and the lists line up with job.settings(). Walking the tasks by number keeps each setting's
  // days in order.
  out.bySetting.assign(settings, {});
  for (std::size_t t = 0; t < days.size(); ++t) {
    if (have[t]) out.bySetting[t / perSetting].push_back(std::move(days[t]));
  }
  out.summaries = SummariseDays(job.settings(), out.bySetting, o.rules());
  return std::nullopt;
}

// The result keeps the address of `o`, so the options must outlive it.
DaysMeta PlayedDaysMeta(const PlayedDays& d, const DaysOptions& o, const Placement& placement,
                        const std::string& program) {
  DaysMeta meta;
  meta.seed = d.seed;
  meta.threads = placement.threads;
  meta.ranks = placement.ranks;
  meta.program = program;
  meta.elapsed = d.elapsed;
  meta.options = &o;
  meta.complete = !d.stopped;
  return meta;
}

Exit RunDays(const DaysOptions& o, const Placement& placement, const PlayerFor& playerFor) {
  const std::string program = placement.program + " days";
  const char* name = program.c_str();
  // Refuses an output name that falls on one of the working directory's own files, before any time
  // goes into playing.
  for (const auto& file : {o.json, o.csv}) {
    if (!file) continue;
    if (const std::string data = WorkingFileAt(o.dir, *file); !data.empty()) {
      std::fprintf(stderr, "%s: %s は作業ディレクトリの %s です。別のファイルを指定してください\n", name, file->c_str(),
                   data.c_str());
      return Exit::Usage;
    }
  }
  PlayedDays played;
  if (const auto failed = PlayDays(o, placement, playerFor, name, played)) return *failed;
  const bool stopped = played.stopped;
  const std::vector<std::vector<Day>>& bySetting = played.bySetting;
  const std::vector<DaySummary>& summaries = played.summaries;
  // Printed before the files are written, so a failed save still leaves the summary on stdout.
  PrintOut(DaysText(summaries, o));
  const DaysMeta meta = PlayedDaysMeta(played, o, placement, program);
  try {
    if (o.csv) WriteFileAtomically(*o.csv, DaysCsv(bySetting));
    if (o.json) WriteFileAtomically(*o.json, DaysJson(summaries, bySetting, meta));
  } catch (const SaveError& ex) {
    std::fprintf(stderr, "%s: %s\n", name, ex.what());
    return Exit::SaveFailed;
  }
  if (stopped) {
    std::fprintf(stderr, "%s: 中止しました。終わった日だけをまとめました（\"complete\": false）\n", name);
    return WithStdout(Exit::Stopped, name);
  }
  // The chart is drawn from the JSON file just written, so o.json must be set whenever o.chart is.
  // A stopped run has already returned and gets no chart.
  if (o.chart) {
    if (!RenderChart(*o.json, *o.chart + ".png", *o.chart + ".svg", name)) {
      std::fprintf(stderr, "%s: グラフを作れませんでした\n", name);
      return Exit::SaveFailed;
    }
    std::fprintf(stderr, "%s: %s.png, %s.svg を書きました\n", name, o.chart->c_str(), o.chart->c_str());
  }
  return WithStdout(Exit::Ok, name);
}

}  // namespace varnok
