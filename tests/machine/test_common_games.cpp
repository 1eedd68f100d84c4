// The game loops on the block generator account runs of common games in one
// step, from classes of the outputs ahead; scripted draw sources go game by
// game. These tests hold the step to the game-by-game loop on plain
// std::mt19937 over many seeds, settings, damaged records, call lengths and
// yield hooks, and the output classes to their definition.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "machine/common_games.h"
#include "machine/engine.h"
#include "machine/gameloop.h"
#include "machine_fixture.h"
#include "runs/host.h"

using namespace varnok;

namespace {

// ---- the output classes -----------------------------------------------------

TEST(DrawClasses, EveryPathSortsOutputsAsTheRoleDrawDecides) {
  // Setting 1 and setting 6 bounds, as role draws x = DrawInt(65536).
  // The last: limits on both sides of 32768, where a signed comparison would turn.
  for (const std::uint32_t fullMissEnd : {2080u, 2160u, 30000u}) {
    const std::uint32_t tawaraEnd = fullMissEnd + 5900, replayEnd = tawaraEnd + 8992;
    // The own draws' nearest win, an internal REG's forced-release draw, as
    // a role draw: outputs below ownMax << 16 may win.
    const std::uint32_t ownMax = 166 << 4;
    const std::uint32_t pairedEnd = fullMissEnd - 20;
    // The ends of the チェリー, 松 and internal BIG ranges.
    const std::uint32_t kindEnds[3] = {800, 1520, pairedEnd - 200};
    const ClassLimits limits{pairedEnd, fullMissEnd, tawaraEnd, replayEnd, ownMax, {kindEnds[0], kindEnds[1], kindEnds[2]}};
    std::mt19937 gen(fullMissEnd);
    std::vector<std::uint32_t> words(64 * 200);
    for (auto& w : words) w = gen();
    // Outputs on and beside every bound, where an off-by-one would show.
    int at = 0;
    for (const std::uint32_t b : {0u, kindEnds[0], kindEnds[1], kindEnds[2], pairedEnd, fullMissEnd, tawaraEnd, replayEnd,
                                  65535u}) {
      for (const std::uint32_t w : {b << 16, (b << 16) - 1, (b << 16) + 1, (b << 16) | 0xffffu}) words[at++] = w;
    }
    for (const std::uint32_t w : {(ownMax << 16) - 1, ownMax << 16, (ownMax << 16) + 1, 0u, ownMax << 16, 5u << 16,
                                  (ownMax << 16) - 1, 0x7fffffffu, 0x80000000u, 0xffffffffu}) {
      words[at++] = w;
    }
    for (const MtPath path : {MtPath::Portable, MtPath::Sse2, MtPath::Avx2, MtPath::Avx512}) {
      if (!Mt19937::Supported(path)) continue;
      for (std::size_t start = 0; start + 65 <= words.size(); start += 61) {
        // Readable: the words after a short count are read too and must not count.
        struct Case {
          int count;
          bool readable;
        };
        for (const auto [count, readable] : {Case{64, false}, Case{63, false}, Case{48, false}, Case{1, false},
                                             Case{0, false}, Case{63, true}, Case{48, true}, Case{1, true},
                                             Case{0, true}}) {
          DrawClasses c;
          if (readable) {
            ClassifyDrawsReadableOn(path, words.data() + start, count, limits, c);
          } else {
            ClassifyDrawsOn(path, words.data() + start, count, limits, c);
          }
          for (int i = 0; i < 64; ++i) {
            const bool inside = i < count;
            const std::uint32_t x = inside ? static_cast<std::uint32_t>((std::uint64_t{words[start + i]} * 65536) >> 32) : 0;
            const bool rare = !inside || x < fullMissEnd;
            const bool fullMiss = !inside || (x >= pairedEnd && x < fullMissEnd);
            const bool event = rare || (x >= tawaraEnd && x < replayEnd);
            const bool tawara = inside && x >= fullMissEnd && x < tawaraEnd;
            // The next word is only known inside the 64 (and the 65th with all 64).
            const bool nextKnown = i + 1 < count || count == 64;
            const bool near = !nextKnown || words[start + i + 1] < (ownMax << 16);
            ASSERT_EQ((c.event >> i) & 1, event ? 1u : 0u)
                << PathName(path) << " word " << start + i << " count " << count << " x " << x;
            ASSERT_EQ((c.tawara >> i) & 1, tawara ? 1u : 0u)
                << PathName(path) << " word " << start + i << " count " << count << " x " << x;
            ASSERT_EQ((c.rare >> i) & 1, rare ? 1u : 0u)
                << PathName(path) << " word " << start + i << " count " << count << " x " << x;
            ASSERT_EQ((c.fullMiss >> i) & 1, fullMiss ? 1u : 0u)
                << PathName(path) << " word " << start + i << " count " << count << " x " << x;
            ASSERT_EQ((c.near >> i) & 1, near ? 1u : 0u) << PathName(path) << " word " << start + i << " count "
                                                         << count;
            for (int k = 0; k < 3; ++k) {
              ASSERT_EQ((c.below[k] >> i) & 1, inside && x < kindEnds[k] ? 1u : 0u)
                  << PathName(path) << " word " << start + i << " count " << count << " x " << x << " kind " << k;
            }
          }
        }
      }
    }
  }
}

// ---- whole loops against std::mt19937 game by game ---------------------------

// Plain std::mt19937 with the DrawInt rule: no view of the block, so the
// loops play every game on their own.
struct StdDraws {
  std::mt19937 gen;
  std::uint32_t DrawInt(std::uint32_t n) {
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(gen()) * n) >> 32);
  }
};

