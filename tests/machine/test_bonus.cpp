/*
 * Plays BIG and REG bonuses on a fixture machine and checks the coins, stocks, pending repeats and
 * text that come out. The table cases feed the same scripted draws to the logging twin and to the
 * fast one, so both are held to one set of expected numbers. Further tests cover a bonus with no
 * stock, and long runs in which the twins start from one seed. The last test plays the block
 * generator against std::mt19937 drawing one output at a time and compares the two machines after
 * each bonus.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "machine/bonus/big.h"
#include "machine/bonus/reg.h"
#include "machine_fixture.h"

using namespace varnok;
using varnok::testing::FixtureEngine;
using varnok::testing::ScriptedDraws;

namespace {

struct BonusCase {
  const char* name;
  bool big;
  std::int64_t pendingBefore;
  // Called once per twin on a fresh source, so both play the same draws from the first one on.
  std::function<void(ScriptedDraws&)> script;
  std::int64_t coins;
  std::int64_t pendingAfter;
  std::string text;  // of the logging twin
};

// gtest prints a parameter through this operator, so a failure shows the case's name.
std::ostream& operator<<(std::ostream& os, const BonusCase& c) { return os << c.name; }

class Bonus : public ::testing::TestWithParam<BonusCase> {};

TEST_P(Bonus, CoinsRepeatsAndTextAreTheSameInBothTwins) {
  const BonusCase& c = GetParam();
  for (const bool log : {true, false}) {
    Engine e = FixtureEngine();
    // The text opens with the games count, so 1234 and 501 must agree with kBig and kReg below.
    e.lngCfg[cfgGames] = c.big ? 1234 : 501;
    // Both stocks start at 2 so that taking from the wrong one would show: the played kind must
    // end at 1 and the other stay at 2.
    e.lngCfg[cfgBigStock] = 2;
    e.lngCfg[cfgRegStock] = 2;
    e.lngCfg[cfgCoinsIn] = 900;
    e.lngCfg[cfgCoinsOut] = 1000;
    e.lngCfg[cfgCoinDiff] = -500;
    e.lngRepeatPending = c.pendingBefore;
    ScriptedDraws src;
    c.script(src);
    if (c.big) {
      log ? PlayBig(e, src) : PlayBigFast(e, src);
    } else {
      log ? PlayReg(e, src) : PlayRegFast(e, src);
    }
    EXPECT_EQ(e.lngCfg[cfgCoinsOut], 1000 + c.coins) << (log ? "logging" : "fast");
    EXPECT_EQ(e.lngCfg[cfgCoinDiff], -500 + c.coins);
    EXPECT_EQ(e.lngCfg[cfgCoinsIn], 900) << "bets inside a bonus are not counted as IN";
    EXPECT_EQ(e.lngRepeatPending, c.pendingAfter);
    EXPECT_EQ(e.lngCfg[cfgBigStock], c.big ? 1 : 2);
    EXPECT_EQ(e.lngCfg[cfgRegStock], c.big ? 2 : 1);
    EXPECT_EQ(e.lngCfg[cfgBigCount], c.big ? 1 : 0);
    EXPECT_EQ(e.lngCfg[cfgRegCount], c.big ? 0 : 1);
    EXPECT_EQ(e.lngCfg[cfgGames], c.big ? 1234 : 501) << "bonus games are not games";
    EXPECT_EQ(e.strTextBuff, log ? c.text : "");
  }
}

const char* const kBig = "1234G **BIG** ";
const char* const kReg = "501G --REG-- ";

// The scripts spelled out here hold 27 small-role games, and each JAC-in among them, up to three,
// adds a set of eight JAC games. With every game paid, no set gives 339 coins and each set 124
// more: 463, 587, 711. A missed game takes 15 off. JAC-ins short of three are made up in repeats,
// so one JAC-in gives +2. The text ends in a line break just when repeats are pending afterwards.
INSTANTIATE_TEST_SUITE_P(
    Big, Bonus,
    ::testing::Values(
        BonusCase{"all paid, three sets", true, 0, [](ScriptedDraws& s) { s.PlainBig(); }, 711, 0,
                  std::string(kBig) + "(711枚) "},
        BonusCase{"no JAC-in plays no set", true, 0, [](ScriptedDraws& s) { s.Small(14952, 27); }, 339, 3,
                  std::string(kBig) + "[0パン(1G連+3)](339枚) \r\n"},
        BonusCase{"one JAC-in", true, 0,
                  [](ScriptedDraws& s) { s.Small(388).Small(65535, 26).QuietJacSet(); }, 463, 2,
                  std::string(kBig) + "[1パン(1G連+2)](463枚) \r\n"},
        BonusCase{"two JAC-ins", true, 0,
                  [](ScriptedDraws& s) { s.Small(14951, 2).Small(14952, 25).QuietJacSet().QuietJacSet(); },
                  587, 1, std::string(kBig) + "[2パン(1G連+1)](587枚) \r\n"},
        BonusCase{"a fourth JAC-in pays but adds no set", true, 0,
                  [](ScriptedDraws& s) {
                    // Draw 388 is a JAC-in and 14952 is not, so this scripts four JAC-ins but only
                    // three sets; the coins stay at 711.
                    s.Small(388, 4).Small(14952, 23).QuietJacSet().QuietJacSet().QuietJacSet();
                  },
                  711, 0, std::string(kBig) + "(711枚) "},
        BonusCase{"BIG role, double", true, 0,
                  [](ScriptedDraws& s) {
                    // 384 is still the BIG role, while 385 in the miss case is not. The follow-up
                    // draw out of 8 picks the kind: 0 is the double, 1 and 7 are singles. The role
                    // uses up one of the 27 games without lowering the 711 coins.
                    s.Small(384).Then(8, 0).Small(388, 26).QuietJacSet().QuietJacSet().QuietJacSet();
                  },
                  711, 2, std::string(kBig) + "[BIGダブル(1G連+2)](711枚) \r\n"},
        BonusCase{"BIG role, single", true, 0,
                  [](ScriptedDraws& s) {
                    s.Small(0).Then(8, 7).Small(388, 26).QuietJacSet().QuietJacSet().QuietJacSet();
                  },
                  711, 1, std::string(kBig) + "[BIGシングル(1G連+1)](711枚) \r\n"},
        BonusCase{"small-role miss pays nothing", true, 0,
                  [](ScriptedDraws& s) {
                    // 385 and 387 miss and 388 pays, which pins the upper end of the miss range.
                    // Two misses give 711 - 2 * 15 = 681 coins and 2 * 3 = 6 repeats.
                    s.Small(385).Small(387).Small(388, 25).QuietJacSet().QuietJacSet().QuietJacSet();
                  },
                  681, 6, std::string(kBig) + "[小役ハズレ(1G連+3)][小役ハズレ(1G連+3)](681枚) \r\n"},
        BonusCase{"JAC miss", true, 0,
                  [](ScriptedDraws& s) {
                    // JAC draw 49 misses and 50 pays. The miss and seven paid games fill the first
                    // set, then two quiet sets follow: 711 - 15 = 696.
                    s.Small(388, 27).Jac(49).Jac(50, 1, 7).QuietJacSet().QuietJacSet();
                  },
                  696, 1, std::string(kBig) + "[JACハズレ(1G連+1)](696枚) \r\n"},
        BonusCase{"eight 俵 with nothing pending", true, 0,
                  [](ScriptedDraws& s) { s.Small(388, 27).Jac(100, 0, 8).Jac(100, 0, 8).QuietJacSet(); },
                  711, 1, std::string(kBig) + "[JAC8連続俵(1G連+1)](711枚) \r\n"},
        BonusCase{"eight 俵 while a repeat is pending", true, 2,
                  [](ScriptedDraws& s) { s.Small(388, 27).Jac(100, 0, 8).QuietJacSet().QuietJacSet(); },
                  711, 2, std::string(kBig) + "(711枚) \r\n"},
        BonusCase{"a JAC miss rules out the eight-俵 outcome", true, 0,
                  [](ScriptedDraws& s) {
                    // The miss comes in the eighth game, after seven 俵, so the set wins the miss's
                    // repeat and nothing for the 俵.
                    s.Small(388, 27).Jac(100, 0, 7).Jac(0).QuietJacSet().QuietJacSet();
                  },
                  696, 1, std::string(kBig) + "[JACハズレ(1G連+1)](696枚) \r\n"},
        BonusCase{"seven 俵 are not enough", true, 0,
                  [](ScriptedDraws& s) {
                    s.Small(388, 27).Jac(100, 0, 7).Jac(100, 1).QuietJacSet().QuietJacSet();
                  },
                  711, 0, std::string(kBig) + "(711枚) "},
        BonusCase{"fragments in play order", true, 0,
                  [](ScriptedDraws& s) {
                    // Two JAC-ins give 587 coins; the small-role miss and the JAC miss take 15
                    // each, leaving 557. The repeats add up as 1 + 3 + 1 + 1 = 6, in the order the
                    // text lists them.
                    s.Small(0).Then(8, 1).Small(385).Small(388, 2).Small(14952, 23);
                    s.Jac(10).Jac(100, 1, 7).QuietJacSet();
                  },
                  557, 6,
                  std::string(kBig) +
                      "[BIGシングル(1G連+1)][小役ハズレ(1G連+3)][2パン(1G連+1)][JACハズレ(1G連+1)](557枚) \r\n"}));

// A REG is one set of eight JAC games and pays 127 coins in full. Each miss takes 15 off and adds
// a repeat, so two misses give 97 coins and +2.
INSTANTIATE_TEST_SUITE_P(
    Reg, Bonus,
    ::testing::Values(
        BonusCase{"all paid", false, 0, [](ScriptedDraws& s) { s.PlainReg(); }, 127, 0,
                  std::string(kReg) + "(127枚) "},
        BonusCase{"one JAC miss", false, 0, [](ScriptedDraws& s) { s.Jac(49).Jac(50, 1, 7); }, 112, 1,
                  std::string(kReg) + "[JACハズレ(1G連+1)](112枚) \r\n"},
        BonusCase{"two JAC misses", false, 0, [](ScriptedDraws& s) { s.Jac(100, 1, 3).Jac(0, 0, 2).Jac(100, 1, 3); },
                  97, 2, std::string(kReg) + "[JACハズレ(1G連+1)][JACハズレ(1G連+1)](97枚) \r\n"},
        BonusCase{"eight 俵", false, 0, [](ScriptedDraws& s) { s.Jac(65535, 0, 8); }, 127, 1,
                  std::string(kReg) + "[JAC8連続俵(1G連+1)](127枚) \r\n"},
        BonusCase{"a JAC miss rules out the eight-俵 outcome", false, 0,
                  [](ScriptedDraws& s) { s.Jac(100, 0, 7).Jac(0); }, 112, 1,
                  std::string(kReg) + "[JACハズレ(1G連+1)](112枚) \r\n"},
        BonusCase{"seven 俵 are not enough", false, 0, [](ScriptedDraws& s) { s.Jac(100, 0, 7).Jac(100, 1); },
                  127, 0, std::string(kReg) + "(127枚) "}));

TEST(Bonus, NoStockPlaysNothingAndDrawsNothing) {
  struct Case {
    bool big, log;
    const char* text;
  };
  for (const Case c : {Case{true, true, "90G XXBIGXX (ストック無し) "}, Case{true, false, ""},
                       Case{false, true, "90G xxREGxx (ストック無し) "}, Case{false, false, ""}}) {
    Engine e = FixtureEngine();
    e.lngCfg[cfgGames] = 90;
    e.lngCfg[c.big ? cfgRegStock : cfgBigStock] = 4;  // the other stock is not used
    e.lngRepeatPending = 1;
    const Record before = e.lngCfg;
    const MtDraws gen = e.draws;
    ScriptedDraws src;  // any draw fails the test
    if (c.big) {
      c.log ? PlayBig(e, src) : PlayBigFast(e, src);
      // A second call, now on the machine's own generator, so that an output consumed there would
      // show against gen. This is also why the text is expected twice.
      c.log ? PlayBig(e, e.draws) : PlayBigFast(e, e.draws);
    } else {
      c.log ? PlayReg(e, src) : PlayRegFast(e, src);
      c.log ? PlayReg(e, e.draws) : PlayRegFast(e, e.draws);
    }
    EXPECT_EQ(src.made(), 0);
    EXPECT_TRUE(e.draws == gen);
    EXPECT_EQ(e.lngCfg, before);
    EXPECT_EQ(e.lngRepeatPending, 1);
    EXPECT_EQ(e.strTextBuff, std::string(c.text) + c.text);
  }
}

TEST(Bonus, TwinsLeaveEqualStatesAndGeneratorsOverManyBonuses) {
  Engine a = FixtureEngine();
  a.lngCfg[cfgBigStock] = 255;
  a.lngCfg[cfgRegStock] = 255;
  a.sgenrand(77);
  // Copied after seeding, so both machines start with the same generator state.
  Engine b = a;
  // Two of three calls are BIGs, 334 in all against a stock of 255, so the later ones compare the
  // twins with no BIG stock left.
  for (int i = 0; i < 500; ++i) {
    if (i % 3 == 2) {
      PlayReg(a, a.draws);
      PlayRegFast(b, b.draws);
    } else {
      PlayBig(a, a.draws);
      PlayBigFast(b, b.draws);
    }
    // Asserting after each bonus stops at the first difference; later bonuses would only repeat
    // it.
    ASSERT_EQ(a.lngCfg, b.lngCfg) << "bonus " << i;
    ASSERT_EQ(a.lngRepeatPending, b.lngRepeatPending) << "bonus " << i;
    ASSERT_TRUE(a.draws == b.draws) << "bonus " << i;
  }
  EXPECT_GT(a.lngRepeatPending, 0);
  EXPECT_EQ(b.strTextBuff, "");
}

// The standard generator drawing one output at a time: the bonuses on it
// play every game in turn.
struct StdDraws {
  std::mt19937 gen;
  // Takes the high half of the 64-bit product, floor(output * n / 2^32): output 0x80000000 with n
  // = 8 gives 4. Without widening first, the product would wrap at 32 bits.
  std::uint32_t DrawInt(std::uint32_t n) {
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(gen()) * n) >> 32);
  }
};

// On the block generator the quiet games are read from the block at once;
// starting at every place in a block, so that the reads meet its end, and
// over enough bonuses that misses and BIG roles fall among them, both twins
// must leave the machine, the text and the stream as the standard generator
// drawing game by game does.
TEST(Bonus, BlockReadsPlayAsTheStandardGeneratorGameByGame) {
  for (const bool log : {true, false}) {
    for (const std::uint32_t seed : {3u, 5489u, 0x9908b0dfu}) {
      Engine block = FixtureEngine();
      block.lngCfg[cfgBigStock] = 255;
      block.lngCfg[cfgRegStock] = 255;
      block.sgenrand(seed);
      Engine plain = block;
      // Seeded like block; plain plays from ref and leaves its own generator unused.
      StdDraws ref{std::mt19937(seed)};
      for (int i = 0; i < 3 * Mt19937::kN; ++i) {
        const std::string where = std::string(log ? "logging" : "fast") + " seed " + std::to_string(seed) +
                                  " bonus " + std::to_string(i);
        // One output more each time, so that the bonuses start at every place.
        block.draws.DrawInt(2);
        ref.DrawInt(2);
        if (i % 3 == 2) {
          log ? PlayReg(block, block.draws) : PlayRegFast(block, block.draws);
          log ? PlayReg(plain, ref) : PlayRegFast(plain, ref);
        } else {
          log ? PlayBig(block, block.draws) : PlayBigFast(block, block.draws);
          log ? PlayBig(plain, ref) : PlayBigFast(plain, ref);
        }
        // At most 65 BIGs fall between refills, so 255 never runs out. Clearing the pending
        // repeats matters as well, since eight 俵 win a repeat only while none is pending.
        if (i % 97 == 0) {
          block.lngCfg[cfgBigStock] = plain.lngCfg[cfgBigStock] = 255;
          block.lngCfg[cfgRegStock] = plain.lngCfg[cfgRegStock] = 255;
          block.lngRepeatPending = plain.lngRepeatPending = 0;
        }
        ASSERT_EQ(block.lngCfg, plain.lngCfg) << where;
        ASSERT_EQ(block.lngRepeatPending, plain.lngRepeatPending) << where;
        ASSERT_EQ(block.strTextBuff, plain.strTextBuff) << where;
        // Draws from copies, so the check itself does not move either stream.
        ASSERT_EQ(Mt19937(block.draws.gen)(), std::mt19937(ref.gen)()) << where << ": the streams' places";
      }
      // Repeats were won: games outside the quiet reads were played too.
      EXPECT_GT(plain.lngCfg[cfgBigCount], 0);
      if (log) {
        EXPECT_NE(plain.strTextBuff.find("1G連"), std::string::npos);
      }
    }
  }
}

}  // namespace
