// Shared pieces of the machine tests: a scripted draw source that checks the
// range of every draw, and small release tables built in code.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <utility>

#include "machine/engine.h"
#include "state/record.h"
#include "state/tables.h"

namespace varnok::testing {

// Small-role lottery draws (of 65536) that land on a plain miss, a 俵 and a
// replay.
constexpr std::uint32_t kPlainMiss = 30000;
constexpr std::uint32_t kTawara = 5000;
constexpr std::uint32_t kReplay = 10000;

// Hands out chosen values in order. Each entry names the range n the code
// must ask for, so a draw made in the wrong order, with the wrong range, or
// one too many fails the test; the destructor fails on draws left over.
class ScriptedDraws {
 public:
  ScriptedDraws() = default;
  ScriptedDraws(const ScriptedDraws&) = delete;
  ScriptedDraws& operator=(const ScriptedDraws&) = delete;
  ~ScriptedDraws() {
    EXPECT_TRUE(script_.empty()) << script_.size() << " scripted draws were not made; next DrawInt("
                                 << script_.front().first << ")";
  }

  ScriptedDraws& Then(std::uint32_t n, std::uint32_t value, int times = 1) {
    EXPECT_LT(value, n) << "bad script";
    for (int i = 0; i < times; ++i) script_.emplace_back(n, value);
    return *this;
  }

  // One small-role game of a BIG; a BIG role also needs its DrawInt(8).
  ScriptedDraws& Small(std::uint32_t r, int times = 1) { return Then(65536, r, times); }

  // One JAC game: r, and the 俵 draw d when the game pays (r >= 50).
  ScriptedDraws& Jac(std::uint32_t r, std::uint32_t d = 1, int times = 1) {
    for (int i = 0; i < times; ++i) {
      Then(65536, r);
      if (r >= 50) Then(2, d);
    }
    return *this;
  }

  // A JAC set of 8 paying games without 俵: 124 coins with its JAC-in game.
  ScriptedDraws& QuietJacSet() { return Jac(100, 1, 8); }

  // A BIG of 27 JAC-ins and three quiet sets: 711 coins and no repeat.
  ScriptedDraws& PlainBig() { return Small(388, 27).QuietJacSet().QuietJacSet().QuietJacSet(); }

  // A REG of 8 paying games without 俵: 127 coins and no repeat.
  ScriptedDraws& PlainReg() { return Jac(100, 1, 8); }

  std::uint32_t DrawInt(std::uint32_t n) {
    ++made_;
    if (script_.empty()) {
      if (!failed_) ADD_FAILURE() << "unscripted draw #" << made_ << ": DrawInt(" << n << ")";
      failed_ = true;
      return n - 1;
    }
    const auto [want, value] = script_.front();
    script_.pop_front();
    if (want != n && !failed_) {
      ADD_FAILURE() << "draw #" << made_ << " asked for DrawInt(" << n << "), script expected DrawInt("
                    << want << ")";
      failed_ = true;
    }
    return value < n ? value : n - 1;
  }

  bool empty() const { return script_.empty(); }
  int made() const { return made_; }

 private:
  std::deque<std::pair<std::uint32_t, std::uint32_t>> script_;
  int made_ = 0;
  bool failed_ = false;
};

struct Row {
  std::int32_t first, last, weight;
};

// The in-memory form (base, width, cumulative weight) of rows written by hand.
template <class Table>
Table Transformed(std::initializer_list<Row> rows) {
  Table t{};
  std::int32_t sum = 0;
  int r = 0;
  for (const Row& row : rows) {
    sum += row.weight;
    t[3 * r] = row.first;
    t[3 * r + 1] = row.last - row.first + 1;
    t[3 * r + 2] = sum;
    ++r;
  }
  return t;
}

// The row ranges of the shipped tables with made-up weights: row 0 (point 1)
// takes draws 0..223, row k >= 1 takes 224 + 176 (k - 1) .. 223 + 176 k.
inline ReleaseTable FixtureTableM1() {
  return Transformed<ReleaseTable>(
      {{1, 1, 224},       {2, 33, 176},      {34, 65, 176},     {66, 97, 176},
       {98, 129, 176},    {130, 193, 176},   {194, 257, 176},   {258, 385, 176},
       {386, 513, 176},   {502, 565, 176},   {514, 641, 176},   {642, 769, 176},
       {770, 897, 176},   {898, 1025, 176},  {902, 965, 176},   {1026, 1153, 176},
       {1154, 1281, 176}, {1282, 1409, 176}, {1302, 1365, 176}, {1410, 1537, 176},
       {1538, 1665, 176}, {1666, 1793, 176}, {1794, 1921, 176}});
}

inline ReleaseTable FixtureTableM2() {
  return Transformed<ReleaseTable>(
      {{1, 1, 224},       {2, 33, 176},      {34, 65, 176},     {66, 97, 176},
       {98, 129, 176},    {130, 193, 176},   {194, 257, 176},   {258, 385, 176},
       {386, 513, 176},   {402, 465, 176},   {541, 641, 176},   {642, 769, 176},
       {770, 897, 176},   {802, 865, 176},   {898, 1025, 176},  {1026, 1153, 176},
       {1154, 1281, 176}, {1202, 1265, 176}, {1282, 1409, 176}, {1410, 1537, 176},
       {1538, 1665, 176}, {1666, 1793, 176}, {1794, 1921, 176}});
}

// Row 0 takes draws 0..1095, row k >= 1 takes 1096 + 600 (k - 1) .. 1095 + 600 k.
inline ReleaseTableM3 FixtureTableM3() {
  return Transformed<ReleaseTableM3>(
      {{1, 1, 1096}, {2, 33, 600}, {34, 65, 600}, {66, 97, 600}, {98, 129, 600}, {130, 193, 600}});
}

inline ReleaseTables FixtureTables() {
  ReleaseTables t;
  t.lngTblM1S13 = FixtureTableM1();
  t.lngTblM1S46 = FixtureTableM1();
  t.lngTblM2S13 = FixtureTableM2();
  t.lngTblM2S46 = FixtureTableM2();
  t.lngTblM3S16 = FixtureTableM3();
  return t;
}

// A machine in the middle of a cycle: point already chosen, RT 100, no stock.
inline Engine FixtureEngine(std::int64_t setting = 0) {
  Engine e;
  e.tables = FixtureTables();
  e.lngCfg = InitialisedRecord();
  e.lngCfg[cfgSetting] = setting;
  e.lngCfg[cfgRtChosen] = 1;
  e.lngCfg[cfgRt] = 100;
  e.lngCfg[cfgRtSelected] = 100;
  e.ApplySettingOdds();
  return e;
}

// The record and the working fields that every play kind keeps the same;
// callers add the fields their comparison can also see.
inline void ExpectSameWorkingState(const Engine& a, const Engine& b, const std::string& where) {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    ASSERT_EQ(a.lngCfg[slot], b.lngCfg[slot]) << where << " slot " << slot;
  }
  EXPECT_EQ(a.lngRepeatPending, b.lngRepeatPending) << where;
  EXPECT_EQ(a.lngRepeatCount, b.lngRepeatCount) << where;
  EXPECT_EQ(a.lngSpecialLeft, b.lngSpecialLeft) << where;
  EXPECT_EQ(a.lngPrevMode, b.lngPrevMode) << where;
  EXPECT_EQ(a.lngGamesLeft, b.lngGamesLeft) << where;
}

}  // namespace varnok::testing
