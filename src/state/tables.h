// The five release-table files and their load transform.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace varnok {

inline constexpr int kTableRows = 23;      // モード1 and モード2 tables
inline constexpr int kTableRowsM3 = 6;     // モード3 table
inline constexpr int kWeightTotal = 4096;
inline constexpr int kMaxReleasePoint = 1921;

// After the load transform each row r holds base (3r), width (3r + 1) and the
// cumulative weight of rows 0..r (3r + 2).
using ReleaseTable = std::array<std::int32_t, 3 * kTableRows>;
using ReleaseTableM3 = std::array<std::int32_t, 3 * kTableRowsM3>;

struct ReleaseTables {
  ReleaseTable lngTblM1S13{};
  ReleaseTable lngTblM1S46{};
  ReleaseTable lngTblM2S13{};
  ReleaseTable lngTblM2S46{};
  ReleaseTableM3 lngTblM3S16{};
};

// File names in load order.
inline constexpr std::array<const char*, 5> kTableFileNames = {
    "m1s1-3.txt", "m1s4-6.txt", "m2s1-3.txt", "m2s4-6.txt", "m3s1-6.txt"};

// Parses one table file's text (rows of first point, last point, weight),
// checks it and applies the load transform. `rows` is 23 or 6 and `out` must
// hold 3 * rows values. A table a draw could run past (a negative weight,
// weights not summing to 4096, a row narrower than 1, points outside 1..1921
// in rows 1 and above) is rejected with DataFileError.
void ParseReleaseTable(std::string_view text, int rows, std::int32_t* out,
                       const std::string& fileName);

// Loads the five tables from `dir`, each file read, checked and transformed
// before the next is opened. Throws DataFileError on the first bad file.
ReleaseTables LoadReleaseTables(const std::string& dir = ".");

}  // namespace varnok
