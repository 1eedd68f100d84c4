// The game loops: PlayGames (logging), PlayGamesFast and FastForwardGames are
// one algorithm, instantiated three ways, so they can never drift apart.
#pragma once

#include <algorithm>
#include <bit>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "machine/bonus/big.h"
#include "machine/bonus/reg.h"
#include "machine/common_games.h"
#include "machine/engine.h"
#include "machine/fixed_numbers.h"
#include "machine/odds.h"
#include "machine/release_point.h"
#include "state/logtext.h"

namespace varnok {

// What a game loop is asked to play: a number of games, or until the next
// release (at most 2000 games).
struct GameCount {
  std::int64_t games = 0;
  bool untilRelease = false;

  static constexpr GameCount Games(std::int64_t n) { return GameCount{n, false}; }
  static constexpr GameCount UntilRelease() { return GameCount{kUntilReleaseLimit, true}; }
};

// A yield hook that does nothing (headless runs, tests).
struct NoYield {
  void operator()() {}
  std::int64_t Quiet() const { return std::numeric_limits<std::int64_t>::max(); }
  void Pass(std::int64_t) {}
};

// A hook that can tell how many games may pass before a call to it does
// anything (Quiet), and be told that they passed (Pass). With it, and a draw
// source that shows its block of outputs, the loops play runs of common
// games in one step; with any other hook or source, game by game.
template <class Hook>
concept QuietHook = requires(Hook& h, const Hook& c, std::int64_t n) {
  { c.Quiet() } -> std::convertible_to<std::int64_t>;
  h.Pass(n);
};

enum class Play {
  Logging,  // PlayGames: every state change, and the log text
  Fast,     // PlayGamesFast: the same state changes and draws, no text
  Forward,  // FastForwardGames: release machinery only, no coins or bonuses
};

namespace detail {

// 1 when a < b, else 0, as arithmetic (the sign of a - b): the outcomes it
// counts are random, and a compiler left with a comparison may branch on it.
// Both values lie far inside the 64-bit range.
inline std::int64_t Below(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b)) >> 63);
}

// A draw that only some outcomes make; its value means nothing when not
// taken. A source that can look ahead reads it before the outcome is known
// and takes it without a branch; any other source draws only when taken.
template <class Src>
std::uint32_t DrawIf(Src& src, std::int64_t taken, std::uint32_t n) {
  if constexpr (requires { src.PeekInt(n); src.Take(taken); }) {
    const std::uint32_t v = src.PeekInt(n);
    src.Take(static_cast<std::uint32_t>(taken));
    return v;
  } else {
    return taken ? src.DrawInt(n) : n;
  }
}

// The smallest output w with (w * n) >> 32 >= b: DrawInt(n) < b exactly when
// the output is below it.
constexpr std::uint64_t FirstOutputAt(std::uint64_t b, std::uint64_t n) { return ((b << 32) + n - 1) / n; }

// With Money the loop also keeps the engine's money figures (Engine::money);
// without it the code is the same as if they did not exist.
template <Play V, class Src, bool Money = false>
class GameLoop {
 public:
  static constexpr bool kLog = V == Play::Logging;
  static constexpr bool kForward = V == Play::Forward;
  static constexpr bool kMoney = Money && !kForward;
  static constexpr bool kBlocks = BlockSource<Src>;

