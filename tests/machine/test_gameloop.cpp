/*
 * These tests pin down the game loop in its two forms, PlayGames, which writes the text log, and
 * PlayGamesFast, which plays silently. Most set a few slots of a fixture engine, script the random
 * draws and check record, text and games left. A game lowers RT, draws its role from 65536, then
 * makes that role's own draws; a plain miss at RT 0 releases, which adds the BIG-share, bonus,
 * mode and point draws in that order. Scripts must follow this order. SelectReleasePoint and
 * ChooseNextMode are also tested directly, and the last suite runs both loops from equal seeds and
 * compares the machines.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <tuple>
#include <vector>

#include "machine/gameloop.h"
#include "machine_fixture.h"

using namespace varnok;
using varnok::testing::FixtureEngine;
using varnok::testing::kPlainMiss;
using varnok::testing::kReplay;
using varnok::testing::kTawara;
using varnok::testing::FixtureTables;
using varnok::testing::ScriptedDraws;

namespace {

// Plays n games with the logging loop and a hook that takes no part in the test. The result is the
// number of games left unplayed, 0 after a full run or a release that ends the call.
template <class Src>
std::int64_t Logged(Engine& e, Src& src, GameCount n) {
  NoYield hook;
  return PlayGames(e, src, hook, n);
}

// The same call on the silent loop, so a test can switch between the two without other changes.
template <class Src>
std::int64_t Fast(Engine& e, Src& src, GameCount n) {
  NoYield hook;
  return PlayGamesFast(e, src, hook, n);
}

// Stops the loop after its first game, so the games left can be read.
struct AbortAfterOneGame {
  // Not owned; the engine must outlive the hook.
  Engine* e;
  // The loop tests the flag before the next game, so the game just played still counts in full and
  // the return value is what remained after it.
  void operator()() { e->blnAbort = true; }
};

// ---------------------------------------------------------------- lottery

struct LotteryCase {
  // An index from 0, so 0 is setting 1. Values outside 0 to 5 are used on purpose as damaged
  // settings.
  std::int64_t setting;
  std::uint32_t x;
  int slot;           // the counter that must read 1; -1 for a plain miss
  std::int64_t paid;  // cfgCoinsOut after the game
  std::vector<std::pair<std::uint32_t, std::uint32_t>> after;  // the role's own draws, all misses
};

class Lottery : public ::testing::TestWithParam<LotteryCase> {};

// One game per case. The role ranges lie end to end from 0, so at setting 1 a draw of 799 is still
// a cherry and 800 is already a 松.
TEST_P(Lottery, DrawFallsIntoTheFirstRangeItIsBelow) {
  const LotteryCase& c = GetParam();
  Engine e = FixtureEngine(c.setting);
  ScriptedDraws src;
  src.Then(65536, c.x);
  for (auto [n, v] : c.after) src.Then(n, v);
  Fast(e, src, GameCount::Games(1));

  // Exactly one counter may read 1. For a plain miss the slot is -1, which matches no counter, so
  // all of them must be 0.
  for (int slot : {cfgCherryCount, cfgMatsuCount, cfgBigWon, cfgRegWon, cfgFullMissCount,
                   cfgTawaraCount, cfgReplayCount}) {
    EXPECT_EQ(e.lngCfg[slot], slot == c.slot ? 1 : 0) << "slot " << slot;
  }
  // A BIG or REG drawn here pays nothing yet: it only adds one to its stock, and the coins come
  // when a release plays it.
  EXPECT_EQ(e.lngCfg[cfgCoinsOut], c.paid);
  EXPECT_EQ(e.lngCfg[cfgCoinsIn], 3);
  EXPECT_EQ(e.lngCfg[cfgCoinDiff], c.paid - 3);
  EXPECT_EQ(e.lngCfg[cfgBigStock], c.slot == cfgBigWon ? 1 : 0);
  EXPECT_EQ(e.lngCfg[cfgRegStock], c.slot == cfgRegWon ? 1 : 0);
}

// 4095 is above each role's forced-release threshold, and 639 is above the 16 values that start
// special control, so these draws are made but change nothing.
const std::vector<std::pair<std::uint32_t, std::uint32_t>> kNoForced = {{4096, 4095}};
const std::vector<std::pair<std::uint32_t, std::uint32_t>> kNoSpecial = {{640, 639}};

// Each range is tested at its first and last value where possible. Setting 2 shares out the same
// 560 values as setting 1 (271 + 271 + 18 against 270 + 270 + 20), so everything from 2080 up
// stays where it was. Setting 6 has 275 + 275 + 60 = 610, which pushes the later limits up by 50,
// from 16972 to 17022 for the plain miss.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, Lottery,
    ::testing::Values(
        // setting 1: 270 / 270 / 20
        LotteryCase{0, 0, cfgCherryCount, 4, kNoForced},
        LotteryCase{0, 799, cfgCherryCount, 4, kNoForced},
        LotteryCase{0, 800, cfgMatsuCount, 5, kNoForced},
        LotteryCase{0, 1519, cfgMatsuCount, 5, kNoForced},
        LotteryCase{0, 1520, cfgBigWon, 0, kNoForced},
        LotteryCase{0, 1789, cfgBigWon, 0, kNoForced},
        LotteryCase{0, 1790, cfgRegWon, 0, kNoForced},
        LotteryCase{0, 2059, cfgRegWon, 0, kNoForced},
        LotteryCase{0, 2060, cfgFullMissCount, 0, {}},
        LotteryCase{0, 2079, cfgFullMissCount, 0, {}},
        LotteryCase{0, 2080, cfgTawaraCount, 10, {}},
        LotteryCase{0, 7979, cfgTawaraCount, 10, {}},
        LotteryCase{0, 7980, cfgReplayCount, 0, kNoSpecial},
        LotteryCase{0, 16971, cfgReplayCount, 0, kNoSpecial},
        LotteryCase{0, 16972, -1, 0, {}},
        LotteryCase{0, 65535, -1, 0, {}},
        // setting 2: 271 / 271 / 18 moves the inner boundaries only
        LotteryCase{1, 1790, cfgBigWon, 0, kNoForced},
        LotteryCase{1, 2061, cfgRegWon, 0, kNoForced},
        LotteryCase{1, 2062, cfgFullMissCount, 0, {}},
        LotteryCase{1, 16972, -1, 0, {}},
        // setting 6: 275 / 275 / 60, and damaged settings that read as 6
        LotteryCase{5, 1794, cfgBigWon, 0, kNoForced},
        LotteryCase{5, 1795, cfgRegWon, 0, kNoForced},
        LotteryCase{5, 2069, cfgRegWon, 0, kNoForced},
        LotteryCase{5, 2070, cfgFullMissCount, 0, {}},
        LotteryCase{5, 2129, cfgFullMissCount, 0, {}},
        LotteryCase{5, 2130, cfgTawaraCount, 10, {}},
        LotteryCase{5, 17021, cfgReplayCount, 0, kNoSpecial},
        LotteryCase{5, 17022, -1, 0, {}},
        LotteryCase{7, 17021, cfgReplayCount, 0, kNoSpecial},
        LotteryCase{-1, 2129, cfgFullMissCount, 0, {}}));

// The stock stops at 255 instead of growing or wrapping round. The win counter and the
// forced-release draw do not depend on whether there was room.
TEST(Lottery, FullStockStaysFullButTheWinStillCountsAndDraws) {
  for (const auto& [x, stock, won] : {std::tuple{1520u, cfgBigStock, cfgBigWon},
                                     std::tuple{1790u, cfgRegStock, cfgRegWon}}) {
    Engine e = FixtureEngine();
    e.lngCfg[stock] = 255;
    ScriptedDraws src;
    src.Then(65536, x).Then(4096, 4095);
    Fast(e, src, GameCount::Games(1));
    EXPECT_EQ(e.lngCfg[stock], 255);
    EXPECT_EQ(e.lngCfg[won], 1);
  }
}

// ---------------------------------------------------------------- bet, count-downs, calling convention

TEST(GameLoop, ReplaysMakeTheNextGameFreeWithinOneCallOnly) {
  // Game 1 costs 3 coins, games 2 and 3 follow a replay and cost none, and the last pays 10, so
  // the balance is 10 - 3 = 7.
  Engine e = FixtureEngine();
  {
    ScriptedDraws src;
    src.Then(65536, kReplay).Then(640, 639).Then(65536, kReplay).Then(640, 639).Then(65536, kTawara);
    EXPECT_EQ(Fast(e, src, GameCount::Games(3)), 0);
  }
  EXPECT_EQ(e.lngCfg[cfgCoinsIn], 3);
  EXPECT_EQ(e.lngCfg[cfgCoinDiff], 7);
  EXPECT_EQ(e.lngCfg[cfgGames], 3);
  {
    // A replay on the last game of a call does not carry into the next call.
    ScriptedDraws src;
    src.Then(65536, kReplay).Then(640, 639);
    Fast(e, src, GameCount::Games(1));
    // The free game is remembered only inside a call, so this game pays its 3 coins although the
    // one before it was a replay.
    src.Then(65536, kPlainMiss);
    Fast(e, src, GameCount::Games(1));
  }
  // 3 coins from the first call and 3 from each of the two single games make 9; the balance is 10
  // - 9 = 1.
  EXPECT_EQ(e.lngCfg[cfgCoinsIn], 9);
  EXPECT_EQ(e.lngCfg[cfgCoinDiff], 1);
}

// With the flag already set, both loops return the full count and play nothing, even when only one
// game was asked for.
TEST(GameLoop, AbortIsTestedBeforeEveryGame) {
  Engine e = FixtureEngine();
  e.blnAbort = true;
  ScriptedDraws src;
  EXPECT_EQ(Logged(e, src, GameCount::Games(1)), 1);
  EXPECT_EQ(Fast(e, src, GameCount::Games(5)), 5);
  EXPECT_EQ(e.lngCfg[cfgGames], 0);

  // Set during the yield after the first game: the second is not played.
  e.blnAbort = false;
  src.Then(65536, kTawara);
  // The hook runs after game 1, so 5 - 1 = 4 games come back unplayed.
  AbortAfterOneGame hook{&e};
  EXPECT_EQ(PlayGamesFast(e, src, hook, GameCount::Games(5)), 4);
  EXPECT_TRUE(e.blnAbort);  // the caller clears it
  EXPECT_EQ(e.lngCfg[cfgGames], 1);
}

// A negative count comes back as 0, not as the number passed in, so callers need not treat it
// apart.
TEST(GameLoop, ZeroOrNegativeCountPlaysNothing) {
  for (std::int64_t n : {0LL, -5LL}) {
    Engine e = FixtureEngine();
    ScriptedDraws src;
    EXPECT_EQ(Fast(e, src, GameCount::Games(n)), 0);
    EXPECT_EQ(e.lngCfg[cfgGames], 0);
  }
}

TEST(GameLoop, HookRunsAfterEveryGameWithTheDecrementDone) {
  Engine e = FixtureEngine();
  ScriptedDraws src;
  // The third argument repeats the same draw, here for three games.
  src.Then(65536, kTawara, 3);
  std::vector<std::int64_t> seen;
  // Packs two numbers into one: games left times 100 plus games played. 201 is 2 left after 1
  // played, and the final 3 is 0 left after 3 played. A hook called before the decrement would see
  // 301 first.
  auto hook = [&] { seen.push_back(e.lngGamesLeft * 100 + e.lngCfg[cfgGames]); };
  PlayGames(e, src, hook, GameCount::Games(3));
  EXPECT_EQ(seen, (std::vector<std::int64_t>{201, 102, 3}));
}

// RT reaches 0 after 1921 games, but no game here is a plain miss, so no release comes. The call
// then ends at its limit with 0 left and blnReleased false.
TEST(GameLoop, UntilReleaseWithoutReleaseStopsAfter2000Games) {
  Engine e = FixtureEngine();
  e.lngCfg[cfgRt] = 1921;
  ScriptedDraws src;
  src.Then(65536, kTawara, 2000);
  EXPECT_EQ(Fast(e, src, GameCount::UntilRelease()), 0);
  EXPECT_FALSE(e.blnReleased);
  EXPECT_EQ(e.lngCfg[cfgGames], 2000);
}

// RT goes 3, 2, 1, 0 and game 3 releases. The return value is 0 although the limit was not used
// up; the 1997 unplayed games can only be read from lngGamesLeft. The draws after the miss are BIG
// share, mode and point, with no bonus draws because there is no stock.
TEST(GameLoop, UntilReleaseStopsRightAfterTheReleasingGame) {
  Engine e = FixtureEngine();
  e.lngCfg[cfgRt] = 3;
  ScriptedDraws src;
  src.Then(65536, kTawara, 2).Then(65536, kPlainMiss).Then(128, 0).Then(128, 0).Then(4096, 0);
  EXPECT_EQ(Logged(e, src, GameCount::UntilRelease()), 0);
  EXPECT_TRUE(e.blnReleased);
  EXPECT_EQ(e.lngCfg[cfgGames], 3);
  EXPECT_EQ(e.lngGamesLeft, 1997);
  EXPECT_EQ(e.strTextBuff, "3G XXBIGXX (ストック無し) モード1→モード1(RT1)\r\n");
}

// RT is lowered before the role is drawn and does not go below 0, so 0 and 1 both reach the draw
// as 0 and release. 2 reaches it as 1 and does not.
TEST(GameLoop, RtOneAtTheStartOfAGameReleasesOnThatGamesPlainMiss) {
  struct Case {
    std::int64_t rt;
    bool released;
  };
  for (const Case c : {Case{0, true}, Case{1, true}, Case{2, false}}) {
    Engine e = FixtureEngine();
    e.lngCfg[cfgRt] = c.rt;
    ScriptedDraws src;
    src.Then(65536, kPlainMiss);
    if (c.released) src.Then(128, 0).Then(128, 0).Then(4096, 0);
    Fast(e, src, GameCount::Games(1));
    EXPECT_EQ(e.blnReleased, c.released) << "RT " << c.rt;
    // After a release RT already holds the new point, 1 for point draw 0. Otherwise it is just one
    // lower than before.
    EXPECT_EQ(e.lngCfg[cfgRt], c.released ? 1 : c.rt - 1);
  }
}

// The point is drawn at the start of the call, ahead of the abort test, so the game comes back
// unplayed while the record and the text have changed. Draw 224 is row 1, starting at 2, and 2 + 5
// = 7. The point is counted in モード2's histogram, as the mode slot says.
TEST(GameLoop, FirstCallAfterAResetDrawsAPointBeforeItsFirstGame) {
  Engine e = FixtureEngine();
  e.ResetMachine();
  e.lngCfg[cfgMode] = 1;  // the line says モード1 whatever the mode
  e.blnAbort = true;      // and the point is drawn even if no game is played
  ScriptedDraws src;
  src.Then(4096, 224).Then(32, 5);
  EXPECT_EQ(Logged(e, src, GameCount::Games(1)), 1);
  EXPECT_EQ(e.strTextBuff, ">リセット モード1(RT7)\r\n");
  EXPECT_EQ(e.lngCfg[cfgRtChosen], 1);
  EXPECT_EQ(e.lngCfg[cfgRt], 7);
  EXPECT_EQ(e.lngCfg[cfgRtSelected], 7);
  EXPECT_EQ(e.lngCfg[cfgRtHistM2 + 1], 1);

  // The fast twin draws the same point silently, then plays.
  Engine f = FixtureEngine();
  f.ResetMachine();
  // Point draw 0 is row 0, which is the single point 1 and takes no second draw. The game then
  // lowers RT to 0 and cfgRtSelected stays 1.
  src.Then(4096, 0).Then(65536, kTawara);
  Fast(f, src, GameCount::Games(1));
  EXPECT_EQ(f.strTextBuff, "");
  EXPECT_EQ(f.lngCfg[cfgRt], 0);
  EXPECT_EQ(f.lngCfg[cfgRtSelected], 1);
}

// ---------------------------------------------------------------- forced releases

struct ForcedCase {
  std::uint32_t x;      // the role
  // This is the value after the game's own decrement, which is what the rule compares with 32.
  std::int64_t rt;      // cfgRt when the role is drawn
  std::vector<std::pair<std::uint32_t, std::uint32_t>> draws;
  int counter;          // -1: no forced release
  std::int64_t rtAfter;
  std::string line;
};

class ForcedRelease : public ::testing::TestWithParam<ForcedCase> {};

// Plays one game with the given role and checks RT, the release counters, the モード3 mark and the
// exact log line.
TEST_P(ForcedRelease, RtRuleCounterAndLine) {
  const ForcedCase& c = GetParam();
  Engine e = FixtureEngine();
  // One more than wanted, because the game lowers RT before the role is drawn. 0 is kept as it is,
  // since RT does not fall below 0.
  e.lngCfg[cfgRt] = c.rt == 0 ? 0 : c.rt + 1;
  e.lngCfg[cfgGames] = 41;
  ScriptedDraws src;
  src.Then(65536, c.x);
  for (auto [n, v] : c.draws) src.Then(n, v);
  Logged(e, src, GameCount::Games(1));
  for (int slot : {cfgCherryRelease, cfgMatsuRelease, cfgBigRelease, cfgRegRelease}) {
    EXPECT_EQ(e.lngCfg[slot], slot == c.counter ? 1 : 0) << "slot " << slot;
  }
  EXPECT_EQ(e.lngCfg[cfgRt], c.rtAfter);
  // Outside special control only the 松 fixes the next mode, and only when its forced release hits.
  EXPECT_EQ(e.lngCfg[cfgNextMode3], c.x == 800 && c.counter >= 0 ? 1 : 0);
  EXPECT_EQ(e.strTextBuff, c.line);
  // The range from the first to the last special-control counter also holds three ordinary release
  // counters. They are skipped here because they were checked above and may read 1.
  for (int slot = cfgCherryReleaseSc; slot <= cfgFullMissReleaseSc; ++slot) {
    if (slot != cfgMatsuRelease && slot != cfgBigRelease && slot != cfgRegRelease) {
      EXPECT_EQ(e.lngCfg[slot], 0) << "no special control, slot " << slot;
    }
  }
}

// The draw must be below 111 for a cherry (55 + 28 + 28), 25 for a 松, 165 for a BIG and 166 for a
// REG; a complete miss needs no draw. RT above 32 becomes 1 plus a draw of 4 for a cherry, 1 for a
// 松 or BIG, 3 for a REG and 32 for a complete miss. At 32 or below the cherry's draw of 4 is not
// made. A complete miss has no ordinary release counter, so its cases expect -1 although a line is
// written.
INSTANTIATE_TEST_SUITE_P(
    Rules, ForcedRelease,
    ::testing::Values(
        // RT above 32 is cut; 32 and below stays, but the release counts and is logged.
        ForcedCase{0, 33, {{4096, 0}, {4, 2}}, cfgCherryRelease, 3, "42G     <単チェ強制解除(RT3)>\r\n"},
        ForcedCase{0, 33, {{4096, 0}, {4, 0}}, cfgCherryRelease, 1, "42G     <単チェ強制解除(RT1)>\r\n"},
        ForcedCase{0, 500, {{4096, 0}, {4, 3}}, cfgCherryRelease, 4, "42G     <単チェ強制解除(RT4)>\r\n"},
        ForcedCase{0, 32, {{4096, 0}}, cfgCherryRelease, 32, "42G     <単チェ強制解除(RT32)>\r\n"},
        ForcedCase{800, 33, {{4096, 0}}, cfgMatsuRelease, 1, "42G     <松強制解除(RT1)次回モード3確定>\r\n"},
        ForcedCase{800, 32, {{4096, 24}}, cfgMatsuRelease, 32, "42G     <松強制解除(RT32)次回モード3確定>\r\n"},
        ForcedCase{1520, 33, {{4096, 164}}, cfgBigRelease, 1, "42G     <内部BIG強制解除(RT1)>\r\n"},
        ForcedCase{1520, 32, {{4096, 0}}, cfgBigRelease, 32, "42G     <内部BIG強制解除(RT32)>\r\n"},
        ForcedCase{1790, 33, {{4096, 165}}, cfgRegRelease, 3, "42G     <内部REG強制解除(RT3)>\r\n"},
        ForcedCase{1790, 2, {{4096, 0}}, cfgRegRelease, 2, "42G     <内部REG強制解除(RT2)>\r\n"},
        ForcedCase{2060, 500, {}, -1, 32, "42G     <完全ハズレ強制解除(RT32)>\r\n"},
        ForcedCase{2060, 33, {}, -1, 32, "42G     <完全ハズレ強制解除(RT32)>\r\n"},
        ForcedCase{2060, 0, {}, -1, 0, "42G     <完全ハズレ強制解除(RT0)>\r\n"},
        // The cherry draw's label split: 55 / 28 / 28 values.
        ForcedCase{799, 20, {{4096, 54}}, cfgCherryRelease, 20, "42G     <単チェ強制解除(RT20)>\r\n"},
        ForcedCase{799, 20, {{4096, 55}}, cfgCherryRelease, 20, "42G     <2チェ強制解除(RT20)>\r\n"},
        ForcedCase{799, 20, {{4096, 82}}, cfgCherryRelease, 20, "42G     <2チェ強制解除(RT20)>\r\n"},
        ForcedCase{799, 20, {{4096, 83}}, cfgCherryRelease, 20, "42G     <3チェ強制解除(RT20)>\r\n"},
        ForcedCase{799, 20, {{4096, 110}}, cfgCherryRelease, 20, "42G     <3チェ強制解除(RT20)>\r\n"},
        // Draws at the threshold miss: nothing happens and nothing is logged.
        ForcedCase{0, 500, {{4096, 111}}, -1, 500, ""},
        ForcedCase{800, 500, {{4096, 25}}, -1, 500, ""},
        ForcedCase{1520, 500, {{4096, 165}}, -1, 500, ""},
        ForcedCase{1790, 500, {{4096, 166}}, -1, 500, ""}));

// ---------------------------------------------------------------- special control

TEST(SpecialControl, LengthByDraw) {
  struct Case {
    std::uint32_t y;
    std::int64_t left;
  };
  for (const Case c : {Case{0, 20}, Case{7, 20}, Case{8, 40}, Case{10, 40}, Case{11, 50}, Case{13, 50},
                       Case{14, 60}, Case{15, 60}, Case{16, 0}, Case{639, 0}}) {
    Engine e = FixtureEngine();
    ScriptedDraws src;
    src.Then(65536, kReplay).Then(640, c.y);
    Logged(e, src, GameCount::Games(1));
    EXPECT_EQ(e.lngSpecialLeft, c.left) << "y " << c.y;
    EXPECT_EQ(e.lngCfg[cfgSpecialCount], c.left ? 1 : 0) << "y " << c.y;
    EXPECT_EQ(e.strTextBuff, "") << "the line waits for a forced release or a release";
  }
}

// A draw of 3 would mean 20 games, but the running count just goes from 6 to 5. Only the counter
// of wins shows that it happened.
TEST(SpecialControl, AWinWhileOnCountsButNeitherRenewsNorLengthens) {
  Engine e = FixtureEngine();
  e.lngSpecialLeft = 6;
  ScriptedDraws src;
  src.Then(65536, kReplay).Then(640, 3);
  Fast(e, src, GameCount::Games(1));
  EXPECT_EQ(e.lngSpecialLeft, 5);
  EXPECT_EQ(e.lngCfg[cfgSpecialCount], 1);
}

// RT is 998 in game 12 and the cherry cuts it to 1 + 3 = 4; it then reads 3, 2, 1 and 0 at the
// following draws, and game 16 releases. The BIG won in game 13 is the stock that this release
// plays.
TEST(SpecialControl, LineIsWrittenOnceBeforeTheFirstForcedRelease) {
  Engine e = FixtureEngine();
  e.lngCfg[cfgRt] = 1000;
  e.lngCfg[cfgGames] = 10;
  ScriptedDraws src;
  src.Then(65536, kReplay).Then(640, 14);             // 11: 特殊制御 60
  src.Then(65536, 0).Then(4096, 60).Then(4, 3);       // 12: 2チェ, RT 998 -> 4
  src.Then(65536, 1520).Then(4096, 0);                // 13: internal BIG, RT 3 stays
  src.Then(65536, 2060);                              // 14: complete miss, RT 2 stays
  src.Then(65536, kTawara);                           // 15: RT 1
  src.Then(65536, kPlainMiss).Then(128, 0).PlainBig().Then(4096, 0);  // 16: release
  Logged(e, src, GameCount::Games(6));
  // The special-control line carries the number of the game that started it, 11, though it is
  // written only in game 12. The last line shows one mode and no arrow because the mode was fixed
  // and not drawn.
  EXPECT_EQ(e.strTextBuff,
            "11G     {特殊制御60G}\r\n"
            "12G     <2チェ強制解除(RT4)次回モード3確定>\r\n"
            "13G     <内部BIG強制解除(RT3)次回モード3確定>\r\n"
            "14G     <完全ハズレ強制解除(RT2)次回モード3確定>\r\n"
            "16G **BIG** (711枚) モード3(RT1)\r\n");
  // Forced releases during special control are counted in slots of their own, one for each role.
  EXPECT_EQ(e.lngCfg[cfgCherryReleaseSc], 1);
  EXPECT_EQ(e.lngCfg[cfgBigReleaseSc], 1);
  EXPECT_EQ(e.lngCfg[cfgFullMissReleaseSc], 1);
  EXPECT_EQ(e.lngCfg[cfgScRelease], 0) << "a forced release had already fixed モード3";
  EXPECT_EQ(e.lngSpecialLeft, 0);
  EXPECT_EQ(e.lngCfg[cfgNextMode3], 0);
  EXPECT_EQ(e.lngCfg[cfgMode], 2);
  for (int s = cfgModeMove; s < cfgModeMove + 9; ++s) EXPECT_EQ(e.lngCfg[s], 0) << "モード3 is not drawn";
  EXPECT_EQ(e.lngCfg[cfgRtHistM3], 1);
  EXPECT_EQ(e.lngCfg[cfgBigCount], 1);
  EXPECT_EQ(e.lngCfg[cfgCoinsIn], 15);  // game 12 followed the replay
  // Six games less one free one cost 15 coins; the cherry pays 4, the last small role 10 and the
  // BIG 711, so the balance is 710.
  EXPECT_EQ(e.lngCfg[cfgCoinDiff], -15 + 4 + 10 + 711);
}

TEST(SpecialControl, ThatRunsOutBeforeAForcedReleaseLeavesNoTrace) {
  // Entered with 20 at game 1: still on in game 20, off from game 21.
  for (const int missGame : {20, 21}) {
    Engine e = FixtureEngine();
    e.lngCfg[cfgRt] = 1000;
    ScriptedDraws src;
    src.Then(65536, kReplay).Then(640, 0).Then(65536, kTawara, missGame - 2).Then(65536, 2060);
    Logged(e, src, GameCount::Games(missGame));
    if (missGame == 20) {
      EXPECT_EQ(e.strTextBuff, "1G     {特殊制御20G}\r\n20G     <完全ハズレ強制解除(RT32)次回モード3確定>\r\n");
      // A forced release during special control raises its length to 2000 games, far more than the
      // 32 that RT has left, so it stays on until the release clears it.
      EXPECT_EQ(e.lngSpecialLeft, 2000);
      EXPECT_EQ(e.lngCfg[cfgNextMode3], 1);
    } else {
      // The starting line is dropped, not written late: special control had ended before anything
      // needed it.
      EXPECT_EQ(e.strTextBuff, "21G     <完全ハズレ強制解除(RT32)>\r\n");
      EXPECT_EQ(e.lngSpecialLeft, 0);
      EXPECT_EQ(e.lngCfg[cfgNextMode3], 0);
    }
  }
}

// The first special control is off by game 21 without having been written. Game 22 starts a new
// one of 40 games, and the complete miss in game 23 writes only that one's line.
TEST(SpecialControl, ANewSpecialControlReplacesTheUnwrittenLineOfAnExpiredOne) {
  Engine e = FixtureEngine();
  e.lngCfg[cfgRt] = 1000;
  ScriptedDraws src;
  src.Then(65536, kReplay).Then(640, 0);                    // 1: 20 games
  src.Then(65536, kTawara, 20);                             // 2..21: runs out
  src.Then(65536, kReplay).Then(640, 8);                    // 22: 40 games
  src.Then(65536, 2060);                                    // 23
  Logged(e, src, GameCount::Games(23));
  EXPECT_EQ(e.strTextBuff, "22G     {特殊制御40G}\r\n23G     <完全ハズレ強制解除(RT32)次回モード3確定>\r\n");
}

struct ScReleaseCase {
  const char* name;
  // Both games are scripted whole, role draw and follow-up draws together, so the release always
  // falls in game 3.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> games12;  // games 1 and 2 (RT 3 -> 1)
  std::int64_t scRelease;
  std::string text;
};

class ReleaseDuringSpecialControl : public ::testing::TestWithParam<ScReleaseCase> {};

// Runs each case through both loops, since the counter must not depend on whether a log is
// written. RT goes 3, 2, 1, 0, and game 3 is the plain miss that releases.
TEST_P(ReleaseDuringSpecialControl, CountsOnlyWithoutAnEarlierForcedRelease) {
  const ScReleaseCase& c = GetParam();
  for (const bool log : {true, false}) {
    Engine e = FixtureEngine();
    e.lngCfg[cfgRt] = 3;
    ScriptedDraws src;
    for (auto [n, v] : c.games12) src.Then(n, v);
    // BIG share, then the point at once: there is no draw from 128 for the mode, because モード3 is
    // already settled in all three cases.
    src.Then(65536, kPlainMiss).Then(128, 0).Then(4096, 0);  // 3: release, BIG without stock
    if (log) {
      Logged(e, src, GameCount::Games(3));
      EXPECT_EQ(e.strTextBuff, c.text) << c.name;
    } else {
      Fast(e, src, GameCount::Games(3));
      EXPECT_EQ(e.strTextBuff, "");
    }
    EXPECT_EQ(e.lngCfg[cfgScRelease], c.scRelease) << c.name;
    EXPECT_EQ(e.lngSpecialLeft, 0);
    EXPECT_EQ(e.lngCfg[cfgNextMode3], 0);
    EXPECT_EQ(e.lngCfg[cfgMode], 2) << "a release during special control leads to モード3";
    EXPECT_TRUE(e.blnReleased);
  }
}

// In the first case nothing had fixed the mode, so the release counts and writes the waiting line
// itself. In the second the complete miss in game 2 fixes it; RT is 1 there and stays 1. In the
// third the 松 fixes it before special control begins, so the release neither counts nor writes a
// special-control line.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReleaseDuringSpecialControl,
    ::testing::Values(
        ScReleaseCase{"no forced release",
                      {{65536, kReplay}, {640, 0}, {65536, kTawara}},
                      1,
                      "1G     {特殊制御20G}\r\n3G XXBIGXX (ストック無し) モード3(RT1)\r\n"},
        ScReleaseCase{"complete miss during it",
                      {{65536, kReplay}, {640, 0}, {65536, 2060}},
                      0,
                      "1G     {特殊制御20G}\r\n2G     <完全ハズレ強制解除(RT1)次回モード3確定>\r\n"
                      "3G XXBIGXX (ストック無し) モード3(RT1)\r\n"},
        ScReleaseCase{"松 before it",
                      {{65536, 800}, {4096, 0}, {65536, kReplay}, {640, 0}},
                      0,
                      "1G     <松強制解除(RT2)次回モード3確定>\r\n3G XXBIGXX (ストック無し) モード3(RT1)\r\n"}));

// ---------------------------------------------------------------- release and repeat chains

TEST(Release, BigShareUsesTheModeBeforeTheRelease) {
  struct Case {
    std::int64_t mode, setting;
    std::uint32_t r;
    bool big;
  };
  for (const Case c : {Case{0, 0, 77, true}, Case{0, 0, 78, false}, Case{1, 2, 49, true},
                       Case{1, 2, 50, false}, Case{2, 1, 77, true}, Case{5, 0, 95, true},
                       Case{5, 0, 96, false}, Case{0, -1, 78, false}, Case{0, 7, 77, true}}) {
    Engine e = FixtureEngine(c.setting);
    e.lngCfg[cfgMode] = c.mode;
    e.lngCfg[cfgRt] = 0;
    // One of each in stock, so whichever bonus the draw picks is really played and shows up in its
    // counter.
    e.lngCfg[cfgBigStock] = 1;
    e.lngCfg[cfgRegStock] = 1;
    ScriptedDraws src;
    src.Then(65536, kPlainMiss).Then(128, c.r);
    if (c.big) {
      src.PlainBig();
    } else {
      src.PlainReg();
    }
    // The mode draw comes after the bonus, so the share above was still looked up with the old
    // mode.
    src.Then(128, 0).Then(4096, 0);
    Fast(e, src, GameCount::Games(1));
    EXPECT_EQ(e.lngCfg[cfgBigCount], c.big ? 1 : 0) << c.mode << "/" << c.setting << " r " << c.r;
    EXPECT_EQ(e.lngCfg[cfgRegCount], c.big ? 0 : 1) << c.mode << "/" << c.setting << " r " << c.r;
  }
}

// Both bonuses end without a repeat, so the mode and point are drawn in the same game and their
// text finishes the bonus line.
TEST(Release, TheLargestBigAndAPlainRegContinueTheirLineWithTheModeText) {
  {
    Engine e = FixtureEngine();
    e.lngCfg[cfgGames] = 1233;
    e.lngCfg[cfgRt] = 1;
    e.lngCfg[cfgBigStock] = 2;
    ScriptedDraws src;
    // Mode draw 10 lies between the cuts 8 and 116 and leads to mode 1, written モード2. Point draw
    // 224 is row 1, and 2 + 31 = 33.
    src.Then(65536, kPlainMiss).Then(128, 0).PlainBig().Then(128, 10).Then(4096, 224).Then(32, 31);
    Logged(e, src, GameCount::Games(1));
    EXPECT_EQ(e.strTextBuff, "1234G **BIG** (711枚) モード1→モード2(RT33)\r\n");
    EXPECT_EQ(e.lngCfg[cfgCoinsOut], 711);
    // The 711 coins paid less the 3 bet for the game.
    EXPECT_EQ(e.lngCfg[cfgCoinDiff], 708);
    EXPECT_EQ(e.lngCfg[cfgBigStock], 1);
    EXPECT_EQ(e.lngCfg[cfgModeMove + 1], 1);
    EXPECT_EQ(e.lngCfg[cfgRtHistM2 + 1], 1);
    EXPECT_EQ(e.lngPrevMode, 0);
  }
  {
    Engine e = FixtureEngine();
    e.lngCfg[cfgGames] = 500;
    e.lngCfg[cfgRt] = 1;
    e.lngCfg[cfgRegStock] = 1;
    ScriptedDraws src;
    // Share draw 127 is a REG. Mode draw 120 is past the cut at 116 and gives mode 2, so the point
    // comes from モード3's table, where 1096 falls in row 1 and the width draw 0 gives its first
    // point, 2.
    src.Then(65536, kPlainMiss).Then(128, 127).PlainReg().Then(128, 120).Then(4096, 1096).Then(32, 0);
    Logged(e, src, GameCount::Games(1));
    EXPECT_EQ(e.strTextBuff, "501G --REG-- (127枚) モード1→モード3(RT2)\r\n");
    EXPECT_EQ(e.lngCfg[cfgCoinsOut], 127);
    EXPECT_EQ(e.lngCfg[cfgRegCount], 1);
    EXPECT_EQ(e.lngCfg[cfgRtHistM3 + 1], 1);
  }
}

// The draw of 8 giving 1 adds one repeat. While a repeat is pending no mode or point is drawn, so
// RT stays 0 and the line ends without a mode. blnReleased is set all the same: it marks the
// release, not the end of the chain.
TEST(Release, BigWithARepeatEndsItsLineAndDefersTheModeDraw) {
  Engine e = FixtureEngine();
  e.lngCfg[cfgGames] = 87;
  e.lngCfg[cfgRt] = 0;
  e.lngCfg[cfgBigStock] = 1;
  ScriptedDraws src;
  src.Then(65536, kPlainMiss).Then(128, 0);
  src.Small(0).Then(8, 1).Small(388, 26).QuietJacSet().QuietJacSet().QuietJacSet();
  Logged(e, src, GameCount::Games(1));
  EXPECT_EQ(e.strTextBuff, "88G **BIG** [BIGシングル(1G連+1)](711枚) \r\n");
  EXPECT_EQ(e.lngRepeatPending, 1);
  EXPECT_EQ(e.lngCfg[cfgRt], 0);
  EXPECT_TRUE(e.blnReleased);
}

// A release that finds no stock still draws a new point and uses up the モード3 mark, or the machine
// would stay at RT 0. Point draw 4095 is the last row of モード3's table, and the top width draw, 63,
// gives 193.
TEST(Release, NoStockStillEndsTheChain) {
  Engine e = FixtureEngine();
  e.lngCfg[cfgGames] = 89;
  e.lngCfg[cfgRt] = 0;
  e.lngCfg[cfgNextMode3] = 1;
  e.lngCfg[cfgMode] = 1;
  ScriptedDraws src;
  // BIG share of モード2 at setting 1 is 38: 37 is a BIG, with no stock.
  src.Then(65536, kPlainMiss).Then(128, 37).Then(4096, 4095).Then(64, 63);
  Logged(e, src, GameCount::Games(1));
  EXPECT_EQ(e.strTextBuff, "90G XXBIGXX (ストック無し) モード3(RT193)\r\n");
  EXPECT_EQ(e.lngCfg[cfgBigCount], 0);
  EXPECT_EQ(e.lngCfg[cfgMode], 2);
  // A fixed mode is not a drawn transition, so none of the nine counters may move.
  for (int s = cfgModeMove; s < cfgModeMove + 9; ++s) EXPECT_EQ(e.lngCfg[s], 0);
}

// Plays a chain one game per call, so the count and the pending repeats must survive between
// calls.
TEST(RepeatChain, FromTheThirdRepeatOnAtMostOneMoreIsPending) {
  Engine e = FixtureEngine();
  e.lngCfg[cfgRt] = 0;
  e.lngCfg[cfgBigStock] = 20;
  e.lngRepeatPending = 1;
  e.blnHyena = true;  // repeat games leave the games left alone
  const auto bigWithMiss = [](ScriptedDraws& s) {
    s.Small(385).Small(388, 26).QuietJacSet().QuietJacSet().QuietJacSet();  // +3, 696 coins
  };
  struct Step {
    bool awardsThree;
    std::int64_t pending;
  };
  // Each repeat uses one pending and adds three: 1 - 1 + 3 = 3, then 3 - 1 + 3 = 5. The third
  // would reach 7 but is cut to 1, and so is the fourth, which would reach 3. The fifth adds
  // nothing, so the chain ends at 0.
  const Step steps[] = {{true, 3}, {true, 5}, {true, 1}, {true, 1}, {false, 0}};
  int n = 0;
  for (const Step st : steps) {
    ++n;
    ScriptedDraws src;
    if (st.awardsThree) {
      bigWithMiss(src);
    } else {
      // Only the repeat that leaves nothing pending goes on to draw the mode and the point.
      src.PlainBig().Then(128, 0).Then(4096, 0);
    }
    EXPECT_EQ(Logged(e, src, GameCount::Games(1)), 0) << "repeat " << n;
    EXPECT_EQ(e.lngRepeatCount, n);
    EXPECT_EQ(e.lngRepeatPending, st.pending) << "repeat " << n;
    EXPECT_FALSE(e.blnReleased) << "a repeat game is no release";
  }
  EXPECT_EQ(e.lngCfg[cfgBigCount], 5);
  EXPECT_EQ(e.lngCfg[cfgRt], 1);
  // One transition for the whole chain, from mode 0 to mode 0.
  EXPECT_EQ(e.lngCfg[cfgModeMove + 0], 1);
  EXPECT_EQ(e.strTextBuff,
            "1G **BIG** [小役ハズレ(1G連+3)](696枚) \r\n"
            "2G **BIG** [小役ハズレ(1G連+3)](696枚) \r\n"
            "3G **BIG** [小役ハズレ(1G連+3)](696枚) \r\n"
            "4G **BIG** [小役ハズレ(1G連+3)](696枚) \r\n"
            "5G **BIG** (711枚) モード1→モード1(RT1)\r\n");

  // An ordinary game starts the count again: the next chain's first repeats
  // are not capped.
  e.strTextBuff.clear();
  e.blnHyena = false;
  // The releasing BIG leaves 3 pending, and the first repeat makes that 3 - 1 + 3 = 5. Had the old
  // count of 5 been kept, the cap would have cut it to 1.
  ScriptedDraws src;
  src.Then(65536, kTawara);                                     // RT 1 -> 0
  src.Then(65536, kPlainMiss).Then(128, 0);                     // release
  bigWithMiss(src);
  bigWithMiss(src);                                             // first repeat
  Fast(e, src, GameCount::Games(3));
  EXPECT_EQ(e.lngRepeatCount, 1);
  EXPECT_EQ(e.lngRepeatPending, 5);
}

TEST(RepeatChain, ADoubleOnTheThirdRepeatLeavesExactlyOneMore) {
  Engine e = FixtureEngine();
  e.lngCfg[cfgRt] = 0;
  e.lngCfg[cfgBigStock] = 5;
  e.lngRepeatPending = 1;
  // Two repeats already played, so the first game below is the third and falls under the cap. Its
  // award of 2 is cut to 1; the second game plays that one and leaves nothing pending.
  e.lngRepeatCount = 2;
  ScriptedDraws src;
  src.Small(0).Then(8, 0).Small(388, 26).QuietJacSet().QuietJacSet().QuietJacSet();  // +2
  src.PlainBig().Then(128, 0).Then(4096, 0);
  Fast(e, src, GameCount::Games(2));
  EXPECT_EQ(e.lngCfg[cfgBigCount], 2);
  EXPECT_EQ(e.lngRepeatPending, 0);
  EXPECT_EQ(e.lngCfg[cfgRt], 1);
}

// A repeat needs no BIG-share draw: it is a BIG by itself, as the line shows. With no stock there
// are no bonus draws either, and mode and point follow at once. Mode draw 100 is below the cut at
// 116, so mode 1. The game still costs its 3 coins.
TEST(RepeatChain, ARepeatWithoutStockPlaysNothingAndEndsTheChain) {
  Engine e = FixtureEngine();
  e.lngCfg[cfgRt] = 0;
  e.lngCfg[cfgGames] = 6;
  e.lngRepeatPending = 1;
  e.lngSpecialLeft = 3;  // counts down in repeat games too
  ScriptedDraws src;
  src.Then(128, 100).Then(4096, 0);
  Logged(e, src, GameCount::Games(1));
  EXPECT_EQ(e.strTextBuff, "7G XXBIGXX (ストック無し) モード1→モード2(RT1)\r\n");
  EXPECT_EQ(e.lngSpecialLeft, 2);
  EXPECT_EQ(e.lngCfg[cfgCoinsIn], 3);
}

// ---------------------------------------------------------------- hyena extensions

TEST(Hyena, ReleaseSetsTheGamesLeftTo193AndACherryToAtLeast4) {
  // The expected value is read after one game, so it is one lower than the number the extension
  // sets.
  struct Case {
    const char* name;
    bool hyena;
    std::int64_t games;
    bool release;  // otherwise a cherry without forced release
    std::int64_t left;
  };
  // A release sets the games left to 193 whatever they were, even on the last game, and the
  // decrement makes it 192. A cherry only raises them: 2 becomes 4 and then 3, while 10 is left
  // alone and becomes 9. Without hyena neither rule applies.
  for (const Case c : {Case{"release, hyena", true, 700, true, 192},
                       Case{"release, hyena, last game", true, 1, true, 192},
                       Case{"release, normal run", false, 700, true, 699},
                       Case{"cherry, hyena", true, 2, false, 3},
                       Case{"cherry, hyena, plenty left", true, 10, false, 9},
                       Case{"cherry, normal run", false, 2, false, 1}}) {
    Engine e = FixtureEngine();
    e.blnHyena = c.hyena;
    e.lngCfg[cfgRt] = c.release ? 0 : 100;
    ScriptedDraws src;
    if (c.release) {
      src.Then(65536, kPlainMiss).Then(128, 0).Then(128, 0).Then(4096, 0);
    } else {
      src.Then(65536, 0).Then(4096, 4095);
    }
    // Stopping after one game is what makes the extended count visible as the return value; a full
    // run would play it down to 0.
    AbortAfterOneGame hook{&e};
    EXPECT_EQ(PlayGamesFast(e, src, hook, GameCount::Games(c.games)), c.left) << c.name;
  }
}

// ---------------------------------------------------------------- release point and mode

TEST(ReleasePoint, RowByCumulativeWeightAndPointByWidth) {
  // The first draw picks the row whose cumulative end it is below: 223 is still row 0 and 224 is
  // row 1. The second draw is added to the row's first point, so in row 1 a draw of 31 gives 2 +
  // 31 = 33. Row 0 is a single point and takes no second draw.
  struct Case {
    std::uint32_t e;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> width;
    std::int64_t rt;
    int row;
  };
  for (const Case& c : {Case{0, {}, 1, 0}, Case{223, {}, 1, 0}, Case{224, {{32, 0}}, 2, 1},
                        Case{399, {{32, 31}}, 33, 1}, Case{400, {{32, 31}}, 65, 2},
                        Case{224 + 176 * 6, {{128, 0}}, 258, 7}, Case{4095, {{128, 127}}, 1921, 22}}) {
    Engine e = FixtureEngine();
    ScriptedDraws src;
    src.Then(4096, c.e);
    for (auto [n, v] : c.width) src.Then(n, v);
    SelectReleasePoint(e, src);
    EXPECT_EQ(e.lngCfg[cfgRt], c.rt) << "e " << c.e;
    EXPECT_EQ(e.lngCfg[cfgRtSelected], c.rt);
    // Exactly one histogram row counts the draw, which also shows that the row index and the point
    // agree.
    for (int k = 0; k < kTableRows; ++k) EXPECT_EQ(e.lngCfg[cfgRtHistM1 + k], k == c.row ? 1 : 0);
  }
}

TEST(ReleasePoint, EveryDrawOnceCountsEachRowByItsWeight) {
  // Rows of weight 0 (in the middle, side by side, and last) share their end
  // with the row before them and must never be drawn; the others take
  // exactly their weight of the 4096 draws, on the long tables and on
  // モード3's short one.
  using varnok::testing::Transformed;
  std::vector<std::int64_t> weights(kTableRows, 0);
  // Rows 3, 8, 13 and 18 get no weight, nor does 9, which puts two empty rows side by side, nor
  // does the last row. The others get different weights, so a count booked in a neighbouring row
  // would show.
  for (int k = 0; k < kTableRows; ++k) weights[k] = (k % 5 == 3 || k == 9 || k == kTableRows - 1) ? 0 : 1 + 7 * k;
  // Row 0 takes whatever is missing, so that the weights add up to kWeightTotal.
  weights[0] += kWeightTotal - std::accumulate(weights.begin(), weights.end(), std::int64_t{0});
  std::vector<std::int64_t> weightsM3 = {100, 0, 3000, 0, 996, 0};
  ReleaseTable t{};
  ReleaseTableM3 tM3{};
  const auto fill = [](auto& table, const std::vector<std::int64_t>& w) {
    std::int64_t sum = 0;
    // A fatal assertion only leaves the lambda, not the test, and needs a function that returns
    // nothing.
    ASSERT_EQ(w.size() * 3, table.size());
    for (std::size_t k = 0; k < table.size() / 3; ++k) {
      // Rows are stored as three numbers, with the third a running total. A row of weight 0
      // repeats the total before it: in weightsM3 both rows 0 and 1 end at 100.
      sum += w[k];
      table[3 * k] = static_cast<std::int32_t>(k + 1);
      table[3 * k + 1] = 1;
      table[3 * k + 2] = static_cast<std::int32_t>(sum);
    }
  };
  fill(t, weights);
  fill(tM3, weightsM3);
  struct Case {
    std::int64_t mode;
    int hist;
    const std::vector<std::int64_t>* weights;
  };
  for (const Case c : {Case{0, cfgRtHistM1, &weights}, Case{2, cfgRtHistM3, &weightsM3}}) {
    Engine e = FixtureEngine();
    e.tables.lngTblM1S13 = t;
    e.tables.lngTblM3S16 = tM3;
    e.lngCfg[cfgMode] = c.mode;
    e.lngCfg[cfgSetting] = 0;
    for (std::uint32_t draw = 0; draw < kWeightTotal; ++draw) {
      ScriptedDraws src;
      src.Then(kWeightTotal, draw);
      // Rows after the first draw within their width even when it is 1, so the script must hold
      // that second draw from row 1 on.
      if (draw >= static_cast<std::uint32_t>((*c.weights)[0])) src.Then(1, 0);  // row 0 is point 1 without a draw
      SelectReleasePoint(e, src);
    }
    for (std::size_t k = 0; k < c.weights->size(); ++k) {
      // The histogram adds up over all draws, since the engine is not reset between them. Each
      // count must therefore equal the row's weight, and 0 for an empty row.
      EXPECT_EQ(e.lngCfg[c.hist + static_cast<int>(k)], (*c.weights)[k]) << "mode " << c.mode << " row " << k;
    }
  }
}

TEST(ReleasePoint, TableAndHistogramByModeAndSetting) {
  // Each table's row 1 is one point of its own, with all the weight.
  using varnok::testing::Transformed;
  // Row 0 gets weight 0 and row 1 all of it, so any first draw leads to the given point, and the
  // point tells which table was used.
  const auto single = [](std::int32_t point) {
    return Transformed<ReleaseTable>({{1, 1, 0}, {point, point, 4096}});
  };
  Engine e = FixtureEngine();
  e.tables.lngTblM1S13 = single(113);
  e.tables.lngTblM1S46 = single(146);
  e.tables.lngTblM2S13 = single(213);
  e.tables.lngTblM2S46 = single(246);
  e.tables.lngTblM3S16 = Transformed<ReleaseTableM3>({{1, 1, 0}, {316, 316, 4096}});
  struct Case {
    std::int64_t mode, setting, rt;
    int hist;
  };
  // Settings 0 to 2 use the first table of a mode and every other value here, including 7 and -1,
  // the second. Modes other than 0 and 1 use モード3's table and histogram, which do not depend on
  // the setting.
  for (const Case c : {Case{0, 0, 113, cfgRtHistM1}, Case{0, 2, 113, cfgRtHistM1}, Case{0, 3, 146, cfgRtHistM1},
                       Case{0, 5, 146, cfgRtHistM1}, Case{0, 7, 146, cfgRtHistM1}, Case{0, -1, 146, cfgRtHistM1},
                       Case{1, 2, 213, cfgRtHistM2}, Case{1, 3, 246, cfgRtHistM2}, Case{1, 9, 246, cfgRtHistM2},
                       Case{2, 0, 316, cfgRtHistM3}, Case{2, 5, 316, cfgRtHistM3}, Case{5, 0, 316, cfgRtHistM3},
                       Case{-1, 3, 316, cfgRtHistM3}}) {
    // A fresh record for each case, or earlier counts would add up in the histogram.
    e.lngCfg = InitialisedRecord();
    e.lngCfg[cfgMode] = c.mode;
    e.lngCfg[cfgSetting] = c.setting;
    ScriptedDraws src;
    src.Then(4096, 17).Then(1, 0);  // a width of 1 still draws
    SelectReleasePoint(e, src);
    EXPECT_EQ(e.lngCfg[cfgRt], c.rt) << "mode " << c.mode << " setting " << c.setting;
    EXPECT_EQ(e.lngCfg[c.hist + 1], 1) << "mode " << c.mode << " setting " << c.setting;
    EXPECT_EQ(e.lngCfg[cfgMode], c.mode);
  }
}

// A draw of 128 is compared with two cuts per mode and setting. From mode 0 at setting 1, draws
// below 8 stay, 8 to 115 go to mode 1 and the rest to mode 2. Modes outside 0 to 2 are treated and
// counted as mode 2.
TEST(ModeTransition, CutPointsAndCounters) {
  struct Case {
    std::int64_t mode, setting;
    std::uint32_t a;
    std::int64_t to;
    int from;  // row of the counter
  };
  for (const Case c : {Case{0, 5, 97, 1, 0}, Case{0, 5, 98, 2, 0}, Case{0, 0, 7, 0, 0}, Case{0, 0, 8, 1, 0},
                       Case{0, 0, 115, 1, 0}, Case{0, 0, 116, 2, 0}, Case{1, 0, 84, 0, 1}, Case{1, 0, 85, 1, 1},
                       Case{1, 0, 93, 2, 1}, Case{2, 1, 43, 0, 2}, Case{2, 1, 44, 1, 2}, Case{2, 1, 72, 2, 2},
                       Case{5, 0, 54, 0, 2}, Case{-1, 7, 77, 1, 2}, Case{-1, 7, 78, 2, 2},
                       Case{1, -1, 63, 1, 1}, Case{1, -1, 64, 2, 1}}) {
    Engine e = FixtureEngine(c.setting);
    e.lngCfg[cfgMode] = c.mode;
    ScriptedDraws src;
    src.Then(128, c.a);
    ChooseNextMode(e, src);
    // Keeps the mode as it was found, so a damaged value such as 5 is stored unchanged and only
    // the counter row is mapped.
    EXPECT_EQ(e.lngPrevMode, c.mode);
    EXPECT_EQ(e.lngCfg[cfgMode], c.to) << "mode " << c.mode << " setting " << c.setting << " a " << c.a;
    for (int s = 0; s < 9; ++s) {
      // The nine counters form a 3 by 3 table by old and new mode: going from 1 to 2 is 3 * 1 + 2
      // = 5. The other eight must stay 0.
      EXPECT_EQ(e.lngCfg[cfgModeMove + s], s == 3 * c.from + c.to ? 1 : 0)
          << "mode " << c.mode << " setting " << c.setting << " a " << c.a;
    }
  }
}

// ---------------------------------------------------------------- the two loops agree

void ExpectSameMachine(const Engine& a, const Engine& b, const std::string& where) {
  // The shared helper compares the working state; the checks below add the run flags, the run
  // counts and the generator.
  varnok::testing::ExpectSameWorkingState(a, b, where);
  EXPECT_EQ(a.blnAbort, b.blnAbort) << where;
  EXPECT_EQ(a.lngRunLeft, b.lngRunLeft) << where;
  EXPECT_EQ(a.blnReleased, b.blnReleased) << where;
  EXPECT_EQ(a.blnHyena, b.blnHyena) << where;
  EXPECT_EQ(a.lngSimsLeft, b.lngSimsLeft) << where;
  // Equal generators mean both loops took the same number of draws. A surplus draw could leave the
  // record equal in this call and make the loops part in a later one.
  EXPECT_TRUE(a.draws == b.draws) << where << ": generators differ";
}

class TwinLoops : public ::testing::TestWithParam<std::tuple<std::int64_t, std::int64_t, bool>> {};

TEST_P(TwinLoops, LeaveEqualMachinesAndGenerators) {
  const auto [setting, mode, hyena] = GetParam();
  Engine a = FixtureEngine(setting);
  a.lngCfg[cfgMode] = mode;
  a.lngCfg[cfgRtChosen] = 0;  // starts with the point draw
  a.lngCfg[cfgBigStock] = 3;
  a.blnHyena = hyena;
  // Different for each setting and mode, while the runs with and without hyena share a seed.
  a.sgenrand(static_cast<std::uint32_t>(1000 + setting * 10 + mode));
  // Copied after the setup and the seeding, so any later difference comes from the loops
  // themselves.
  Engine b = a;
  NoYield hook;
  std::int64_t bonuses = 0;
  std::int64_t textBytes = 0;
  // Many short calls so that repeat chains and special control straddle calls.
  for (int call = 0; call < 120; ++call) {
    // Four calls of changing length, then one until release, so that call ends fall at different
    // points of the play.
    const GameCount n = call % 5 == 4 ? GameCount::UntilRelease() : GameCount::Games(997 + call);
    const std::int64_t ra = PlayGames(a, hook, n);
    const std::int64_t rb = PlayGamesFast(b, hook, n);
    ASSERT_EQ(ra, rb) << "call " << call;
    textBytes += static_cast<std::int64_t>(a.strTextBuff.size());
    // Only a gathers text, so it is counted and then emptied after each call, which also keeps it
    // from growing over the run.
    a.strTextBuff.clear();
    ExpectSameMachine(a, b, "call " + std::to_string(call));
    // The helper's checks do not stop the test. Without this exit one difference would be reported
    // again for each remaining call.
    if (::testing::Test::HasFailure()) return;
  }
  bonuses = a.lngCfg[cfgBigCount] + a.lngCfg[cfgRegCount];
  // Equal machines prove little if nothing happened, so the run must have had bonuses, releases
  // during special control and logged text.
  EXPECT_GT(bonuses, 50);
  EXPECT_GT(a.lngCfg[cfgScRelease], 0);
  EXPECT_GT(textBytes, 0);
  EXPECT_EQ(b.strTextBuff, "");
}

// Settings 7 and -1 and mode 5 are out of range on purpose: both loops must treat damaged records
// alike as well.
INSTANTIATE_TEST_SUITE_P(AllSettingsAndModes, TwinLoops,
                         ::testing::Combine(::testing::Values(0, 1, 2, 3, 4, 5, 7, -1),
                                            ::testing::Values(0, 1, 2, 5), ::testing::Bool()));

}  // namespace
