/*
 * Checks how rows of first point, last point and weight become a table of first point, width and
 * running weight sum, and how bad input is reported. The row builders give valid data whose
 * weights sum to 4096; a test alters a row or two, turns the rows into text and parses it directly
 * or through files in a temporary directory. In the flat tables row r takes entries 3r to 3r+2,
 * while the field numbers in errors count the input values from 1.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>


#include "state/datareader.h"
#include "state/tables.h"
#include "support/files.h"

using namespace varnok;
namespace fs = std::filesystem;

namespace {

// Signed 64-bit fields let the rejection cases hold negative values and values outside 32 bits.
struct R {
  std::int64_t first, last, weight;
};

// The shipped row ranges of a mode-3 table; weights 1096, 600 x 5.
std::vector<R> ModeThreeRows() {
  return {{1, 1, 1096}, {2, 33, 600}, {34, 65, 600}, {66, 97, 600}, {98, 129, 600}, {130, 193, 600}};
}

// Rows 0..22 with the ranges of a mode-1 table; the weights sum to 4096.
std::vector<R> ModeOneRows() {
  // Ranges may overlap: row 9 (502..565) shares points with rows 8 and 10, so valid data is not a
  // clean split of 1..1921.
  const std::int64_t ranges[23][2] = {
      {1, 1},       {2, 33},      {34, 65},     {66, 97},     {98, 129},    {130, 193},
      {194, 257},   {258, 385},   {386, 513},   {502, 565},   {514, 641},   {642, 769},
      {770, 897},   {898, 1025},  {902, 965},   {1026, 1153}, {1154, 1281}, {1282, 1409},
      {1302, 1365}, {1410, 1537}, {1538, 1665}, {1666, 1793}, {1794, 1921}};
  std::vector<R> rows;
  // 224 + 22 x 176 = 4096. A test that changes one weight must make up the difference in another
  // row, or the table is rejected.
  for (int r = 0; r < 23; ++r) rows.push_back({ranges[r][0], ranges[r][1], r == 0 ? 224 : 176});
  return rows;
}

// One value a line (CR LF), or one row a line with commas.
std::string Text(const std::vector<R>& rows, bool rowPerLine) {
  std::string s;
  for (const R& r : rows) {
    if (rowPerLine) {
      s += std::to_string(r.first) + "," + std::to_string(r.last) + "," + std::to_string(r.weight) + "\r\n";
    } else {
      for (std::int64_t v : {r.first, r.last, r.weight}) s += std::to_string(v) + "\r\n";
    }
  }
  return s;
}

// The file name is a label for error reports; the text comes from the argument. Bad rows end in an
// exception here, so callers pass valid ones.
ReleaseTable ParseM1(const std::string& text) {
  ReleaseTable t{};
  ParseReleaseTable(text, kTableRows, t.data(), "m1s1-3.txt");
  return t;
}

// Unequal weights in the first rows tell a running sum (100, 300, 600) from a plain copy of the
// weights.
TEST(TableTransform, CumulativeWeightsAndWidths) {
  std::vector<R> rows = ModeOneRows();
  rows[0].weight = 100;
  rows[1].weight = 200;
  rows[2].weight = 300;
  // Rows 0 to 3 weighed 224 + 3 x 176 = 752 before the change, and the first three now weigh 600,
  // which leaves 152.
  rows[3] = {40, 40, 152};  // keeps the sum at 4096
  const ReleaseTable t = ParseM1(Text(rows, false));
  EXPECT_EQ(t[2], 100);
  EXPECT_EQ(t[5], 300);
  EXPECT_EQ(t[8], 600);
  EXPECT_EQ(t[3 * 22 + 2], 4096);
  EXPECT_EQ(t[3 * 7], 258);      // 258..385
  // Both ends count: 385 - 258 + 1 = 128.
  EXPECT_EQ(t[3 * 7 + 1], 128);
  EXPECT_EQ(t[3 * 3], 40);       // equal points
  EXPECT_EQ(t[3 * 3 + 1], 1);
  EXPECT_EQ(t[0], 1);            // row 0 is transformed like the others
  EXPECT_EQ(t[1], 1);
}

TEST(TableTransform, OneValueALineAndOneRowALineLoadTheSameTable) {
  EXPECT_EQ(ParseM1(Text(ModeOneRows(), false)), ParseM1(Text(ModeOneRows(), true)));
  // Blanks, LF-only line ends, no final line end, and anything after the
  // last value taken.
  std::string loose;
  for (const R& r : ModeOneRows()) loose += "  " + std::to_string(r.first) + " " + std::to_string(r.last) + "\t" + std::to_string(r.weight) + "\n";
  loose += "999 junk that is never read";
  EXPECT_EQ(ParseM1(loose), ParseM1(Text(ModeOneRows(), false)));
}

TEST(TableTransform, ModeThreeTableTakesEighteenValues) {
  ReleaseTableM3 t{};
  // The extra row stands past the eighteenth value and must change nothing.
  ParseReleaseTable(Text(ModeThreeRows(), true) + "7,8,9\r\n", kTableRowsM3, t.data(), "m3s1-6.txt");
  // The third column climbs by 600 from 1096 to 4096; the last width is 193 - 130 + 1 = 64, the
  // ones before it 33 - 2 + 1 = 32 and so on.
  const ReleaseTableM3 want = {1, 1, 1096, 2, 32, 1696, 34, 32, 2296, 66, 32, 2896, 98, 32, 3496, 130, 64, 4096};
  EXPECT_EQ(t, want);
}

// One valid table with a single row replaced. The expected field is 3 x row + column, with columns
// counted from 1, so the last point of row 4 is field 14.
struct Rejection {
  const char* what;
  int row;
  R value;
  int field;  // 1-based; 0 = the table as a whole
};

class TableRejection : public ::testing::TestWithParam<Rejection> {};

TEST_P(TableRejection, NamesTheFileAndTheField) {
  const Rejection& c = GetParam();
  std::vector<R> rows = ModeOneRows();
  rows[c.row] = c.value;
  ReleaseTable t{};
  t.fill(-7);
  try {
    ParseReleaseTable(Text(rows, true), kTableRows, t.data(), "m2s4-6.txt");
    FAIL() << c.what << ": accepted";
  } catch (const DataFileError& err) {
    EXPECT_EQ(err.file(), "m2s4-6.txt") << c.what;
    EXPECT_EQ(err.field(), c.field) << c.what << ": " << err.what();
    EXPECT_NE(std::string(err.what()).find("m2s4-6.txt"), std::string::npos);
    // A fault of the whole table has no position, so the message is searched for a number just
    // when a field is named.
    if (c.field > 0) {
      EXPECT_NE(std::string(err.what()).find(std::to_string(c.field) + "番目"), std::string::npos) << err.what();
    }
  }
}

// An excess is reported at the weight where the running sum first passes 4096. In row 5, 4000 does
// so at once (928 + 4000, field 18), while 177 shows up in the last row as 4097 (field 69). A
// shortfall belongs to no single field, hence 0. The full 32-bit span in row 0 has ends that fit
// but a width of 2^32 that does not, so its last point is named.
INSTANTIATE_TEST_SUITE_P(
    Conditions, TableRejection,
    ::testing::Values(
        Rejection{"negative weight", 5, {130, 193, -1}, 18},
        Rejection{"weights above 4096 early", 5, {130, 193, 4000}, 18},
        Rejection{"weights above 4096 at the end", 5, {130, 193, 177}, 69},
        Rejection{"a weight at the top of the 64-bit range", 5, {130, 193, 9223372036854775807LL}, 18},
        Rejection{"weights below 4096", 22, {1794, 1921, 175}, 0},
        Rejection{"last below first", 4, {129, 128, 176}, 14},
        Rejection{"first point 0", 1, {0, 33, 176}, 4},
        Rejection{"negative first point", 1, {-5, 33, 176}, 4},
        Rejection{"last point 1922", 22, {1794, 1922, 176}, 68},
        Rejection{"both points beyond 1921", 9, {1922, 1930, 176}, 28},
        Rejection{"row 0 too wide for the table", 0, {-2147483648LL, 2147483647LL, 224}, 2},
        Rejection{"row 0 end outside 32 bits", 0, {1, 9223372036854775807LL, 224}, 2},
        Rejection{"row 0 start outside 32 bits", 0, {-9223372036854775807LL - 1, 9223372036854775807LL, 224}, 1}));

TEST(TableRejection, RowZeroNeedsNoRangeOfItsOwn) {
  // The draw never reads row 0's base and width.
  std::vector<R> rows = ModeOneRows();
  // The width is still computed, -3 - 0 + 1 = -2, and stored as it comes.
  rows[0] = {0, -3, 224};
  const ReleaseTable t = ParseM1(Text(rows, true));
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[1], -2);
  EXPECT_EQ(t[2], 224);
}

TEST(TableRejection, ZeroWeightsAreAllowed) {
  std::vector<R> rows = ModeOneRows();
  rows[0].weight = 0;
  // Row 1 takes over row 0's 224, so the sum stays 4096 and both running sums can be checked.
  rows[1].weight = 176 + 224;
  const ReleaseTable t = ParseM1(Text(rows, true));
  EXPECT_EQ(t[2], 0);
  EXPECT_EQ(t[5], 400);
}

// Gives each test a directory with a valid file under every name in kTableFileNames, which the
// test then spoils or replaces.
class TableFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kTableFileNames) {
      Write(name, Text(std::string(name) == "m3s1-6.txt" ? ModeThreeRows() : ModeOneRows(), true));
    }
  }
  void Write(const std::string& name, const std::string& text) {
    // Binary mode keeps the CR LF as written, and the temporary stream closes at the end of the
    // statement, so the file is complete before a load.
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  // Must stay declared before dir_, which is initialized from it.
  varnok::testsupport::TempDir tmp_{"varnok-tables"};
  fs::path dir_ = tmp_.path();
};

TEST_F(TableFiles, LoadsAllFive) {
  // Same rows in the other layout, so equality with the m1s1-3.txt table shows that the layout of
  // a file does not matter.
  Write("m2s1-3.txt", Text(ModeOneRows(), false));
  const ReleaseTables t = LoadReleaseTables(dir_.string());
  EXPECT_EQ(t.lngTblM1S13, t.lngTblM2S13);
  EXPECT_EQ(t.lngTblM1S46[3 * 22 + 2], 4096);
  EXPECT_EQ(t.lngTblM3S16[3 * 5 + 1], 64);
}

TEST_F(TableFiles, FirstBadFileInLoadOrderIsReported) {
  struct Case {
    const char* broken;
    std::string text;  // empty: the file is missing
    int field;
  };
  // A missing file reports field 0. Six values leave the seventh as the first one absent, and the
  // x stands at the third.
  for (const Case& c : {Case{"m1s4-6.txt", "", 0}, Case{"m3s1-6.txt", "1,1,1096\r\n2,33,600\r\n", 7},
                        Case{"m2s4-6.txt", "1,1,x\r\n", 3}}) {
    // Puts back the file that the previous case removed or spoiled; otherwise that one could be
    // reported instead.
    SetUp();
    if (c.text.empty()) {
      fs::remove(dir_ / c.broken);
    } else {
      Write(c.broken, c.text);
    }
    Write("m3s1-6.txt.bak", "");  // unrelated files do not matter
    try {
      LoadReleaseTables(dir_.string());
      ADD_FAILURE() << c.broken << ": loaded";
    } catch (const DataFileError& err) {
      EXPECT_EQ(err.file(), c.broken);
      EXPECT_EQ(err.field(), c.field) << err.what();
    }
  }
  // Two bad files: the one read first is named.
  fs::remove(dir_ / "m3s1-6.txt");
  // A first weight of 4097 is over the limit by itself, so the missing rows play no part.
  Write("m1s1-3.txt", "1,1,4097\r\n");
  try {
    LoadReleaseTables(dir_.string());
    ADD_FAILURE() << "loaded";
  } catch (const DataFileError& err) {
    EXPECT_EQ(err.file(), "m1s1-3.txt");
  }
}

}  // namespace