  // `classes`: the classes kept from an earlier call on the same generator,
  // or none.
  GameLoop(Engine& e, Src& src, BlockClasses* classes = nullptr)
      : e_(e), cfg_(e.lngCfg), src_(src), classes_(classes ? *classes : own_.emplace()) {
    // Boundaries of the role lottery, as running sums of the weights.
    bCherry_ = kCherryWeight;
    bMatsu_ = bCherry_ + kMatsuWeight;
    bBig_ = bMatsu_ + e.lngBigWeight;
    bReg_ = bBig_ + e.lngRegWeight;
    bFullMiss_ = bReg_ + e.lngFullMissWeight;
    bTawara_ = bFullMiss_ + kTawaraWeight;
    bReplay_ = bTawara_ + kReplayWeight;
    if constexpr (kBlocks) {
      // The classes take the role ranges in order, as the game by game draw does.
      blocksOk_ = 0 <= bCherry_ && bCherry_ <= bMatsu_ && bMatsu_ <= bBig_ && bBig_ <= bReg_ && bReg_ <= bFullMiss_ &&
                  bFullMiss_ <= bTawara_ && bTawara_ <= bReplay_ && bReplay_ < kLotteryRange;
      if (blocksOk_) {
        const auto at = [](std::int64_t b) {
          return static_cast<std::uint32_t>(FirstOutputAt(static_cast<std::uint64_t>(b), kLotteryRange));
        };
        const std::int64_t ends[] = {bCherry_, bMatsu_, bBig_, bReg_, bFullMiss_};
        for (int k = 0; k <= kFullMissEvent; ++k) rules_.eventEnds[k] = at(ends[k]);
        std::uint32_t ownMax = 0;
        for (int k = 0; k < 4; ++k) {
          rules_.ownWins[k] = static_cast<std::uint32_t>(FirstOutputAt(kForcedWins[k], kForcedRange));
          ownMax = std::max(ownMax, rules_.ownWins[k]);
        }
        rules_.ownWins[kReplayEvent] = static_cast<std::uint32_t>(FirstOutputAt(kSpecialWins, kSpecialRange));
        ownMax = std::max(ownMax, rules_.ownWins[kReplayEvent]);
        // The classes compare role draws, the outputs' top halves; an own
        // draw may win when its top half is below that of the highest win.
        const auto role = [](std::int64_t b) { return static_cast<std::uint32_t>(b); };
        rules_.limits = {role(bReg_),     role(bFullMiss_), role(bTawara_), role(bReplay_), (ownMax + 0xffffu) >> 16,
                         {role(bCherry_), role(bMatsu_), role(bBig_)}};
        scan_ = CommonScanFor(!kForward, true);
      }
    }
  }

  // Inlined into its caller so the loop's fields can live in registers.
  template <class Hook>
  [[gnu::always_inline]] inline std::int64_t Run(Hook& hook, GameCount count) {
    const bool until = count.untilRelease;
    e_.blnReleased = false;
    // A negative count (only from a damaged record) plays nothing.
    e_.lngGamesLeft = until ? kUntilReleaseLimit : (count.games > 0 ? count.games : 0);
    if (cfg_[cfgRtChosen] == 0) {
      cfg_[cfgRtChosen] = 1;
      SelectReleasePoint(e_, src_);
      if constexpr (kLog) AppendText(e_.strTextBuff, ">リセット モード1(RT", cfg_[cfgRt], ")\r\n");
    }
    for (;;) {
      if (until && e_.blnReleased) break;
      if constexpr (!kForward) {
        if (e_.blnAbort) break;
      }
      if (e_.lngGamesLeft == 0) break;
      if constexpr (kBlocks && QuietHook<Hook>) {
        const std::int64_t most = CommonGameLimit(hook);
        if (most > 0) {
          const std::int64_t n = CommonGames(most);
          e_.lngGamesLeft -= n;
          hook.Pass(n);
          // Stopped short: the next game needs the whole machinery.
          if (n == most) continue;
        }
      }
      OneGame();
      --e_.lngGamesLeft;
      if constexpr (!kForward) hook();
    }
    return (until && e_.blnReleased) ? 0 : e_.lngGamesLeft;
  }

 private:
  // The common outcomes (bet, count-downs, 俵, リプレイ, plain miss) update
  // their counters without branches: they are random, and a mispredicted
  // branch costs more than the rest of the game. Out of line where the
  // common-game step plays most games: the loop stays small, and every
  // program that links the loop gets the same code for it (the window's fast
  // run is held to the tool's).
  [[gnu::noinline]] void OneGame() {
    if constexpr (!kForward) {
      ++cfg_[cfgGames];
      const std::int64_t bet = blnReplay_ ? 0 : kBet;
      blnReplay_ = false;
      cfg_[cfgCoinsIn] += bet;
      cfg_[cfgCoinDiff] -= bet;
      if constexpr (kMoney) e_.money.Bet(cfg_[cfgCoinDiff]);
    }
    e_.lngSpecialLeft -= e_.lngSpecialLeft != 0 ? 1 : 0;
    cfg_[cfgRt] -= cfg_[cfgRt] != 0 ? 1 : 0;
    if (e_.lngRepeatPending != 0) {
      // The fast-forward leaves pending repeats for the next real game loop.
      if constexpr (!kForward) RepeatBigGame();
      return;
    }
    if constexpr (!kForward) e_.lngRepeatCount = 0;

    const std::int64_t x = src_.DrawInt(kLotteryRange);
    if (x < bFullMiss_) {
      RareRole(x);
      return;
    }
    const std::int64_t tawara = Below(x, bTawara_);
    const std::int64_t replay = Below(x, bReplay_) - tawara;
    if constexpr (!kForward) {
      cfg_[cfgTawaraCount] += tawara;
      cfg_[cfgCoinsOut] += kTawaraPays * tawara;
      cfg_[cfgCoinDiff] += kTawaraPays * tawara;
      blnReplay_ = replay != 0;
      cfg_[cfgReplayCount] += replay;
    }
    SpecialControlDraw(replay);
    if ((x >= bReplay_) & (cfg_[cfgRt] == 0)) Release();
  }

