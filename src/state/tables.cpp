/*
 * Reads the release tables and turns each row of first point, last point and weight into base,
 * width and running weight sum. A row is checked before it is stored, and the total is checked
 * after the last row. The loader runs this over five files in a fixed order and returns the tables
 * only when each of them has passed.
 */
#include "state/tables.h"

#include <fmt/format.h>

#include <limits>

#include "state/datareader.h"

namespace varnok {

// Rows are stored as they pass, so `out` may be partly filled when this throws. LoadReleaseTables
// fills a local object, which the exception discards.
void ParseReleaseTable(std::string_view text, int rows, std::int32_t* out,
                       const std::string& fileName) {
  const auto v = ReadIntegerFields(text, 3 * rows, fileName);
  std::int64_t cumulative = 0;
  for (int r = 0; r < rows; ++r) {
    const std::int64_t first = v[3 * r];
    const std::int64_t last = v[3 * r + 1];
    const std::int64_t weight = v[3 * r + 2];
    const int row = r + 1;
    if (weight < 0) {
      throw DataFileError(fileName, 3 * r + 3,
                          fmt::format("{}行目の重み {} が負です", row, weight));
    }
    if (r > 0) {
      const bool firstOut = first < 1 || first > kMaxReleasePoint;
      if (firstOut || last < 1 || last > kMaxReleasePoint) {
        // Fields count from 1, three to a row: row index 2 has its first point in field 7, its
        // last in 8 and its weight in 9.
        throw DataFileError(fileName, firstOut ? 3 * r + 1 : 3 * r + 2,
                            fmt::format("{}行目の範囲 {}～{} が 1～{} の外にあります", row, first,
                                        last, kMaxReleasePoint));
      }
      if (last < first) {
        throw DataFileError(fileName, 3 * r + 2,
                            fmt::format("{}行目の終わり {} が始め {} より小さくなっています", row,
                                        last, first));
      }
    } else {
      // Row 0 always gives point 1; its range only has to fit the table's
      // 32-bit base and width. Both ends are checked before the width is
      // computed, so that subtraction cannot overflow either.
      constexpr std::int64_t kLo = std::numeric_limits<std::int32_t>::min();
      constexpr std::int64_t kHi = std::numeric_limits<std::int32_t>::max();
      const bool firstOut = first < kLo || first > kHi;
      // Row 0 may have its last point below its first, giving a width of zero or less, which the
      // later rows refuse.
      if (firstOut || last < kLo || last > kHi || last - first + 1 < kLo ||
          last - first + 1 > kHi) {
        throw DataFileError(fileName, firstOut ? 1 : 2, "1行目の値が大きすぎます");
      }
    }
    // Compared before the addition, so that no weight can overflow the sum.
    if (weight > kWeightTotal - cumulative) {
      throw DataFileError(fileName, 3 * r + 3,
                          fmt::format("重みの合計が {} を超えています", kWeightTotal));
    }
    cumulative += weight;
    // For example, a row 100, 150, 64 after a running sum of 1000 is stored as 100, 51, 1064.
    out[3 * r] = static_cast<std::int32_t>(first);
    out[3 * r + 1] = static_cast<std::int32_t>(last - first + 1);
    out[3 * r + 2] = static_cast<std::int32_t>(cumulative);
  }
  // A sum that is too large was refused in the loop, so only one that is too small gets here.
  if (cumulative != kWeightTotal) {
    throw DataFileError(fileName, 0,
                        fmt::format("重みの合計が {} です（{} でなければなりません）", cumulative,
                                    kWeightTotal));
  }
}

ReleaseTables LoadReleaseTables(const std::string& dir) {
  ReleaseTables t;
  // The order must match kTableFileNames. Index 4 is the short table with room for 18 values, and
  // parsing 23 rows into it would write 69.
  std::int32_t* targets[5] = {t.lngTblM1S13.data(), t.lngTblM1S46.data(), t.lngTblM2S13.data(),
                              t.lngTblM2S46.data(), t.lngTblM3S16.data()};
  for (int i = 0; i < 5; ++i) {
    const std::string name = kTableFileNames[i];
    const std::string path = dir == "." ? name : dir + "/" + name;
    ParseReleaseTable(ReadWholeFile(path, name), i == 4 ? kTableRowsM3 : kTableRows, targets[i],
                      name);
  }
  return t;
}

}  // namespace varnok
