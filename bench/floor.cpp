// The floor of the engine benchmarks: plain std::mt19937 drawing DrawInt(65536)
// values, the loop a good engineer would write first. Built twice, at -O2 and
// at -O3 (each without link-time optimisation, so the level is its own); the
// faster one is the floor.
#include <cstdint>
#include <random>

namespace varnok::bench {

[[gnu::noinline]] std::uint64_t VARNOK_FLOOR_NAME(std::uint32_t seed, std::uint64_t draws) {
  std::mt19937 gen(seed);
  std::uint64_t sum = 0;
  for (std::uint64_t i = 0; i < draws; ++i) sum += (static_cast<std::uint64_t>(gen()) * 65536) >> 32;
  return sum;
}

}  // namespace varnok::bench
