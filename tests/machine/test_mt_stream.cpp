// The block generator against std::mt19937: every regeneration path this CPU
// can run must give the standard stream word for word, and whole game loops
// on it must leave the same machine as loops on the standard generator.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "machine/engine.h"
#include "machine/gameloop.h"
#include "machine/mt19937.h"
#include "state/tables.h"

using namespace varnok;

namespace {

class MtPathStream : public ::testing::TestWithParam<MtPath> {};

TEST_P(MtPathStream, TenMillionOutputsEqualStdMt19937) {
  const MtPath path = GetParam();
  if (!Mt19937::Supported(path)) GTEST_SKIP() << PathName(path) << " is not available on this CPU";
  // 0x9908b0df and 0x80000000 exercise the twist's odd and upper-bit cases
  // from the very first word.
  for (std::uint32_t seed : {0u, 1u, 5489u, 86399u, 0x80000000u, 0x9908b0dfu, 0xffffffffu}) {
    Mt19937 g(seed);
    g.UsePath(path);
    std::mt19937 ref(seed);
    for (int i = 0; i < 10'000'000; ++i) {
      const std::uint32_t want = ref();
      const std::uint32_t got = g();
      if (got != want) {
        FAIL() << PathName(path) << " seed " << seed << " output " << i << ": " << got << " != " << want;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, MtPathStream, ::testing::Values(MtPath::Portable, MtPath::Sse2, MtPath::Avx2, MtPath::Avx512),
                         [](const auto& info) { return std::string(PathName(info.param)); });

TEST(MtPathStream, SwitchingPathsMidStreamKeepsTheStream) {
  // The state layout is shared by all paths, so a generator may change path
  // between blocks (or within one) without a seam.
  Mt19937 g(20261218u);
  std::mt19937 ref(20261218u);
  const MtPath paths[] = {MtPath::Portable, MtPath::Sse2, MtPath::Avx2, MtPath::Avx512};
  for (int i = 0; i < 200'000; ++i) {
    if (i % 1000 == 0) g.UsePath(paths[(i / 1000) % std::size(paths)]);
    ASSERT_EQ(g(), ref()) << "output " << i;
  }
}

TEST(MtPathStream, PeekAndTakeFollowTheStream) {
  // Peek may regenerate a block before it is needed; the stream, and
  // equality of generators, must not notice.
  Mt19937 g(5489u);
  Mt19937 plain(5489u);
  std::mt19937 ref(5489u);
  for (int i = 0; i < 3 * Mt19937::kN; ++i) {
    const bool take = (i % 3) != 1;
    const std::uint32_t peeked = g.Peek();
    ASSERT_TRUE(g == plain) << "output " << i;
    g.Take(take ? 1u : 0u);
    if (take) {
      const std::uint32_t want = ref();
      ASSERT_EQ(peeked, want) << "output " << i;
      ASSERT_EQ(plain(), want);
    }
  }
  Mt19937 ahead = plain;
  ahead();
  EXPECT_FALSE(ahead == plain);
  EXPECT_FALSE(ahead == g);
}

TEST(MtPathStream, BestPathIsSupported) { EXPECT_TRUE(Mt19937::Supported(Mt19937::BestPath())); }

// The reference draw source: plain std::mt19937 with the same DrawInt rule.
struct StdDraws {
  std::mt19937 gen;
  std::uint32_t DrawInt(std::uint32_t n) {
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(gen()) * n) >> 32);
  }
};

// Tables of the right shape, built here so the test does not follow the
// shipped data files.
std::string TableText(int rows, int firstWeight) {
  const int rest = (kWeightTotal - firstWeight) / (rows - 1);
  const int width = (kMaxReleasePoint - 1) / (rows - 1);
  std::string t = "1,1," + std::to_string(kWeightTotal - rest * (rows - 1)) + "\n";
  for (int k = 1; k < rows; ++k) {
    const int first = 2 + (k - 1) * width;
    t += std::to_string(first) + "," + std::to_string(first + width - 1) + "," + std::to_string(rest) + "\n";
  }
  return t;
}

ReleaseTables TestTables() {
  ReleaseTables t;
  ParseReleaseTable(TableText(kTableRows, 400), kTableRows, t.lngTblM1S13.data(), "m1s1-3.txt");
  ParseReleaseTable(TableText(kTableRows, 700), kTableRows, t.lngTblM1S46.data(), "m1s4-6.txt");
  ParseReleaseTable(TableText(kTableRows, 1200), kTableRows, t.lngTblM2S13.data(), "m2s1-3.txt");
  ParseReleaseTable(TableText(kTableRows, 1500), kTableRows, t.lngTblM2S46.data(), "m2s4-6.txt");
  ParseReleaseTable(TableText(kTableRowsM3, 2000), kTableRowsM3, t.lngTblM3S16.data(), "m3s1-6.txt");
  return t;
}

struct WholeRunCase {
  const char* name;
  Play play;
  std::int64_t setting;
  bool hyena;
};

class WholeRun : public ::testing::TestWithParam<WholeRunCase> {};

Engine StartEngine(std::int64_t setting, bool hyena, std::uint32_t seed) {
  Engine e;
  e.tables = TestTables();
  e.Initialise();
  e.lngCfg[cfgSetting] = setting;
  e.ResetMachine();
  e.lngCfg[cfgBigStock] = 3;
  e.lngCfg[cfgRegStock] = 2;
  e.blnHyena = hyena;
  e.sgenrand(seed);
  return e;
}

template <class Src>
void PlayFor(Engine& e, Src& src, Play play) {
  NoYield none;
  switch (play) {
    case Play::Logging:
      PlayGames(e, src, none, GameCount::Games(300'000));
      break;
    case Play::Fast:
      if (e.blnHyena) {
        // A hyena release cuts a call short, so play many short calls.
        for (int i = 0; i < 5'000; ++i) PlayGamesFast(e, src, none, GameCount::Games(400));
      } else {
        PlayGamesFast(e, src, none, GameCount::Games(2'000'000));
      }
      break;
    case Play::Forward:
      // Until-release calls, as a hyena preparation makes them.
      for (int i = 0; i < 20'000; ++i) FastForwardGames(e, src, GameCount::UntilRelease());
      break;
  }
}

TEST_P(WholeRun, FastGeneratorLeavesTheSameMachineAsStdMt19937) {
  const WholeRunCase c = GetParam();
  for (std::uint32_t seed : {7u, 86399u}) {
    Engine fast = StartEngine(c.setting, c.hyena, seed);
    Engine plain = StartEngine(c.setting, c.hyena, seed);
    StdDraws ref{std::mt19937(seed)};
    PlayFor(fast, fast.draws, c.play);
    PlayFor(plain, ref, c.play);

    for (int slot = 0; slot < kSlotCount; ++slot) {
      ASSERT_EQ(fast.lngCfg[slot], plain.lngCfg[slot]) << "slot " << slot << " seed " << seed;
    }
    EXPECT_EQ(fast.lngRepeatPending, plain.lngRepeatPending);
    EXPECT_EQ(fast.lngRepeatCount, plain.lngRepeatCount);
    EXPECT_EQ(fast.lngSpecialLeft, plain.lngSpecialLeft);
    EXPECT_EQ(fast.lngPrevMode, plain.lngPrevMode);
    EXPECT_EQ(fast.lngGamesLeft, plain.lngGamesLeft);
    EXPECT_EQ(fast.blnReleased, plain.blnReleased);
    EXPECT_EQ(fast.strTextBuff, plain.strTextBuff);
    // Both streams stand at the same place.
    EXPECT_EQ(fast.draws.gen(), ref.gen());
    // The run did go through release points beyond the first.
    std::int64_t points = 0;
    for (int slot = cfgRtHistM1; slot < cfgRtHistM3 + kTableRowsM3; ++slot) points += fast.lngCfg[slot];
    EXPECT_GT(points, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, WholeRun,
                         ::testing::Values(WholeRunCase{"LoggingSetting1", Play::Logging, 0, false},
                                           WholeRunCase{"FastSetting1", Play::Fast, 0, false},
                                           WholeRunCase{"FastSetting6", Play::Fast, 5, false},
                                           WholeRunCase{"FastHyena", Play::Fast, 5, true},
                                           WholeRunCase{"ForwardSetting6", Play::Forward, 5, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
