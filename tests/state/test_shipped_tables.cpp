// The five release tables shipped in data/: what the program loads from them
// and how they are written. The weights themselves are free; the row ranges
// are the ones the report labels, every row must be reachable, and each file
// must hold nothing but its rows (the reader ignores whatever follows the
// last value it needs, so stray text would pass the load unnoticed).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <exception>
#include <fstream>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "state/tables.h"

namespace varnok {
namespace {

using Ranges = std::vector<std::pair<int, int>>;

// Rows are inclusive {first, last} pairs in file order. They may overlap: 502 to 565 lies across
// the end of 386 to 513 and the start of 514 to 641, so no test here may assume disjoint rows.
const Ranges kRangesM1 = {{1, 1},       {2, 33},      {34, 65},     {66, 97},     {98, 129},
                          {130, 193},   {194, 257},   {258, 385},   {386, 513},   {502, 565},
                          {514, 641},   {642, 769},   {770, 897},   {898, 1025},  {902, 965},
                          {1026, 1153}, {1154, 1281}, {1282, 1409}, {1302, 1365}, {1410, 1537},
                          {1538, 1665}, {1666, 1793}, {1794, 1921}};
const Ranges kRangesM2 = {{1, 1},       {2, 33},      {34, 65},     {66, 97},     {98, 129},
                          {130, 193},   {194, 257},   {258, 385},   {386, 513},   {402, 465},
                          {541, 641},   {642, 769},   {770, 897},   {802, 865},   {898, 1025},
                          {1026, 1153}, {1154, 1281}, {1202, 1265}, {1282, 1409}, {1410, 1537},
                          {1538, 1665}, {1666, 1793}, {1794, 1921}};
const Ranges kRangesM3 = {{1, 1}, {2, 33}, {34, 65}, {66, 97}, {98, 129}, {130, 193}};

// loaded returns a pointer into the ReleaseTables it is given, so that object must outlive the
// pointer's use.
struct ShippedCase {
  const char* file;
  const Ranges* ranges;
  // The loaded (base, width, cumulative weight) values of this file.
  const std::int32_t* (*loaded)(const ReleaseTables&);
};

const ShippedCase kCases[] = {
    {"m1s1-3.txt", &kRangesM1, [](const ReleaseTables& t) { return t.lngTblM1S13.data(); }},
    {"m1s4-6.txt", &kRangesM1, [](const ReleaseTables& t) { return t.lngTblM1S46.data(); }},
    {"m2s1-3.txt", &kRangesM2, [](const ReleaseTables& t) { return t.lngTblM2S13.data(); }},
    {"m2s4-6.txt", &kRangesM2, [](const ReleaseTables& t) { return t.lngTblM2S46.data(); }},
    {"m3s1-6.txt", &kRangesM3, [](const ReleaseTables& t) { return t.lngTblM3S16.data(); }},
};

void PrintTo(const ShippedCase& c, std::ostream* os) { *os << c.file; }

class ShippedTable : public testing::TestWithParam<ShippedCase> {};

// Loaded rows lie flat, three values each: row r has its base at 3r, its width at 3r + 1 and its
// running weight total at 3r + 2. The file's row 2 to 33 thus loads as base 2 and width 33 - 2 + 1
// = 32.
TEST_P(ShippedTable, LoadsWithTheReportRowsAndOnlyPositiveWeights) {
  const ShippedCase& c = GetParam();
  ReleaseTables tables;
  try {
    tables = LoadReleaseTables(VARNOK_DATA_DIR);
  } catch (const std::exception& e) {
    FAIL() << "the shipped tables do not load: " << e.what();
  }
  const std::int32_t* t = c.loaded(tables);
  std::int32_t previous = 0;
  for (std::size_t r = 0; r < c.ranges->size(); ++r) {
    const auto [first, last] = (*c.ranges)[r];
    SCOPED_TRACE(testing::Message() << c.file << " row " << r);
    EXPECT_EQ(t[3 * r], first);
    EXPECT_EQ(t[3 * r + 1], last - first + 1);
    // The stored weight is a running total, so a row's own weight is the rise over the previous
    // one; equal totals mean weight 0. The last total has to be the full kWeightTotal.
    EXPECT_GT(t[3 * r + 2], previous) << "a row of weight 0 is never drawn";
    previous = t[3 * r + 2];
  }
  EXPECT_EQ(previous, kWeightTotal);
}

TEST_P(ShippedTable, HoldsOneRowPerLineAndNothingElse) {
  const ShippedCase& c = GetParam();
  // Binary mode keeps a carriage return in the line, where the pattern allows one before the end.
  std::ifstream in(std::string(VARNOK_DATA_DIR) + "/" + c.file, std::ios::binary);
  ASSERT_TRUE(in) << c.file;
  std::ostringstream text;
  text << in.rdbuf();
  std::istringstream lines(text.str());
  const std::regex row(R"(([0-9]+),([0-9]+),([0-9]+)\r?)");
  std::string line;
  std::size_t r = 0;
  int sum = 0;
  while (std::getline(lines, line)) {
    SCOPED_TRACE(testing::Message() << c.file << " line " << r + 1 << ": " << line);
    std::smatch m;
    // The match covers the whole line, so a blank line, a trailing comment or a blank between
    // numbers fails.
    ASSERT_TRUE(std::regex_match(line, m, row));
    // Has to stop the test here, before r indexes past the expected rows.
    ASSERT_LT(r, c.ranges->size());
    EXPECT_EQ(std::stoi(m[1]), (*c.ranges)[r].first);
    EXPECT_EQ(std::stoi(m[2]), (*c.ranges)[r].second);
    // The file holds each row's own weight, unlike the loaded running totals.
    sum += std::stoi(m[3]);
    ++r;
  }
  EXPECT_EQ(r, c.ranges->size());
  EXPECT_EQ(sum, kWeightTotal);
}

INSTANTIATE_TEST_SUITE_P(Data, ShippedTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ShippedCase>& info) {
                           std::string name = info.param.file;
                           std::string out;
                           for (char ch : name) {
                             // gtest accepts just letters, digits and underscores in these names,
                             // so m1s1-3.txt becomes m1s13txt. The cast keeps a negative char away
                             // from isalnum, whose behaviour would be undefined for it.
                             if (std::isalnum(static_cast<unsigned char>(ch))) out += ch;
                           }
                           return out;
                         });

}  // namespace
}  // namespace varnok