  // チェリー, 松, internal BIG, internal REG and 完全ハズレ: x < bFullMiss_.
  void RareRole(std::int64_t x) {
    if (x < bCherry_) {
      if constexpr (!kForward) {
        ++cfg_[cfgCherryCount];
        cfg_[cfgCoinsOut] += kCherryPays;
        cfg_[cfgCoinDiff] += kCherryPays;
      }
      ForcedRelease<ForcedEvent::Cherry>();
      if constexpr (!kForward) {
        if (e_.blnHyena && e_.lngGamesLeft < kHyenaGamesAfterCherry) e_.lngGamesLeft = kHyenaGamesAfterCherry;
      }
    } else if (x < bMatsu_) {
      if constexpr (!kForward) {
        ++cfg_[cfgMatsuCount];
        cfg_[cfgCoinsOut] += kMatsuPays;
        cfg_[cfgCoinDiff] += kMatsuPays;
      }
      ForcedRelease<ForcedEvent::Matsu>();
    } else if (x < bBig_) {
      if constexpr (!kForward) {
        if (cfg_[cfgBigStock] < kMaxStock) ++cfg_[cfgBigStock];
        ++cfg_[cfgBigWon];
      }
      ForcedRelease<ForcedEvent::Big>();
    } else if (x < bReg_) {
      if constexpr (!kForward) {
        if (cfg_[cfgRegStock] < kMaxStock) ++cfg_[cfgRegStock];
        ++cfg_[cfgRegWon];
      }
      ForcedRelease<ForcedEvent::Reg>();
    } else {
      if constexpr (!kForward) ++cfg_[cfgFullMissCount];
      ForcedRelease<ForcedEvent::FullMiss>();
    }
  }

  template <ForcedEvent E>
  void ForcedRelease() {
    std::uint32_t y = 0;
    if constexpr (E != ForcedEvent::FullMiss) {
      y = src_.DrawInt(kForcedRange);
      if (y >= kForcedWins[static_cast<int>(E)]) return;
    }
    if constexpr (!kForward) {
      if constexpr (E == ForcedEvent::Cherry) ++cfg_[cfgCherryRelease];
      if constexpr (E == ForcedEvent::Matsu) ++cfg_[cfgMatsuRelease];
      if constexpr (E == ForcedEvent::Big) ++cfg_[cfgBigRelease];
      if constexpr (E == ForcedEvent::Reg) ++cfg_[cfgRegRelease];
    }
    if constexpr (E == ForcedEvent::Matsu) cfg_[cfgNextMode3] = 1;
    if (cfg_[cfgRt] > kForcedRtAbove) {
      constexpr std::int64_t rt = kForcedRt[static_cast<int>(E)];
      if constexpr (E == ForcedEvent::Cherry) cfg_[cfgRt] = static_cast<std::int64_t>(src_.DrawInt(kCherryRtRange)) + rt;
      if constexpr (E != ForcedEvent::Cherry) cfg_[cfgRt] = rt;
    }
    const bool special = e_.lngSpecialLeft != 0;
    if (special) {
      cfg_[cfgNextMode3] = 1;
      e_.lngSpecialLeft = kSpecialHeld;
      if constexpr (!kForward) {
        if constexpr (E == ForcedEvent::Cherry) ++cfg_[cfgCherryReleaseSc];
        if constexpr (E == ForcedEvent::Big) ++cfg_[cfgBigReleaseSc];
        if constexpr (E == ForcedEvent::Reg) ++cfg_[cfgRegReleaseSc];
        if constexpr (E == ForcedEvent::FullMiss) ++cfg_[cfgFullMissReleaseSc];
      }
      if constexpr (kLog) WritePendingSpecialLine();
    }
    if constexpr (kLog) {
      std::string_view label;
      if constexpr (E == ForcedEvent::Cherry) {
        label = y < kSingleCherryBelow ? "G     <単チェ強制解除(RT"
                                       : (y < kDoubleCherryBelow ? "G     <2チェ強制解除(RT" : "G     <3チェ強制解除(RT");
      }
      if constexpr (E == ForcedEvent::Matsu) label = "G     <松強制解除(RT";
      if constexpr (E == ForcedEvent::Big) label = "G     <内部BIG強制解除(RT";
      if constexpr (E == ForcedEvent::Reg) label = "G     <内部REG強制解除(RT";
      if constexpr (E == ForcedEvent::FullMiss) label = "G     <完全ハズレ強制解除(RT";
      const bool mode3 = special || E == ForcedEvent::Matsu;
      AppendText(e_.strTextBuff, cfg_[cfgGames], label, cfg_[cfgRt],
                 mode3 ? ")次回モード3確定>\r\n" : ")>\r\n");
    }
  }

