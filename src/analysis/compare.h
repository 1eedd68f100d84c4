// varnoksim-cli compare: the difference B − A of the figures two of the
// tool's JSON files share (runs, or sweep points matched by setting and
// start game), each with the 95 % interval of the difference.
#pragma once

#include <string>

#include "analysis/json_read.h"

namespace varnok {

// Throws std::invalid_argument when the files hold nothing to compare.
std::string CompareText(const JsonValue& a, const JsonValue& b);

}  // namespace varnok
