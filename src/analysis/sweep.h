// The sweep: hyena simulations over a grid of settings and start games, with
// their table, CSV and JSON.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/money.h"
#include "analysis/table_fingerprint.h"
#include "analysis/tasks.h"
#include "machine/engine.h"

namespace varnok {

struct SweepOptions {
  std::string dir = ".";
  std::optional<std::uint32_t> seed;
  std::vector<int> settings{1, 2, 3, 4, 5, 6};     // shown 1-based
  std::vector<std::int64_t> starts;                 // start games
  std::optional<std::int64_t> window;               // games per simulation before extensions
  std::optional<std::int64_t> endGame;              // or one end game for every start
  std::int64_t sims = 10000;                        // per point
  std::optional<std::int64_t> resetRate;            // default: the loaded record's
  std::int64_t threads = 1;
  std::string out = "sweep";                        // PREFIX.csv, .json, .png, .svg
  std::optional<std::string> journal;               // finished chunks, for a resume
  bool fromInitial = false;                         // each point from the initialised machine
  bool chart = true;
  bool help = false;
  MoneyRates money;                                 // --lend, --exchange, --cash, --pace
  // What the sweep's table and chart show: OUT/IN %, or 期待値 in 円 or 枚 a take-over.
  enum class Metric { Payout, Yen, Coins } metric = Metric::Payout;
  // ev only.
  double minYen = 0;                    // --min-yen: the 狙い目's floor
  std::optional<double> untilHalfWidth;  // --until-halfwidth, in 円
  std::optional<int> versus;            // --versus S
  std::optional<std::string> json, csv;  // --json FILE, --csv FILE
  std::string settingsText = "1-6", startsText = "0:1800:50";
  std::size_t repeatsMerged = 0;  // settings and start games listed more than once
};

// Each point's simulations are played in this many chunks, each a machine
// of its own, so that a few points still keep many threads busy.
inline constexpr std::int64_t kSweepChunks = 8;

struct SweepPoint {
  int setting = 0;  // 1-based
  std::int64_t start = 0, end = 0;
  std::vector<std::uint32_t> chunkSeeds;
  std::int64_t simulations = 0, games = 0, in = 0, out = 0, diff = 0;
  std::optional<double> percent, low, high;
  RatioSums bigs, regs;  // per simulation: games and BIG / REG
  DiffHistogram diffs;   // 差枚 of each take-over
  MoneySums money;       // each take-over's 差枚, coins bought and games
  bool aborted = false;
  bool finished = false;  // every chunk played to its end
};

// The grid in output order (by setting, then start game), with the seeds of
// each point's chunks: chunk c of point i plays on
// CopySeeds(seed, 8 * points)[8i + c], so the figures do not depend on the
// number of threads.
std::vector<SweepPoint> SweepGrid(const SweepOptions& o, std::uint32_t seed);

// The chunks of a sweep as tasks: task point * kSweepChunks + chunk. Each
// chunk starts from the loaded machine as a setting change leaves it
// (statistics cleared, machine reset, stocks kept) and plays a fast hyena
// run of its share of the simulations. A chunk not yet begun when an abort
// is requested is marked aborted and not played.
class SweepJob {
 public:
  SweepJob(const Engine& loaded, const std::vector<SweepPoint>& points, std::int64_t sims, std::int64_t resetRate);

  std::size_t count() const { return points_.size() * kSweepChunks; }
  // The tasks with simulations to play, the costly late start games first.
  const std::vector<std::size_t>& order() const { return order_; }
  TaskFigures Play(std::size_t task);
  std::int64_t simulationsPlaying() const;
  // The simulations and games each playing task has finished so far, added
  // to its point's (`sims[point]`, `games[point]`).
  void AddPlaying(std::vector<std::int64_t>& sims, std::vector<std::int64_t>& games) const;

 private:
  const Engine& loaded_;
  const std::vector<SweepPoint>& points_;
  std::int64_t sims_, resetRate_;
  std::vector<std::size_t> order_;
  std::vector<std::unique_ptr<PressRecorder>> recorders_;
};

// A point's figures are its chunks' exact sums; `chunks` is indexed by task
// (a chunk without simulations is left empty).
void MergeSweep(std::vector<SweepPoint>& points, const std::vector<TaskFigures>& chunks);

// Plays every point of the grid on `threads` threads. `progress` (may be
// empty) gets the simulations done about ten times a second, from the
// calling thread.
void PlaySweep(const Engine& loaded, std::vector<SweepPoint>& points, std::int64_t sims, std::int64_t resetRate,
               std::int64_t threads, const std::function<void(std::int64_t simsDone)>& progress);

std::string SweepTable(const std::vector<SweepPoint>& points);
// The same with 期待値 (円 or 枚 a take-over) in place of OUT/IN.
std::string SweepMoneyTable(const std::vector<SweepPoint>& points, const SweepOptions& o);
struct SweepMeta {
  std::uint32_t seed;
  std::int64_t threads, sims, resetRate;
  double elapsed;
  const SweepOptions* options;
  std::string program = "varnoksim-cli sweep";
  std::int64_t ranks = 0;  // processes of an MPI run; 0: one
  // The record every point starts from before its setting change (the
  // loaded one, or the initialised one with --from-initial), and the
  // release tables' fingerprints; what a point's figures depend on besides
  // the options.
  const Record* start = nullptr;  // never null
  TableFingerprints tables{};
  bool complete = true;  // false: stopped by Ctrl+C; only finished points are written
};

// How a point starts from the record the files name, in their provenance.
inline constexpr const char* kSweepStartRule =
    "each point: this record, then the setting change to the point's setting (statistics cleared, mode 1, RT "
    "1921/1921, stocks kept)";

// The points the files hold: all, or those finished when it was stopped.
std::vector<SweepPoint> FinishedPoints(const std::vector<SweepPoint>& points);



// What a sweep is expected to take before any of it is measured: one
// simulation as its window and about kSweepBonusGames more (a take-over
// usually ends in a bonus a little past its window, or before a long one),
// at a measured cost per game (1.3 µs on one core of the development
// machine), and its figures' memory per point (about 90 kB measured over
// 1,801 points of 10 simulations). Above kSweepMaxSeconds or
// kSweepMaxBytes the tool asks before it starts, and refuses off a terminal.
inline constexpr double kSweepBonusGames = 100;
inline constexpr double kSweepSecondsPerGame = 1.3e-6;
inline constexpr double kSweepBytesPerPoint = 90e3;
inline constexpr double kSweepMaxSeconds = 24 * 3600.0;
inline constexpr double kSweepMaxBytes = 4.0 * 1024 * 1024 * 1024;
double SweepGamesPerSimulation(const SweepPoint& p);
struct SweepCost {
  double seconds = 0, bytes = 0;
  bool tooLarge() const { return seconds > kSweepMaxSeconds || bytes > kSweepMaxBytes; }
};
SweepCost EstimateSweep(const std::vector<SweepPoint>& points, std::int64_t sims, std::int64_t threads);
std::string SweepCsv(const std::vector<SweepPoint>& points, const SweepMeta& meta);
std::string SweepJson(const std::vector<SweepPoint>& points, const SweepMeta& meta);

}  // namespace varnok
