// The setting guess as the tool and the window run it: the model read from
// its cache beside the tables, or played and saved there, and the answer
// for what a player counted.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/guess.h"
#include "analysis/guess_history.h"
#include "analysis/money.h"
#include "analysis/sweep.h"
#include "machine/engine.h"
#include "runs/workdir.h"

namespace varnok {

inline constexpr std::int64_t kGuessStartWindow = 100;  // as the sweep's
inline constexpr std::int64_t kGuessStartSims = 10000;

// How a model is played when the cache cannot serve.
struct GuessModelPlan {
  std::uint32_t seed = kGuessDefaultSeed;
  std::int64_t sample = kGuessDefaultSample;
  std::size_t threads = 1;
};

// What the making of a model tells as it goes: `note` gets whole lines in
// Japanese without the program's name; `progress` (may be empty) the share
// of the table played, about ten times a second.
struct GuessModelEvents {
  std::function<void(const std::string&)> note;
  std::function<void(double)> progress;
};

// The threads a guess plays on: `asked`, or one per setting at most the cores.
std::size_t GuessThreads(std::int64_t asked);

// The cache's model, read under the directory's shared lock (`workDir`,
// held by the caller and let go here) when it was made from these tables
// with this seed and sample; else a new one, played with no lock held and
// saved atomically under the exclusive lock, taken only for the save, for
// the next time. A save cut short by a stop request is finished first
// (the caller asks Interrupted() afterwards).
GuessModel CachedGuessModel(const Engine& loaded, WorkDir& workDir, const GuessModelPlan& plan,
                            const GuessModelEvents& events);

// The same when the calling process holds the directory already (the
// window, whose main window keeps it exclusively while open): the cache is
// read, and saved when played, under that hold.
GuessModel CachedGuessModelHeld(const Engine& loaded, const std::string& dir, const GuessModelPlan& plan,
                                const GuessModelEvents& events);

// The user's 設定配分 presets in the file at `path` (ParsePriorFile);
// throws std::invalid_argument "PATH を読めません（…）" or "PATH の N 行目…".
std::vector<NamedPrior> ReadPriorFile(const std::string& path);

// A guess's figures as every output shows them.
struct GuessAnswer {
  GuessResult counts;                       // from the counts alone
  std::optional<HistoryGuessResult> history;  // with the hit history, when given
  // The same observation under kComparedPriorName, when the default prior was used.
  std::optional<std::array<double, kGuessSettings>> compared;
  std::optional<std::string> far;  // FarFromModel's warning (counts only)
  std::array<double, kGuessSettings> posterior{};  // the history's when given, else the counts'
  SettingSummary summary;
  double expectedPayout = 0;  // 期待機械割
};

// `history`, when given, must pass CheckHistory; the observation CheckObservation.
GuessAnswer AnswerGuess(const GuessModel& m, const GuessObservation& o, const std::optional<HitHistory>& history,
                        const std::array<double, kGuessSettings>& prior, bool defaultPrior);

// The take-over value at one start game, per setting as `ev` plays it (the
// same seed gives the same points as `ev --settings 1-6 --starts G`), and
// weighted by a posterior.
struct StartValuePlan {
  std::int64_t start = 0;
  std::int64_t window = kGuessStartWindow;
  std::int64_t sims = kGuessStartSims;  // per setting
  std::uint32_t seed = 0;
  std::int64_t threads = 1;
};
// 設定1–6 at plan.start from the loaded machine as a setting change leaves
// it, at the loaded record's reset rate. `progress` (may be empty) gets the
// take-overs played.
std::vector<SweepPoint> PlayStartValues(const Engine& loaded, const StartValuePlan& plan,
                                        const std::function<void(std::int64_t done)>& progress = {});

struct StartValue {
  std::array<Estimate, kGuessSettings> yen{}, coins{};  // 期待値 円 and 期待差枚, per setting
  // Weighted by the posterior: the settings' points are independent and the
  // weights are taken as fixed, so the interval is the take-overs' alone.
  Estimate weightedYen, weightedCoins;
};
StartValue WeighStartValues(const std::vector<SweepPoint>& points, const std::array<double, kGuessSettings>& posterior,
                            const MoneyRates& money);

}  // namespace varnok
