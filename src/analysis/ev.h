// The take-over value in 円 over a grid of settings and start games: the EV
// curve of each setting, its 狙い目 ranges, and each setting's difference
// to a chosen one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/money.h"
#include "analysis/sweep.h"

namespace varnok {

// Start games next to each other in the grid, from `from` to `to`.
struct StartRange {
  std::int64_t from = 0, to = 0;
  bool operator==(const StartRange&) const = default;
};

// The 狙い目 of one setting's points (in rising start order): the runs of
// neighbouring starts whose 95 % lower bound of 期待値 lies above `minYen`.
// The curve need not be monotone, so there may be several.
std::vector<StartRange> AimRanges(const std::vector<const SweepPoint*>& curve, const MoneyRates& r, double minYen);
// "350～600G, 1200～1800G", "なし".
std::string RangesText(const std::vector<StartRange>& ranges);

// The largest half-width of 期待値 in 円 over the points; none while a
// point has no interval.
std::optional<double> WidestYenHalfWidth(const std::vector<SweepPoint>& points, const MoneyRates& r);

// The table `ev` prints: per setting its curve (期待値 with its interval,
// 期待差枚, coins bought, games to the release, 時給, and with `versus` the
// difference to that setting at the same start with its interval), then
// its 狙い目.
std::string EvTable(const std::vector<SweepPoint>& points, const MoneyRates& r, double minYen,
                    std::optional<int> versus);

// How the points of `ev`'s files were played.
struct EvMeta {
  std::uint32_t seed = 0;
  int rounds = 1;  // --sims a point each
  const SweepOptions* options = nullptr;  // never null
  const Record* start = nullptr;          // the machine every point starts from; never null
  TableFingerprints tables{};
  std::string program = "varnoksim-cli ev";
  bool complete = true;  // false: stopped by Ctrl+C; only finished points are written
};
// Per setting its points' money (期待差枚, 期待値, coins bought and 必要資金,
// 時給) and its 狙い目; the CSV a row a point.
std::string EvJson(const std::vector<SweepPoint>& points, const EvMeta& m);
std::string EvCsv(const std::vector<SweepPoint>& points, const EvMeta& m);

}  // namespace varnok
