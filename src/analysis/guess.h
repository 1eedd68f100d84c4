// 設定判別: from what a player counted at one machine, the probability of
// each setting. The small roles and 完全ハズレ are lottery draws with known
// odds; the paid BIG and REG counts depend on the whole machine, so their
// rates and spread come from fast simulation of each setting with the
// directory's tables, kept in a cache file beside them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/guess_history_model.h"
#include "analysis/model_cache.h"
#include "analysis/table_fingerprint.h"
#include "machine/engine.h"

namespace varnok {

inline constexpr int kGuessSettings = 6;

// The cache beside the tables. Its first line says what it is, and no data
// file reader accepts it; its last line is a checksum of all before it.
inline constexpr const char* kGuessCacheName = "varnoksim-guess.cache";
// Raised whenever the simulation, the figures kept or the file's form
// change meaning.
inline constexpr int kGuessCacheFormat = 5;

inline constexpr std::uint32_t kGuessDefaultSeed = 1;
inline constexpr std::int64_t kGuessDefaultSample = 32000000;  // games per setting
inline constexpr std::int64_t kGuessBurnIn = 200000;            // games before the sample
// The spread of the bonus counts is measured over visits of these lengths
// (250 × 2^k games) and interpolated between them.
inline constexpr std::int64_t kGuessBaseVisit = 250;
inline constexpr int kGuessLadder = 8;

// What the player counted during one visit. `games` counts every game he
// played (a 1G連 BIG's game included, a bonus's own games not).
struct GuessObservation {
  std::int64_t games = 0;
  std::optional<std::int64_t> big, reg, fullMiss, cherry, matsu;
};

// What a player counts between two records of one machine.
GuessObservation ObservedBetween(const Record& before, const Record& after);

// Why the observation cannot have happened, or nullopt.
std::optional<std::string> CheckObservation(const GuessObservation& o);

// "p1,…,p6": six non-negative numbers, not all 0, normalised to sum 1.
// Throws std::invalid_argument with the reason.
std::array<double, kGuessSettings> ParsePrior(std::string_view text);

// A hall's 設定配分 by name, its weights summing to 1.
struct NamedPrior {
  std::string name;
  std::array<double, kGuessSettings> weights{};
};
// uniform (1/6 each); hall (72/21/2/3/1/1, a typical hall); halves (設定1–3
// and 4–6 half each, spread evenly within: the same weights as uniform,
// named for the hall it describes).
const std::vector<NamedPrior>& BuiltInPriors();
inline constexpr const char* kDefaultPriorName = "uniform";
// The preset the output compares the default with.
inline constexpr const char* kComparedPriorName = "hall";
// A file of presets is a few lines; anything larger is not one.
inline constexpr std::uint64_t kMaxPriorFileBytes = 64 * 1024;
// Lines "NAME w1,w2,w3,w4,w5,w6"; `#` starts a comment, blank lines are
// skipped. A malformed line, or a name already taken (a built-in one
// included), throws std::invalid_argument naming the line.
std::vector<NamedPrior> ParsePriorFile(std::string_view text);
// The built-in preset or the user's one called `name`; throws
// std::invalid_argument naming those there are.
NamedPrior FindPrior(std::string_view name, const std::vector<NamedPrior>& user);

// What a player reads off the six probabilities.
struct SettingSummary {
  double meanSetting = 0;  // 平均設定
  double high = 0;         // P(設定4–6)
  double low = 0;          // P(設定1–3)
};
SettingSummary SummariseSettings(const std::array<double, kGuessSettings>& p);

// One setting's figures from the simulation. The counts are, in this
// order, 完全ハズレ, BIG paid and REG paid.
inline constexpr int kSimCounts = 3;
// Their covariances as (0,0) (1,1) (2,2) (0,1) (0,2) (1,2).
using CountCovariance = std::array<double, 6>;
struct SettingBonusModel {
  double repeatShare = 0;  // share of games that were a 1G連 BIG game (no role draw)
  double payout = 0;       // 機械割: coins paid out per coin played, over the sample
  std::array<double, kSimCounts> rate{};  // per game
  // Per game, over visits of kGuessBaseVisit << k games.
  std::array<CountCovariance, kGuessLadder> spread{};
};

struct GuessModel {
  std::uint32_t seed = kGuessDefaultSeed;
  std::int64_t sampleGames = kGuessDefaultSample;
  TableFingerprints tableSums{};  // of the tables simulated
  std::array<SettingBonusModel, kGuessSettings> settings{};
  // The hit history's figures (analysis/guess_history.h).
  std::int64_t historyReach = 0;  // the モード3 table's deepest point
  std::array<SettingHistoryModel, kGuessSettings> history{};
};

// Plays each setting from a reset machine with `loaded`'s tables: the
// burn-in, then `sampleGames` games in visits of kGuessBaseVisit games,
// setting k seeded with CopySeeds(seed, 6)[k]. The figures do not depend
// on `threads`. `progress` (may be empty) is called about ten times a second
// with the share of the games played.
GuessModel SimulateGuessModel(const Engine& loaded, std::uint32_t seed, std::int64_t sampleGames,
                              std::size_t threads, const std::function<void(double done)>& progress = {});

std::string GuessModelText(const GuessModel& m);
// The model the text holds, or nullopt when it is not a whole cache of this
// format, its checksum does not match or a figure is one no simulation
// gives (not a number, infinite, negative, a share above 1, a covariance
// wider than its variances allow); `*why` then says which, in Japanese.
std::optional<GuessModel> ParseGuessModel(std::string_view text, std::string* why = nullptr);

// 期待機械割: each setting's simulated 機械割 weighted by `p`.
double ExpectedPayout(const GuessModel& m, const std::array<double, kGuessSettings>& p);

// The cache at `path` as a guess finds it.
// A model made from these tables with this seed and sample.
using GuessCacheRead = CacheRead<GuessModel>;
// Reads the cache at `path` (only a regular file of a data file's size at
// most) for a model of `tables` simulated with `seed` and `sample`.
GuessCacheRead ReadGuessCache(const std::string& path, const ReleaseTables& tables, std::uint32_t seed,
                              std::int64_t sample);
// Saves the model at `path`, atomically; anything there but a regular file
// is refused. Throws SaveError.
void WriteGuessCache(const std::string& path, const GuessModel& m);

// Names, in the order their contributions are reported.
enum class GuessTerm { FullMiss, Cherry, Matsu, Big, Reg };
inline constexpr int kGuessTerms = 5;
const char* GuessTermName(GuessTerm t);  // "完全ハズレ", …
const char* GuessTermKey(GuessTerm t);   // "fullmiss", … (JSON)

struct GuessResult {
  std::array<double, kGuessSettings> prior{}, posterior{};
  // Natural logarithms of the likelihood ratio against 設定1, in all and by
  // observation (0 for an observation not given); the terms add up.
  std::array<double, kGuessSettings> logRatio{};
  std::array<std::array<double, kGuessTerms>, kGuessSettings> termLogRatio{};
  // The term with the largest |log ratio| per setting (none for 設定1 or when all are 0).
  std::array<std::optional<GuessTerm>, kGuessSettings> strongest{};
  std::array<double, kGuessSettings> roleGames{};  // games that drew a role, as the model takes them
};

// A warning, in Japanese, when the counts lie so far from every setting's
// simulated expectation (more than kGuessFarSigmas of its standard
// deviation for some count, under the nearest setting) that the model says
// nothing about them; nullopt when some setting is near enough.
inline constexpr double kGuessFarSigmas = 6;
std::optional<std::string> FarFromModel(const GuessModel& m, const GuessObservation& o);

// The log likelihood the count model gives `big` BIG and `reg` REG (REG
// given BIG) over `games` games at setting s (0-based); a count not given
// adds nothing.
double BonusLogLikelihood(const GuessModel& m, int s, double games, std::optional<std::int64_t> big,
                          std::optional<std::int64_t> reg);

// The posterior from the prior and the log likelihood ratios, `best` the
// largest ratio of a setting the prior allows.
std::array<double, kGuessSettings> PosteriorOf(const std::array<double, kGuessSettings>& prior,
                                               const std::array<double, kGuessSettings>& logRatio, double best);

// The observation must pass CheckObservation.
GuessResult Guess(const GuessModel& m, const GuessObservation& o, const std::array<double, kGuessSettings>& prior);

// Calibration: visits of known setting played on fresh machines and guessed
// with a uniform prior.
struct CalibrationBin {
  std::int64_t count = 0;  // (visit, setting) pairs given a probability in this bin
  double predicted = 0;    // their mean probability
  std::int64_t hits = 0;   // how many of them were the visit's true setting
};
struct CalibrationResult {
  std::int64_t visits = 0;  // per setting
  std::int64_t games = 0;   // per visit
  std::uint32_t seed = 0;
  std::array<CalibrationBin, 10> bins{};
  std::array<double, kGuessSettings> meanTruePosterior{};  // by true setting
  std::array<double, kGuessSettings> topIsTrue{};          // share of visits
  double bitsGained = 0;  // mean log2(posterior / prior) of the true setting
};

// `visits` visits of `games` games at each setting, in 8 runs of consecutive
// visits per setting, run k seeded with CopySeeds(seed, 54)[6 + k] (so a
// calibration never replays the cache's streams, even with the same seed),
// each from a reset machine after the burn-in.
CalibrationResult Calibrate(const GuessModel& m, const Engine& loaded, std::int64_t visits, std::int64_t games,
                            std::uint32_t seed, std::size_t threads,
                            const std::function<void(double done)>& progress);

// Visits drawn from machines of known setting, for a calibration: `visits`
// of each setting in kGuessVisitRuns runs of consecutive visits, run k of
// setting s on a reset machine after the burn-in, seeded with
// CopySeeds(seed, ...)[firstSeed + kGuessVisitRuns·s + k], `begin` (may be
// empty) played on it first. visit(e, s, v) plays visit v of setting s on e
// (threads call it at once for other runs). `progress` gets the share of
// visits done. Threads change no figure.
inline constexpr std::int64_t kGuessVisitRuns = 8;
using VisitPlayer = std::function<void(Engine& e, int setting, std::size_t visit)>;
void DrawVisits(const Engine& loaded, std::int64_t visits, std::uint32_t seed, std::uint32_t firstSeed,
                std::size_t threads, const std::function<void(double done)>& progress,
                const std::function<void(Engine& e)>& begin, const VisitPlayer& visit);

// The guesses [true setting][visit] of the calibration's visits (the same
// streams) with `prior`.
using VisitGuesses = std::vector<std::vector<std::array<double, kGuessSettings>>>;
VisitGuesses GuessVisits(const GuessModel& m, const Engine& loaded, std::int64_t visits, std::int64_t games,
                         std::uint32_t seed, std::size_t threads, const std::function<void(double done)>& progress,
                         const std::array<double, kGuessSettings>& prior);

// The table of guesses of visits of `games` games.
CalibrationResult SummariseCalibration(const VisitGuesses& posteriors, std::int64_t visits, std::int64_t games,
                                       std::uint32_t seed);

}  // namespace varnok