// A host that notes the machine at every yield and presses abort at some.
class RecordingHost : public NullHost {
 public:
  explicit RecordingHost(Engine& e, int abortEvery) : e_(e), abortEvery_(abortEvery) {}
  void Yield() override {
    ++yields_;
    seen_.push_back(e_.lngCfg[cfgGames]);
    seen_.push_back(e_.lngCfg[cfgCoinsIn]);
    seen_.push_back(e_.lngCfg[cfgRt]);
    seen_.push_back(e_.lngSpecialLeft);
    if (abortEvery_ != 0 && yields_ % abortEvery_ == 0) e_.blnAbort = true;
  }
  const std::vector<std::int64_t>& Seen() const { return seen_; }

 private:
  Engine& e_;
  int abortEvery_;
  int yields_ = 0;
  std::vector<std::int64_t> seen_;
};

enum class Damage {
  None,
  RtNegative,     // RT below 0 never reaches 0: no release
  RtHuge,         // far above every table point
  RtZero,         // every plain miss releases
  StocksAtEdges,  // one stock just below full, the other above 255
  StockNegative,
  SpecialOn,      // special control running at the start
  RepeatPending,  // a repeat chain to finish first
  NextMode3,
  ModeDamaged,
  NoPointYet,     // the first call draws a release point
};

struct ExactCase {
  const char* name;
  Play play;
  Damage damage;
  bool hyena;
  bool yieldHook;   // the runs' YieldHook (with aborts) rather than NoYield
  std::int64_t calls;
};

void ApplyDamage(Engine& e, Damage d) {
  auto& cfg = e.lngCfg;
  switch (d) {
    case Damage::None: break;
    case Damage::RtNegative: cfg[cfgRt] = -40; break;
    case Damage::RtHuge: cfg[cfgRt] = 1'000'000; break;
    case Damage::RtZero: cfg[cfgRt] = 0; break;
    case Damage::StocksAtEdges:
      cfg[cfgBigStock] = 254;
      cfg[cfgRegStock] = 300;
      break;
    case Damage::StockNegative:
      cfg[cfgBigStock] = -3;
      cfg[cfgRegStock] = 250;
      break;
    case Damage::SpecialOn: e.lngSpecialLeft = 57; break;
    case Damage::RepeatPending: e.lngRepeatPending = 2; break;
    case Damage::NextMode3: cfg[cfgNextMode3] = 1; break;
    case Damage::ModeDamaged: cfg[cfgMode] = 7; break;
    case Damage::NoPointYet:
      cfg[cfgRtChosen] = 0;
      cfg[cfgMode] = 0;
      break;
  }
}

// The call lengths cycle through short and long ones, so that calls end
// inside runs of common games, next to events and at block ends.
constexpr std::int64_t kLengths[] = {1, 2, 3, 5, 7, 31, 64, 100, 623, 625, 1023, 1025, 2000, 4999, 20000};

template <class Src, class Hook>
std::int64_t OneCall(Engine& e, Src& src, Hook& hook, Play play, GameCount count) {
  switch (play) {
    case Play::Logging: return PlayGames(e, src, hook, count);
    case Play::Fast: return PlayGamesFast(e, src, hook, count);
    case Play::Forward: return FastForwardGames(e, src, count);
  }
  return -1;
}