  // The special-control draw, made only after a replay.
  void SpecialControlDraw(std::int64_t replay) {
    const std::uint32_t y = DrawIf(src_, replay, kSpecialRange);
    if ((replay & Below(y, kSpecialWins)) == 0) return;
    if constexpr (!kForward) ++cfg_[cfgSpecialCount];
    if (e_.lngSpecialLeft != 0) return;
    const std::int64_t length = SpecialLength(y);
    e_.lngSpecialLeft = length;
    if constexpr (kLog) {
      e_.lngSpecialLength = length;
      e_.lngSpecialStart = cfg_[cfgGames];
      blnSpecialLogPending_ = true;
    }
  }

  void WritePendingSpecialLine() {
    if (!blnSpecialLogPending_) return;
    AppendText(e_.strTextBuff, e_.lngSpecialStart, "G     {特殊制御", e_.lngSpecialLength, "G}\r\n");
    blnSpecialLogPending_ = false;
  }

  // A plain miss at RT 0.
  void Release() {
    if (e_.lngSpecialLeft != 0) {
      e_.lngSpecialLeft = 0;
      if (cfg_[cfgNextMode3] == 0) {
        ++cfg_[cfgScRelease];
        if constexpr (kLog) WritePendingSpecialLine();
      }
      cfg_[cfgNextMode3] = 1;
    }
    if constexpr (kForward) {
      // The fast-forward pays no bonus: the next cycle starts at once.
      EndOfChain();
      e_.blnReleased = true;
      return;
    } else {
      if constexpr (kMoney) e_.money.Released(cfg_[cfgGames]);
      const std::uint32_t r = src_.DrawInt(kBigShareRange);
      if (r < static_cast<std::uint32_t>(BigShareThreshold(cfg_[cfgMode], cfg_[cfgSetting]))) {
        PlayBigT<kLog, kMoney>(e_, src_);
      } else {
        PlayRegT<kLog, kMoney>(e_, src_);
      }
      if (e_.lngRepeatPending == 0) EndOfChain();
      e_.blnReleased = true;
      if (e_.blnHyena) e_.lngGamesLeft = kHyenaGamesAfterRelease;
    }
  }

  void RepeatBigGame() {
    ++e_.lngRepeatCount;
    --e_.lngRepeatPending;
    PlayBigT<kLog, kMoney>(e_, src_);
    if (e_.lngRepeatCount > 2 && e_.lngRepeatPending != 0) e_.lngRepeatPending = 1;
    if (e_.lngRepeatPending == 0) EndOfChain();
  }

  void EndOfChain() {
    if (cfg_[cfgNextMode3] == 1) {
      cfg_[cfgNextMode3] = 0;
      cfg_[cfgMode] = 2;
      SelectReleasePoint(e_, src_);
      if constexpr (kLog) AppendText(e_.strTextBuff, "モード3(RT", cfg_[cfgRt], ")\r\n");
    } else {
      ChooseNextMode(e_, src_);
      SelectReleasePoint(e_, src_);
      if constexpr (kLog) {
        AppendText(e_.strTextBuff, "モード", e_.lngPrevMode + 1, "→モード", cfg_[cfgMode] + 1, "(RT",
                   cfg_[cfgRt], ")\r\n");
      }
    }
  }

