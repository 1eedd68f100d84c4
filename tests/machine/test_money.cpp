// The money figures the counting loops keep beside the record: the lowest
// 差枚 after a bet (the coins a player buys) and the bonus games.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "machine/bonus/big.h"
#include "machine/bonus/reg.h"
#include "machine/gameloop.h"
#include "machine_fixture.h"

using namespace varnok;
using varnok::testing::FixtureEngine;
using varnok::testing::kPlainMiss;
using varnok::testing::kReplay;
using varnok::testing::kTawara;
using varnok::testing::ScriptedDraws;

namespace {

// ---------------------------------------------------------------- by hand

// A replay, the free game after it, a 俵 and the releasing plain miss with
// a plain BIG: 差枚 −3, −3, −6 after the 俵's bet (+4 after its pay), +1,
// then +711. The deepest point is −6: 6 coins bought; 4 games and the BIG's
// 27 small-role games and 3 × 9 JAC games.
void ScriptReleaseAfterFourGames(ScriptedDraws& s) {
  s.Then(65536, kReplay).Then(640, 639).Then(65536, kPlainMiss).Then(65536, kTawara).Then(65536, kPlainMiss);
  s.Then(128, 0).PlainBig().Then(128, 10).Then(4096, 224).Then(32, 31);
}

TEST(MoneyByHand, FourGamesAndABigBuySixCoinsIn58Games) {
  for (const bool log : {true, false}) {
    Engine e = FixtureEngine();
    e.lngCfg[cfgRt] = 4;
    e.lngCfg[cfgBigStock] = 1;
    e.money.Restart(0);
    ScriptedDraws src;
    ScriptReleaseAfterFourGames(src);
    NoYield hook;
    EXPECT_EQ(PlayGamesCounted(e, src, hook, GameCount::Games(4), log), 0);
    EXPECT_EQ(e.lngCfg[cfgCoinDiff], 712) << (log ? "logging" : "fast");
    EXPECT_EQ(-e.money.diffLow, 6) << (log ? "logging" : "fast");
    EXPECT_EQ(e.lngCfg[cfgGames] + e.money.bonusGames, 58) << (log ? "logging" : "fast");
    EXPECT_EQ(e.money.releaseGame, 4) << "the release came on the fourth game";
  }
}

TEST(MoneyByHand, TheUncountedLoopsLeaveTheFiguresAlone) {
  Engine e = FixtureEngine();
  e.lngCfg[cfgRt] = 4;
  e.lngCfg[cfgBigStock] = 1;
  e.money = MoneyTrack{5, 7};
  ScriptedDraws src;
  ScriptReleaseAfterFourGames(src);
  NoYield hook;
  PlayGamesFast(e, src, hook, GameCount::Games(4));
  EXPECT_EQ(e.lngCfg[cfgCoinDiff], 712);
  EXPECT_EQ(e.money.diffLow, 5);
  EXPECT_EQ(e.money.bonusGames, 7);
}

struct BonusMoneyCase {
  const char* name;
  bool big;
  void (*script)(ScriptedDraws&);
  std::int64_t low;         // from 差枚 −10 before the bonus, the lowest point so far −10
  std::int64_t bonusGames;
};

std::ostream& operator<<(std::ostream& os, const BonusMoneyCase& c) { return os << c.name; }

class BonusMoney : public ::testing::TestWithParam<BonusMoneyCase> {};

TEST_P(BonusMoney, BetsInsideTheBonusCanReachBelowTheLowestPoint) {
  const BonusMoneyCase& c = GetParam();
  for (const bool log : {true, false}) {
    Engine e = FixtureEngine();
    e.lngCfg[cfgBigStock] = 1;
    e.lngCfg[cfgRegStock] = 1;
    e.lngCfg[cfgCoinDiff] = -10;
    e.money.Restart(-10);
    ScriptedDraws src;
    c.script(src);
    if (c.big) {
      log ? PlayBigT<true, true>(e, src) : PlayBigT<false, true>(e, src);
    } else {
      log ? PlayRegT<true, true>(e, src) : PlayRegT<false, true>(e, src);
    }
    EXPECT_EQ(e.money.diffLow, c.low) << (log ? "logging" : "fast");
    EXPECT_EQ(e.money.bonusGames, c.bonusGames) << (log ? "logging" : "fast");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bonuses, BonusMoney,
    ::testing::Values(
        // 15 coins, then 27 paying games: never below the start.
        BonusMoneyCase{"plain BIG", true, [](ScriptedDraws& s) { s.PlainBig(); }, -10, 54},
        // Six unpaid small roles: 15 − 18 = −3 before the seventh game's
        // bet takes it to −6, below −10 by 6.
        BonusMoneyCase{"six unpaid small roles first", true,
                       [](ScriptedDraws& s) { s.Small(386, 6).Small(388, 21).QuietJacSet().QuietJacSet().QuietJacSet(); },
                       -16, 54},
        BonusMoneyCase{"no JAC-in", true, [](ScriptedDraws& s) { s.Small(14952, 27); }, -10, 27},
        BonusMoneyCase{"one JAC-in", true, [](ScriptedDraws& s) { s.Small(388).Small(65535, 26).QuietJacSet(); }, -10,
                       36},
        BonusMoneyCase{"REG of JAC misses", false, [](ScriptedDraws& s) { s.Jac(0, 1, 8); }, -10, 8}));

TEST(BonusMoney, NoStockPlaysNoGames) {
  Engine e = FixtureEngine();
  e.money.Restart(0);
  ScriptedDraws src;
  PlayBigT<false, true>(e, src);
  PlayRegT<false, true>(e, src);
  EXPECT_EQ(e.money.bonusGames, 0);
  EXPECT_EQ(e.money.diffLow, 0);
}

// ---------------------------------------------------------------- replay

// The logging loop game by game: the lowest 差枚 right after each game's
// bet (the bet is the game's IN), and the bonus games from the log text
// (27 small-role games a BIG, 9 a JAC set: three sets unless the line says
// [0パン], [1パン] or [2パン]; 8 a REG).
struct Replay {
  Engine* e;
  std::int64_t diff, in, low;
  void operator()() {
    const std::int64_t bet = e->lngCfg[cfgCoinsIn] - in;
    low = std::min(low, diff - bet);
    diff = e->lngCfg[cfgCoinDiff];
    in = e->lngCfg[cfgCoinsIn];
  }
};

std::int64_t Count(std::string_view text, std::string_view what) {
  std::int64_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::int64_t BonusGamesInLog(std::string_view log) {
  const std::int64_t bigs = Count(log, "**BIG**"), regs = Count(log, "--REG--");
  const std::int64_t sets = 3 * bigs - 3 * Count(log, "[0パン") - 2 * Count(log, "[1パン") - Count(log, "[2パン");
  return 27 * bigs + 9 * sets + 8 * regs;
}

class MoneyReplay : public ::testing::TestWithParam<std::int64_t> {};

TEST_P(MoneyReplay, CountedLoopsAgreeWithTheLoggingLoopGameByGame) {
  constexpr std::int64_t kGames = 30000;
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    Engine start = FixtureEngine(GetParam());
    start.sgenrand(seed * 7919u + static_cast<std::uint32_t>(GetParam()));
    start.lngCfg[cfgCoinDiff] = 123;  // the unit starts where it starts, not at 0
    start.money.Restart(123);

    Engine logged = start;
    Replay replay{&logged, 123, logged.lngCfg[cfgCoinsIn], 123};
    PlayGames(logged, replay, GameCount::Games(kGames));

    for (const bool log : {true, false}) {
      Engine counted = start;
      NoYield quiet;  // lets the loop play common games in one step
      PlayGamesCounted(counted, quiet, GameCount::Games(kGames), log);
      ASSERT_EQ(counted.lngCfg, logged.lngCfg) << "seed " << seed;
      EXPECT_EQ(counted.money.diffLow, replay.low) << "seed " << seed << (log ? " logging" : " fast");
      EXPECT_EQ(counted.money.bonusGames, BonusGamesInLog(logged.strTextBuff)) << "seed " << seed;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, MoneyReplay, ::testing::Values(0, 5));

}  // namespace