// Plays the case's calls and returns what each call returned and reported.
template <class Src>
std::vector<std::int64_t> Drive(Engine& e, Src& src, RecordingHost& host, const ExactCase& c) {
  std::vector<std::int64_t> results;
  YieldHook yieldHook{&host};
  NoYield none;
  for (std::int64_t i = 0; i < c.calls; ++i) {
    const std::int64_t n = kLengths[i % std::size(kLengths)];
    const GameCount count = (i % 5 == 4) ? GameCount::UntilRelease() : GameCount::Games(n);
    const std::int64_t left = c.yieldHook ? OneCall(e, src, yieldHook, c.play, count) : OneCall(e, src, none, c.play, count);
    results.push_back(left);
    results.push_back(e.blnReleased ? 1 : 0);
    results.push_back(e.blnAbort ? 1 : 0);
    e.blnAbort = false;  // as the runs do before asking
  }
  return results;
}

Engine StartEngine(std::int64_t setting, const ExactCase& c, std::uint32_t seed) {
  Engine e;
  e.tables = LoadReleaseTables(VARNOK_DATA_DIR);
  e.Initialise();
  e.lngCfg[cfgSetting] = setting;
  e.ApplySettingOdds();
  e.lngCfg[cfgRtChosen] = 1;
  e.lngCfg[cfgRt] = 700;
  e.lngCfg[cfgBigStock] = 4;
  e.lngCfg[cfgRegStock] = 1;
  e.blnHyena = c.hyena;
  ApplyDamage(e, c.damage);
  e.sgenrand(seed);
  return e;
}

// The generators differ in kind (the test compares their next outputs
// instead); the log's fields are compared too.
void ExpectSameMachine(const Engine& a, const Engine& b, const std::string& where) {
  varnok::testing::ExpectSameWorkingState(a, b, where);
  EXPECT_EQ(a.lngSpecialLength, b.lngSpecialLength) << where;
  EXPECT_EQ(a.lngSpecialStart, b.lngSpecialStart) << where;
  EXPECT_EQ(a.strTextBuff, b.strTextBuff) << where;
}

class CommonGamesExact : public ::testing::TestWithParam<ExactCase> {};

