/*
 * Compares rules for when to leave the machine by playing a drawn day once and letting every rule
 * watch that same day. The rules are parsed, days are drawn as a setting and a seed, and PlanOf
 * prepares one starting engine for each setting. PlayPolicyDay then writes one RuleStop for each
 * rule, SumPolicyDays folds these into summaries, and three writers render them. One rule order
 * runs through rules, stops and summaries, so an index means the same rule in each, and the rule
 * at index 0 is the baseline of the paired differences.
 */
#include "analysis/policy.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <fmt/format.h>

#include "analysis/analysis_json.h"
#include "analysis/analysis_stats.h"
#include "analysis/days.h"
#include "analysis/money_report.h"
#include "machine/gameloop.h"

namespace varnok {

bool StopRule::Leaves(double v) const {
  // Never is settled before the operator, because its rule is stored as "less than 0" and a value
  // of −1 would otherwise make it leave.
  if (metric == RuleMetric::Never) return false;
  switch (op) {
    case RuleOp::Less: return v < threshold;
    case RuleOp::LessEqual: return v <= threshold;
    case RuleOp::Greater: return v > threshold;
    case RuleOp::GreaterEqual: return v >= threshold;
  }
  return false;
}

namespace {

struct MetricName {
  std::string_view word;
  RuleMetric metric;
  bool probability;  // a threshold from 0 to 1; else a whole number of games or coins
};
constexpr MetricName kMetrics[] = {
    {"p46", RuleMetric::High, true},
    {"p6", RuleMetric::Six, true},
    {"nobig", RuleMetric::NoBig, false},
    {"diff", RuleMetric::Diff, false},
};

[[noreturn]] void BadRule(std::string_view text, std::size_t at, std::string_view why) {
  // `at` counts bytes from 0; the message counts from 1.
  throw std::invalid_argument(fmt::format("--rule '{}' の {} 文字目: {}", text, at + 1, why));
}

}  // namespace

std::vector<StopRule> ParseStopRules(std::string_view text) {
  // Only the bare word matches; "never<3" goes on and fails below, as no metric begins with it.
  if (text == "never") return {StopRule{RuleMetric::Never, RuleOp::Less, 0, "never"}};
  const MetricName* metric = nullptr;
  for (const MetricName& m : kMetrics) {
    // The longest matching word wins, so a metric whose name extends another's can be added at any
    // place in the table.
    if (text.substr(0, m.word.size()) == m.word && (!metric || m.word.size() > metric->word.size())) metric = &m;
  }
  if (!metric) BadRule(text, 0, "never, p46, p6, nobig, diff のどれかで始めてください");
  std::size_t at = metric->word.size();
  RuleOp op;
  std::string_view opText;
  // The two-character operators are tried first; otherwise "<=" would be taken as "<" and leave
  // "=" at the front of the number.
  if (text.substr(at, 2) == "<=") {
    op = RuleOp::LessEqual, opText = "<=";
  } else if (text.substr(at, 2) == ">=") {
    op = RuleOp::GreaterEqual, opText = ">=";
  } else if (text.substr(at, 1) == "<") {
    op = RuleOp::Less, opText = "<";
  } else if (text.substr(at, 1) == ">") {
    op = RuleOp::Greater, opText = ">";
  } else {
    BadRule(text, at, "<, <=, >, >= のどれかが要ります");
  }
  at += opText.size();
  std::vector<StopRule> rules;
  for (;;) {
    // Each number between commas becomes a rule of its own: "p6<0.1,0.2" gives p6<0.1 and p6<0.2.
    // After the last comma find returns npos, which min turns into the end of the text. A trailing
    // comma leaves an empty number and is refused.
    const std::size_t end = std::min(text.find(',', at), text.size());
    const std::string_view number = text.substr(at, end - at);
    if (number.empty()) BadRule(text, at, "数がありません");
    double v = 0;
    if (metric->probability) {
      const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
      // The range is tested in the negated form so that "nan", which from_chars accepts, is
      // refused as well.
      if (ec != std::errc() || ptr != number.data() + number.size() || !(v >= 0 && v <= 1)) {
        BadRule(text, at, "0 から 1 までの確率を書いてください");
      }
    } else {
      std::int64_t n = 0;
      const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
      // The whole piece must be consumed, so "1.5" and "100x" fail; "+100" fails too, since
      // from_chars takes no plus sign.
      if (ec != std::errc() || ptr != number.data() + number.size() || n < -10000000 || n > 10000000) {
        BadRule(text, at, "-10000000 から 10000000 までの整数を書いてください");
      }
      if (metric->metric == RuleMetric::NoBig && n < 1) BadRule(text, at, "ゲーム数は 1 以上です");
      v = static_cast<double>(n);
    }
    // The text is rebuilt for this one threshold. It holds no comma, which lets PolicyCsv write it
    // without quotes.
    rules.push_back({metric->metric, op, v, fmt::format("{}{}{}", metric->word, opText, number)});
    if (end == text.size()) break;
    at = end + 1;
  }
  return rules;
}

// The result depends on the arguments alone. The prior needs at least one weight above 0: the
// setting starts at 0 and PlayPolicyDay indexes by setting − 1.
std::vector<PolicyDay> DrawPolicyDays(std::uint32_t seed, std::int64_t days,
                                      const std::array<double, kGuessSettings>& prior) {
  const std::vector<std::uint32_t> seeds = CopySeeds(seed, static_cast<std::uint32_t>(days));
  double total = 0;
  for (double w : prior) total += w;
  std::vector<PolicyDay> out;
  out.reserve(seeds.size());
  for (const std::uint32_t s : seeds) {
    // The upper 53 bits become a fraction from 0 up to but not including 1, scaled by the sum of
    // the weights, so the weights need not add up to 1.
    const double u = static_cast<double>(SplitMix64Output(s, 0) >> 11) * 0x1.0p-53 * total;
    // The last setting the prior allows takes what rounding leaves above the sum.
    int setting = 0;
    double below = 0;
    for (int k = 0; k < kGuessSettings; ++k) {
      const double w = prior[static_cast<std::size_t>(k)];
      if (w <= 0) continue;
      // Set before the comparison, so the loop may run out and still hold the last allowed
      // setting. With weights 1, 1, 2, 0, 0, 0 and u = 2.5 the running sum goes 1, 2, 4 and
      // setting 3 is drawn.
      setting = k + 1;
      below += w;
      if (u < below) break;
    }
    out.push_back({setting, s});
  }
  return out;
}

namespace {

// The player's judgement from the counts alone: what the guess gives them
// with BIG and REG counted and no small role.
std::array<double, kGuessSettings> CountPosterior(const GuessModel& m, const std::array<double, kGuessSettings>& prior,
                                                  std::int64_t games, std::int64_t big, std::int64_t reg) {
  // Before the first game there are no counts to weigh, so the likelihoods are left out.
  if (games <= 0) return PosteriorOf(prior, {}, 0);
  std::array<double, kGuessSettings> ll{}, ratio{};
  for (int s = 0; s < kGuessSettings; ++s) {
    ll[static_cast<std::size_t>(s)] = BonusLogLikelihood(m, s, static_cast<double>(games), big, reg);
  }
  double best = -std::numeric_limits<double>::infinity();
  for (std::size_t s = 0; s < kGuessSettings; ++s) {
    // Likelihoods are taken relative to the first setting, and the largest is sought among
    // settings the prior allows, so an excluded setting cannot set the scale.
    ratio[s] = ll[s] - ll[0];
    if (prior[s] > 0) best = std::max(best, ratio[s]);
  }
  return PosteriorOf(prior, ratio, best);
}

// The hook of a day: every checkEvery games the rules still sitting look
// at the day so far. Runs of common games pass without a call up to the
// game before a check; a common game has no BIG, so the last BIG's game is
// always seen.
class CheckHook {
 public:
  // Counters are kept as differences from the start, since the starting engine's own need not be
  // 0. bigs_ is initialized from startBig_, so startBig_ must stay declared before it.
  CheckHook(Engine& e, const PolicyPlan& plan, RuleStop* stops)
      : e_(e), plan_(plan), stops_(stops), sitting_(plan.rules.size()), startGames_(e.lngCfg[cfgGames]),
        startDiff_(e.lngCfg[cfgCoinDiff]), startBig_(e.lngCfg[cfgBigCount]), startReg_(e.lngCfg[cfgRegCount]),
        bigs_(startBig_) {
    for (const StopRule& r : plan.rules) needsGuess_ |= r.metric == RuleMetric::High || r.metric == RuleMetric::Six;
    for (std::size_t r = 0; r < plan.rules.size(); ++r) stops_[r] = {};
  }