  // How many of the next games the common-game step may play: none while a
  // repeat chain is pending or RT is 0 (any plain miss releases), fewer than
  // RT (the game at which RT reaches 0 may release), none past the hook's
  // next real call (where an abort can arrive), and in a hyena run none of
  // the last three games (where a cherry lengthens the simulation).
  template <class Hook>
  std::int64_t CommonGameLimit(const Hook& hook) const {
    if (!blocksOk_ || e_.lngRepeatPending != 0) return 0;
    const std::int64_t rt = cfg_[cfgRt];
    if (rt == 0) return 0;
    std::int64_t most = std::min<std::int64_t>(e_.lngGamesLeft, hook.Quiet());
    if (rt > 0) most = std::min(most, rt - 1);
    if constexpr (!kForward) {
      if (e_.blnHyena) most = std::min(most, e_.lngGamesLeft - 3);
    }
    return most;
  }

  // Plays at most `most` games, stopping before the first one that changes
  // more than counters, RT and special control: a 俵, a plain miss (which
  // cannot release here), and a rare role or replay whose forced-release or
  // special-control draw loses are accounted at once. Returns the games
  // played; their draws are taken from the stream.
  std::int64_t CommonGames(std::int64_t most) {
    std::int64_t played = 0;
    for (;;) {
      const std::int64_t games = CommonGamesInBlock(most - played);
      played += games;
      // A run that reaches the block's end goes on in the next block.
      if (!blockEnd_ || games == 0 || played >= most) return played;
    }
  }

  std::int64_t CommonGamesInBlock(std::int64_t most) {
    Mt19937& gen = src_.Words();
    const std::uint32_t* words = gen.Block();
    if (gen.Blocks() != classes_.block || !(classes_.limits == rules_.limits)) {
      classes_.block = gen.Blocks();
      classes_.limits = rules_.limits;
      classes_.sorted = 0;
    }
    const CommonRun run = scan_(words, gen.Position(), most, rules_, classes_, e_.lngSpecialLeft);
    blockEnd_ = run.blockEnd;
    const std::int64_t games = run.games;
    if (games == 0) return 0;
    if constexpr (kMoney) {
      // Each game lowers 差枚 by at most its bet: only a run that could
      // reach below the lowest point so far is walked again game by game.
      if (cfg_[cfgCoinDiff] - kBet * games < e_.money.diffLow) LowestInRun(words + gen.Position(), games);
    }
    gen.Skip(run.outputs);

    e_.lngSpecialLeft = run.special;
    if (cfg_[cfgRt] != 0) cfg_[cfgRt] -= games;
    if constexpr (kLog) {
      // The latest special control started here is the one a later line names.
      if (run.specialStarted != 0) {
        e_.lngSpecialLength = run.specialLength;
        e_.lngSpecialStart = cfg_[cfgGames] + run.specialStarted;
        blnSpecialLogPending_ = true;
      }
    }
    if constexpr (!kForward) {
      const std::int64_t cherries = run.events[0], matsus = run.events[1], bigs = run.events[2],
                         regs = run.events[3], replays = run.events[kReplayEvent];
      // A game is free when the game before it, in this call, was a replay.
      const std::int64_t free = (blnReplay_ ? 1 : 0) + replays - (run.lastReplay ? 1 : 0);
      const std::int64_t bets = kBet * (games - free);
      const std::int64_t paid = kTawaraPays * run.tawaras + kCherryPays * cherries + kMatsuPays * matsus;
      cfg_[cfgGames] += games;
      cfg_[cfgCoinsIn] += bets;
      cfg_[cfgCoinsOut] += paid;
      cfg_[cfgCoinDiff] += paid - bets;
      cfg_[cfgTawaraCount] += run.tawaras;
      cfg_[cfgReplayCount] += replays;
      cfg_[cfgCherryCount] += cherries;
      cfg_[cfgMatsuCount] += matsus;
      cfg_[cfgBigWon] += bigs;
      cfg_[cfgRegWon] += regs;
      cfg_[cfgSpecialCount] += run.specialWins;
      cfg_[cfgBigStock] += StockGrowth(cfg_[cfgBigStock], bigs);
      cfg_[cfgRegStock] += StockGrowth(cfg_[cfgRegStock], regs);
      blnReplay_ = run.lastReplay;
      e_.lngRepeatCount = 0;
    }
    return games;
  }

