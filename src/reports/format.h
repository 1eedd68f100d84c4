#pragma once

#include <string>

namespace varnok {

// Shown instead of a ratio whose divisor is 0 (only a damaged state file gets
// there): never "inf" or "nan".
inline constexpr const char* kNoRatio = "---";

// The pattern "##0.00": at least one integer digit, exactly two decimals, no
// grouping; halves rounded away from zero. The value is first taken to 15
// significant digits, as a decimal display of a double would, so 2.675
// prints 2.68.
std::string FormatRatio(double value);

}  // namespace varnok