  void operator()() {
    // A new BIG is recorded before the check below, so a check falling on the same game already
    // sees it.
    if (e_.lngCfg[cfgBigCount] != bigs_) {
      bigs_ = e_.lngCfg[cfgBigCount];
      lastBig_ = Games();
    }
    ++played_;
    if (++count_ == plan_.checkEvery) {
      count_ = 0;
      // The day's last game ends it: nobody leaves then.
      if (played_ < plan_.games) Check();
    }
  }
  // How many games may pass unseen: with checkEvery 100 and count_ 0 it is 99, and the hundredth
  // goes through operator(), which checks.
  std::int64_t Quiet() const { return std::max<std::int64_t>(plan_.checkEvery - 1 - count_, 0); }
  // n must not exceed Quiet(): the check fires when count_ equals checkEvery, and a larger jump
  // would step over it. Both counters move together, or the test for the day's last game would
  // drift.
  void Pass(std::int64_t n) {
    count_ += n;
    played_ += n;
  }

  void Check() {
    // One snapshot serves every rule that leaves at this check; the posterior is likewise computed
    // once, and not at all when no rule asks for it.
    const RuleStop here = Here(true);
    std::array<double, kGuessSettings> p{};
    if (needsGuess_) {
      p = CountPosterior(*plan_.model, plan_.prior, here.games, e_.lngCfg[cfgBigCount] - startBig_,
                         e_.lngCfg[cfgRegCount] - startReg_);
    }
    for (std::size_t r = 0; r < plan_.rules.size(); ++r) {
      // A rule that has left keeps its first stop, even if its condition holds again later in the
      // day.
      if (stops_[r].left) continue;
      const StopRule& rule = plan_.rules[r];
      double v = 0;
      switch (rule.metric) {
        // This continues the loop over the rules, not the switch, so the rule stays seated.
        case RuleMetric::Never: continue;
        // p is indexed from 0, so 3 to 5 are settings 4 to 6.
        case RuleMetric::High: v = p[3] + p[4] + p[5]; break;
        case RuleMetric::Six: v = p[5]; break;
        // lastBig_ starts at 0, so until the first BIG this counts from the start of the day. With
        // a BIG at game 130, a check at game 300 gives 170, and nobig>=150 leaves.
        case RuleMetric::NoBig: v = static_cast<double>(here.games - lastBig_); break;
        case RuleMetric::Diff: v = static_cast<double>(here.diff); break;
      }
      if (!rule.Leaves(v)) continue;
      stops_[r] = here;
      // The shared day is stopped when the last seated rule leaves; stopping sooner would cut it
      // short for the others.
      if (--sitting_ == 0) e_.blnAbort = true;
    }
  }
  bool AllLeft() const { return sitting_ == 0; }