TEST_P(CommonGamesExact, SameMachineAsStdMt19937GameByGame) {
  const ExactCase c = GetParam();
  // Every setting, and damaged setting values that read as setting 6.
  for (const std::int64_t setting : {0LL, 1LL, 2LL, 3LL, 4LL, 5LL, 9LL, -1LL}) {
    for (const std::uint32_t seed : {1u, 7u, 5489u, 86399u, 0x9908b0dfu}) {
      const std::string where = std::string(c.name) + " setting " + std::to_string(setting) + " seed " +
                                std::to_string(seed);
      Engine fast = StartEngine(setting, c, seed);
      Engine plain = StartEngine(setting, c, seed);
      StdDraws ref{std::mt19937(seed)};
      RecordingHost fastHost(fast, c.yieldHook ? 7 : 0);
      RecordingHost plainHost(plain, c.yieldHook ? 7 : 0);
      const auto fastResults = Drive(fast, fast.draws, fastHost, c);
      const auto plainResults = Drive(plain, ref, plainHost, c);
      ASSERT_EQ(fastResults, plainResults) << where;
      ASSERT_EQ(fastHost.Seen(), plainHost.Seen()) << where << ": the machine at the yields";
      ExpectSameMachine(fast, plain, where);
      // Both streams stand at the same place.
      ASSERT_EQ(fast.draws.gen(), ref.gen()) << where;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommonGamesExact,
    ::testing::Values(ExactCase{"FastPlain", Play::Fast, Damage::None, false, true, 60},
                      ExactCase{"FastNoYield", Play::Fast, Damage::None, false, false, 60},
                      ExactCase{"LoggingPlain", Play::Logging, Damage::None, false, true, 45},
                      ExactCase{"ForwardPlain", Play::Forward, Damage::None, true, false, 90},
                      ExactCase{"FastHyena", Play::Fast, Damage::None, true, true, 90},
                      ExactCase{"LoggingHyena", Play::Logging, Damage::None, true, true, 45},
                      ExactCase{"FastRtNegative", Play::Fast, Damage::RtNegative, false, true, 30},
                      ExactCase{"ForwardRtNegative", Play::Forward, Damage::RtNegative, false, false, 30},
                      ExactCase{"FastRtHuge", Play::Fast, Damage::RtHuge, false, true, 30},
                      ExactCase{"ForwardRtHuge", Play::Forward, Damage::RtHuge, true, false, 30},
                      ExactCase{"FastRtZero", Play::Fast, Damage::RtZero, false, true, 30},
                      ExactCase{"ForwardRtZero", Play::Forward, Damage::RtZero, true, false, 30},
                      ExactCase{"FastStocksAtEdges", Play::Fast, Damage::StocksAtEdges, false, true, 60},
                      ExactCase{"FastStockNegative", Play::Fast, Damage::StockNegative, false, true, 60},
                      ExactCase{"LoggingSpecialOn", Play::Logging, Damage::SpecialOn, false, true, 30},
                      ExactCase{"ForwardSpecialOn", Play::Forward, Damage::SpecialOn, true, false, 30},
                      ExactCase{"FastRepeatPending", Play::Fast, Damage::RepeatPending, true, true, 30},
                      ExactCase{"ForwardRepeatPending", Play::Forward, Damage::RepeatPending, true, false, 10},
                      ExactCase{"LoggingNextMode3", Play::Logging, Damage::NextMode3, false, true, 30},
                      ExactCase{"FastModeDamaged", Play::Fast, Damage::ModeDamaged, false, true, 30},
                      ExactCase{"LoggingNoPointYet", Play::Logging, Damage::NoPointYet, false, true, 30},
                      ExactCase{"ForwardNoPointYet", Play::Forward, Damage::NoPointYet, true, false, 30}),
    [](const auto& info) { return std::string(info.param.name); });

// Successive calls on one generator may share the classes of its block, as
// the hyena preparation's fast-forward calls do; calls that count roles and
// calls that do not sort with different kinds, so a shared block's chunks
// must follow whichever scan reads them.
TEST(CommonGamesExact, CallsSharingTheBlockClassesMatchGameByGame) {
  struct Sharing {
    const char* name;
    int countingEvery;  // every n-th call counts roles (0: none)
  };
  for (const auto [name, countingEvery] : {Sharing{"forward only", 0}, Sharing{"forward and counting", 3},
                                           Sharing{"alternating", 2}}) {
    for (const std::int64_t setting : {1LL, 6LL}) {
      for (const std::uint32_t seed : {7u, 5489u, 86399u}) {
        const std::string where = std::string(name) + " setting " + std::to_string(setting) + " seed " +
                                  std::to_string(seed);
        const ExactCase c{"Shared", Play::Forward, Damage::None, true, false, 0};
        Engine fast = StartEngine(setting, c, seed);
        Engine plain = StartEngine(setting, c, seed);
        StdDraws ref{std::mt19937(seed)};
        BlockClasses kept, unused;
        NoYield none;
        const auto call = [&](Engine& e, auto& src, BlockClasses& classes, int i) {
          const GameCount count = (i % 5 == 4) ? GameCount::UntilRelease()
                                               : GameCount::Games(kLengths[i % std::size(kLengths)]);
          using Src = std::remove_reference_t<decltype(src)>;
          if (countingEvery != 0 && i % countingEvery == countingEvery - 1) {
            return detail::GameLoop<Play::Fast, Src>(e, src, &classes).Run(none, count);
          }
          return FastForwardGames(e, src, count, &classes);
        };
        for (int i = 0; i < 120; ++i) {
          ASSERT_EQ(call(fast, fast.draws, kept, i), call(plain, ref, unused, i)) << where << " call " << i;
          ASSERT_EQ(fast.blnReleased, plain.blnReleased) << where << " call " << i;
        }
        ExpectSameMachine(fast, plain, where);
        ASSERT_EQ(fast.draws.gen(), ref.gen()) << where;
      }
    }
  }
}

// The step must actually run: on the block generator a long fast call takes
// far fewer trips through the per-game path than it plays games.
TEST(CommonGamesExact, TheStepPlaysMostGames) {
  struct CountingHook {
    std::int64_t calls = 0, passed = 0;
    void operator()() { ++calls; }
    std::int64_t Quiet() const { return std::numeric_limits<std::int64_t>::max(); }
    void Pass(std::int64_t n) { passed += n; }
  };
  Engine e;
  e.tables = LoadReleaseTables(VARNOK_DATA_DIR);
  e.Initialise();
  e.sgenrand(3);
  CountingHook hook;
  PlayGamesFast(e, e.draws, hook, GameCount::Games(1'000'000));
  EXPECT_EQ(hook.calls + hook.passed, 1'000'000);
  EXPECT_GT(hook.passed, 900'000) << "games by the per-game path: " << hook.calls;
}

}  // namespace
