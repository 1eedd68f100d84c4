#pragma once

#include <cstdint>

namespace varnok {

// Seconds since local midnight, with fractions.
double SecondsSinceMidnight();

// The start-up seed: seconds since local midnight rounded to the nearest
// integer, ties to even.
std::uint32_t SeedFromSeconds(double seconds);
std::uint32_t TimeOfDaySeed();

// The command-line programs' default seed: from the system's entropy
// source, so that runs started in the same second differ (the window keeps
// the time of day, as its start-up always had).
std::uint32_t EntropySeed();

}  // namespace varnok