  // The rules that sat to the end get the day's end.
  void Finish() {
    const RuleStop end = Here(false);
    for (std::size_t r = 0; r < plan_.rules.size(); ++r) {
      if (!stops_[r].left) stops_[r] = end;
    }
  }

 private:
  std::int64_t Games() const { return e_.lngCfg[cfgGames] - startGames_; }
  // The values are copied, so play that goes on for other rules does not change a stop already
  // taken. Coins bought are the start less the lowest point: from 0 down to −150 and back up to
  // +80 gives diff 80 and bought 150.
  RuleStop Here(bool left) const {
    return {Games(), Games() + e_.money.bonusGames, e_.lngCfg[cfgCoinDiff] - startDiff_,
            startDiff_ - e_.money.diffLow, left};
  }

  Engine& e_;
  const PolicyPlan& plan_;
  RuleStop* stops_;
  std::size_t sitting_;
  bool needsGuess_ = false;
  std::int64_t startGames_, startDiff_, startBig_, startReg_;
  std::int64_t bigs_, lastBig_ = 0;
  std::int64_t count_ = 0, played_ = 0;
};

}  // namespace

PolicyPlan PlanOf(const Engine& loaded, const GuessModel& m, const PolicyOptions& o) {
  PolicyPlan plan;
  // Pushed in the order of the settings, so setting s is found at index s − 1.
  for (int s = 1; s <= kGuessSettings; ++s) plan.starts.push_back(DayStart(loaded, s));
  // Only the address is kept: the model must outlive the plan.
  plan.model = &m;
  plan.prior = o.prior;
  plan.rules = o.rules;
  plan.games = o.games;
  plan.checkEvery = o.checkEvery;
  return plan;
}

// `stops` must have room for one entry for each rule of the plan, in their order.
void PlayPolicyDay(const PolicyPlan& plan, const PolicyDay& d, RuleStop* stops) {
  // The day is played on a copy, so the plan's start stays as it was and one day cannot affect the
  // next.
  Engine m = plan.starts[static_cast<std::size_t>(d.setting - 1)];
  m.sgenrand(d.seed);
  m.blnAbort = false;
  m.countMoney = true;
  // The money record starts from the current diff, and it must do so before the hook's first
  // check, which already reads bonusGames and diffLow.
  m.money.Restart(m.lngCfg[cfgCoinDiff]);
  CheckHook hook(m, plan, stops);
  // The other metrics are tested here too, with a value of 0: a rule such as diff>=0 leaves
  // without playing a game.
  hook.Check();  // before the first game: the prior alone
  if (!hook.AllLeft()) PlayGamesCounted(m, m.draws, hook, GameCount::Games(plan.games), false);
  hook.Finish();
}

// `stops` holds the days one after another, each with out.size() entries, so day k and rule r meet
// at k · rules + r. `out` must already have one summary for each rule.
void SumPolicyDays(std::vector<RuleSummary>& out, std::span<const PolicyDay> days, const RuleStop* stops) {
  const std::size_t rules = out.size();
  for (std::size_t k = 0; k < days.size(); ++k) {
    for (std::size_t r = 0; r < rules; ++r) {
      const RuleStop& s = stops[k * rules + r];
      const RuleStop& first = stops[k * rules];
      RuleSummary& m = out[r];
      m.money.Add(s.diff, s.bought, s.allGames);
      // The difference is taken within the day, where both rules saw the same games up to the
      // earlier stop. What they share cancels, so the interval reflects the rules rather than the
      // spread between days. For the first rule it is 0.
      m.against.Add(s.diff - first.diff, s.bought - first.bought, s.allGames - first.allGames);
      ++m.days;
      m.games += s.games;
      m.left += s.left ? 1 : 0;
      // The top setting is counted apart, to show how often a rule gives up the best machine.
      if (days[k].setting == kGuessSettings) {
        ++m.sixDays;
        m.sixKept += s.left ? 0 : 1;
      }
    }
  }
}

// Wilson's interval keeps a width at the extremes: 0 of 10 gives 0 to about 0.28, where p ± z ·
// sqrt(p(1 − p)/n) would shrink to a point. Without trials the share stays empty.
Share ShareOf(std::int64_t k, std::int64_t n) {
  Share s;
  if (n <= 0) return s;
  constexpr double z = 1.959963984540054;
  const double nn = static_cast<double>(n), p = static_cast<double>(k) / nn;
  const double centre = (p + z * z / (2 * nn)) / (1 + z * z / nn);
  const double half = z / (1 + z * z / nn) * std::sqrt(p * (1 - p) / nn + z * z / (4 * nn * nn));
  s.share = p;
  // The limits meet 0 or 1 exactly when k is 0 or n, and rounding could carry them just outside.
  s.low = std::max(0.0, centre - half);
  s.high = std::min(1.0, centre + half);
  return s;
}

BestRules BestOf(const std::vector<RuleSummary>& s, const MoneyRates& r) {
  BestRules b;
  std::optional<double> day, hour;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto y = YenPerUnit(s[i].money, r).mean;
    const auto h = YenPerHour(s[i].money, r).mean;
    // The strict comparison leaves a tie with the earlier rule. A rule without a mean is passed
    // over, and the two winners may differ.
    if (y && (!day || *y > *day)) day = y, b.perDay = i;
    if (h && (!hour || *h > *hour)) hour = h, b.perHour = i;
  }
  return b;
}

