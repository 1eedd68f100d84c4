// The time left of a job whose points cost very differently per simulation:
// a fake job played costly points first (as the sweep plays its late start
// games), its clock the games played, is estimated by the measured cost of
// each point, never by the simulations alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "jobs/progress.h"

using namespace varnok;

namespace {

constexpr double kSecondsPerGame = 2e-6;

struct FakeJob {
  std::vector<double> gamesPerSim;  // the truth, unknown to the estimator
  std::vector<double> prior;        // what the estimator expects before measuring
  std::int64_t sims = 0;            // per point
  // Points 0..finished-1 played whole, point `finished` `partial` simulations.
  std::vector<PointPace> After(std::size_t finished, std::int64_t partial) const {
    std::vector<PointPace> pace(gamesPerSim.size());
    for (std::size_t i = 0; i < pace.size(); ++i) {
      const std::int64_t done = i < finished ? sims : i == finished ? partial : 0;
      pace[i] = {sims - done, done, static_cast<double>(done) * gamesPerSim[i], prior[i]};
    }
    return pace;
  }
  double GamesOf(const std::vector<PointPace>& pace) const {
    double g = 0;
    for (const auto& p : pace) g += p.gamesMeasured;
    return g;
  }
  double TrueGamesLeft(const std::vector<PointPace>& pace) const {
    double g = 0;
    for (std::size_t i = 0; i < pace.size(); ++i) g += static_cast<double>(pace[i].simsLeft) * gamesPerSim[i];
    return g;
  }
};

TEST(TimeLeft, FollowsEachPointsMeasuredCost) {
  struct Case {
    const char* name;
    std::vector<double> cost, prior;
    double under, over;  // how far below and above the true seconds left, once two points are measured
  };
  // Costs 100 × apart; the priors right in shape, flat (one end game for
  // every start), or wrong by 7 × overall.
  const std::vector<double> cost = {2000, 1500, 900, 400, 120, 60, 30, 20};
  const Case cases[] = {
      {"prior of the right shape", cost, {1000, 750, 450, 200, 60, 30, 15, 10}, 0.99, 1.01},
      {"prior seven times too long", cost, {14000, 10500, 6300, 2800, 840, 420, 210, 140}, 0.99, 1.01},
      // Nothing tells the cheap points from the costly: never below the
      // truth, and within the cost of the last measured against the rest.
      {"flat prior", cost, std::vector<double>(8, 300), 0.99, 7.0},
  };
  for (const Case& c : cases) {
    const FakeJob job{c.cost, c.prior, 1000};
    for (std::size_t finished = 2; finished < c.cost.size(); ++finished) {
      const auto pace = job.After(finished, 500);
      const double secs = job.GamesOf(pace) * kSecondsPerGame;  // the fake clock
      const auto estimate = SecondsLeft(secs, job.GamesOf(pace), GamesLeft(pace));
      ASSERT_TRUE(estimate) << c.name;
      const double truth = job.TrueGamesLeft(pace) * kSecondsPerGame;
      EXPECT_GE(*estimate, c.under * truth) << c.name << ", " << finished << " points played";
      EXPECT_LE(*estimate, c.over * truth) << c.name << ", " << finished << " points played";
    }
    // Every point measured: the estimate is the truth, whatever the prior.
    const auto pace = job.After(c.cost.size() - 1, 999);
    const double secs = job.GamesOf(pace) * kSecondsPerGame;
    EXPECT_NEAR(*SecondsLeft(secs, job.GamesOf(pace), GamesLeft(pace)), job.TrueGamesLeft(pace) * kSecondsPerGame,
                1e-9)
        << c.name;
  }
}

TEST(TimeLeft, NothingBeforeHalfASecondOrWithNothingLeft) {
  EXPECT_FALSE(SecondsLeft(0.4, 100, 100));
  EXPECT_FALSE(SecondsLeft(5, 0, 100));
  EXPECT_FALSE(SecondsLeft(5, 100, 0));
  EXPECT_DOUBLE_EQ(*SecondsLeft(8, 100, 3900), 312);
  EXPECT_EQ(TimeLeftText(8, 100, 3900), "  残り 約 312 秒");
}

}  // namespace
