#include "jobs/guess_run.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

#include "jobs/interrupts.h"
#include "jobs/sweep_run.h"
#include "state/atomicfile.h"
#include "state/dirlock.h"
#include "state/regularfile.h"
#include "state/statefile.h"

namespace varnok {

std::size_t GuessThreads(std::int64_t asked) {
  if (asked > 0) return static_cast<std::size_t>(asked);
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kGuessSettings);
}

namespace {

void Tell(const GuessModelEvents& events, const std::string& line) {
  if (events.note) events.note(line);
}

// A model played because `cached` could not serve, told as it goes; `*secs` the time it took.
GuessModel PlayModel(const GuessCacheRead& cached, const Engine& loaded, const GuessModelPlan& plan,
                     const GuessModelEvents& events, double* secs) {
  const std::string why = cached.missing ? fmt::format("表 {} がありません", kGuessCacheName)
                                         : fmt::format("表 {} は使えません（{}）", kGuessCacheName, cached.why);
  Tell(events, fmt::format("{}。設定ごと {} G を打って作ります（種 {}）…", why, plan.sample, plan.seed));
  const auto started = std::chrono::steady_clock::now();
  GuessModel m = SimulateGuessModel(loaded, plan.seed, plan.sample, plan.threads, events.progress);
  *secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return m;
}

// Saves the cache; the caller holds the directory exclusively, so no other
// save of it is under way.
void SaveModel(const std::string& dir, const std::string& path, const GuessModel& m, double secs,
               const GuessModelEvents& events) {
  RemoveWriteTemporaries(dir, {kGuessCacheName});
  // A stop asked for during the save waits for it: the table is whole or old.
  BeginSaving();
  try {
    WriteGuessCache(path, m);
    Tell(events, fmt::format("{} を書きました（{:.1f} 秒）", kGuessCacheName, secs));
  } catch (const SaveError& ex) {
    Tell(events, fmt::format("{}（次回も作り直します）", ex.what()));
  }
  EndSaving();
}

}  // namespace

GuessModel CachedGuessModel(const Engine& loaded, WorkDir& workDir, const GuessModelPlan& plan,
                            const GuessModelEvents& events) {
  const std::string dir = workDir.dir(), path = workDir.PathOf(kGuessCacheName);
  const GuessCacheRead cached = ReadGuessCache(path, loaded.tables, plan.seed, plan.sample);
  workDir.Release();
  if (cached.model) return *cached.model;
  double secs = 0;
  GuessModel m = PlayModel(cached, loaded, plan, events, &secs);
  // The answer does not need the file; only the next guess's time does.
  DirectoryLock lock;
  std::string lockError;
  switch (lock.Acquire(dir, &lockError, DirectoryLock::Mode::Exclusive)) {
    case DirectoryLock::Result::Acquired:
      break;
    case DirectoryLock::Result::Busy:
      Tell(events, fmt::format("{} は別の VarnokSIM が使用中なので {} を書きません（次回も作り直します）", dir,
                               kGuessCacheName));
      return m;
    case DirectoryLock::Result::Error:
      Tell(events, fmt::format("{} を書けません（{}）（次回も作り直します）", kGuessCacheName, lockError));
      return m;
  }
  SaveModel(dir, path, m, secs, events);
  return m;
}

GuessModel CachedGuessModelHeld(const Engine& loaded, const std::string& dir, const GuessModelPlan& plan,
                                const GuessModelEvents& events) {
  const std::string path = (std::filesystem::path(dir) / kGuessCacheName).string();
  const GuessCacheRead cached = ReadGuessCache(path, loaded.tables, plan.seed, plan.sample);
  if (cached.model) return *cached.model;
  double secs = 0;
  GuessModel m = PlayModel(cached, loaded, plan, events, &secs);
  SaveModel(dir, path, m, secs, events);
  return m;
}

std::vector<NamedPrior> ReadPriorFile(const std::string& path) {
  std::string text;
  try {
    text = ReadRegularFile(path, kMaxPriorFileBytes);
  } catch (const FileRefused& ex) {
    throw std::invalid_argument(fmt::format("{} を読めません（{}）", path, ex.what()));
  }
  try {
    return ParsePriorFile(text);
  } catch (const std::invalid_argument& ex) {
    throw std::invalid_argument(fmt::format("{} の {}", path, ex.what()));
  }
}

GuessAnswer AnswerGuess(const GuessModel& m, const GuessObservation& o, const std::optional<HitHistory>& history,
                        const std::array<double, kGuessSettings>& prior, bool defaultPrior) {
  GuessAnswer a;
  const auto posteriorUnder = [&](const std::array<double, kGuessSettings>& p) {
    return history ? GuessWithHistory(m, o, *history, p).posterior : Guess(m, o, p).posterior;
  };
  if (history) {
    a.history = GuessWithHistory(m, o, *history, prior);
    a.counts = a.history->counts;
    a.posterior = a.history->posterior;
  } else {
    a.far = FarFromModel(m, o);
    a.counts = Guess(m, o, prior);
    a.posterior = a.counts.posterior;
  }
  if (defaultPrior) a.compared = posteriorUnder(FindPrior(kComparedPriorName, {}).weights);
  a.summary = SummariseSettings(a.posterior);
  a.expectedPayout = ExpectedPayout(m, a.posterior);
  return a;
}

std::vector<SweepPoint> PlayStartValues(const Engine& loaded, const StartValuePlan& plan,
                                        const std::function<void(std::int64_t done)>& progress) {
  SweepOptions o;
  o.starts = {plan.start};
  o.window = plan.window;
  o.sims = plan.sims;
  std::vector<SweepPoint> points = SweepGrid(o, plan.seed);
  PlaySweep(loaded, points, plan.sims, SweepResetRate(o, loaded.lngCfg), plan.threads, progress);
  return points;
}

StartValue WeighStartValues(const std::vector<SweepPoint>& points, const std::array<double, kGuessSettings>& posterior,
                            const MoneyRates& money) {
  StartValue v;
  for (const SweepPoint& p : points) {
    const auto s = static_cast<std::size_t>(p.setting - 1);
    v.yen[s] = YenPerUnit(p.money, money);
    v.coins[s] = DiffPerUnit(p.money);
  }
  const std::vector<double> w(posterior.begin(), posterior.end());
  v.weightedYen = WeightedSum({v.yen.begin(), v.yen.end()}, w);
  v.weightedCoins = WeightedSum({v.coins.begin(), v.coins.end()}, w);
  return v;
}

}  // namespace varnok