namespace {

std::string PriorText(const PolicyOptions& o) {
  std::string w;
  // Rounded to a tenth of a percent: 0.1667 becomes 167 and prints as 16.7.
  for (double v : o.prior) w += fmt::format("{}{:g}", w.empty() ? "" : "/", std::round(v * 1000) / 10);
  return fmt::format("{}（{}%）", o.priorName, w);
}

std::string SharePercent(const Share& s) {
  if (!s.share) return "-";
  return fmt::format("{:.1f}%（95%信頼区間 {:.1f}% ～ {:.1f}%）", 100 * *s.share, 100 * *s.low, 100 * *s.high);
}

// "◎", "○", both or none.
std::string_view Mark(const BestRules& b, std::size_t i) {
  if (b.perDay == i) return b.perHour == i ? "◎○" : "◎";
  return b.perHour == i ? "○" : "";
}

}  // namespace

std::string PolicyText(const std::vector<RuleSummary>& all, const PolicyMeta& meta) {
  const PolicyOptions& o = *meta.options;
  std::string t = fmt::format("やめ時の比較: 1 日 {} G × {} 日（設定変更直後から）、{} G ごとに判断\n", o.games,
                              o.days, o.checkEvery);
  t += fmt::format("設定配分 {}、判断は BIG・REG の回数から（設定判別の表）\n引いた設定:", PriorText(o));
  for (int s = 0; s < kGuessSettings; ++s) t += fmt::format(" 設定{} {} 日", s + 1, meta.daysAt[static_cast<std::size_t>(s)]);
  t += "\n";
  const BestRules best = BestOf(all, o.money);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const RuleSummary& m = all[i];
    t += fmt::format("{:2} {}\n", Mark(best, i), o.rules[i].text);
    const std::string money = MoneyText(m.money, o.money, "日");
    for (std::size_t at = 0; at < money.size();) {
      // find meets a line feed on each pass because MoneyText ends its lines with one; for no
      // units the text is empty and the loop does not start.
      const std::size_t end = money.find('\n', at);
      t += "    " + money.substr(at, end - at + 1);
      at = end + 1;
    }
    t += fmt::format("    ゲーム数 平均 {:.1f} G/日（--games の数え方）  途中でやめた日 {}\n",
                     m.days > 0 ? static_cast<double>(m.games) / static_cast<double>(m.days) : 0.0,
                     SharePercent(ShareOf(m.left, m.days)));
    t += fmt::format("    設定6の日 {} 日: 最後まで打った {}\n", m.sixDays, SharePercent(ShareOf(m.sixKept, m.sixDays)));
  }
  t += "◎ 期待値（円/日）が最大  ○ 時給が最大\n";
  t += fmt::format("| やめ方 | 期待差枚/日 | 期待値 円/日 | {} との差 円/日（95%） | ゲーム数/日 | 時給 円 | 設定6を最後まで |\n"
                   "|---|---:|---:|---:|---:|---:|---:|\n",
                   o.rules.front().text);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const RuleSummary& m = all[i];
    const auto num = [](std::optional<double> v, int digits) {
      return v ? fmt::format("{:+.{}f}", *v, digits) : std::string("-");
    };
    const Share six = ShareOf(m.sixKept, m.sixDays);
    const Estimate against = YenPerUnit(m.against, o.money);
    const std::string versus =
        i == 0 ? std::string("-")
               : num(against.mean, 0) + (against.low ? fmt::format("（{:+.0f} ～ {:+.0f}）", *against.low, *against.high)
                                                     : std::string());
    t += fmt::format("| {} {} | {} | {} | {} | {:.0f} | {} | {} |\n", o.rules[i].text, Mark(best, i),
                     num(DiffPerUnit(m.money).mean, 1), num(YenPerUnit(m.money, o.money).mean, 0), versus,
                     m.days > 0 ? static_cast<double>(m.games) / static_cast<double>(m.days) : 0.0,
                     num(YenPerHour(m.money, o.money).mean, 0),
                     six.share ? fmt::format("{:.1f}%", 100 * *six.share) : std::string("-"));
  }
  return t;
}

