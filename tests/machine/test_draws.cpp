/*
 * Checks the random numbers and the odds that the machine rests on. The generator is compared with
 * fixed values and with std::mt19937, and DrawInt with a floating-point calculation of the same
 * scaling. The seed rounding and the odds lookups are then checked on chosen inputs, including
 * settings and modes out of range.
 */
#include <gtest/gtest.h>

#include <random>

#include "machine/mt19937.h"
#include "machine/odds.h"
#include "machine/seed.h"

using namespace varnok;

TEST(Mt19937, PublishedReferenceValues) {
  // init_genrand(5489) of the 2002 reference code.
  Mt19937 g(5489u);
  EXPECT_EQ(g(), 3499211612u);
  EXPECT_EQ(g(), 581869302u);
  EXPECT_EQ(g(), 3890346734u);
  // The C++ standard fixes the 10000th output of a default-seeded engine.
  Mt19937 d;
  std::uint32_t v = 0;
  for (int i = 0; i < 10000; ++i) v = d();
  EXPECT_EQ(v, 4123659995u);
}

TEST(Mt19937, SameStreamAsStdMt19937) {
  for (std::uint32_t seed : {0u, 1u, 5489u, 86399u, 0xffffffffu}) {
    Mt19937 g(seed);
    std::mt19937 ref(seed);
    // 200000 outputs span many refills of the 624-word state, so a fault at a refill's edge would
    // show.
    for (int i = 0; i < 200000; ++i) ASSERT_EQ(g(), ref()) << "seed " << seed << " output " << i;
  }
}

TEST(DrawInt, IsFloorOfOutputTimesN) {
  MtDraws d;
  d.sgenrand(12345);
  std::mt19937 ref(12345);
  for (std::uint32_t n : {1u, 2u, 4u, 100u, 128u, 640u, 4096u, 65536u, 1921u}) {
    for (int i = 0; i < 1000; ++i) {
      const std::uint32_t out = ref();
      // Exact despite the floating point: dividing by 2^32 only shifts the exponent, and the
      // product needs at most 48 bits.
      const std::uint32_t expect = static_cast<std::uint32_t>(static_cast<long double>(out) / 4294967296.0L * n);
      const std::uint32_t got = d.DrawInt(n);
      ASSERT_EQ(got, expect);
      ASSERT_LT(got, n);
    }
  }
}

TEST(Seed, RoundsToNearestTiesToEven) {
  struct Case { double seconds; std::uint32_t seed; };
  // Ties go to the even neighbour: 0.5 gives 0, while 1.5 and 2.5 both give 2.
  for (const Case c : {Case{0.0, 0}, Case{0.4, 0}, Case{0.5, 0}, Case{1.5, 2}, Case{2.5, 2},
                       Case{2.5000001, 3}, Case{86399.6, 86400}}) {
    EXPECT_EQ(SeedFromSeconds(c.seconds), c.seed) << c.seconds;
  }
}

TEST(Odds, DamagedSettingsAndModesReadAsSixAndThree) {
  for (std::int64_t s : {5LL, 9LL, -1LL, 1000000LL}) {
    const SettingWeights w = WeightsForSetting(s);
    EXPECT_EQ(w.big, 275);
    EXPECT_EQ(w.reg, 275);
    EXPECT_EQ(w.fullMiss, 60);
  }
  EXPECT_EQ(WeightsForSetting(1).fullMiss, 18);
  EXPECT_EQ(WeightsForSetting(0).fullMiss, 20);
  EXPECT_EQ(BigShareThreshold(7, 0), 96);   // any other mode is モード3
  EXPECT_EQ(BigShareThreshold(-1, 9), 78);
  EXPECT_EQ(ModeCutsFor(0, 5).c2, 98);
  EXPECT_EQ(ModeCutsFor(1, 0).c1, 85);
  EXPECT_EQ(ModeCutsFor(2, 1).c2, 72);
}
