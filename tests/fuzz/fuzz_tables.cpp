// The release-table reader and its checks on arbitrary bytes. A table it
// accepts must let every possible draw land inside a row, so the release
// point can never be taken from past the end of the table or outside 1..1921.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "machine/engine.h"
#include "machine/release_point.h"
#include "state/datareader.h"
#include "state/tables.h"

using namespace varnok;

namespace {

void Fail(const char* what, int draw = -1) {
  std::fprintf(stderr, "property failed: %s (draw %d)\n", what, draw);
  std::abort();
}

// The row draw first, then the point inside the row: the lowest or the
// highest the generator could give for that width.
struct ScriptedDraws {
  std::uint32_t row = 0;
  bool highest = false;
  int calls = 0;
  std::uint32_t widthAsked = 0;

  std::uint32_t DrawInt(std::uint32_t n) {
    ++calls;
    if (calls == 1) {
      if (n != kWeightTotal) Fail("first draw is not out of 4096");
      return row;
    }
    if (calls > 2) Fail("more than two draws for one release point");
    widthAsked = n;
    if (n == 0) Fail("point drawn from a row of width 0", static_cast<int>(row));
    return highest ? n - 1 : 0;
  }
};

Engine& TheEngine() {
  static Engine* e = new Engine();
  return *e;
}

void CheckEveryDraw(const std::int32_t* t, int rows, int mode, int hist) {
  Engine& e = TheEngine();
  for (int r = 0; r < rows; ++r) {
    const std::int32_t cum = t[3 * r + 2];
    if (cum < 0 || cum > kWeightTotal || (r > 0 && cum < t[3 * r - 1])) Fail("cumulative weights not rising within 0..4096");
  }
  if (t[3 * rows - 1] != kWeightTotal) Fail("last cumulative weight is not 4096");

  for (std::uint32_t draw = 0; draw < kWeightTotal; ++draw) {
    for (bool highest : {false, true}) {
      e.lngCfg = Record{};
      e.lngCfg[cfgMode] = mode;
      ScriptedDraws src{draw, highest};
      SelectReleasePoint(e, src);
      int row = -1;
      for (int r = 0; r < rows; ++r) {
        if (e.lngCfg[hist + r] == 1) row = r;
      }
      if (row < 0) Fail("no histogram row counted", static_cast<int>(draw));
      // The row actually holding the draw, not a catch-all last row.
      const std::int32_t below = row == 0 ? 0 : t[3 * row - 1];
      if (!(draw >= static_cast<std::uint32_t>(below) && draw < static_cast<std::uint32_t>(t[3 * row + 2]))) {
        Fail("draw landed in a row whose weights do not cover it", static_cast<int>(draw));
      }
      const std::int64_t rt = e.lngCfg[cfgRt];
      if (rt < 1 || rt > kMaxReleasePoint) Fail("release point outside 1..1921", static_cast<int>(draw));
      if (e.lngCfg[cfgRtSelected] != rt) Fail("selected point differs from RT", static_cast<int>(draw));
      if (row == 0 && rt != 1) Fail("row 0 gave a point other than 1", static_cast<int>(draw));
      if (row > 0 && src.widthAsked != static_cast<std::uint32_t>(t[3 * row + 1])) {
        Fail("point not drawn over the row's width", static_cast<int>(draw));
      }
    }
  }
}

void Try(std::string_view text, int rows) {
  std::int32_t out[3 * kTableRows];
  try {
    ParseReleaseTable(text, rows, out, "m1s1-3.txt");
  } catch (const DataFileError& ex) {
    if (ex.field() < 0 || ex.field() > 3 * rows) Fail("error names a field outside the table");
    return;
  }
  Engine& e = TheEngine();
  if (rows == kTableRows) {
    for (ReleaseTable* t : {&e.tables.lngTblM1S13, &e.tables.lngTblM1S46, &e.tables.lngTblM2S13, &e.tables.lngTblM2S46}) {
      std::copy(out, out + 3 * kTableRows, t->begin());
    }
    CheckEveryDraw(out, rows, 0, cfgRtHistM1);
  } else {
    std::copy(out, out + 3 * kTableRowsM3, e.tables.lngTblM3S16.begin());
    CheckEveryDraw(out, rows, 2, cfgRtHistM3);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The same bytes as a mode-1/2 table and as the mode-3 table.
  Try(text, kTableRows);
  Try(text, kTableRowsM3);
  return 0;
}
