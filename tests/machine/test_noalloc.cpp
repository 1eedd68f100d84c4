// Its own binary: the global allocation functions are replaced by counting
// ones, so any allocation inside a fast run shows up.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "machine/gameloop.h"
#include "machine_fixture.h"

namespace {
// Constant-initialized, so the count is usable before any dynamic initializer of the program can
// allocate. It only goes up; tests compare two readings instead of resetting it.
std::atomic<long> g_allocations{0};

// Shared by the throwing forms of new. A zero size is raised to 1 because malloc(0) may return
// null, which would look like a failure here; a null result therefore means out of memory and
// becomes bad_alloc.
void* Allocate(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t align) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  const std::size_t a = static_cast<std::size_t>(align);
  // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up: 100
  // bytes at alignment 64 give (100 + 63) / 64 * 64 = 128.
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
// The nothrow forms count too, but hand back null on failure because they must not throw.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
void* operator new(std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
// Each form of delete ends in free, which accepts memory from both malloc and aligned_alloc.
// Releases are not counted.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

using namespace varnok;

namespace {

TEST(NoAllocation, TheCounterSeesAllocations) {
  const long before = g_allocations.load();
  // Two allocations are expected: the string object and its buffer, as 100 characters do not fit
  // inside the object. Without this check, a counter that is never reached would let the next test
  // pass.
  auto* p = new std::string(100, 'x');
  delete p;
  EXPECT_GE(g_allocations.load() - before, 2);
}

TEST(NoAllocation, FastRunsAndFastForwardsAllocateNothing) {
  for (const std::int64_t setting : {0LL, 1LL, 2LL, 3LL, 4LL, 5LL, 7LL, -1LL}) {
    // The engine is built before the first reading of the counter, so its own setup is not charged
    // to the runs.
    auto e = std::make_unique<Engine>(varnok::testing::FixtureEngine(setting));
    e->lngCfg[cfgRtChosen] = 0;
    e->lngCfg[cfgBigStock] = 200;
    e->lngCfg[cfgRegStock] = 200;
    e->sgenrand(static_cast<std::uint32_t>(setting + 50));
    NoYield hook;
    std::int64_t released = 0;
    const long before = g_allocations.load();
    for (int call = 0; call < 50; ++call) {
      PlayGamesFast(*e, hook, GameCount::Games(20000));
      PlayGamesFast(*e, hook, GameCount::UntilRelease());
      released += e->blnReleased;
      e->blnHyena = true;
      FastForwardGames(*e, GameCount::UntilRelease());
      FastForwardGames(*e, GameCount::Games(700));
      PlayGamesFast(*e, hook, GameCount::Games(300));
      e->blnHyena = false;
    }
    // Read before the expectations, since the test framework may allocate while checking or
    // reporting.
    const long made = g_allocations.load() - before;
    EXPECT_EQ(made, 0) << "setting " << setting;
    // Guards against an empty pass: a run without bonuses or releases would allocate nothing and
    // prove little.
    EXPECT_GT(e->lngCfg[cfgBigCount] + e->lngCfg[cfgRegCount], 100) << "setting " << setting;
    EXPECT_GT(released, 0);
    EXPECT_EQ(e->strTextBuff, "");
  }
}

}  // namespace
