// Sharded runs, intervals and the machine-readable results: the library
// pieces on a fixture machine, and varnoksim-cli end to end in temporary
// working directories.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/analysis_json.h"
#include "analysis/analysis_stats.h"
#include "analysis/journal.h"
#include "analysis/sweep.h"
#include "analysis/table_fingerprint.h"
#include "analysis/tasks.h"
#include "analysis/thread_pool.h"
#include "cli/cli_host.h"
#include "jobs/command_flags.h"
#include "machine/engine.h"
#include "runs/runs.h"
#include "state/statefile.h"
#include "state/tables.h"
#include "support/files.h"
#include "support/process.h"
#include "support/workdir.h"

namespace fs = std::filesystem;
using namespace varnok;

namespace {

const fs::path kFixture = fs::path(VARNOK_TEST_DIR) / "fixtures" / "measured";

using namespace varnok::testsupport;

// The fixture machine (its own tables, the initialised record) with the
// options of a fast run set directly.
Engine FixtureMachine() {
  Engine e;
  e.tables = LoadReleaseTables(kFixture.string());
  e.lngCfg = LoadState((varnok::testsupport::ShippedData() / "varnokcfg.txt").string());
  e.ApplySettingOdds();
  return e;
}

Engine HyenaMachine(std::int64_t setting, std::int64_t start, std::int64_t end, std::int64_t sims,
                    std::int64_t resetRate) {
  Engine e = FixtureMachine();
  e.lngCfg[cfgSetting] = setting;
  e.ResetMachine();
  e.lngCfg[cfgRunKind] = 1;
  e.lngCfg[cfgHyenaPreset] = 0;
  e.lngCfg[HyenaStartSlot(0)] = start;
  e.lngCfg[HyenaEndSlot(0)] = end;
  e.lngCfg[cfgHyenaSims] = sims;
  e.lngCfg[cfgResetRate] = resetRate;
  e.lngCfg[cfgHyenaFast] = 1;
  return e;
}

Engine NormalMachine(std::int64_t games) {
  Engine e = FixtureMachine();
  e.lngCfg[cfgRunKind] = 0;
  e.lngCfg[cfgNormalGames] = games;
  e.lngCfg[cfgNormalFast] = 1;
  return e;
}

// One press on one machine, as the single-stream tool makes it.
PressFigures PlayOnce(Engine& e, std::uint32_t seed, std::string* log = nullptr) {
  e.sgenrand(seed);
  PressRecorder rec;
  AnalysisHost host(e, &rec);
  rec.Begin(e, seed);
  Command1_Click(e, host, &rec);
  if (log) *log = host.logBox();
  return rec.End(e);
}

// ---------------------------------------------------------------- seeds

TEST(CopySeeds, AreTheUpperHalvesOfSplitMix64Outputs) {
  // SplitMix64 from 0 starts 0xe220a8397b1dcdaf, 0x6e789e6aa1b965f4.
  EXPECT_EQ(CopySeed(0, 0), 0xe220a839u);
  EXPECT_EQ(CopySeed(0, 1), 0x6e789e6au);
  EXPECT_EQ(CopySeeds(0, 2), (std::vector<std::uint32_t>{0xe220a839u, 0x6e789e6au}));
}

TEST(CopySeeds, DependOnlyOnSeedAndCopyAndNeverRepeat) {
  const auto eight = CopySeeds(12345, 8);
  const auto four = CopySeeds(12345, 4);
  EXPECT_TRUE(std::equal(four.begin(), four.end(), eight.begin()));
  const auto many = CopySeeds(1, 5000);
  std::vector<std::uint32_t> sorted = many;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  EXPECT_NE(CopySeeds(1, 1), CopySeeds(2, 1));
}

// ------------------------------------------------------------ intervals

struct IntervalCase {
  const char* name;
  std::vector<std::pair<std::int64_t, std::int64_t>> units;  // (IN, OUT)
  std::optional<double> percent, low, high;
};

class RatioIntervalTest : public ::testing::TestWithParam<IntervalCase> {};

TEST_P(RatioIntervalTest, MatchesTheHandComputedInterval) {
  const auto& c = GetParam();
  RatioSums s;
  for (auto [in, out] : c.units) s.Add(in, out);
  const RatioInterval iv = IntervalOf(s);
  ASSERT_EQ(iv.percent.has_value(), c.percent.has_value());
  if (c.percent) {
    EXPECT_NEAR(*iv.percent, *c.percent, 1e-9);
  }
  ASSERT_EQ(iv.low.has_value(), c.low.has_value());
  if (c.low) {
    EXPECT_NEAR(*iv.low, *c.low, 1e-3);
    EXPECT_NEAR(*iv.high, *c.high, 1e-3);
  }
}

std::vector<std::pair<std::int64_t, std::int64_t>> Alternating(int n) {
  std::vector<std::pair<std::int64_t, std::int64_t>> u;
  for (int i = 0; i < n; ++i) u.push_back({100, i % 2 ? 110 : 90});
  return u;
}

// Worked by hand: R = sum OUT / sum IN; half-width = t(n-1) *
// sqrt(sum (OUT - R IN)^2 / (n (n-1))) / mean IN, in percent.
INSTANTIATE_TEST_SUITE_P(
    Cases, RatioIntervalTest,
    ::testing::Values(
        // residuals -10, 0, 10: sqrt(200 / 6) / 10 = 0.57735, t(2) = 4.302653
        IntervalCase{"ThreeUnits", {{10, 10}, {10, 20}, {10, 30}}, 200.0, 200.0 - 248.4138, 200.0 + 248.4138},
        // unequal IN weighs each unit by its size: R = 60/40, residuals 0
        IntervalCase{"SameRatio", {{10, 15}, {30, 45}}, 150.0, 150.0, 150.0},
        // residuals +-10: sqrt(10000 / 9900) / 100 = 1.005038 %, t(99) = 1.984217
        IntervalCase{"HundredUnits", Alternating(100), 100.0, 100.0 - 1.994221, 100.0 + 1.994221},
        IntervalCase{"OneUnitHasNoInterval", {{30, 45}}, 150.0, std::nullopt, std::nullopt},
        IntervalCase{"NoInHasNoRatio", {}, std::nullopt, std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StudentT, MatchesTableValuesOnBothSidesOfThirty) {
  const std::pair<std::int64_t, double> cases[] = {
      {1, 12.706205}, {2, 4.302653}, {30, 2.042272}, {31, 2.039513}, {60, 2.000298}, {120, 1.979930}, {100000, 1.959988}};
  for (auto [df, t] : cases) EXPECT_NEAR(StudentT975(df), t, 2e-6) << df;
}

TEST(RatioSums, MergeInAnyOrderGivesTheSameBits) {
  RatioSums a, b, all;
  for (int i = 0; i < 50; ++i) {
    (i % 3 ? a : b).Add(3 * i + 7, 5 * i * i);
    all.Add(3 * i + 7, 5 * i * i);
  }
  RatioSums ab = a, ba = b;
  ab.Merge(b);
  ba.Merge(a);
  EXPECT_EQ(ab, all);
  EXPECT_EQ(ba, all);
}

// Take-overs split over copies in any way and merged in any order give the
// histogram of all of them, and its figures are those of the plain list.
TEST(DiffHistogram, MergesExactlyAndReadsLikeTheSortedList) {
  std::vector<std::int64_t> diffs;
  for (int i = 0; i < 997; ++i) diffs.push_back((i * 7919) % 1201 - 600 + (i % 13 == 0 ? 5000 : 0));
  DiffHistogram all, parts[3];
  for (std::size_t i = 0; i < diffs.size(); ++i) {
    all.Add(diffs[i]);
    parts[(i * 31) % 3].Add(diffs[i]);
  }
  DiffHistogram forward, backward;
  for (int k = 0; k < 3; ++k) forward.Merge(parts[k]);
  for (int k = 2; k >= 0; --k) backward.Merge(parts[k]);
  EXPECT_TRUE(forward == all);
  EXPECT_TRUE(backward == all);

  std::vector<std::int64_t> sorted = diffs;
  std::sort(sorted.begin(), sorted.end());
  const double n = static_cast<double>(sorted.size());
  for (double p : {5.0, 25.0, 50.0, 75.0, 95.0, 100.0}) {
    const auto rank = static_cast<std::size_t>(std::ceil(p / 100 * n));
    EXPECT_EQ(forward.Percentile(p), sorted[rank - 1]) << p;
  }
  EXPECT_EQ(forward.Percentile(0), sorted.front());
  double mean = 0, ss = 0, profit = 0;
  for (auto d : diffs) mean += static_cast<double>(d) / n;
  for (auto d : diffs) ss += (static_cast<double>(d) - mean) * (static_cast<double>(d) - mean);
  for (auto d : diffs) profit += d > 0 ? 1 : 0;
  EXPECT_NEAR(*forward.Mean(), mean, 1e-9);
  EXPECT_NEAR(*forward.StdDev(), std::sqrt(ss / (n - 1)), 1e-9);
  EXPECT_DOUBLE_EQ(*forward.ProfitPercent(), 100 * profit / n);
}

TEST(DiffHistogram, EmptyAndSingleHaveNoSpread) {
  DiffHistogram h;
  EXPECT_FALSE(h.Percentile(50));
  EXPECT_FALSE(h.ProfitPercent());
  h.Add(-3);
  EXPECT_EQ(h.Percentile(5), -3);
  EXPECT_EQ(h.Percentile(95), -3);
  EXPECT_EQ(*h.ProfitPercent(), 0);
  EXPECT_FALSE(h.StdDev());
}

// Games per bonus is the inverse of bonuses per game, interval ends swapped.
TEST(RateInterval, TurnsTheBonusesPerGameIntervalOver) {
  RatioSums s;
  for (int i = 0; i < 40; ++i) s.Add(1000 + 10 * (i % 5), 3 + i % 4);
  const RatioInterval per = IntervalOf(s);
  const RateInterval r = RateIntervalOf(s);
  EXPECT_DOUBLE_EQ(*r.gamesPer, 100 / *per.percent);
  EXPECT_DOUBLE_EQ(*r.low, 100 / *per.high);
  EXPECT_DOUBLE_EQ(*r.high, 100 / *per.low);
  RatioSums none;
  none.Add(500, 0);
  none.Add(700, 0);
  EXPECT_FALSE(RateIntervalOf(none).gamesPer);
}

// Batches keep every block, stay between 32 and 64 once the run is long, and
// are all of one length but the last.
TEST(BatchSeries, KeepsTotalsAndABoundedNumberOfEqualBatches) {
  for (std::int64_t blocks : {1, 15, 16, 17, 63 * 16, 64 * 16, 64 * 16 + 5, 10000}) {
    BatchSeries b;
    std::int64_t in = 0, out = 0;
    for (std::int64_t k = 0; k < blocks; ++k) {
      b.AddBlock(3072, 2000 + k % 7);
      in += 3072;
      out += 2000 + k % 7;
    }
    const auto batches = b.Finish(9, 4);
    std::int64_t sumIn = 0, sumOut = 0;
    for (const auto& x : batches) {
      sumIn += x.in;
      sumOut += x.out;
    }
    EXPECT_EQ(sumIn, in + 9) << blocks;
    EXPECT_EQ(sumOut, out + 4) << blocks;
    EXPECT_LE(batches.size(), BatchSeries::kMaxBatches) << blocks;
    if (blocks >= 32 * 16) {
      EXPECT_GE(batches.size(), BatchSeries::kMaxBatches / 2) << blocks;
    }
    for (std::size_t i = 0; i + 1 < batches.size(); ++i) {
      EXPECT_EQ(batches[i].in, 3072 * b.blocksPerBatch()) << blocks;
    }
  }
}

// --------------------------------------------------------------- merging

// The copies of a sharded run without --copies: one a minimum share, from 1
// to 256, whatever plays them.
TEST(Copies, DefaultCopiesFollowOnlyTheRunLength) {
  struct Case {
    std::int64_t total;
    bool hyena;
    std::int64_t copies;
  } cases[] = {
      {200000, true, 200},      {1000000, true, 256},       {999, true, 1},          {5, true, 1},
      {3000, true, 3},          {20000, true, 20},          {400000, false, 1},      {700000000, false, 256},
      {100000000, false, 100},  {0, false, 1},              {7000000, false, 7},     {256999, true, 256},
  };
  for (const auto& c : cases) EXPECT_EQ(DefaultCopies(c.total, c.hyena), c.copies) << c.total;
}

// Every index is played exactly once, however many threads take them.
TEST(Copies, ThreadsTakeEveryCopyExactlyOnce) {
  for (std::size_t threads : {1u, 3u, 16u, 40u}) {
    std::vector<std::atomic<int>> played(37);
    ForEachOnThreads(played.size(), threads, [&](std::size_t i) { played[i].fetch_add(1); }, nullptr);
    for (std::size_t i = 0; i < played.size(); ++i) EXPECT_EQ(played[i].load(), 1) << i << " on " << threads;
  }
}

// The pool as the cluster program's processes use it: items taken away
// for play elsewhere are never played here, items added while the threads
// run are, and the threads end only once the queue is closed and empty.
TEST(Copies, APoolPlaysWhatIsQueuedAndNotWhatIsTakenAway) {
  std::vector<std::atomic<int>> played(12);
  ThreadPool pool({0, 1, 2, 3, 4, 5});
  std::size_t away = 99;
  ASSERT_TRUE(pool.Take(&away));
  EXPECT_EQ(away, 0u);
  pool.Start(3, [&](std::size_t i) { played[i].fetch_add(1); });
  for (std::size_t i = 6; i < played.size(); ++i) pool.Add(i);
  EXPECT_FALSE(pool.WaitFor(std::chrono::milliseconds(20)));
  pool.Close();
  while (!pool.WaitFor(std::chrono::milliseconds(100))) {
  }
  for (std::size_t i = 0; i < played.size(); ++i) EXPECT_EQ(played[i].load(), i == 0 ? 0 : 1) << i;
  EXPECT_FALSE(pool.Take(&away));
}

// Press 1 of every copy of `job`, in copy order, played on `threads` threads
// as the tool plays them.
std::vector<PressFigures> PlayCopies(CopyJob& job, std::size_t threads) {
  std::vector<PressFigures> perCopy(job.count());
  std::vector<std::size_t> todo(job.count());
  for (std::size_t k = 0; k < todo.size(); ++k) todo[k] = k;
  OnThreads(threads)(
      todo, [&](std::size_t k) { return job.Play(k); },
      [&](std::size_t k, TaskFigures&& f) { perCopy[k] = f.front(); }, {});
  return perCopy;
}

// A run on one copy prints, through the same report functions, exactly the
// log of the plain run it is.
TEST(Copies, OneCopyPrintsThePlainRunsLog) {
  for (bool hyena : {true, false}) {
    SCOPED_TRACE(hyena ? "hyena" : "normal");
    const Engine loaded = hyena ? HyenaMachine(5, 150, 250, 301, 20) : NormalMachine(2000001);
    CopyJob job(loaded, 99, 1, 1);
    const auto perCopy = PlayCopies(job, 1);
    Engine plain = loaded;
    std::string log;
    PlayOnce(plain, job.seeds()[0], &log);
    EXPECT_EQ(MergedRunText(MergePresses(perCopy, loaded.lngCfg)), log);
  }
}

// Every copy is exactly the plain run of its share on its own seed, however
// many threads share the copies out, and the merged figures are the sums of
// the copies'.
TEST(Copies, MergeExactlyIntoTheSumsOfPlainRunsOfEachShare) {
  for (bool hyena : {true, false}) {
    SCOPED_TRACE(hyena ? "hyena" : "normal");
    const Engine loaded = hyena ? HyenaMachine(5, 150, 250, 301, 20) : NormalMachine(2000001);
    const std::int64_t total = hyena ? 301 : 2000001;
    const std::int64_t n = 7;
    CopyJob job(loaded, 99, n, 1);
    const auto& seeds = job.seeds();
    EXPECT_EQ(seeds, CopySeeds(99, n));
    const auto perCopy = PlayCopies(job, 3);
    const PressFigures merged = MergePresses(perCopy, loaded.lngCfg);

    std::int64_t games = 0, in = 0, out = 0, diff = 0, sims = 0;
    RatioSums units;
    for (std::int64_t k = 0; k < n; ++k) {
      Engine plain = loaded;
      plain.lngCfg[hyena ? cfgHyenaSims : cfgNormalGames] = ShareOf(total, n, k);
      std::string log;
      const PressFigures alone = PlayOnce(plain, seeds[k], &log);
      EXPECT_EQ(plain.lngCfg, perCopy[k].state) << k;
      EXPECT_EQ(alone.units, perCopy[k].units) << k;
      if (hyena) {
        EXPECT_NE(log.find("GAME: " + std::to_string(perCopy[k].games) + "\r\n"), std::string::npos) << k;
      }
      games += perCopy[k].games;
      in += perCopy[k].in;
      out += perCopy[k].out;
      diff += perCopy[k].diff;
      sims += perCopy[k].simulations;
      units.Merge(perCopy[k].units);
    }
    EXPECT_EQ(merged.games, games);
    EXPECT_EQ(merged.in, in);
    EXPECT_EQ(merged.out, out);
    EXPECT_EQ(merged.diff, diff);
    EXPECT_EQ(merged.units, units);
    EXPECT_EQ(merged.units.in, in);
    EXPECT_EQ(merged.units.out, out);
    if (hyena) {
      EXPECT_EQ(sims, total);
      EXPECT_EQ(merged.simulations, total);
      EXPECT_EQ(merged.counters[cfgCoinsIn], in);
      EXPECT_EQ(merged.counters[cfgGames], games);
    } else {
      EXPECT_EQ(games, total);
    }
    // Cumulative counters: the loaded value plus each machine's increase.
    for (int s = 0; s < kSlotCount; ++s) {
      if (!IsCounterSlot(s) || (hyena && IsPerSimulationSlot(s))) continue;
      std::int64_t expected = loaded.lngCfg[s];
      for (const auto& f : perCopy) expected += f.state[s] - loaded.lngCfg[s];
      EXPECT_EQ(merged.counters[s], expected) << "slot " << s;
    }
    const std::string text = MergedRunText(merged);
    if (hyena) {
      EXPECT_NE(text.find("301回シミュ結果\r\nGAME: " + std::to_string(games) + "\r\nIN: " + std::to_string(in) +
                          "\r\nOUT: " + std::to_string(out) + "\r\n"),
                std::string::npos)
          << text;
    } else {
      EXPECT_NE(text.find(" 通常モード 2000001G シミュ結果"), std::string::npos) << text;
    }
  }
}

// The fault a hand-kept list of counters would make: a counter the merge
// missed reports the loaded value instead of the copies' count. Every slot
// of every copy moves here, so each row of the slot table shows whether the
// merge and the JSON counters take it.
TEST(Copies, MergeAndJsonTakeEveryCounterOfTheSlotTableAndNothingElse) {
  for (bool hyena : {true, false}) {
    SCOPED_TRACE(hyena ? "hyena" : "normal");
    Record loaded{};
    for (int s = 0; s < kSlotCount; ++s) loaded[s] = 1000 + s;
    std::vector<PressFigures> perCopy(3);
    for (std::size_t k = 0; k < perCopy.size(); ++k) {
      perCopy[k].hyena = hyena;
      perCopy[k].options = loaded;
      for (int s = 0; s < kSlotCount; ++s) perCopy[k].counters[s] = loaded[s] + static_cast<std::int64_t>(k + 1) * (s + 1);
    }
    const PressFigures merged = MergePresses(perCopy, loaded);
    JsonWriter w;
    WriteCounters(w, merged.counters);
    for (const SlotRow& row : kSlotTable) {
      const bool counter = row.kind == SlotKind::Counter || row.kind == SlotKind::SimulationCounter;
      const bool fromZero = hyena && row.kind == SlotKind::SimulationCounter;
      for (int k = 0; k < row.count; ++k) {
        const int s = row.first + k * row.stride;
        // Copy k added (k + 1)(s + 1); a hyena copy's per-simulation counters are its sums alone.
        const std::int64_t added = 6 * (s + 1);
        const std::int64_t expected = counter ? (fromZero ? 3 * loaded[s] + added : loaded[s] + added) : loaded[s];
        EXPECT_EQ(merged.counters[s], expected) << SlotName(s);
      }
      if (row.name) {
        EXPECT_EQ(w.text().find(JsonQuote(row.name) + ":") != std::string::npos, counter) << row.name;
      }
    }
  }
}

// --------------------------------------------------------------- coverage

// Long-run values of the fixture machine, each measured once:
//   hyena (設定1, 0G～100G, reset rate 0 %): varnoksim-cli --seed 20261218
//     --hyena 0 --start 0 --end 100 --reset-rate 0 --sims 4000000 --fast
//     --threads 15 gave OUT/IN 165.389 % (95 % interval ± 0.128).
//   normal (設定1): --normal 700000000 --fast --threads 15, same seed, gave
//     149.823 % (± 0.209, 675 batches).
constexpr double kLongRunHyena = 165.389;
constexpr double kLongRunNormal = 149.823;

template <class MakeAndPlay>
int CoveringRuns(int runs, double truth, MakeAndPlay play) {
  std::vector<int> covers(runs, 0);
  std::vector<std::thread> pool;
  const int workers = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  for (int w = 0; w < workers; ++w) {
    pool.emplace_back([&, w] {
      for (int i = w; i < runs; i += workers) {
        const RatioInterval iv = IntervalOf(play(static_cast<std::uint32_t>(1000 + i)).units);
        covers[i] = iv.low && *iv.low <= truth && truth <= *iv.high;
      }
    });
  }
  for (auto& t : pool) t.join();
  int n = 0;
  for (int c : covers) n += c;
  return n;
}

// Two hundred independent small runs: about 95 % of their intervals hold the
// long-run value (a binomial 95 % band around 190 is 184..196; the band here
// is wider so that the test only fails on a real fault).
TEST(Coverage, HyenaIntervalsHoldTheLongRunValueAbout95PercentOfTheTime) {
  const int covered = CoveringRuns(200, kLongRunHyena, [](std::uint32_t seed) {
    Engine e = HyenaMachine(0, 0, 100, 400, 0);
    return PlayOnce(e, seed);
  });
  RecordProperty("covered", covered);
  EXPECT_GE(covered, 176);
  EXPECT_LE(covered, 198);
}

TEST(Coverage, NormalBatchIntervalsHoldTheLongRunValueAbout95PercentOfTheTime) {
  const int covered = CoveringRuns(200, kLongRunNormal, [](std::uint32_t seed) {
    Engine e = NormalMachine(600000);
    return PlayOnce(e, seed);
  });
  RecordProperty("covered", covered);
  EXPECT_GE(covered, 176);
  EXPECT_LE(covered, 198);
}

// A normal run's last batch is the shorter rest (600,000 games: 36 batches of
// 16,384 and one of 10,176). The interval weighs it by its real length: its
// squared residual is as small as its length makes it, and the payout is
// ΣOUT/ΣIN. So the interval agrees with the exact form for batches of unequal
// length, variance Σres² / ((ΣIN)² (1 - Σw²)), w a batch's share of the games,
// and a short batch narrows the band on average instead of widening it (as it
// would if it counted as a whole batch, its residual scaled up to one).
TEST(BatchInterval, WeighsTheShortLastBatchByItsLength) {
  double narrower = 0;
  constexpr int kRuns = 40;
  for (int run = 0; run < kRuns; ++run) {
    Engine e = NormalMachine(600000);
    const PressFigures f = PlayOnce(e, static_cast<std::uint32_t>(500 + run));
    ASSERT_EQ(f.batches.size(), 37u);
    ASSERT_LT(f.batches.back().games, f.gamesPerBatch);
    long double in = 0, out = 0, games = 0, games2 = 0;
    for (const auto& b : f.batches) {
      in += b.in;
      out += b.out;
      games += b.games;
      games2 += static_cast<long double>(b.games) * b.games;
    }
    long double residual = 0;
    for (const auto& b : f.batches) residual += std::pow(b.out - out / in * b.in, 2.0L);
    const double exact = static_cast<double>(std::sqrt(residual / (in * in * (1 - games2 / (games * games))))) *
                         100 * StudentT975(36);
    const auto half = HalfWidth(f.units);
    ASSERT_TRUE(half);
    EXPECT_NEAR(*half, exact, exact * 1e-3) << run;
    RatioSums whole;
    for (std::size_t i = 0; i + 1 < f.batches.size(); ++i) whole.Add(f.batches[i].in, f.batches[i].out);
    narrower += *half / *HalfWidth(whole);
  }
  RecordProperty("mean_ratio", std::to_string(narrower / kRuns));
  EXPECT_LT(narrower / kRuns, 1.0);
}

// ---------------------------------------------------------- tool progress

// The tool's games-per-second figure counts the games a run plays: a hyena
// run's GAME total, not the games its preparation fast-forwards the machine
// through (a start at 900 forwards far more games than the window plays).
TEST(CliProgress, CountsThePlayedGamesAndNotTheFastForward) {
  struct Case {
    const char* name;
    Engine machine;
  };
  const Case cases[] = {
      {"hyena, long preparation", HyenaMachine(0, 900, 920, 300, 0)},
      {"hyena, resets at opening", HyenaMachine(5, 150, 250, 200, 50)},
      {"normal", NormalMachine(300000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Engine e = c.machine;
    e.sgenrand(11);
    PressRecorder rec;
    CliHost host(e, false, &rec);
    rec.Begin(e, 11);
    Command1_Click(e, host, host.Observing(&rec));
    const PressFigures f = rec.End(e);
    ASSERT_GT(f.games, 0);
    EXPECT_EQ(host.gamesPlayed(), f.games);
  }
}

// ----------------------------------------------------------------- sweep

SweepOptions ParseSweep(std::vector<std::string> args) {
  args.insert(args.begin(), "sweep");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return ParseSweepArgs(static_cast<int>(argv.size()), argv.data());
}

TEST(SweepArgs, GridsFromRangesAndLists) {
  const auto o = ParseSweep({"--settings", "1-3,6", "--starts", "0:250:100", "--window", "64"});
  EXPECT_EQ(o.settings, (std::vector<int>{1, 2, 3, 6}));
  EXPECT_EQ(o.starts, (std::vector<std::int64_t>{0, 100, 200}));
  const auto points = SweepGrid(o, 5);
  ASSERT_EQ(points.size(), 12u);
  EXPECT_EQ(points[4].setting, 2);
  EXPECT_EQ(points[4].start, 100);
  EXPECT_EQ(points[4].end, 164);
  const auto fixed = ParseSweep({"--starts", "1800,0", "--end-game", "1921"});
  EXPECT_EQ(SweepGrid(fixed, 5)[0].end, 1921);
}

TEST(SweepArgs, RefusesGridsTheRunCannotPlay) {
  const std::vector<std::vector<std::string>> bad = {
      {"--starts", "1900", "--window", "100"},       // end 2000 beyond 1921
      {"--starts", "500", "--end-game", "500"},      // end not after start
      {"--window", "10", "--end-game", "900"},       // both
      {"--settings", "0-3"},                         // setting 0
      {"--settings", "5-2"},                         // reversed
      {"--starts", "300:100:50"},                    // reversed
      {"--starts", "0:100:0"},                       // no step
      {"--sims", "0"},
      {"--threads", "-2"},
      {"--reset-rate", "101"},
      {"--bogus"},
  };
  for (const auto& args : bad) {
    EXPECT_THROW(ParseSweep(args), std::invalid_argument) << args[0] << " " << (args.size() > 1 ? args[1] : "");
  }
}

// A point's figures come from its own seeded chunks, so the thread count
// changes nothing but the time.
TEST(Sweep, FiguresDoNotDependOnTheThreadCount) {
  const auto o = ParseSweep({"--settings", "1,6", "--starts", "0:300:150", "--window", "50"});
  const Engine loaded = FixtureMachine();
  auto one = SweepGrid(o, 8), many = SweepGrid(o, 8);
  PlaySweep(loaded, one, 37, 15, 1, nullptr);
  PlaySweep(loaded, many, 37, 15, 5, nullptr);
  for (std::size_t i = 0; i < one.size(); ++i) {
    EXPECT_EQ(one[i].simulations, 37);
    EXPECT_EQ(one[i].games, many[i].games) << i;
    EXPECT_EQ(one[i].in, many[i].in) << i;
    EXPECT_EQ(one[i].out, many[i].out) << i;
    EXPECT_EQ(one[i].low, many[i].low) << i;
  }
  // and a different seed is a different sweep
  auto other = SweepGrid(o, 9);
  PlaySweep(loaded, other, 37, 15, 5, nullptr);
  EXPECT_NE(one[0].in, other[0].in);
}

// -------------------------------------------------- tasks and the journal

// A copy's figures read back from their text are the same figures: the
// text of what was read is the text that was written, and the sums that
// merge the copies come back bit for bit.
TEST(Tasks, FiguresAndMachinesTravelAsTextExactly) {
  const Engine loaded = HyenaMachine(5, 150, 250, 60, 20);
  CopyJob job(loaded, 31, 3, 2);
  const TaskFigures f = job.Play(1);
  ASSERT_EQ(f.size(), 2u);
  const std::string text = EncodeFigures(f);
  const TaskFigures back = DecodeFigures(text);
  EXPECT_EQ(EncodeFigures(back), text);
  EXPECT_EQ(back[1].units, f[1].units);
  EXPECT_EQ(back[1].state, f[1].state);
  EXPECT_EQ(back[0].seed, f[0].seed);
  // The spread travels too: the take-overs' histogram and the bonus rates.
  EXPECT_GT(f[1].diffs.count(), 0);
  EXPECT_TRUE(back[1].diffs == f[1].diffs);
  EXPECT_EQ(back[1].bigs, f[1].bigs);
  EXPECT_EQ(back[1].regs, f[1].regs);
  const Engine normal = NormalMachine(300000);
  const TaskFigures n = CopyJob(normal, 5, 2, 1).Play(0);
  ASSERT_FALSE(n[0].batches.empty());
  const TaskFigures nBack = DecodeFigures(EncodeFigures(n));
  ASSERT_EQ(nBack[0].batches.size(), n[0].batches.size());
  EXPECT_EQ(nBack[0].batches.back().games, n[0].batches.back().games);
  EXPECT_EQ(nBack[0].batches.back().big, n[0].batches.back().big);
  RatioSums big;
  big.Add(INT64_MAX / 4, INT64_MAX / 3);
  big.Add(-5, 7);
  TaskFigures huge(1);
  huge[0].units = big;
  EXPECT_EQ(DecodeFigures(EncodeFigures(huge))[0].units, big);
  for (const char* bad : {"", "1 2 x", "2 0", "1 -"}) EXPECT_THROW(DecodeFigures(bad), std::invalid_argument) << bad;

  TaskPlan plan;
  plan.seed = 4000000000u;
  plan.copies = 64;
  plan.runs = 2;
  plan.loaded = loaded;
  TaskPlan got;
  DecodePlan(EncodePlan(plan), got);
  EXPECT_EQ(got.seed, plan.seed);
  EXPECT_EQ(got.copies, 64);
  EXPECT_EQ(got.loaded.lngCfg, loaded.lngCfg);
  EXPECT_EQ(got.loaded.lngBigWeight, loaded.lngBigWeight);
  EXPECT_EQ(got.loaded.lngFullMissWeight, loaded.lngFullMissWeight);
  // A worker's copy plays exactly what this process's copy plays.
  CopyJob there(got.loaded, got.seed, 3, 2);
  CopyJob here(loaded, plan.seed, 3, 2);
  EXPECT_EQ(EncodeFigures(there.Play(2)), EncodeFigures(here.Play(2)));
}

class JournalTest : public ::testing::Test {
 protected:
  varnok::testsupport::TempDir dir_{"varnok-journal"};
  std::string path_ = (dir_.path() / "j.txt").string();
  Engine loaded_ = HyenaMachine(2, 100, 160, 40, 10);
};

// Recorded tasks come back on the next open; the seed of a journal begun
// without --seed is the journal's; a line a crash cut short is dropped and
// the file cut back to the last whole line.
TEST_F(JournalTest, KeepsFinishedTasksAndDropsACutLine) {
  CopyJob job(loaded_, 5, 4, 1);
  const TaskFigures a = job.Play(0), c = job.Play(2);
  {
    Journal j(path_, "run x", loaded_, std::nullopt, 5, 4);
    EXPECT_TRUE(j.done().empty());
    j.Record(2, c);
    j.Record(0, a);
  }
  const std::string whole = ReadFile(path_);
  ASSERT_TRUE(varnok::testsupport::WriteFile(path_, whole + "task 3 0123456789abcdef 1 0 0"));
  Journal j(path_, "run x", loaded_, std::nullopt, 999, 4);
  EXPECT_EQ(j.seed(), 5u);
  ASSERT_EQ(j.done().size(), 2u);
  EXPECT_EQ(EncodeFigures(j.done()[0]), EncodeFigures(a));
  EXPECT_EQ(EncodeFigures(j.done()[2]), EncodeFigures(c));
  EXPECT_EQ(ReadFile(path_), whole);
}

// A journal of another run is refused, saying what differs; a damaged line
// before the last is refused as damage, not skipped.
TEST_F(JournalTest, RefusesAnotherRunSayingWhatDiffers) {
  { Journal j(path_, "run --copies 4", loaded_, 5u, 5, 4); }
  Engine otherTables = loaded_;
  otherTables.tables.lngTblM3S16[2] += 1;
  Engine otherMachine = loaded_;
  otherMachine.lngCfg[cfgBigStock] += 1;
  struct Case {
    const char* args;
    std::optional<std::uint32_t> seed;
    const Engine* machine;
    const char* says;
  } cases[] = {
      {"run --copies 8", 5u, &loaded_, "引数が違います（ジャーナル: run --copies 4、今回: run --copies 8）"},
      {"run --copies 4", 6u, &loaded_, "種が違います（ジャーナル: 5、今回: 6）"},
      {"run --copies 4", 5u, &otherTables, "リリーステーブル"},
      {"run --copies 4", std::nullopt, &otherMachine, "開始時の機械"},
  };
  for (const auto& c : cases) {
    try {
      Journal j(path_, c.args, *c.machine, c.seed, 5, 4);
      ADD_FAILURE() << c.says << ": accepted";
    } catch (const JournalMismatch& ex) {
      EXPECT_NE(std::string(ex.what()).find(c.says), std::string::npos) << ex.what();
    }
  }
  CopyJob job(loaded_, 5, 4, 1);
  {
    Journal j(path_, "run --copies 4", loaded_, 5u, 5, 4);
    j.Record(1, job.Play(1));
    j.Record(3, job.Play(3));
  }
  std::string text = ReadFile(path_);
  text[text.find("task 1 ") + 30] ^= 1;
  ASSERT_TRUE(varnok::testsupport::WriteFile(path_, text));
  EXPECT_THROW(Journal(path_, "run --copies 4", loaded_, 5u, 5, 4), JournalError);
}

// The journal names the tables by the fingerprint the guess cache and the
// sweep files use; a journal naming other tables, its line sealed as a run
// would seal it, is refused as a run on other tables, never resumed.
TEST_F(JournalTest, NamesTheTablesByTheirOneFingerprint) {
  { Journal j(path_, "run --copies 4", loaded_, 5u, 5, 4); }
  std::string text = ReadFile(path_);
  const std::string value = TableFingerprintText(FingerprintTables(loaded_.tables));
  const auto sealed = [](const std::string& v) {
    return "tables " + FingerprintHex(TextHash("tables " + v)) + " " + v + "\n";
  };
  const auto at = text.find(sealed(value));
  ASSERT_NE(at, std::string::npos) << text;
  ASSERT_TRUE(varnok::testsupport::WriteFile(path_, text.replace(at, sealed(value).size(), sealed("3f1c0a9b5e2d4c67"))));
  try {
    Journal j(path_, "run --copies 4", loaded_, 5u, 5, 4);
    ADD_FAILURE() << "accepted";
  } catch (const JournalMismatch& ex) {
    EXPECT_NE(std::string(ex.what()).find("リリーステーブル"), std::string::npos) << ex.what();
  }
  // FNV-1a 64's published values, which every cache already written relies on.
  EXPECT_EQ(TextHash(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(TextHash("a"), 0xaf63dc4c8601ec8cull);
}

// ------------------------------------------------------ the tool end to end

struct WorkDir : FixtureDir {
  WorkDir() : FixtureDir({FixtureSet("measured")}, "varnok-analysis") {}
};

using Args = std::vector<std::string>;
using CliResult = varnok::testsupport::Result;

CliResult RunCli(const WorkDir& dir, Args args) {
  Process p(ToolIn(dir.path(), std::move(args)));
  return p.Wait();
}

// The JSON text without its one varying line, the elapsed time.
std::string WithoutElapsed(const std::string& json) {
  return std::regex_replace(json, std::regex("\"elapsed_seconds\": [^,\n]*"), "\"elapsed_seconds\": -");
}

// --threads 1, with or without --json, is the plain run: the same stdout and
// the same saved files, press after press.
TEST(AnalysisCli, OneThreadIsTheSingleStreamRun) {
  const char* runs[] = {
      "--normal 300000 --fast",
      "--normal 3000 --no-fast",
      "--hyena 2 --start 300 --end 400 --sims 500 --reset-rate 30 --fast",
      "--hyena 1 --start 0 --end 50 --sims 20 --no-fast",
  };
  for (const char* run : runs) {
    SCOPED_TRACE(run);
    WorkDir plain, analysed;
    const auto a = RunCli(plain, Words("--seed 4242 --runs 2") + Words(run));
    const auto b = RunCli(analysed, Words("--seed 4242 --runs 2 --threads 1 --json") +
                                        Args{(analysed.path() / "out.json").string()} + Words(run));
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(plain.Read("varnokcfg.txt"), analysed.Read("varnokcfg.txt"));
    EXPECT_EQ(plain.Read("varnoklog.txt"), analysed.Read("varnoklog.txt"));
    EXPECT_TRUE(fs::exists(analysed.path() / "out.json"));
  }
}

// The same seed and N give the same bytes; the state file is never written.
TEST(AnalysisCli, RunsInCopiesReproduceAndNeverSave) {
  const char* runs[] = {"--normal 400000 --fast", "--hyena 0 --start 100 --end 200 --sims 999 --fast"};
  for (const char* run : runs) {
    SCOPED_TRACE(run);
    WorkDir one, two;
    const std::string before = one.Read("varnokcfg.txt");
    const auto json1 = (one.path() / "r.json").string(), json2 = (two.path() / "r.json").string();
    const auto a = RunCli(one, Words("--seed 77 --threads 3 --runs 2 --json") + Args{json1} + Words(run));
    const auto b = RunCli(two, Words("--seed 77 --threads 3 --runs 2 --json") + Args{json2} + Words(run));
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(WithoutElapsed(ReadFile(json1)), WithoutElapsed(ReadFile(json2)));
    EXPECT_EQ(one.Read("varnokcfg.txt"), before);
    EXPECT_FALSE(fs::exists(one.path() / "varnoklog.txt"));
    EXPECT_NE(a.err.find("varnokcfg.txt と varnoklog.txt は書きません"), std::string::npos) << a.err;
    // Another thread count plays the same copies; another copy count is
    // another experiment.
    const auto c = RunCli(one, Words("--seed 77 --threads 4 --runs 2") + Words(run));
    EXPECT_EQ(a.out, c.out);
    const auto d = RunCli(one, Words("--seed 77 --threads 3 --copies 5 --runs 2") + Words(run));
    ASSERT_EQ(d.status, 0) << d.err;
    EXPECT_NE(a.out, d.out);
  }
}

// More copies than threads: the copies, not the threads that happen to play
// them, make the result, so 3 threads and 7 threads on the same 7 copies
// print the same bytes.
TEST(AnalysisCli, RunsInCopiesDoNotDependOnWhichThreadPlaysACopy) {
  const char* runs[] = {"--normal 7000000 --fast", "--hyena 1 --start 0 --end 60 --sims 7000 --reset-rate 20 --fast"};
  for (const char* run : runs) {
    SCOPED_TRACE(run);
    WorkDir dir;
    const auto a = RunCli(dir, Words("--seed 5150 --threads 3 --runs 2") + Words(run));
    const auto b = RunCli(dir, Words("--seed 5150 --threads 7 --runs 2") + Words(run));
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_NE(a.err.find("複製 7 台を 3 スレッド"), std::string::npos) << a.err;
    EXPECT_NE(b.err.find("複製 7 台を 7 スレッド"), std::string::npos) << b.err;
    EXPECT_EQ(a.out, b.out);
  }
}

// The JSON without what says who played the run and how long it took.
std::string WithoutPlacement(const std::string& json) {
  return std::regex_replace(
      WithoutElapsed(json), std::regex("\n *\"(program|threads|ranks)\": [^,\n]*,?"), "");
}

// With --copies the copies alone make the result: one thread or three give
// the same text and the same JSON but for the thread count and the time.
TEST(AnalysisCli, CopiesMakeTheResultWhateverThreadsPlayThem) {
  const char* runs[] = {"--hyena 1 --sims 2000 --fast", "--normal 600000 --fast"};
  for (const char* run : runs) {
    SCOPED_TRACE(run);
    WorkDir dir;
    const auto j1 = (dir.path() / "1.json").string(), j3 = (dir.path() / "3.json").string();
    const auto a = RunCli(dir, Words("--seed 7 --copies 12 --runs 2 --json") + Args{j1} + Words(run));
    const auto b = RunCli(dir, Words("--seed 7 --copies 12 --runs 2 --threads 3 --json") + Args{j3} + Words(run));
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_NE(a.err.find("複製 12 台を 1 スレッド"), std::string::npos) << a.err;
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(WithoutPlacement(ReadFile(j1)), WithoutPlacement(ReadFile(j3)));
    EXPECT_NE(ReadFile(j1), ReadFile(j3));
    EXPECT_NE(ReadFile(j1).find("\"copies\": 12"), std::string::npos);
  }
  WorkDir dir;
  EXPECT_EQ(RunCli(dir, Words("--seed 1 --copies 11 --sims 10 --hyena 0 --fast")).status, 2);
  EXPECT_EQ(RunCli(dir, Words("--seed 1 --journal j.txt --sims 10 --hyena 0 --fast")).status, 2);
}

// A run that goes on from a journal plays with the journal's seed, and the
// seed it names on stderr is that one, not the time of day's.
TEST(AnalysisCli, AResumedRunNamesTheJournalsSeed) {
  WorkDir dir;
  const std::string journal = (dir.path() / "s.journal").string();
  const Args run = Words("--hyena 1 --start 0 --end 80 --sims 400 --fast --copies 4 --threads 2 --journal") + Args{journal};
  const auto first = RunCli(dir, Words("--seed 11") + run);
  ASSERT_EQ(first.status, 0) << first.err;
  const auto again = RunCli(dir, run);
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, first.out);
  const std::regex seedLine("varnoksim-cli: 種 ([0-9]+)\n");
  std::vector<std::string> named;
  for (auto it = std::sregex_iterator(again.err.begin(), again.err.end(), seedLine); it != std::sregex_iterator(); ++it) {
    named.push_back((*it)[1]);
  }
  EXPECT_EQ(named, std::vector<std::string>{"11"}) << again.err;
}

std::size_t TaskLines(const fs::path& journal) {
  const std::string text = ReadFile(journal);
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find("\ntask ", at)) != std::string::npos; ++at) ++n;
  return n;
}

// A sharded run killed halfway and started again with the same journal
// plays only the copies not yet recorded and prints the bytes of a run that
// was never interrupted; a journal of other arguments is refused.
TEST(AnalysisCli, AJournalSurvivesAKillAndRefusesAnotherRun) {
  WorkDir dir;
  const Args run = Words("--seed 7 --hyena 1 --sims 64000 --fast --copies 64");
  const fs::path journal = dir.path() / "run.journal";
  const auto whole = RunCli(dir, run + Args{"--threads", "2", "--json", (dir.path() / "whole.json").string()});
  ASSERT_EQ(whole.status, 0) << whole.err;

  // One thread, so that it is still playing when killed; the resumed run
  // takes two.
  Launch killed = ToolIn(dir.path(), run + Args{"--journal", journal.string()});
  killed.out = killed.err = Stream::File("/dev/null");
  Process p(killed);
  while (TaskLines(journal) < 16) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  p.Signal(SIGKILL);
  ASSERT_NE(p.Wait().signal, 0);
  const std::size_t recorded = TaskLines(journal);
  EXPECT_LT(recorded, 64u) << "the run ended before it was killed";

  const auto resumed = RunCli(dir, run + Args{"--threads", "2", "--journal", journal.string(), "--json",
                                              (dir.path() / "resumed.json").string()});
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(resumed.out, whole.out);
  EXPECT_EQ(WithoutElapsed(ReadFile(dir.path() / "resumed.json")), WithoutElapsed(ReadFile(dir.path() / "whole.json")));
  EXPECT_NE(resumed.err.find("終わった複製 " + std::to_string(recorded) + " 台を読みました"), std::string::npos)
      << resumed.err;
  EXPECT_EQ(TaskLines(journal), 64u);

  // Done: the same command again plays nothing and prints the same.
  const auto again = RunCli(dir, run + Args{"--journal", journal.string()});
  EXPECT_EQ(again.out, whole.out);
  EXPECT_NE(again.err.find("残り 0 台"), std::string::npos) << again.err;

  const std::string journalBefore = ReadFile(journal);
  for (const char* other : {"--seed 7 --hyena 1 --sims 64000 --fast --copies 32",
                            "--seed 8 --hyena 1 --sims 64000 --fast --copies 64",
                            "--seed 7 --hyena 1 --sims 64000 --reset-rate 5 --fast --copies 64"}) {
    const auto refused = RunCli(dir, Words(other) + Args{"--journal", journal.string()});
    EXPECT_EQ(refused.status, 2) << other;
    EXPECT_TRUE(refused.out.empty()) << other;
    EXPECT_NE(refused.err.find("は別の実行のものです"), std::string::npos) << refused.err;
  }
  EXPECT_EQ(ReadFile(journal), journalBefore);
}

// The sweep resumes the same way, chunk by chunk.
TEST(AnalysisCli, ASweepJournalResumesToTheSameTable) {
  WorkDir dir;
  const Args sweep = Words("sweep --seed 3 --settings 1,6 --starts 0:100:100 --window 40 --sims 30 --no-chart");
  const auto plain = RunCli(dir, sweep + Args{"--out", (dir.path() / "a").string()});
  ASSERT_EQ(plain.status, 0) << plain.err;
  const fs::path journal = dir.path() / "sweep.journal";
  const auto first = RunCli(dir, sweep + Args{"--threads", "3", "--journal", journal.string(), "--out",
                                             (dir.path() / "b").string()});
  ASSERT_EQ(first.status, 0) << first.err;
  // Keep the header and half of the chunks, as if killed.
  std::string text = ReadFile(journal);
  std::size_t cut = 0;
  for (int line = 0; line < 5 + 16; ++line) cut = text.find('\n', cut) + 1;
  ASSERT_TRUE(varnok::testsupport::WriteFile(journal, text.substr(0, cut)));
  const auto resumed = RunCli(dir, sweep + Args{"--threads", "2", "--journal", journal.string(), "--out",
                                               (dir.path() / "c").string()});
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_NE(resumed.err.find("終わった組 16 個"), std::string::npos) << resumed.err;
  EXPECT_EQ(resumed.out, plain.out);
  EXPECT_EQ(WithoutPlacement(ReadFile(dir.path() / "c.json")), WithoutPlacement(ReadFile(dir.path() / "a.json")));
  const auto refused = RunCli(dir, Words("sweep --seed 3 --settings 1,6 --starts 0:100:100 --window 40 --sims 31 "
                                         "--no-chart --journal") + Args{journal.string()});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("--sims 30"), std::string::npos) << refused.err;
}

// What the hyena JSON says of the spread is what its histogram says, and
// the CSV row carries the same figures.
TEST(AnalysisCli, HyenaJsonAndCsvCarryTheSpreadOfTheTakeOvers) {
  for (const char* threads : {"1", "3"}) {
    SCOPED_TRACE(threads);
    WorkDir dir;
    const auto json = (dir.path() / "h.json").string(), csv = (dir.path() / "h.csv").string();
    const auto r = RunCli(dir, Words("--seed 31 --hyena 1 --start 0 --end 80 --sims 3000 --fast --threads") +
                                   Args{threads, "--json", json, "--csv=" + csv});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("varnoksim-cli: 種 31\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("差枚/回 5%:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("BIG 1/"), std::string::npos) << r.err;
    // A small reader of the one object this test needs.
    const std::string j = ReadFile(json);
    const auto field = [&](const std::string& name) {
      std::smatch m;
      EXPECT_TRUE(std::regex_search(j, m, std::regex("\"" + name + "\": (-?[0-9.e+-]+)"))) << name;
      return m.size() > 1 ? std::stod(m[1]) : 0.0;
    };
    const std::size_t at = j.find("\"histogram\": [");
    ASSERT_NE(at, std::string::npos);
    std::size_t end = at + 13;  // its opening bracket
    for (int depth = 0; end < j.size(); ++end) {
      depth += j[end] == '[' ? 1 : j[end] == ']' ? -1 : 0;
      if (depth == 0) break;
    }
    std::vector<std::int64_t> diffs;
    const std::string hist = j.substr(at, end - at + 1);
    const std::regex pair("\\[\\s*(-?\\d+),\\s*(\\d+)\\s*\\]");
    for (auto it = std::sregex_iterator(hist.begin(), hist.end(), pair); it != std::sregex_iterator(); ++it) {
      for (long c = std::stol((*it)[2]); c > 0; --c) diffs.push_back(std::stoll((*it)[1]));
    }
    ASSERT_EQ(diffs.size(), 3000u);
    EXPECT_TRUE(std::is_sorted(diffs.begin(), diffs.end()));
    EXPECT_EQ(field("take_overs"), 3000);
    for (int p : {5, 25, 50, 75, 95}) {
      // Appended, not "p" + to_string(p): GCC 12 warns falsely (-Wrestrict) on that one when it inlines it.
      std::string key = "p";
      key += std::to_string(p);
      EXPECT_EQ(field(key), static_cast<double>(diffs[static_cast<std::size_t>(std::ceil(p * 30.0)) - 1])) << p;
    }
    const double profit = static_cast<double>(std::count_if(diffs.begin(), diffs.end(), [](auto d) { return d > 0; }));
    EXPECT_DOUBLE_EQ(field("profit_percent"), 100 * profit / 3000);
    EXPECT_GT(field("std_dev"), 0);
    EXPECT_GT(field("games_per"), 1);

    const std::string rows = ReadFile(csv);
    const auto header = rows.substr(0, rows.find('\n'));
    EXPECT_NE(header.find("diff_p50"), std::string::npos);
    EXPECT_NE(header.find("profit_percent"), std::string::npos);
    const auto lines = std::count(rows.begin(), rows.end(), '\n');
    EXPECT_EQ(lines, std::string(threads) == "1" ? 2 : 2 + 3);  // the run, then each copy
  }
}

// The normal run stops itself at the first batch after which the interval
// is narrow enough, prints the window's report of the games it played, saves
// them, and says how many it took.
TEST(AnalysisCli, NormalRunStopsAtTheTargetHalfWidth) {
  WorkDir dir;
  const auto json = (dir.path() / "n.json").string();
  const auto r = RunCli(dir, Words("--seed 3 --normal 500000000 --fast --until-halfwidth 0.5 --json") + Args{json});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string j = ReadFile(json);
  std::smatch lo, hi, games;
  ASSERT_TRUE(std::regex_search(j, lo, std::regex("\"low\": ([0-9.]+)")));
  ASSERT_TRUE(std::regex_search(j, hi, std::regex("\"high\": ([0-9.]+)")));
  ASSERT_TRUE(std::regex_search(j, games, std::regex("\"games\": (\\d+),\\s*\"coins_in\"")));
  EXPECT_LE((std::stod(hi[1]) - std::stod(lo[1])) / 2, 0.5);
  const long long played = std::stoll(games[1]);
  EXPECT_LT(played, 500000000);
  EXPECT_EQ(played % 1024, 0);
  EXPECT_NE(j.find("\"aborted\": false"), std::string::npos);
  EXPECT_NE(r.err.find("95%信頼区間 ±0.50 点以内: " + std::to_string(played) + " G で止めました"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.out.rfind("\n----------------\n設定1 通常モード " + std::to_string(played) + "G シミュ結果\n", 0), 0u);
  EXPECT_EQ(ParseState(dir.Read("varnokcfg.txt"))[cfgGames], played);
  // A target the run's count cannot reach: it plays them all and says so.
  const auto all = RunCli(dir, Words("--seed 3 --normal 2000000 --fast --until-halfwidth 0.01 --no-save"));
  ASSERT_EQ(all.status, 0) << all.err;
  EXPECT_NE(all.err.find("届かないまま 2000000 G で終わりました"), std::string::npos) << all.err;
}

// A hyena run plays copies in their order up to the first after which the
// merged interval is narrow enough: the threads do not change the result.
TEST(AnalysisCli, HyenaTargetTakesCopiesInOrderWhateverTheThreads) {
  WorkDir dir;
  const Args run = Words("--seed 8 --hyena 1 --start 0 --end 100 --sims 200000 --fast --until-halfwidth=4");
  const auto a = RunCli(dir, run + Words("--threads 1"));
  const auto b = RunCli(dir, run + Words("--threads 5"));
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(a.out, b.out);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(a.err, m, std::regex("±4.00 点以内: (\\d+) シミュ"))) << a.err;
  EXPECT_LT(std::stoll(m[1]), 200000);
  EXPECT_NE(a.out.find(std::string(m[1]) + "回シミュ結果"), std::string::npos) << a.out;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

// One Ctrl+C while a sweep plays: the points finished so far are written to
// the CSV and the JSON, marked incomplete, and the exit code says so.
TEST(AnalysisCli, ASweepStoppedByCtrlCWritesItsFinishedPoints) {
  WorkDir dir;
  const fs::path journal = dir.path() / "progress.journal", out = dir.path() / "part";
  Launch sweep = ToolIn(dir.path(), Words("sweep --seed 2 --settings 1-2 --starts 0:600:50 --sims 2000 --threads 2 --no-chart") +
                                  Args{"--journal", journal.string(), "--out", out.string()});
  sweep.out = sweep.err = Stream::File("/dev/null");
  Process p(sweep);
  // The journal shows the chunks as they finish: three points' worth at least.
  while (TaskLines(journal) < 3 * 8) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  p.Signal(SIGINT);
  const auto ended = p.Wait();
  ASSERT_EQ(ended.signal, 0);
  EXPECT_EQ(ended.status, 5);
  const std::string json = ReadFile(fs::path(out.string() + ".json")), csv = ReadFile(fs::path(out.string() + ".csv"));
  EXPECT_NE(json.find("\"complete\": false"), std::string::npos);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(json, m, std::regex("\"points_written\": (\\d+)")));
  const long written = std::stol(m[1]);
  EXPECT_GE(written, 2);
  EXPECT_LT(written, 26);
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), written + 1);
  EXPECT_EQ(Count(csv, ",false,false,"), static_cast<std::size_t>(written));  // sweep_complete, from_initial
  EXPECT_EQ(Count(json, "\"simulations\": 2000,"), static_cast<std::size_t>(written));
}

// The files say what the points started from; --from-initial starts them
// from the initialised machine whatever the directory holds; a directory
// for --out that is not there is found before anything is played.
TEST(AnalysisCli, ASweepRecordsItsStartingMachine) {
  WorkDir dir;
  Record r = ParseState(dir.Read("varnokcfg.txt"));
  r[cfgBigStock] = 4;
  r[cfgMode] = 2;
  r[cfgRt] = 77;
  ASSERT_TRUE(varnok::testsupport::WriteFile(dir.path() / "varnokcfg.txt", FormatState(r)));
  const Args sweep = Words("sweep --seed 9 --settings 1 --starts 0,400 --sims 400 --no-chart --out");
  const auto a = RunCli(dir, sweep + Args{(dir.path() / "a").string()});
  const auto b = RunCli(dir, sweep + Args{(dir.path() / "b").string(), "--from-initial"});
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  const std::string ja = ReadFile(dir.path() / "a.json"), jb = ReadFile(dir.path() / "b.json");
  EXPECT_NE(ja.find("\"cfgBigStock\": 4"), std::string::npos);
  EXPECT_NE(ja.find("\"cfgRt\": 77"), std::string::npos);
  EXPECT_NE(jb.find("\"cfgBigStock\": 0"), std::string::npos);
  EXPECT_NE(jb.find("\"from_initial\": true"), std::string::npos);
  EXPECT_NE(a.out, b.out);
  for (const char* table : kTableFileNames) EXPECT_NE(ja.find(std::string("\"") + table + "\": \""), std::string::npos);
  EXPECT_NE(ReadFile(dir.path() / "a.csv").find("start_cfgBigStock"), std::string::npos);

  const auto refused = RunCli(dir, sweep + Args{(dir.path() / "no" / "such" / "x").string()});
  EXPECT_EQ(refused.status, 4);
  EXPECT_TRUE(refused.out.empty());
  EXPECT_NE(refused.err.find("を書けません"), std::string::npos) << refused.err;
}

TEST(AnalysisCli, RunsInCopiesRefuseTheLoggingLoops) {
  WorkDir dir;
  const std::string before = dir.Read("varnokcfg.txt");
  const auto r = RunCli(dir, Words("--seed 1 --threads 2 --normal 1000 --no-fast"));
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.out.empty());
  EXPECT_EQ(dir.Read("varnokcfg.txt"), before);
}

}  // namespace
