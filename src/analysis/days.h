// A day at the machine: N independent days of G games each from one starting
// machine, with the player's stops, and their exact summaries (percentiles
// of 差枚 and of the coins bought, 勝率, the payout with its interval) and the
// slump fan (差枚 percentiles at every yield).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analysis_stats.h"
#include "analysis/money.h"
#include "analysis/tasks.h"
#include "machine/engine.h"

namespace varnok {

// The stops a player keeps to.
struct DayRules {
  std::int64_t games = 8000;         // games a day (as --normal counts them)
  std::optional<std::int64_t> win;   // stop once 差枚 reaches +win
  std::optional<std::int64_t> loss;  // stop once 差枚 reaches -loss
  std::optional<std::int64_t> maxGames;  // stop after this many games, bonus games included
};

struct DaysOptions {
  std::string dir = ".";
  std::optional<std::uint32_t> seed;
  std::vector<int> settings;  // shown 1-based; empty: the loaded machine's
  std::string settingsText;
  std::int64_t days = 1000;
  std::int64_t games = 8000;
  std::optional<std::int64_t> win, loss, maxGames;
  MoneyRates money;  // --lend, --exchange, --cash / --medals, --pace
  bool fromLoaded = false;  // the loaded machine as it is, no setting change
  std::int64_t threads = 1;
  std::optional<std::string> journal, json, csv, chart;
  bool help = false;

  DayRules rules() const { return {games, win, loss, maxGames}; }
};

// How a day ended.
enum class DayEnd { Played, Win, Loss, MaxGames, Stopped };
inline constexpr int kDayEnds = 5;

// One day as the summaries and the per-day rows use it.
struct Day {
  int setting = 0;  // 1-based
  std::uint32_t seed = 0;
  std::int64_t games = 0, in = 0, out = 0, diff = 0, big = 0, reg = 0;
  std::int64_t bought = 0;    // the deepest 差枚 after a bet below 0, as coins
  std::int64_t allGames = 0;  // games with the bonus games
  DayEnd end = DayEnd::Played;
  std::vector<std::int64_t> path;  // 差枚 after each whole YieldHook::kEvery games
};

// The days of a run as tasks: task s * days + k is day k of the s-th
// setting, played on CopySeeds(seed, settings * days)[task] from that
// setting's starting machine, so a day's figures depend on the seed and its
// number alone. A day's figures are a normal press of its games whose
// batches are its blocks of YieldHook::kEvery games (the last one shorter).
class DaysJob {
 public:
  DaysJob(const Engine& loaded, const DaysOptions& o, std::uint32_t seed);

  std::size_t count() const { return seeds_.size(); }
  const std::vector<std::uint32_t>& seeds() const { return seeds_; }
  const std::vector<int>& settings() const { return settings_; }
  // The machine each of settings()'s days starts from.
  const Engine& start(std::size_t settingIndex) const { return starts_[settingIndex]; }
  // Safe to call from several threads for different days. A day not begun
  // when an abort is requested is not played: its press is marked aborted.
  TaskFigures Play(std::size_t task);
  std::int64_t gamesPlaying() const;

 private:
  std::vector<int> settings_;
  std::vector<Engine> starts_;
  DayRules rules_;
  std::int64_t days_;
  std::vector<std::uint32_t> seeds_;
  std::vector<std::unique_ptr<std::atomic<std::int64_t>>> playing_;
};

// The machine a day starts from: `loaded` right after a 設定 command to
// `setting` (1-based), or as it is with `fromLoaded`; no run under way.
Engine DayStart(const Engine& loaded, int setting, bool fromLoaded = false);

// Plays one day on `m` (seeded and set up by the caller) under `rules`.
// `playing` (may be null) is kept at the games played so far.
PressFigures PlayDay(Engine& m, const DayRules& rules, std::uint32_t seed, std::atomic<std::int64_t>* playing = nullptr);

// A day's figures read from its press.
Day DayOf(const PressFigures& f, int setting, const DayRules& rules);

// The days of one setting summed exactly: histograms of 差枚 (and of 差枚 at
// every yield), counts and the ratio sums over days, so that any order of
// days gives the same bits.
struct DaySummary {
  int setting = 0;
  std::int64_t days = 0, games = 0, in = 0, out = 0, wins = 0;  // wins: 差枚 > 0
  DiffHistogram diffs;
  RatioSums units, bigs, regs;  // per day
  MoneySums money;              // per day; its histogram holds the coins bought
  std::int64_t ends[kDayEnds] = {};
  // At yield i (after (i + 1) × kEvery games): each day's 差枚 then, a day
  // that stopped earlier at its last 差枚.
  std::vector<DiffHistogram> fan;
};

// Summaries, one per setting in the order of `settings`; `days[s]` holds the
// days of the s-th setting.
std::vector<DaySummary> SummariseDays(const std::vector<int>& settings, const std::vector<std::vector<Day>>& days,
                                      const DayRules& rules);

struct DaysMeta {
  std::uint32_t seed = 0;
  std::int64_t threads = 1, ranks = 0;
  std::string program = "varnoksim-cli days";
  double elapsed = 0;
  const DaysOptions* options = nullptr;
  bool complete = true;
};

std::string DaysText(const std::vector<DaySummary>& s, const DaysOptions& o);
// 必要資金: the coins bought on the 95th percentile day, in 円 at the lending price.
std::optional<double> NeededYen(const DaySummary& m, const MoneyRates& r);
// The days shown as single lines in the chart, per setting.
inline constexpr std::size_t kSampleDays = 5;
std::string DaysJson(const std::vector<DaySummary>& s, const std::vector<std::vector<Day>>& days, const DaysMeta& meta);
std::string DaysCsv(const std::vector<std::vector<Day>>& days);

}  // namespace varnok
