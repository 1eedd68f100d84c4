/*
 * Weighs the order and spacing of a player's hits, beyond their bare counts, into the probability
 * of each setting. Each hit falls into one of ten classes by gap and kind, and simulation tallies
 * which class follows which; the tallies live in GuessModel and travel through the cache as text.
 * A guess turns them into smoothed log odds, adds these at reduced weight to the count-based
 * guess, and takes back what the counts already said about the same span. Simulation and guess
 * must share one historyReach and one ClassOf, or the tallies would be looked up under the wrong
 * class.
 */
#include "analysis/guess_history.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <istream>
#include <limits>
#include <stdexcept>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "analysis/analysis.h"
#include "analysis/analysis_stats.h"
#include "analysis/thread_pool.h"
#include "machine/gameloop.h"

namespace varnok {

namespace {

// Games added to the deepest point in each of the two cycles LongestHistoryGap allows.
constexpr std::int64_t kPlainMissWait = 40;
// Resets played per setting to tally the class of the first hit after a reset.
constexpr std::int64_t kOpenings = 20000;
// Pseudo-hits that pull each row of the chain towards the setting's
// marginal, so that a rarely visited class is not read as certain.
constexpr double kChainPrior = 50;
// ParseHistory accepts a list of this many hits and throws at the next one.
constexpr std::int64_t kHistoryLimitHits = 1000;
// The history's factors are taken to this power: untempered, the chain
// (blind to the 完全ハズレ that shorten gaps and are counted already, and to
// hits read at a hit rather than over fixed games) was over-confident in the
// calibration; at one half the reliability table holds (docs/analysis.md).
constexpr double kHistoryTemper = 0.5;

// The largest point any row reaches, and at least 1. A row is three numbers, of which the first
// two are taken as a first point and a width: 100 and 50 reach 100 + 50 - 1 = 149.
std::int64_t DeepestPoint(const std::int32_t* t, int rows) {
  std::int64_t deepest = 1;
  for (int k = 0; k < rows; ++k) deepest = std::max<std::int64_t>(deepest, t[3 * k] + t[3 * k + 1] - 1);
  return deepest;
}

// Calls f once per release table with its own row count, since the last table is sized by a
// different constant from the other four.
template <class F>
void ForEachTable(const ReleaseTables& t, F f) {
  f(t.lngTblM1S13.data(), kTableRows);
  f(t.lngTblM1S46.data(), kTableRows);
  f(t.lngTblM2S13.data(), kTableRows);
  f(t.lngTblM2S46.data(), kTableRows);
  f(t.lngTblM3S16.data(), kTableRowsM3);
}

// Gap group times two, plus one for a REG, so 0 to 9. The test for a gap of 1 has to come first,
// because such a gap is also within mode3Reach. With a reach of 128, a REG after 100 games is 2·1
// + 1 = 3 and a BIG after 700 is 2·3 = 6. These numbers index the tallies in the cache, so
// changing a boundary changes what a saved file means and calls for a new kGuessCacheFormat.
int ClassOf(std::int64_t mode3Reach, const HistoryHit& h) {
  const int group = h.gap == 1 ? 0 : h.gap <= mode3Reach ? 1 : h.gap <= 641 ? 2 : h.gap <= 1281 ? 3 : 4;
  return 2 * group + (h.reg ? 1 : 0);
}

// The paid bonuses as they come: each one's gap and kind, to `onHit`;
// with `stopAfter` > 0 the play is cut after that many hits.
template <class OnHit>
struct HitHook {
  Engine* e;
  OnHit onHit;
  // Counters as they stood at the last hit, or at construction before any hit. The first gap
  // therefore runs from where the hook was made, and is a true gap only if that was at a hit.
  std::int64_t lastGames, lastBig, lastReg;
  std::int64_t stopAfter = 0, seen = 0;
  HitHook(Engine* engine, OnHit f)
      : e(engine), onHit(f), lastGames(engine->lngCfg[cfgGames]), lastBig(engine->lngCfg[cfgBigCount]),
        lastReg(engine->lngCfg[cfgRegCount]) {}
  void operator()() {
    const std::int64_t big = e->lngCfg[cfgBigCount], reg = e->lngCfg[cfgRegCount];
    // A hit is recognised purely by a paid count having moved since the last call; games without
    // one leave lastGames alone, so the gap keeps growing.
    if (big == lastBig && reg == lastReg) return;
    onHit(HistoryHit{e->lngCfg[cfgGames] - lastGames, reg != lastReg});
    lastGames = e->lngCfg[cfgGames];
    lastBig = big;
    lastReg = reg;
    // The abort flag ends the play from inside the hook; whoever set stopAfter has to clear it
    // afterwards, as PlayHits does.
    if (stopAfter > 0 && ++seen >= stopAfter) e->blnAbort = true;
  }
  // Common games pay no bonus.
  std::int64_t Quiet() const { return std::numeric_limits<std::int64_t>::max(); }
  void Pass(std::int64_t) {}
};

// Plays until `n` more hits are paid, each to `onHit`.
template <class OnHit>
void PlayHits(Engine& e, std::int64_t n, OnHit onHit) {
  // The hook outlives each batch of games, so a gap that runs over the end of a batch is still
  // measured whole.
  HitHook hook(&e, onHit);
  hook.stopAfter = n;
  while (hook.seen < n) PlayGamesFast(e, hook, GameCount::Games(1 << 20));
  // Left raised by the hook at the last hit; cleared so that the engine can be played on.
  e.blnAbort = false;
}

std::int64_t Mode3Reach(const ReleaseTables& t) { return DeepestPoint(t.lngTblM3S16.data(), kTableRowsM3); }

// The log probabilities the counts give, with their pseudo-counts.
struct HistoryOdds {
  // Indexed by class; chain holds one row per preceding class, row after row, so the entry for x
  // after c is at c · states + x.
  std::vector<double> marginal, opening, chain;
};

// Makes log probabilities that stay finite even for a class never seen, so one rare hit cannot
// rule a setting out.
HistoryOdds OddsOf(const SettingHistoryModel& h, std::size_t states) {
  HistoryOdds o;
  std::int64_t total = 0;
  for (auto n : h.marginal) total += n;
  std::vector<double> p(states);
  for (std::size_t x = 0; x < states; ++x) {
    // Half a hit is added to every class and the total grows to match, so p still sums to 1; with
    // no hits at all each of ten classes gets 0.1.
    p[x] = (static_cast<double>(h.marginal[x]) + 0.5) / (static_cast<double>(total) + 0.5 * static_cast<double>(states));
  }
  // Blends a row with the marginal as if kChainPrior further hits had followed it. For a class
  // with p = 0.1 seen 2 times in a row of 10, the result is (2 + 5) / (10 + 50) ≈ 0.117 instead of
  // 0.2; an empty row gives the marginal itself, and a row of many thousands hardly moves.
  const auto smoothed = [&](const std::int64_t* counts) {
    std::int64_t n = 0;
    for (std::size_t x = 0; x < states; ++x) n += counts[x];
    std::vector<double> out(states);
    for (std::size_t x = 0; x < states; ++x) {
      out[x] = std::log((static_cast<double>(counts[x]) + kChainPrior * p[x]) / (static_cast<double>(n) + kChainPrior));
    }
    return out;
  };
  for (auto& v : p) o.marginal.push_back(std::log(v));
  o.opening = smoothed(h.opening.data());
  for (int c = 0; c < kHistoryClasses; ++c) {
    const auto row = smoothed(h.chain.data() + static_cast<std::size_t>(c) * states);
    o.chain.insert(o.chain.end(), row.begin(), row.end());
  }
  return o;
}

}  // namespace

// Reads a list such as "300B,1R" in the order played, oldest first, since each hit is later judged
// by the one before it. An empty text or a trailing comma leaves an empty item and throws.
HitHistory ParseHistory(std::string_view text) {
  HitHistory h;
  std::size_t item = 0;
  for (;;) {
    ++item;
    const auto comma = text.find(',');
    const std::string_view part = text.substr(0, comma);
    // Always throws, so the checks below may rely on the earlier ones: part.back() is reached only
    // for a part that is not empty.
    const auto fail = [&](std::string_view what) {
      throw std::invalid_argument(fmt::format("--history の {} 番目 \"{}\": {}", item, part, what));
    };
    if (part.empty()) fail("空です");
    const char kind = part.back();
    if (kind != 'B' && kind != 'R' && kind != 'b' && kind != 'r') fail("最後は B か R（BIG・REG）です");
    const std::string_view digits = part.substr(0, part.size() - 1);
    std::int64_t gap = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), gap);
    // from_chars must consume all the digits: this turns away blanks, a plus sign, trailing
    // letters and numbers too large for 64 bits. A minus sign parses and is caught by the next
    // check.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) fail("ゲーム数が整数ではありません");
    if (gap < 1) fail("ゲーム数は 1 以上です（1G連は 1）");
    if (h.hits.size() == kHistoryLimitHits) fail(fmt::format("当たりは {} 回までです", kHistoryLimitHits));
    h.hits.push_back({gap, kind == 'R' || kind == 'r'});
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return h;
}