  // What `won` internal wins add to a stock: a full stock stays full, one
  // above it (a damaged record) stays as it is. By minimum and maximum, not
  // branches: whether it fills is random.
  static std::int64_t StockGrowth(std::int64_t stock, std::int64_t won) {
    return std::min(won, std::max<std::int64_t>(kMaxStock - stock, 0));
  }

  // The lowest 差枚 after a bet in a run of common games from `w` on, as
  // OneGame would play them: a rare role (its own draw lost) or a replay
  // takes two outputs, and a replay's next game is free.
  void LowestInRun(const std::uint32_t* w, std::int64_t games) {
    std::int64_t diff = cfg_[cfgCoinDiff];
    std::int64_t low = e_.money.diffLow;
    bool free = blnReplay_;
    for (std::int64_t g = 0; g < games; ++g) {
      diff -= free ? 0 : kBet;
      low = std::min(low, diff);
      const std::int64_t x = static_cast<std::int64_t>(*w >> 16);
      free = false;
      if (x < bFullMiss_) {
        diff += x < bCherry_ ? kCherryPays : (x < bMatsu_ ? kMatsuPays : 0);
        w += 2;
      } else if (x < bTawara_) {
        diff += kTawaraPays;
        ++w;
      } else if (x < bReplay_) {
        free = true;
        w += 2;
      } else {
        ++w;
      }
    }
    e_.money.diffLow = low;
  }

  Engine& e_;
  Record& cfg_;
  Src& src_;
  bool blnReplay_ = false;
  bool blnSpecialLogPending_ = false;
  std::int64_t bCherry_, bMatsu_, bBig_, bReg_, bFullMiss_, bTawara_, bReplay_;

  // The common-game step's rules and its view of the block ahead.
  bool blocksOk_ = false;
  EventRules rules_{};
  CommonScan scan_ = nullptr;  // the scan for this play kind, picked with the rules
  // Made only when the caller keeps none: the fast-forward's many short
  // calls would otherwise clear a block's worth of classes each.
  std::optional<BlockClasses> own_;
  BlockClasses& classes_;
  bool blockEnd_ = false;
};

}  // namespace detail

// Plays games with log text; the result is the games not played.
template <class Src, class Hook>
std::int64_t PlayGames(Engine& e, Src& src, Hook& hook, GameCount count) {
  return detail::GameLoop<Play::Logging, Src>(e, src).Run(hook, count);
}

// The same games without any text.
template <class Src, class Hook>
std::int64_t PlayGamesFast(Engine& e, Src& src, Hook& hook, GameCount count) {
  return detail::GameLoop<Play::Fast, Src>(e, src).Run(hook, count);
}

// The same games, logging or not, keeping the money figures (Engine::money)
// besides: the same draws and state changes as PlayGames and PlayGamesFast.
template <class Src, class Hook>
std::int64_t PlayGamesCounted(Engine& e, Src& src, Hook& hook, GameCount count, bool log) {
  return log ? detail::GameLoop<Play::Logging, Src, true>(e, src).Run(hook, count)
             : detail::GameLoop<Play::Fast, Src, true>(e, src).Run(hook, count);
}

// Brings the machine forward silently: no coins, bonuses, counters or yield.
// Successive calls on one generator may keep the classes of its block in
// `classes`, so that a call does not sort again what the last one sorted.
template <class Src>
std::int64_t FastForwardGames(Engine& e, Src& src, GameCount count, BlockClasses* classes = nullptr) {
  NoYield none;
  return detail::GameLoop<Play::Forward, Src>(e, src, classes).Run(none, count);
}

// The same, on the engine's own stream.
template <class Hook>
std::int64_t PlayGames(Engine& e, Hook& hook, GameCount count) { return PlayGames(e, e.draws, hook, count); }
template <class Hook>
std::int64_t PlayGamesFast(Engine& e, Hook& hook, GameCount count) { return PlayGamesFast(e, e.draws, hook, count); }
template <class Hook>
std::int64_t PlayGamesCounted(Engine& e, Hook& hook, GameCount count, bool log) {
  return PlayGamesCounted(e, e.draws, hook, count, log);
}
inline std::int64_t FastForwardGames(Engine& e, GameCount count, BlockClasses* classes = nullptr) {
  return FastForwardGames(e, e.draws, count, classes);
}

}  // namespace varnok
