// The hyena run's texts: its range (caption and log lines) and its result
// block, the same for a plain run and for the merged copies of a sharded one.
#pragma once

#include <cstdint>
#include <string>

#include "state/record.h"

namespace varnok {

// start "G～" end "G リセット率" rate "% " simulations, of the run's preset.
std::string HyenaRange(const Record& lngCfg);

// "設定" setting " " range: what precedes "回シミュ開始" and "回シミュ結果".
std::string HyenaHead(const Record& lngCfg);

struct HyenaTotals {
  std::int64_t games = 0, in = 0, out = 0, diff = 0;
};

// The result block: head "回シミュ結果", GAME, IN, OUT, 差枚, OUT/IN and a
// line of dashes, every line ending in CR LF.
std::string HyenaResultText(const Record& lngCfg, const HyenaTotals& totals);

}  // namespace varnok
