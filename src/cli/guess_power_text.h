// varnoksim-cli guess --power: its tables and JSON.
#pragma once

#include <string>
#include <vector>

#include "analysis/guess_power.h"

namespace varnok {

std::string PowerText(const PowerRow& r, std::int64_t visits, double level);
std::string PowerJson(const std::vector<PowerRow>& rows, std::int64_t visits, double level,
                      const std::array<double, kGuessSettings>& prior, std::uint32_t seed);

}  // namespace varnok
