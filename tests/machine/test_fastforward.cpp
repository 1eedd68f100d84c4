/*
 * These tests check FastForwardGames, which plays games for the release machinery alone: RT, the
 * mode, special control and the statistics of the release-point and mode draws. Most feed it
 * ScriptedDraws, a list of (range, value) pairs in the order the loop asks for them, so a script
 * also fixes which draws are made. The first and last tests run on the seeded generator instead.
 * The first compares the record before and after, slot by slot. The last plays two copies of one
 * engine side by side, one of them reusing its BlockClasses from call to call.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "machine/gameloop.h"
#include "machine_fixture.h"

using namespace varnok;
using varnok::testing::FixtureEngine;
using varnok::testing::kPlainMiss;
using varnok::testing::kReplay;
using varnok::testing::kTawara;
using varnok::testing::ScriptedDraws;

namespace {

// The slots the fast-forward may move: the release machinery and the
// statistics of the release-point and mode draws.
bool MayMove(int slot) {
  if (slot == cfgRt || slot == cfgRtChosen || slot == cfgNextMode3 || slot == cfgMode ||
      slot == cfgScRelease || slot == cfgRtSelected) {
    return true;
  }
  // One range test covers the mode-move counters and the three release-point histograms, so it
  // relies on those slots lying side by side, with モード3's histogram last.
  return slot >= cfgModeMove && slot <= cfgRtHistM3 + kTableRowsM3 - 1;
}

// Compares slot by slot, so a failure names the slot that moved; slots accepted by MayMove are
// skipped.
void ExpectOnlyMachineryMoved(const Record& before, const Record& after, const std::string& where) {
  for (int i = 0; i < kSlotCount; ++i) {
    if (!MayMove(i)) {
      EXPECT_EQ(after[i], before[i]) << where << ": slot " << i;
    }
  }
}

// Half the calls run until a release and half play 1500 games. The abort flag stays set
// throughout, yet each call must return 0 games left.
TEST(FastForward, LeavesCoinsCountersAndStocksAlone) {
  for (const std::int64_t setting : {0LL, 3LL, 5LL, -1LL}) {
    Engine e = FixtureEngine(setting);
    // Each slot that must stay put gets its own value, 1000 plus its index, so a write to it or a
    // copy from another slot shows up. The setting is written after this fill because the fill
    // would overwrite it.
    for (int i = 1; i < kSlotCount; ++i) e.lngCfg[i] = MayMove(i) ? 0 : 1000 + i;
    e.lngCfg[cfgSetting] = setting;
    e.lngCfg[cfgRtChosen] = 0;
    e.lngCfg[cfgNextMode3] = 0;
    e.lngCfg[cfgMode] = 0;
    e.lngRepeatCount = 4;
    e.blnHyena = true;
    e.blnAbort = true;  // not looked at
    e.sgenrand(static_cast<std::uint32_t>(31 + setting));
    // Taken after the whole setup, since a later write to a guarded slot would count as a change
    // made by the loop.
    const Record before = e.lngCfg;
    std::int64_t releases = 0;
    for (int call = 0; call < 400; ++call) {
      const std::int64_t left = call % 2 ? FastForwardGames(e, GameCount::UntilRelease())
                                         : FastForwardGames(e, GameCount::Games(1500));
      EXPECT_EQ(left, 0);
      releases += e.blnReleased ? 1 : 0;
    }
    const std::string where = "setting " + std::to_string(setting);
    ExpectOnlyMachineryMoved(before, e.lngCfg, where);
    EXPECT_EQ(e.lngRepeatCount, 4) << where;
    EXPECT_EQ(e.strTextBuff, "") << where;
    // Guards against an empty pass: 200 of the 400 calls run until a release, so a loop that did
    // nothing would leave the record alone but fail here.
    EXPECT_GT(releases, 100) << where;
    EXPECT_GT(e.lngCfg[cfgScRelease], 0) << where;
    std::int64_t moves = 0;
    for (int s = cfgModeMove; s < cfgModeMove + 9; ++s) moves += e.lngCfg[s];
    EXPECT_GT(moves, 0) << where;
  }
}

// RT 0 stays 0 through the first game, whose role is no plain miss, and the second game releases:
// 2000 - 2 = 1998 games left. Mode draw 10 lies between the cuts 8 and 116, giving mode 1; point
// draw 224 is row 1, which starts at 2, so 2 + 4 = 6.
TEST(FastForward, UntilReleaseOnRtZeroReleasesAtTheFirstPlainMiss) {
  Engine e = FixtureEngine();
  e.lngCfg[cfgRt] = 0;
  e.lngCfg[cfgBigStock] = 3;
  ScriptedDraws src;
  // No BIG-share draw and no bonus: straight to the next mode and point.
  src.Then(65536, kTawara).Then(65536, kPlainMiss).Then(128, 10).Then(4096, 224).Then(32, 4);
  EXPECT_EQ(FastForwardGames(e, src, GameCount::UntilRelease()), 0);
  EXPECT_TRUE(e.blnReleased);
  EXPECT_EQ(e.lngGamesLeft, 1998);
  EXPECT_EQ(e.lngCfg[cfgMode], 1);
  EXPECT_EQ(e.lngCfg[cfgRt], 6);
  EXPECT_EQ(e.lngCfg[cfgRtSelected], 6);
  EXPECT_EQ(e.lngCfg[cfgModeMove + 1], 1);
  EXPECT_EQ(e.lngCfg[cfgRtHistM2 + 1], 1);
  EXPECT_EQ(e.lngCfg[cfgBigStock], 3);
  EXPECT_EQ(e.lngCfg[cfgGames], 0);
}

// RT is lowered before the role is drawn, so game 2 sees 498. The cherry then sets it to 1 plus
// the draw of 4, here 2, and games 3 and 4 bring it to 0. cfgScRelease stays 0 because the forced
// release had already fixed the mode.
TEST(FastForward, ForcedReleaseDuringSpecialControlFixesModeThree) {
  Engine e = FixtureEngine();
  e.lngCfg[cfgRt] = 500;
  ScriptedDraws src;
  src.Then(65536, kReplay).Then(640, 0);            // special control, uncounted
  src.Then(65536, 0).Then(4096, 100).Then(4, 1);    // cherry forced release: RT 498 -> 2
  src.Then(65536, kTawara);                         // RT 1
  src.Then(65536, kPlainMiss).Then(4096, 0);        // release: モード3 without a mode draw
  EXPECT_EQ(FastForwardGames(e, src, GameCount::Games(4)), 0);
  EXPECT_TRUE(e.blnReleased);
  EXPECT_EQ(e.lngCfg[cfgMode], 2);
  EXPECT_EQ(e.lngCfg[cfgNextMode3], 0);
  EXPECT_EQ(e.lngCfg[cfgRt], 1);
  EXPECT_EQ(e.lngCfg[cfgScRelease], 0);
  EXPECT_EQ(e.lngCfg[cfgRtHistM3], 1);
  EXPECT_EQ(e.lngSpecialLeft, 0);
  for (int s : {cfgSpecialCount, cfgCherryCount, cfgCherryRelease, cfgCherryReleaseSc, cfgReplayCount}) {
    EXPECT_EQ(e.lngCfg[s], 0) << "slot " << s;
  }
}

// RT goes 3, 2, 1, 0 and no forced release comes in between, so the release itself is what leads
// to モード3 and is counted.
TEST(FastForward, ReleaseDuringSpecialControlCountsInScRelease) {
  Engine e = FixtureEngine();
  e.lngCfg[cfgRt] = 3;
  ScriptedDraws src;
  src.Then(65536, kReplay).Then(640, 15).Then(65536, kTawara).Then(65536, kPlainMiss).Then(4096, 0);
  FastForwardGames(e, src, GameCount::Games(3));
  EXPECT_EQ(e.lngCfg[cfgScRelease], 1);
  EXPECT_EQ(e.lngCfg[cfgMode], 2);
  EXPECT_EQ(e.lngSpecialLeft, 0);
}

// Each case is one game. A role that leaves RT alone ends at 99, the plain decrement.
TEST(FastForward, RolesKeepTheirRtRulesWithoutCountersOrStocks) {
  struct Case {
    std::uint32_t x;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> draws;
    std::int64_t rt, nextMode3, special;
  };
  for (const Case& c : {Case{800, {{4096, 24}}, 1, 1, 0},              // 松
                        Case{1520, {{4096, 0}}, 1, 0, 0},              // internal BIG
                        Case{1790, {{4096, 165}}, 3, 0, 0},            // internal REG
                        Case{1790, {{4096, 166}}, 99, 0, 0},           // its draw missed
                        Case{2060, {}, 32, 0, 0},                      // complete miss
                        Case{kReplay, {{640, 15}}, 99, 0, 60},         // special control
                        Case{kReplay, {{640, 16}}, 99, 0, 0}}) {
    Engine e = FixtureEngine();
    ScriptedDraws src;
    src.Then(65536, c.x);
    for (auto [n, v] : c.draws) src.Then(n, v);
    FastForwardGames(e, src, GameCount::Games(1));
    EXPECT_EQ(e.lngCfg[cfgRt], c.rt) << "x " << c.x;
    EXPECT_EQ(e.lngCfg[cfgNextMode3], c.nextMode3) << "x " << c.x;
    EXPECT_EQ(e.lngSpecialLeft, c.special) << "x " << c.x;
    // Comparing with a whole fresh record, changed only in the two expected slots, also catches
    // any role, coin or stock counter that moved.
    Record clean = FixtureEngine().lngCfg;
    clean[cfgRt] = c.rt;
    clean[cfgNextMode3] = c.nextMode3;
    EXPECT_EQ(e.lngCfg, clean) << "x " << c.x;
  }
}

// Five games take RT from 10 to 5, while special control stops at 0 after three instead of going
// negative. The pending repeats are neither played nor used up.
TEST(FastForward, PendingRepeatsOnlyCountDown) {
  Engine e = FixtureEngine();
  e.lngCfg[cfgRt] = 10;
  e.lngRepeatPending = 2;
  e.lngSpecialLeft = 3;
  ScriptedDraws src;  // no draw at all
  EXPECT_EQ(FastForwardGames(e, src, GameCount::Games(5)), 0);
  EXPECT_EQ(e.lngCfg[cfgRt], 5);
  EXPECT_EQ(e.lngSpecialLeft, 0);
  EXPECT_EQ(e.lngRepeatPending, 2);
  EXPECT_EQ(e.lngCfg[cfgGames], 0);
}

// The two games asked for are exactly the two played. In the full loops hyena would raise the
// games left to 4 at the cherry and to 193 at the release.
TEST(FastForward, NoHyenaExtensionsAndNoAbort) {
  Engine e = FixtureEngine();
  e.blnHyena = true;
  e.blnAbort = true;
  e.lngCfg[cfgRt] = 1;
  ScriptedDraws src;
  src.Then(65536, 0).Then(4096, 4095);                                  // cherry, no extension to 4
  src.Then(65536, kPlainMiss).Then(128, 0).Then(4096, 0);              // release, no 193
  EXPECT_EQ(FastForwardGames(e, src, GameCount::Games(2)), 0);
  EXPECT_TRUE(e.blnReleased);
  EXPECT_EQ(e.lngGamesLeft, 0);
}

// Point draw 400 is the first value of row 2, which starts at 34. The one game then lowers RT to
// 33, while cfgRtSelected keeps the point as drawn.
TEST(FastForward, DrawsAPointFirstAfterAResetWithoutText) {
  Engine e = FixtureEngine();
  e.ResetMachine();
  ScriptedDraws src;
  src.Then(4096, 400).Then(32, 0).Then(65536, kTawara);
  FastForwardGames(e, src, GameCount::Games(1));
  EXPECT_EQ(e.lngCfg[cfgRtChosen], 1);
  EXPECT_EQ(e.lngCfg[cfgRtSelected], 34);
  EXPECT_EQ(e.lngCfg[cfgRt], 33);
  EXPECT_EQ(e.lngCfg[cfgRtHistM1 + 2], 1);
  EXPECT_EQ(e.strTextBuff, "");
}

}  // namespace

// Calls sharing the classes of the block must play as calls that sort
// afresh, also when the odds change between calls within one block (the
// classes belong to the old limits) and change back.
TEST(FastForward, SharedBlockClassesPlayAsFreshOnes) {
  // Taken in turn, one every fifth call. The list changes the odds, changes them back, and has 2
  // twice in a row, so odds are also applied again unchanged.
  const std::int64_t settings[] = {0, 5, 0, 2, 2, 5};
  const GameCount counts[] = {GameCount::Games(1),    GameCount::Games(7),   GameCount::Games(64),
                              GameCount::UntilRelease(), GameCount::Games(300), GameCount::Games(1023)};
  for (const std::uint32_t seed : {3u, 77u, 4242u}) {
    Engine shared = FixtureEngine();
    shared.ClearRunState();
    shared.blnHyena = true;
    shared.sgenrand(seed);
    // Copied after seeding, so both engines start from the same generator state.
    Engine fresh = shared;
    // Lives as long as one seed's run and is passed to each of its 600 calls; a new seed starts
    // with new classes.
    BlockClasses classes;
    for (int call = 0; call < 600; ++call) {
      const std::string where = "seed " + std::to_string(seed) + ", call " + std::to_string(call);
      if (call % 5 == 4) {
        const std::int64_t setting = settings[(call / 5) % std::size(settings)];
        for (Engine* e : {&shared, &fresh}) {
          e->lngCfg[cfgSetting] = setting;
          e->ApplySettingOdds();
        }
      }
      const GameCount count = counts[call % std::size(counts)];
      // The order in which the two calls are evaluated does not matter, as each works on its own
      // engine.
      ASSERT_EQ(FastForwardGames(shared, count, &classes), FastForwardGames(fresh, count)) << where;
      ASSERT_EQ(shared.lngCfg, fresh.lngCfg) << where;
      // Equal records are not enough: a call that took one draw too many could still end on the
      // same record and only go wrong later.
      ASSERT_TRUE(shared.draws == fresh.draws) << where;
      ASSERT_EQ(shared.lngSpecialLeft, fresh.lngSpecialLeft) << where;
      ASSERT_EQ(shared.blnReleased, fresh.blnReleased) << where;
    }
  }
}
