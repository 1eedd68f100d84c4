/*
 * Plays days under several stop rules and reports how the rules compare. The output paths are
 * checked first; then the machine and the guess's table are read under the shared lock, and the
 * table is played here when the cache cannot serve. The days are drawn once from the seed, played
 * in pieces on the threads, and added piece by piece to one summary per rule. The text, the JSON
 * and the CSV are all made from those summaries at the end.
 */
#include "jobs/policy_run.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <span>

#include <fmt/format.h>

#include "analysis/thread_pool.h"
#include "jobs/interrupts.h"
#include "jobs/open_workdir.h"
#include "jobs/output_files.h"
#include "jobs/progress.h"
#include "jobs/stdout_writer.h"
#include "machine/seed.h"
#include "runs/workdir.h"

namespace varnok {

namespace {

constexpr const char* kProgram = "varnoksim-cli policy";
// Days per piece; it bounds the stops held in memory, not the days that can be played.
constexpr std::size_t kDaysAPiece = 16384;

// The guess's table when the cache holds one of these tables, seed and
// sample; else one played now and not kept: saving it is the guess's.
GuessModel ModelFor(const Engine& loaded, const GuessCacheRead& cached, const PolicyOptions& o) {
  if (cached.model) return *cached.model;
  std::fprintf(stderr,
               "%s: 表 %s が%s。設定ごと %lld G を打って作ります（保存はしません。varnoksim-cli guess が作って"
               "保存します）…\n",
               kProgram, kGuessCacheName, cached.missing ? "ありません" : fmt::format("使えません（{}）", cached.why).c_str(),
               static_cast<long long>(o.sample));
  StderrProgress line;
  std::function<void(double)> progress;
  // Without a terminal the callback stays empty, so no line is formed only to be dropped.
  if (line.shown()) {
    progress = [&line, clock = ProgressClock()](double done) {
      line.Show(fmt::format("表 {:.1f}%{}", 100 * done, TimeLeftText(clock.Seconds(), done, 1 - done)));
    };
  }
  // Played with the cache's seed and sample, not the days' seed, so the table is the one the cache
  // was asked for.
  GuessModel m = SimulateGuessModel(loaded, o.cacheSeed, o.sample, static_cast<std::size_t>(o.threads), progress);
  line.Clear();
  return m;
}

}  // namespace

Exit RunPolicy(const PolicyOptions& o) {
  if (const auto refused = CheckJsonCsvFiles(kProgram, o.dir, o.json, o.csv, std::nullopt)) return *refused;
  const std::uint32_t seed = o.seed ? *o.seed : EntropySeed();
  // With SIGPIPE ignored, a reader that closes the pipe makes the write fail instead of killing
  // the process, and WithStdout turns that into the exit status.
  std::signal(SIGPIPE, SIG_IGN);
  // A day half played keeps nothing worth summing: a stop ends at once.
  InstallEndingHandler("\nvarnoksim-cli policy: 中止しました（何も書いていません）\n");
  Engine loaded;
  GuessCacheRead cached;
  {
    // The block ends the WorkDir before anything is played; `loaded` and `cached` stand outside it
    // because they are used afterwards.
    WorkDir workDir(loaded);
    if (const auto failed = OpenWorkDir(workDir, o.dir, seed, kProgram, Access::ReadOnly)) return *failed;
    // Read under the directory's shared lock, as the guess reads it.
    cached = ReadGuessCache(workDir.PathOf(kGuessCacheName), loaded.tables, o.cacheSeed, o.sample);
  }
  const GuessModel model = ModelFor(loaded, cached, o);
  const PolicyPlan plan = PlanOf(loaded, model, o);
  const std::vector<PolicyDay> days = DrawPolicyDays(seed, o.days, o.prior);
  const std::size_t rules = o.rules.size();
  std::fprintf(stderr, "%s: %lld 日 × %lld G、やめ方 %zu 通り、種 %u、%lld スレッド（varnokcfg.txt は書きません）\n",
               kProgram, static_cast<long long>(o.days), static_cast<long long>(o.games), rules, seed,
               static_cast<long long>(o.threads));
  StderrProgress line;
  ProgressClock clock;
  std::atomic<std::int64_t> done{0};
  const auto all = static_cast<double>(days.size());
  const auto tick = [&] {
    const double n = static_cast<double>(done.load(std::memory_order_relaxed));
    line.Show(fmt::format("{} 日  {:.1f}%{}", days.size(), 100 * n / all, TimeLeftText(clock.Seconds(), n, all - n)));
  };
  // The days in pieces, each summed once played: the stops held at once
  // stay a piece's, however many days there are.
  std::vector<RuleSummary> summaries(rules);
  // One slot per day of a piece and rule: 50000 days under 3 rules need 16384 * 3 = 49152 stops
  // here, not 150000.
  std::vector<RuleStop> stops(std::min(days.size(), kDaysAPiece) * rules);
  for (std::size_t first = 0; first < days.size(); first += kDaysAPiece) {
    // The last piece takes what remains: 50000 days make three pieces of 16384 and one of 848.
    const std::span<const PolicyDay> piece(days.data() + first, std::min(kDaysAPiece, days.size() - first));
    ForEachOnThreads(
        piece.size(), static_cast<std::size_t>(o.threads),
        [&](std::size_t k) {
          // Day k of the piece has its own slots from k * rules on, so the threads share none and
          // need no lock: with 3 rules, day 2 has slots 6 to 8.
          PlayPolicyDay(plan, piece[k], &stops[k * rules]);
          // Relaxed order is enough, as the count feeds only the progress line and guards no other
          // data.
          done.fetch_add(1, std::memory_order_relaxed);
        },
        line.shown() ? std::function<void()>(tick) : std::function<void()>());
    // Summed before the next piece overwrites the same stops.
    SumPolicyDays(summaries, piece, stops.data());
  }
  line.Clear();
  PolicyMeta meta;
  meta.seed = seed;
  meta.threads = o.threads;
  meta.elapsed = clock.Seconds();
  meta.options = &o;
  // Settings count from 1 and the array from 0, so setting 1 is counted at index 0.
  for (const PolicyDay& d : days) ++meta.daysAt[static_cast<std::size_t>(d.setting - 1)];
  PrintOut(PolicyText(summaries, meta));
  // The report is already out by now; a JSON that cannot be written ends the run before the CSV is
  // tried.
  if (o.json && !WriteOutputFile(kProgram, *o.json, PolicyJson(summaries, meta))) return Exit::SaveFailed;
  if (o.csv && !WriteOutputFile(kProgram, *o.csv, PolicyCsv(summaries, o))) return Exit::SaveFailed;
  return WithStdout(Exit::Ok, kProgram);
}

}  // namespace varnok
