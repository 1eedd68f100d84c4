// Which stop rule pays: many days, each at a setting drawn from a hall's
// 設定配分, played right after a setting change; every K games the player
// looks at what he has seen (games, BIG, REG, 差枚) and leaves by a rule.
// All rules are judged on the same days: a rule only cuts a day shorter,
// so one play of the day gives every rule's stopping point.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/guess.h"
#include "analysis/money.h"
#include "machine/engine.h"

namespace varnok {

// What a rule looks at when the player checks.
enum class RuleMetric {
  Never,   // never leaves
  High,    // P(設定4–6) from the counts seen so far under the prior
  Six,     // P(設定6), the same way
  NoBig,   // games since the last BIG (or since the day began)
  Diff,    // 差枚 since the day began
};
enum class RuleOp { Less, LessEqual, Greater, GreaterEqual };

// Leave when `metric op threshold` holds at a check.
struct StopRule {
  RuleMetric metric = RuleMetric::Never;
  RuleOp op = RuleOp::Less;
  double threshold = 0;
  std::string text;  // as the output names it: "p46<0.25"

  bool Leaves(double value) const;
};

// One --rule: "never", or METRIC OP V[,V…] with METRIC p46, p6, nobig or
// diff and OP <, <=, > or >=; a list of thresholds gives one rule each.
// Throws std::invalid_argument naming the 1-based character at fault.
std::vector<StopRule> ParseStopRules(std::string_view text);

struct PolicyOptions {
  std::string dir = ".";
  std::optional<std::uint32_t> seed;
  std::int64_t days = 10000;
  std::int64_t games = 8000;
  std::int64_t checkEvery = 500;
  std::vector<std::string> ruleTexts;  // each --rule, as given
  std::vector<StopRule> rules;         // all of them, in order, none twice
  // The hall's 設定配分, as the guess takes it.
  std::array<double, kGuessSettings> prior{1.0 / 6, 1.0 / 6, 1.0 / 6, 1.0 / 6, 1.0 / 6, 1.0 / 6};
  bool priorGiven = false;
  std::string priorName = kDefaultPriorName;
  std::optional<std::string> priorPreset;
  std::string priorFile;
  std::uint32_t cacheSeed = kGuessDefaultSeed;
  std::int64_t sample = kGuessDefaultSample;
  MoneyRates money;
  std::int64_t threads = 1;
  std::optional<std::string> json, csv;
  bool help = false;
};

// The rules a run judges when none is given.
inline constexpr const char* kDefaultStopRules[] = {"never", "p46<0.05,0.1,0.25", "nobig>=1000"};

// Where a rule left a day (or the day's end, when it never did).
struct RuleStop {
  std::int64_t games = 0;     // as --games counts them
  std::int64_t allGames = 0;  // with the bonus games
  std::int64_t diff = 0;
  std::int64_t bought = 0;    // the deepest 差枚 below 0 up to there, as coins
  bool left = false;          // false: played to the day's end
};

// One day's draw: its setting (1-based) and the seed of its game stream.
struct PolicyDay {
  int setting = 1;
  std::uint32_t seed = 0;
};

// Day k: seed CopySeeds(seed, days)[k]; its setting drawn from the prior by
// a second SplitMix64 step of that seed, so that a day depends on the seed
// and its number alone.
std::vector<PolicyDay> DrawPolicyDays(std::uint32_t seed, std::int64_t days,
                                      const std::array<double, kGuessSettings>& prior);

// The machine a day at each setting starts from (index setting − 1), and
// what the player judges with.
struct PolicyPlan {
  std::vector<Engine> starts;
  const GuessModel* model = nullptr;
  std::array<double, kGuessSettings> prior{};
  std::vector<StopRule> rules;
  std::int64_t games = 0, checkEvery = 0;
};

// Each setting right after a 設定 command on `loaded`, judged with `m`
// (which must outlive the plan) under o's prior and rules.
PolicyPlan PlanOf(const Engine& loaded, const GuessModel& m, const PolicyOptions& o);

// Plays day `d` and writes each rule's stop into `stops` (rules.size()
// entries). Checks fall before the first game and after every checkEvery
// games; the day ends early once every rule has left.
void PlayPolicyDay(const PolicyPlan& plan, const PolicyDay& d, RuleStop* stops);

// A rule's figures over all days, summed exactly.
struct RuleSummary {
  MoneySums money;  // per day
  // Per day, this rule's figures less the first rule's on the same day: its
  // means are the paired differences, far narrower than those of two runs.
  MoneySums against;
  std::int64_t days = 0, games = 0, left = 0;
  std::int64_t sixDays = 0, sixKept = 0;  // 設定6 days, and those played to the end
};

// Adds `days` to `into` (one summary a rule); stops[k * into.size() + r] is
// rule r on day k. The sums are exact, so days added in any order and in
// any pieces give the same bits.
void SumPolicyDays(std::vector<RuleSummary>& into, std::span<const PolicyDay> days, const RuleStop* stops);

// A share k/n with its 95 % Wilson interval.
struct Share {
  std::optional<double> share, low, high;
};
Share ShareOf(std::int64_t k, std::int64_t n);

// The rules with the most 円 a day and the most 円 an hour.
struct BestRules {
  std::size_t perDay = 0, perHour = 0;
};
BestRules BestOf(const std::vector<RuleSummary>& s, const MoneyRates& r);

struct PolicyMeta {
  std::uint32_t seed = 0;
  std::int64_t threads = 1;
  double elapsed = 0;
  const PolicyOptions* options = nullptr;
  std::array<std::int64_t, kGuessSettings> daysAt{};  // days drawn at each setting
};

std::string PolicyText(const std::vector<RuleSummary>& s, const PolicyMeta& meta);
std::string PolicyJson(const std::vector<RuleSummary>& s, const PolicyMeta& meta);
std::string PolicyCsv(const std::vector<RuleSummary>& s, const PolicyOptions& o);

}  // namespace varnok