// An upper bound over all modes and settings, as the player's list does not tell which table was
// in use. A deepest point of 1000 gives 2 · (1000 + 40) = 2080.
std::int64_t LongestHistoryGap(const ReleaseTables& tables) {
  std::int64_t deepest = 1;
  ForEachTable(tables, [&](const std::int32_t* t, int rows) { deepest = std::max(deepest, DeepestPoint(t, rows)); });
  // A release that finds no stock pays nothing, and the next point is drawn
  // on: one such release lets a gap run to two cycles.
  return 2 * (deepest + kPlainMissWait);
}

// Reports the first gap beyond the bound, counting items from 1 as ParseHistory does; a gap equal
// to the bound passes, and so does an empty list.
std::optional<std::string> CheckHistory(const HitHistory& h, const ReleaseTables& tables) {
  const std::int64_t longest = LongestHistoryGap(tables);
  for (std::size_t i = 0; i < h.hits.size(); ++i) {
    if (h.hits[i].gap > longest) {
      return fmt::format("--history の {} 番目の {} G は、テーブルの最も深い当選点から出せる {} G を超えています"
                         "（ストック無しの解除 1 回を含めて）",
                         i + 1, h.hits[i].gap, longest);
    }
  }
  return std::nullopt;
}

// Fills the history part of m with two tasks per setting: one long run for the marginal and chain,
// and one of repeated resets for the opening. Both write to the same SettingHistoryModel but to
// different members, so they need no lock.
void SimulateHistoryModel(GuessModel& m, const Engine& loaded, std::uint32_t seed, std::int64_t sampleGames,
                          std::size_t threads, const std::function<void(double done)>& progress) {
  m.historyReach = Mode3Reach(loaded.tables);
  const std::size_t states = kHistoryClasses;
  const std::int64_t reach = m.historyReach;
  const auto seeds = CopySeeds(seed, 66);
  std::atomic<std::int64_t> played{0};
  ForEachOnThreads(
      2 * kGuessSettings, threads,
      [&](std::size_t task) {
        const auto s = task % kGuessSettings;
        SettingHistoryModel& out = m.history[s];
        Engine e;
        e.tables = loaded.tables;
        e.Initialise();
        e.lngCfg[cfgSetting] = static_cast<std::int64_t>(s);
        e.ResetMachine();
        // Entries 54 to 59 serve the long runs and 60 to 65 the openings, after the 6 of the bonus
        // simulation and the 48 of its calibration, so no stream is used twice.
        e.sgenrand(seeds[(task < kGuessSettings ? 54 : 60) + s]);
        NoYield none;
        PlayGamesFast(e, none, GameCount::Games(kGuessBurnIn));
        if (task < kGuessSettings) {
          out.marginal.assign(states, 0);
          out.chain.assign(kHistoryClasses * states, 0);
          std::optional<HistoryHit> last;
          HitHook hook(&e, [&](const HistoryHit& h) {
            out.longest = std::max(out.longest, h.gap);
            const auto x = static_cast<std::size_t>(ClassOf(reach, h));
            // The first hit has no known predecessor and a gap cut short by the start of the
            // sample, so it serves only as the predecessor of the next. Marginal and chain then
            // grow together, which ReadHistoryModel relies on when it compares their sums.
            if (last) {
              ++out.marginal[x];
              out.chain[static_cast<std::size_t>(ClassOf(reach, *last)) * states + x]++;
            }
            last = h;
          });
          // One hook spans all the steps, so gaps across a step stay whole; the steps only pace
          // the progress count. A sample that is no multiple of the step is rounded up.
          for (std::int64_t done = 0; done < sampleGames; done += kGuessBaseVisit) {
            PlayGamesFast(e, hook, GameCount::Games(kGuessBaseVisit));
            played.fetch_add(kGuessBaseVisit, std::memory_order_relaxed);
          }
        } else {
          std::vector<std::int64_t> opening(states, 0);
          for (std::int64_t k = 0; k < kOpenings; ++k) {
            e.ResetMachine();
            PlayHits(e, 1, [&](const HistoryHit& h) { ++opening[static_cast<std::size_t>(ClassOf(reach, h))]; });
            // A nominal share, not games really played: the openings together count as a quarter
            // of a long run. For 32,000,000 games that is 400 for each of 20,000 openings, hence
            // the 1.25 in the progress below.
            played.fetch_add(sampleGames / kOpenings / 4, std::memory_order_relaxed);
          }
          out.opening = std::move(opening);
        }
      },
      progress ? std::function<void()>([&] {
        progress(std::min(1.0, static_cast<double>(played.load(std::memory_order_relaxed)) /
                                   (1.25 * static_cast<double>(sampleGames * kGuessSettings))));
      })
               : std::function<void()>());
}