namespace {

const char* MetricKey(RuleMetric m) {
  switch (m) {
    case RuleMetric::Never: return "never";
    case RuleMetric::High: return "p46";
    case RuleMetric::Six: return "p6";
    case RuleMetric::NoBig: return "nobig";
    case RuleMetric::Diff: return "diff";
  }
  return "";
}

const char* OpKey(RuleOp op) {
  switch (op) {
    case RuleOp::Less: return "<";
    case RuleOp::LessEqual: return "<=";
    case RuleOp::Greater: return ">";
    case RuleOp::GreaterEqual: return ">=";
  }
  return "";
}

void WriteShare(JsonWriter& w, std::string_view key, std::int64_t k, std::int64_t n) {
  const Share s = ShareOf(k, n);
  w.Key(key).BeginObject();
  w.Field("days", k).Field("of", n).Field("share", s.share).Field("low", s.low).Field("high", s.high);
  w.Field("method", "Wilson score interval, 95 %");
  w.EndObject();
}

}  // namespace

std::string PolicyJson(const std::vector<RuleSummary>& all, const PolicyMeta& meta) {
  const PolicyOptions& o = *meta.options;
  const BestRules best = BestOf(all, o.money);
  JsonWriter w;
  w.BeginObject();
  w.Field("kind", "policy");
  w.Field("program", "varnoksim-cli policy");
  w.Field("seed", meta.seed);
  w.Field("threads", meta.threads);
  // Describes the draw in DrawPolicyDays and must change with it. Outputs are counted from 1 here,
  // so "output 1" is index 0 in the code.
  w.Field("seed_rule", "day k: upper 32 bits of output k+1 of SplitMix64 started at the seed; its setting from "
                       "output 1 of SplitMix64 started at the day's seed, against the prior's cumulative weights");
  w.Field("days", o.days);
  w.Field("games", o.games);
  w.Field("check_every", o.checkEvery);
  w.Field("start", "setting change");
  w.Key("prior").BeginObject().Field("name", o.priorName).Key("weights").BeginArray();
  for (double v : o.prior) w.Double(v);
  w.EndArray().EndObject();
  w.Key("model").BeginObject().Field("cache_seed", o.cacheSeed).Field("games_per_setting", o.sample);
  w.Field("counts", "games, BIG, REG").EndObject();
  w.Key("days_at_setting").BeginArray();
  for (auto n : meta.daysAt) w.Int(n);
  w.EndArray();
  w.Field("elapsed_seconds", meta.elapsed);
  w.Key("rules").BeginArray();
  for (std::size_t i = 0; i < all.size(); ++i) {
    const RuleSummary& m = all[i];
    const StopRule& r = o.rules[i];
    w.BeginObject();
    w.Field("rule", r.text).Field("metric", MetricKey(r.metric)).Field("op", OpKey(r.op));
    w.Key("threshold");
    // The stored 0 of never is a filler, so null is written in its place.
    r.metric == RuleMetric::Never ? w.Null() : w.Double(r.threshold);
    w.Field("days", m.days).Field("games", m.games);
    // No days gives null here, while the text and the CSV print 0 for the same mean.
    w.Field("games_mean", m.days > 0 ? std::optional<double>(static_cast<double>(m.games) / static_cast<double>(m.days))
                                     : std::nullopt);
    WriteShare(w, "left_early", m.left, m.days);
    WriteShare(w, "setting_6_kept", m.sixKept, m.sixDays);
    WriteShare(w, "setting_6_abandoned", m.sixDays - m.sixKept, m.sixDays);
    WriteMoneyJson(w, m.money, o.money, "day");
    // The same days under the first rule: paired differences.
    const Estimate diff = DiffPerUnit(m.against), yen = YenPerUnit(m.against, o.money);
    w.Key("against_first").BeginObject().Field("rule", o.rules.front().text);
    w.Key("coin_diff").BeginObject().Field("mean", diff.mean).Field("low", diff.low).Field("high", diff.high).EndObject();
    w.Key("yen").BeginObject().Field("mean", yen.mean).Field("low", yen.low).Field("high", yen.high).EndObject();
    w.EndObject();
    w.Field("best_per_day", best.perDay == i).Field("best_per_hour", best.perHour == i);
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return w.text() + "\n";
}

std::string PolicyCsv(const std::vector<RuleSummary>& all, const PolicyOptions& o) {
  const BestRules best = BestOf(all, o.money);
  std::string s = fmt::format("rule,days,games_mean,left_days,setting_6_days,setting_6_kept,setting_6_kept_share,"
                              "setting_6_kept_low,setting_6_kept_high,best_per_day,best_per_hour,yen_against_first,"
                              "yen_against_first_low,yen_against_first_high,{}\n",
                              MoneyCsvHeader());
  const auto num = [](std::optional<double> v) { return v ? fmt::format("{}", *v) : std::string(); };
  for (std::size_t i = 0; i < all.size(); ++i) {
    const RuleSummary& m = all[i];
    const Share six = ShareOf(m.sixKept, m.sixDays);
    const Estimate against = YenPerUnit(m.against, o.money);
    // The last placeholder takes the whole block of money columns, as the header's last one takes
    // MoneyCsvHeader, so both must stay at the end.
    s += fmt::format("{},{},{},{},{},{},{},{},{},{},{},{},{},{},{}\n", o.rules[i].text, m.days,
                     m.days > 0 ? static_cast<double>(m.games) / static_cast<double>(m.days) : 0.0, m.left, m.sixDays,
                     m.sixKept, num(six.share), num(six.low), num(six.high), best.perDay == i ? "true" : "false",
                     best.perHour == i ? "true" : "false", num(against.mean), num(against.low), num(against.high),
                     MoneyCsvFields(m.money, o.money));
  }
  return s;
}

}  // namespace varnok
