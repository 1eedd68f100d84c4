/*
 * Makes 32-bit seeds either from the local time of day, which can repeat, or from the system's
 * random source.
 */
#include "machine/seed.h"

#include <sys/random.h>

#include <cmath>
#include <ctime>
#include <random>

namespace varnok {

double SecondsSinceMidnight() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm local{};
  time_t secs = ts.tv_sec;
  localtime_r(&secs, &local);
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + ts.tv_nsec * 1e-9;
}

// A tie goes to the even neighbour: 2.5 gives 2, 3.5 gives 4.
std::uint32_t SeedFromSeconds(double seconds) {
  // The default floating-point environment rounds to nearest, ties to even.
  const double r = std::nearbyint(seconds);
  // Negated so that NaN, which fails the comparison, gives 0 as negative values do.
  if (!(r >= 0)) return 0;
  return static_cast<std::uint32_t>(r);
}

std::uint32_t TimeOfDaySeed() { return SeedFromSeconds(SecondsSinceMidnight()); }

std::uint32_t EntropySeed() {
  std::uint32_t seed = 0;
  // A failed or short read falls through to std::random_device.
  if (::getrandom(&seed, sizeof seed, 0) == static_cast<ssize_t>(sizeof seed)) return seed;
  return std::random_device{}();
}

}  // namespace varnok