// Settings are written from 1 and chain rows from 0, in exactly the order ReadHistoryModel
// expects; change the two together.
std::string HistoryModelText(const GuessModel& m) {
  std::string t = fmt::format("history-reach {}\n", m.historyReach);
  for (int s = 0; s < kGuessSettings; ++s) {
    const SettingHistoryModel& h = m.history[static_cast<std::size_t>(s)];
    t += fmt::format("history {} {} {}\n", s + 1, h.longest, fmt::join(h.marginal, " "));
    t += fmt::format("opening {} {}\n", s + 1, fmt::join(h.opening, " "));
    const std::size_t states = h.marginal.size();
    for (std::size_t c = 0; c < kHistoryClasses; ++c) {
      t += fmt::format("chain {} {}", s + 1, c);
      for (std::size_t x = 0; x < states; ++x) t += fmt::format(" {}", h.chain[c * states + x]);
      t += "\n";
    }
  }
  return t;
}

// Takes the text word by word, so line breaks carry no meaning. On failure m may be partly
// overwritten and must not be used.
bool ReadHistoryModel(std::istream& in, GuessModel& m, std::string* why) {
  const auto fail = [why](std::string reason) {
    if (why) *why = std::move(reason);
    return false;
  };
  const auto word = [&](std::string_view expect) {
    std::string w;
    return in >> w && w == expect;
  };
  const auto number = [&](std::int64_t& v) {
    std::string w;
    if (!(in >> w)) return false;
    const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
    return ec == std::errc() && end == w.data() + w.size();
  };
  const auto damaged = [&] { return fail("壊れています（当たり履歴の値が読めません）"); };
  const auto range = [&](std::string what) { return fail("値が範囲外です（当たり履歴の" + what + "）"); };
  if (!(word("history-reach") && number(m.historyReach))) return damaged();
  if (m.historyReach < 1 || m.historyReach > kMaxReleasePoint) return range("モード3の深さ");
  const std::size_t states = kHistoryClasses;
  for (int s = 0; s < kGuessSettings; ++s) {
    SettingHistoryModel& h = m.history[static_cast<std::size_t>(s)];
    std::int64_t n = 0, c = 0;
    const auto counts = [&](std::vector<std::int64_t>& v, std::size_t size) {
      v.assign(size, 0);
      for (auto& x : v) {
        if (!number(x)) return false;
      }
      return true;
    };
    if (!(word("history") && number(n) && n == s + 1 && number(h.longest) && counts(h.marginal, states))) return damaged();
    if (!(word("opening") && number(n) && n == s + 1 && counts(h.opening, states))) return damaged();
    h.chain.assign(kHistoryClasses * states, 0);
    for (std::size_t k = 0; k < kHistoryClasses; ++k) {
      if (!(word("chain") && number(n) && n == s + 1 && number(c) && c == static_cast<std::int64_t>(k))) return damaged();
      for (std::size_t x = 0; x < states; ++x) {
        if (!number(h.chain[k * states + x])) return damaged();
      }
    }
    // Counts of hits: none negative, the chain's hits those of the marginal,
    // each hit's gap at most the longest.
    const auto negative = [](const std::vector<std::int64_t>& v) {
      return std::any_of(v.begin(), v.end(), [](std::int64_t x) { return x < 0; });
    };
    if (negative(h.marginal) || negative(h.opening) || negative(h.chain)) return range(fmt::format("設定{}の回数", s + 1));
    // Every tallied hit was entered once in the marginal and once in the chain under its
    // predecessor, so each chain column must add up to its marginal.
    for (std::size_t x = 0; x < states; ++x) {
      std::int64_t sum = 0;
      for (std::size_t k = 0; k < kHistoryClasses; ++k) sum += h.chain[k * states + x];
      if (sum != h.marginal[x]) return range(fmt::format("設定{}の連鎖の合計", s + 1));
    }
    if (h.longest < 1) return range(fmt::format("設定{}の最長", s + 1));
  }
  return true;
}

