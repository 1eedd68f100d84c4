// The hit-history part of the guess's cached model: per setting, how the
// gaps between paid bonuses and their kinds follow one another.
#pragma once

#include <cstdint>
#include <vector>

namespace varnok {

// A hit's class: its kind and the group of its gap, cut where the release
// tables' rows change character (a 1G連 repeat, within the モード3 table's
// deepest point, up to 641, up to 1281 where the settings 4–6 rows gather,
// beyond), class = 2 × group + (REG ? 1 : 0). Each row of the tables as a
// bin of its own was over-confident in the calibration: a few hundred
// thousand simulated hits do not fill 40 bins × 2 kinds squared.
inline constexpr int kHistoryGroups = 5;
inline constexpr int kHistoryClasses = 2 * kHistoryGroups;

struct SettingHistoryModel {
  std::vector<std::int64_t> marginal;  // hits by class (the first hit of a list seen mid-day)
  std::vector<std::int64_t> opening;   // the day's first hit by class
  std::vector<std::int64_t> chain;     // [previous class × classes + class]
  std::int64_t longest = 0;            // the longest gap seen
};

}  // namespace varnok
