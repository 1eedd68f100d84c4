/*
 * Gets the model a guess needs, answers the guess, and values a start position under the result.
 * The model comes from a cache file when that fits the tables, seed and sample. Otherwise it is
 * simulated and then saved for the next time. AnswerGuess turns the model and an observation into
 * posteriors and summary figures. PlayStartValues and WeighStartValues are used in that order, the
 * second weighing the played points by a posterior.
 */
#include "jobs/guess_run.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

#include "jobs/cache_save.h"
#include "jobs/sweep_run.h"
#include "state/regularfile.h"
#include "state/statefile.h"

namespace varnok {

// A positive request is taken as it is, without a cap. Otherwise the hardware count is held
// between 1 and kGuessSettings; the lower bound matters because hardware_concurrency may return 0.
std::size_t GuessThreads(std::int64_t asked) {
  if (asked > 0) return static_cast<std::size_t>(asked);
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kGuessSettings);
}

namespace {

void Tell(const GuessModelEvents& events, const std::string& line) {
  // An empty std::function throws when called, so a caller that wants no notes can leave it unset.
  if (events.note) events.note(line);
}

// A model played because `cached` could not serve, told as it goes; `*secs` the time it took.
GuessModel PlayModel(const GuessCacheRead& cached, const Engine& loaded, const GuessModelPlan& plan,
                     const GuessModelEvents& events, double* secs) {
  // Tells a missing file from one that is there but was refused, and gives the reason for the
  // second.
  const std::string why = cached.missing ? fmt::format("表 {} がありません", kGuessCacheName)
                                         : fmt::format("表 {} は使えません（{}）", kGuessCacheName, cached.why);
  Tell(events, fmt::format("{}。設定ごと {} G を打って作ります（種 {}）…", why, plan.sample, plan.seed));
  const auto started = std::chrono::steady_clock::now();
  GuessModel m = SimulateGuessModel(loaded, plan.seed, plan.sample, plan.threads, events.progress);
  *secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return m;
}

// How the cache is saved and told.
CacheSave SaveOf(const std::string& dir, const std::string& path, const GuessModel& m, double secs,
                 const GuessModelEvents& events) {
  // The callbacks hold `m` and `events` by reference and `path` by copy. The CacheSave must be
  // used while the model and the events are alive, as both callers do by passing it straight to
  // the save.
  CacheSave save;
  save.dir = dir;
  save.name = kGuessCacheName;
  save.nextTime = "（次回も作り直します）";
  save.written = fmt::format("{} を書きました（{:.1f} 秒）", kGuessCacheName, secs);
  save.write = [path, &m] { WriteGuessCache(path, m); };
  save.tell = [&events](const std::string& line) { Tell(events, line); };
  return save;
}

}  // namespace

// For a caller that hands over its WorkDir, which is released on every normal return, whether the
// cache served or not.
GuessModel CachedGuessModel(const Engine& loaded, WorkDir& workDir, const GuessModelPlan& plan,
                            const GuessModelEvents& events) {
  // Both strings are copied out before the release, because the save further down still needs
  // them.
  const std::string dir = workDir.dir(), path = workDir.PathOf(kGuessCacheName);
  const GuessCacheRead cached = ReadGuessCache(path, loaded.tables, plan.seed, plan.sample);
  // Released as soon as the cache is read, so that the directory is not held through the
  // simulation, which can be long. The save afterwards goes through SaveCacheLocked and not
  // through this object.
  workDir.Release();
  if (cached.model) return *cached.model;
  double secs = 0;
  GuessModel m = PlayModel(cached, loaded, plan, events, &secs);
  // The answer does not need the file; only the next guess's time does.
  SaveCacheLocked(SaveOf(dir, path, m, secs, events));
  return m;
}

// The same steps for a caller that keeps hold of the directory: it gets only the path, releases
// nothing, and saves through SaveCacheHeld.
GuessModel CachedGuessModelHeld(const Engine& loaded, const std::string& dir, const GuessModelPlan& plan,
                                const GuessModelEvents& events) {
  const std::string path = (std::filesystem::path(dir) / kGuessCacheName).string();
  const GuessCacheRead cached = ReadGuessCache(path, loaded.tables, plan.seed, plan.sample);
  if (cached.model) return *cached.model;
  double secs = 0;
  GuessModel m = PlayModel(cached, loaded, plan, events, &secs);
  SaveCacheHeld(SaveOf(dir, path, m, secs, events));
  return m;
}

// A refused file and a bad line in it both come out as std::invalid_argument with the path in
// front, so a caller can treat them like a bad flag value. Other exceptions pass through
// unchanged.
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

// With a history, the counts and the posterior both come from GuessWithHistory, and `far` keeps
// its initial value. Without one, they come from Guess, and FarFromModel fills `far`.
GuessAnswer AnswerGuess(const GuessModel& m, const GuessObservation& o, const std::optional<HitHistory>& history,
                        const std::array<double, kGuessSettings>& prior, bool defaultPrior) {
  GuessAnswer a;
  // Repeats the guess with another prior on the same observation and history, so that a difference
  // from a.posterior is due to the prior alone.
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
  // Left empty when the user chose a prior, and the outputs then leave the comparison out.
  if (defaultPrior) a.compared = posteriorUnder(FindPrior(kComparedPriorName, {}).weights);
  // Both figures are derived from a.posterior, so they have to follow the branch that sets it.
  a.summary = SummariseSettings(a.posterior);
  a.expectedPayout = ExpectedPayout(m, a.posterior);
  return a;
}

std::vector<SweepPoint> PlayStartValues(const Engine& loaded, const StartValuePlan& plan,
                                        const std::function<void(std::int64_t done)>& progress) {
  SweepOptions o;
  // One start value only, so the grid varies in the remaining dimensions that SweepGrid lays out.
  o.starts = {plan.start};
  o.window = plan.window;
  o.sims = plan.sims;
  std::vector<SweepPoint> points = SweepGrid(o, plan.seed);
  // The reset rate is derived from the same options as the grid, so a change to `o` has to be made
  // before both calls.
  PlaySweep(loaded, points, plan.sims, SweepResetRate(o, loaded.lngCfg), plan.threads, progress);
  return points;
}

StartValue WeighStartValues(const std::vector<SweepPoint>& points, const std::array<double, kGuessSettings>& posterior,
                            const MoneyRates& money) {
  StartValue v;
  for (const SweepPoint& p : points) {
    // Settings count from 1 and the arrays from 0, so setting 6 goes to slot 5. The index is not
    // checked: each point's setting must lie in 1 to kGuessSettings. If two points share a
    // setting, the later one replaces the earlier.
    const auto s = static_cast<std::size_t>(p.setting - 1);
    v.yen[s] = YenPerUnit(p.money, money);
    v.coins[s] = DiffPerUnit(p.money);
  }
  const std::vector<double> w(posterior.begin(), posterior.end());
  // Values and weights are matched by position, so slot s of yen, coins and posterior must mean
  // the same setting.
  v.weightedYen = WeightedSum({v.yen.begin(), v.yen.end()}, w);
  v.weightedCoins = WeightedSum({v.coins.begin(), v.coins.end()}, w);
  return v;
}

}  // namespace varnok