// Log ratio per setting = counts + kHistoryTemper · (hits in sequence − counts over the listed
// span). The observation must satisfy what Guess requires, and m must hold the history figures.
HistoryGuessResult GuessWithHistory(const GuessModel& m, const GuessObservation& o, const HitHistory& h,
                                    const std::array<double, kGuessSettings>& prior) {
  HistoryGuessResult r;
  r.counts = Guess(m, o, prior);
  const std::size_t states = kHistoryClasses;
  const std::int64_t reach = m.historyReach;
  std::int64_t span = 0, bigs = 0;
  for (const auto& hit : h.hits) {
    span += hit.gap;
    bigs += hit.reg ? 0 : 1;
  }
  // Only kinds the observation counted are taken back; one not given added nothing to r.counts, so
  // there is nothing to remove. For "300B,1B,120R" the span is 421 games with 2 BIG and 1 REG.
  const std::optional<std::int64_t> big = o.big ? std::optional(bigs) : std::nullopt;
  const std::optional<std::int64_t> reg =
      o.reg ? std::optional(static_cast<std::int64_t>(h.hits.size()) - bigs) : std::nullopt;
  std::array<std::vector<double>, kGuessSettings> ll;
  std::array<double, kGuessSettings> spanLl{};
  for (int s = 0; s < kGuessSettings; ++s) {
    const auto su = static_cast<std::size_t>(s);
    const HistoryOdds odds = OddsOf(m.history[su], states);
    for (std::size_t i = 0; i < h.hits.size(); ++i) {
      const auto x = static_cast<std::size_t>(ClassOf(reach, h.hits[i]));
      if (i == 0) {
        // Without a predecessor in the list, the first hit is judged as one after a reset or,
        // failing that, as an average hit.
        ll[su].push_back(h.sinceOpening ? odds.opening[x] : odds.marginal[x]);
      } else {
        ll[su].push_back(odds.chain[static_cast<std::size_t>(ClassOf(reach, h.hits[i - 1])) * states + x]);
      }
    }
    spanLl[su] = BonusLogLikelihood(m, s, static_cast<double>(span), big, reg);
  }
  double best = -std::numeric_limits<double>::infinity();
  for (int s = 0; s < kGuessSettings; ++s) {
    const auto su = static_cast<std::size_t>(s);
    double sum = r.counts.logRatio[su];
    for (std::size_t i = 0; i < h.hits.size(); ++i) {
      r.hitLogRatio[su].push_back(kHistoryTemper * (ll[su][i] - ll[0][i]));
      sum += r.hitLogRatio[su].back();
    }
    // Negative because the listed bonuses are already in r.counts: the sequence replaces part of
    // that evidence rather than counting the same hits twice.
    r.spanLogRatio[su] = -kHistoryTemper * (spanLl[su] - spanLl[0]);
    sum += r.spanLogRatio[su];
    r.logRatio[su] = sum;
    // A setting the prior excludes must not set the reference PosteriorOf works from.
    if (prior[su] > 0) best = std::max(best, sum);
    if (s == 0) continue;
    HistoryGuessResult::Strongest top;
    top.logRatio = 0;
    const auto consider = [&](double v, auto set) {
      // A strict comparison keeps the earlier of two equal terms, and the small threshold keeps
      // rounding residue from being named as a reason. Clearing top first leaves only one of term,
      // hit and span set.
      if (std::abs(v) > std::abs(top.logRatio) && std::abs(v) > 1e-12) {
        top = {};
        top.logRatio = v;
        set(top);
      }
    };
    for (int k = 0; k < kGuessTerms; ++k) {
      consider(r.counts.termLogRatio[su][static_cast<std::size_t>(k)],
               [k](auto& t) { t.term = static_cast<GuessTerm>(k); });
    }
    for (std::size_t i = 0; i < h.hits.size(); ++i) {
      consider(r.hitLogRatio[su][i], [i](auto& t) { t.hit = static_cast<int>(i); });
    }
    consider(r.spanLogRatio[su], [](auto& t) { t.span = true; });
    if (std::abs(top.logRatio) > 0) r.strongest[su] = top;
  }
  r.posterior = PosteriorOf(prior, r.logRatio, best);
  return r;
}

