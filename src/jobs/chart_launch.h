// The chart program varnoksim-chart, run beside this one so that the tool
// itself needs no Qt and no display.
#pragma once

#include <string>

namespace varnok {

// Draws the chart of the JSON file `json` (a sweep or a calibration) into
// `png` and `svg`; false, worded on stderr after `program` when the chart
// program is missing, when it could not be run or when it failed.
bool RenderChart(const std::string& json, const std::string& png, const std::string& svg, const char* program);

}  // namespace varnok
