#pragma once

#include <string>

#include "state/record.h"

namespace varnok {

inline constexpr const char* kReportRefusal = ">サンプル不足で結果を表示できません\r\n";

// The whole text of the normal-run report (or its refusal line), CR LF ends.
std::string NormalReportText(const Record& lngCfg);

}  // namespace varnok