// Plays visits of a fixed number of hits and guesses each both ways, so the two tables differ only
// by the use of the history. Needs at least one visit, as the mean divides by their number.
HistoryCalibration CalibrateHistory(const GuessModel& m, const Engine& loaded, std::int64_t visits, int hits,
                                    std::uint32_t seed, std::size_t threads,
                                    const std::function<void(double done)>& progress) {
  VisitGuesses counts(kGuessSettings), both(kGuessSettings);
  // Sized before the threads start: each visit then writes only its own cell and nothing is
  // reallocated.
  for (auto& p : counts) p.resize(static_cast<std::size_t>(visits));
  for (auto& p : both) p.resize(static_cast<std::size_t>(visits));
  std::array<double, kGuessSettings> uniform;
  uniform.fill(1.0 / kGuessSettings);
  std::atomic<std::int64_t> spanned{0};
  // The visit starts just after a hit, as a list read at a hit does.
  const auto anchor = [](Engine& e) { PlayHits(e, 1, [](const HistoryHit&) {}); };
  // Seeds from 66 on follow those SimulateHistoryModel uses, so the model is not tested on the
  // streams it was made from. Each visit ends at a hit, so within a run the next one starts at a
  // hit too, and the anchor is needed only once.
  DrawVisits(loaded, visits, seed, 66, threads, progress, anchor, [&](Engine& e, int s, std::size_t at) {
    const Record before = e.lngCfg;
    HitHistory h;
    PlayHits(e, hits, [&](const HistoryHit& hit) { h.hits.push_back(hit); });
    const GuessObservation o = ObservedBetween(before, e.lngCfg);
    const HistoryGuessResult g = GuessWithHistory(m, o, h, uniform);
    counts[static_cast<std::size_t>(s)][at] = g.counts.posterior;
    both[static_cast<std::size_t>(s)][at] = g.posterior;
    spanned.fetch_add(o.games, std::memory_order_relaxed);
  });
  HistoryCalibration c;
  c.meanGames = static_cast<double>(spanned.load()) / static_cast<double>(visits * kGuessSettings);
  // Visits differ in length here, so the tables carry the rounded mean.
  const auto games = static_cast<std::int64_t>(std::llround(c.meanGames));
  c.countsOnly = SummariseCalibration(counts, visits, games, seed);
  c.withHistory = SummariseCalibration(both, visits, games, seed);
  return c;
}

}  // namespace varnok
