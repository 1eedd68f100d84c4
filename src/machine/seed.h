#pragma once

#include <cstdint>

namespace varnok {

// Seconds since local midnight, with fractions.
double SecondsSinceMidnight();

// The start-up seed: seconds since local midnight rounded to the nearest
// integer, ties to even.
std::uint32_t SeedFromSeconds(double seconds);
std::uint32_t TimeOfDaySeed();

}  // namespace varnok
