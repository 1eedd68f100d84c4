// The persistent state record: 128 slots addressed by name.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>

#include "state/tables.h"

namespace varnok {

inline constexpr int kSlotCount = 128;

// Slot names of the record. Counters are held as signed 64-bit values so that
// repeated long runs can never wrap; the state file stays plain decimal.
enum Slot : int {
  cfgSetting = 0,
  cfgBigStock = 1,
  cfgRegStock = 2,
  cfgCoinsIn = 3,
  cfgCoinsOut = 4,
  cfgCoinDiff = 5,
  cfgGames = 6,
  cfgMode = 7,
  cfgRt = 8,
  cfgBigCount = 9,
  cfgRegCount = 10,
  cfgTawaraCount = 11,
  cfgMatsuCount = 12,
  cfgCherryCount = 13,
  cfgFullMissCount = 14,
  cfgReplayCount = 15,
  cfgRtSelected = 16,
  cfgRtChosen = 17,
  cfgNextMode3 = 18,
  cfgSpecialCount = 19,
  cfgModeMove = 20,    // 20..28: move from mode a to mode b at 20 + 3a + b
  cfgRtHistM1 = 29,    // 29..51
  cfgRtHistM2 = 52,    // 52..74
  cfgRtHistM3 = 75,    // 75..80
  cfgCherryRelease = 81,
  cfgCherryReleaseSc = 82,
  cfgMatsuRelease = 83,
  cfgBigRelease = 84,
  cfgBigReleaseSc = 85,
  cfgRegRelease = 86,
  cfgRegReleaseSc = 87,
  cfgFullMissReleaseSc = 88,
  cfgBigWon = 89,
  cfgRegWon = 90,
  cfgScRelease = 91,
  cfgHyenaStart = 100,  // preset k at 100 + 2k
  cfgHyenaEnd = 101,    // preset k at 101 + 2k
  cfgHyenaSims = 116,
  cfgResetRate = 117,
  cfgNormalGames = 118,
  cfgHyenaPreset = 119,
  cfgRunKind = 120,
  cfgHyenaFast = 121,
  cfgNormalFast = 122,
};

inline constexpr int kPresetCount = 8;

// Every value a run computes with lies within this (10^17), far beyond any
// real count but with room for millions of the longest runs; a loaded record
// is held to it (CheckRecordForRuns) instead of checking every counter at
// every game.
inline constexpr std::int64_t kSlotLimit = 100000000000000000;

// The longest press of the start button the options dialog stores.
inline constexpr std::int64_t kMaxSimulations = 100000000;
inline constexpr std::int64_t kMaxNormalGames = 700000000;

// What a slot is to the program.
enum class SlotKind : std::uint8_t {
  Setting,            // the machine's setting
  State,              // machine state a game hands on to the next
  Counter,            // counts what games did; copies' counts add up
  SimulationCounter,  // a counter the hyena run starts again from 0 each simulation
  Option,             // set in the options dialog
  Unused,             // carried unread
};

struct SlotRange {
  std::int64_t lo = -kSlotLimit, hi = kSlotLimit;
};

// One slot, or a family of `count` slots `stride` apart (element k at
// first + k * stride, named "name[k]").
struct SlotRow {
  const char* name = nullptr;  // as the code calls it; none for unused slots
  int first = 0;
  int count = 1;
  int stride = 1;
  SlotKind kind = SlotKind::Unused;
  // What a loaded record may hold; the options that size one press of the
  // start button are held to what the dialog stores, at the top only (a
  // negative size plays nothing). Unused slots are not read.
  SlotRange load{};
  // Options: what the dialog accepts, and the defaults SetOptionDefaults
  // writes, one a slot of the family (none: the slot is left as it is).
  SlotRange option{0, 0};
  std::initializer_list<std::int64_t> defaults = {};
};

// The record's layout, in slot order; every list of slots below is read
// from it. A new slot is its name in Slot and a row here (taken from the
// unused ones), nothing else of the record.
inline constexpr SlotRow kSlotTable[] = {
    {.name = "cfgSetting", .first = cfgSetting, .kind = SlotKind::Setting},
    {.name = "cfgBigStock", .first = cfgBigStock, .kind = SlotKind::State},
    {.name = "cfgRegStock", .first = cfgRegStock, .kind = SlotKind::State},
    {.name = "cfgCoinsIn", .first = cfgCoinsIn, .kind = SlotKind::SimulationCounter},
    {.name = "cfgCoinsOut", .first = cfgCoinsOut, .kind = SlotKind::SimulationCounter},
    {.name = "cfgCoinDiff", .first = cfgCoinDiff, .kind = SlotKind::SimulationCounter},
    {.name = "cfgGames", .first = cfgGames, .kind = SlotKind::SimulationCounter},
    {.name = "cfgMode", .first = cfgMode, .kind = SlotKind::State},
    {.name = "cfgRt", .first = cfgRt, .kind = SlotKind::State},
    {.name = "cfgBigCount", .first = cfgBigCount, .kind = SlotKind::SimulationCounter},
    {.name = "cfgRegCount", .first = cfgRegCount, .kind = SlotKind::SimulationCounter},
    {.name = "cfgTawaraCount", .first = cfgTawaraCount, .kind = SlotKind::SimulationCounter},
    {.name = "cfgMatsuCount", .first = cfgMatsuCount, .kind = SlotKind::SimulationCounter},
    {.name = "cfgCherryCount", .first = cfgCherryCount, .kind = SlotKind::SimulationCounter},
    {.name = "cfgFullMissCount", .first = cfgFullMissCount, .kind = SlotKind::SimulationCounter},
    {.name = "cfgReplayCount", .first = cfgReplayCount, .kind = SlotKind::SimulationCounter},
    {.name = "cfgRtSelected", .first = cfgRtSelected, .kind = SlotKind::State},
    {.name = "cfgRtChosen", .first = cfgRtChosen, .kind = SlotKind::State},
    {.name = "cfgNextMode3", .first = cfgNextMode3, .kind = SlotKind::State},
    {.name = "cfgSpecialCount", .first = cfgSpecialCount, .kind = SlotKind::SimulationCounter},
    {.name = "cfgModeMove", .first = cfgModeMove, .count = 9, .kind = SlotKind::Counter},
    {.name = "cfgRtHistM1", .first = cfgRtHistM1, .count = 23, .kind = SlotKind::Counter},
    {.name = "cfgRtHistM2", .first = cfgRtHistM2, .count = 23, .kind = SlotKind::Counter},
    {.name = "cfgRtHistM3", .first = cfgRtHistM3, .count = 6, .kind = SlotKind::Counter},
    {.name = "cfgCherryRelease", .first = cfgCherryRelease, .kind = SlotKind::Counter},
    {.name = "cfgCherryReleaseSc", .first = cfgCherryReleaseSc, .kind = SlotKind::Counter},
    {.name = "cfgMatsuRelease", .first = cfgMatsuRelease, .kind = SlotKind::Counter},
    {.name = "cfgBigRelease", .first = cfgBigRelease, .kind = SlotKind::Counter},
    {.name = "cfgBigReleaseSc", .first = cfgBigReleaseSc, .kind = SlotKind::Counter},
    {.name = "cfgRegRelease", .first = cfgRegRelease, .kind = SlotKind::Counter},
    {.name = "cfgRegReleaseSc", .first = cfgRegReleaseSc, .kind = SlotKind::Counter},
    {.name = "cfgFullMissReleaseSc", .first = cfgFullMissReleaseSc, .kind = SlotKind::Counter},
    {.name = "cfgBigWon", .first = cfgBigWon, .kind = SlotKind::Counter},
    {.name = "cfgRegWon", .first = cfgRegWon, .kind = SlotKind::Counter},
    {.name = "cfgScRelease", .first = cfgScRelease, .kind = SlotKind::Counter},
    {.first = 92, .count = 8},
    {.name = "cfgHyenaStart",
     .first = cfgHyenaStart,
     .count = kPresetCount,
     .stride = 2,
     .kind = SlotKind::Option,
     .load = {-kSlotLimit, kMaxReleasePoint},
     .option = {0, kMaxReleasePoint - 1},
     .defaults = {0, 402, 502, 802, 902, 1202, 1302, 1538}},
    {.name = "cfgHyenaEnd",
     .first = cfgHyenaEnd,
     .count = kPresetCount,
     .stride = 2,
     .kind = SlotKind::Option,
     .load = {-kSlotLimit, kMaxReleasePoint},
     .option = {1, kMaxReleasePoint},
     .defaults = {193, 465, 565, 865, 965, 1265, 1365, 1921}},
    {.name = "cfgHyenaSims",
     .first = cfgHyenaSims,
     .kind = SlotKind::Option,
     .load = {-kSlotLimit, kMaxSimulations},
     .option = {1, kMaxSimulations},
     .defaults = {100}},
    {.name = "cfgResetRate", .first = cfgResetRate, .kind = SlotKind::Option, .option = {0, 100}, .defaults = {0}},
    {.name = "cfgNormalGames",
     .first = cfgNormalGames,
     .kind = SlotKind::Option,
     .load = {-kSlotLimit, kMaxNormalGames},
     .option = {1, kMaxNormalGames},
     .defaults = {1000000}},
    {.name = "cfgHyenaPreset", .first = cfgHyenaPreset, .kind = SlotKind::Option, .option = {0, kPresetCount - 1}},
    {.name = "cfgRunKind", .first = cfgRunKind, .kind = SlotKind::Option, .option = {0, 1}},
    {.name = "cfgHyenaFast", .first = cfgHyenaFast, .kind = SlotKind::Option, .option = {0, 1}},
    {.name = "cfgNormalFast", .first = cfgNormalFast, .kind = SlotKind::Option, .option = {0, 1}},
    {.first = 123, .count = 5},
};

namespace detail {

// The row of each slot; every slot lies in exactly one row (checked below).
inline constexpr auto kRowOfSlot = [] {
  std::array<int, kSlotCount> row{};
  row.fill(-1);
  for (int i = 0; i < static_cast<int>(std::size(kSlotTable)); ++i) {
    const SlotRow& r = kSlotTable[i];
    for (int k = 0; k < r.count; ++k) {
      const int s = r.first + k * r.stride;
      row[s] = row[s] == -1 ? i : -2;  // out of bounds fails to compile
    }
  }
  return row;
}();
static_assert(std::ranges::none_of(kRowOfSlot, [](int r) { return r < 0; }), "a slot in no row or in two");

constexpr bool DefaultsFit() {
  for (const SlotRow& r : kSlotTable) {
    if (r.defaults.size() == 0) continue;
    if (r.kind != SlotKind::Option || static_cast<int>(r.defaults.size()) != r.count) return false;
    for (std::int64_t v : r.defaults) {
      if (v < r.option.lo || v > r.option.hi) return false;
    }
  }
  return true;
}
static_assert(DefaultsFit(), "defaults are options', one a slot, within what the dialog accepts");

template <SlotKind... kKinds>
constexpr bool IsKind(SlotKind k) {
  return ((k == kKinds) || ...);
}

template <SlotKind... kKinds>
constexpr int CountSlotsOf() {
  int n = 0;
  for (const SlotRow& r : kSlotTable) n += IsKind<kKinds...>(r.kind) ? r.count : 0;
  return n;
}

// The slots of these kinds, in slot order.
template <SlotKind... kKinds>
constexpr auto SlotsOf() {
  std::array<int, CountSlotsOf<kKinds...>()> picked{};
  std::size_t n = 0;
  for (int s = 0; s < kSlotCount; ++s) {
    if (IsKind<kKinds...>(kSlotTable[kRowOfSlot[s]].kind)) picked[n++] = s;
  }
  return picked;
}

}  // namespace detail

constexpr const SlotRow& RowOfSlot(int slot) { return kSlotTable[detail::kRowOfSlot[slot]]; }
constexpr SlotKind KindOf(int slot) { return slot >= 0 && slot < kSlotCount ? RowOfSlot(slot).kind : SlotKind::Unused; }

// The slots a run touches and that add up over machines.
constexpr bool IsCounterSlot(int slot) {
  return detail::IsKind<SlotKind::Counter, SlotKind::SimulationCounter>(KindOf(slot));
}
// The counters the hyena run sets to 0 before each simulation; its figures
// for them are the sums over its simulations.
constexpr bool IsPerSimulationSlot(int slot) { return KindOf(slot) == SlotKind::SimulationCounter; }

// The machine's state a game hands on to the next, beside its setting: the
// stocks, the mode and the RT. Every other slot a game writes is a counter.
inline constexpr auto kMachineStateSlots = detail::SlotsOf<SlotKind::State>();
inline constexpr auto kSimulationCounterSlots = detail::SlotsOf<SlotKind::SimulationCounter>();

// The option block, and the statistics block the statistics clear zeroes
// as one range: from the first counter to the options, the state slots and
// the unused ones between them included.
inline constexpr int kOptionsFirst = detail::SlotsOf<SlotKind::Option>().front();
inline constexpr int kOptionsLast = detail::SlotsOf<SlotKind::Option>().back();
inline constexpr int kStatisticsFirst = detail::SlotsOf<SlotKind::Counter, SlotKind::SimulationCounter>().front();
inline constexpr int kStatisticsLast = kOptionsFirst - 1;
static_assert(detail::SlotsOf<SlotKind::Counter, SlotKind::SimulationCounter>().back() < kOptionsFirst,
              "a counter outside the statistics block");

// The normal-run report's own rule: it shows a result only once every
// histogram and release counter holds a sample; counters added later do not
// join it unless the report asks for them.
inline constexpr int kReportSlotsFirst = cfgRtHistM1;
inline constexpr int kReportSlotsLast = cfgScRelease;

constexpr int HyenaStartSlot(int preset) { return cfgHyenaStart + 2 * preset; }
constexpr int HyenaEndSlot(int preset) { return cfgHyenaEnd + 2 * preset; }

using Record = std::array<std::int64_t, kSlotCount>;

// Settings are stored 0-based and shown 1-based (設定1..6).
constexpr std::int64_t ShownSetting(std::int64_t setting) { return setting + 1; }

// Setting index 0..4 selects its own column; anything else means setting 6.
constexpr int SettingColumn(std::int64_t setting) {
  return (setting >= 0 && setting <= 4) ? static_cast<int>(setting) : 5;
}

// The preset a hyena run uses: a damaged slot 119 (outside 0..7) reads as
// preset 0 rather than addressing outside the option block.
constexpr int PresetIndex(const Record& lngCfg) {
  return (lngCfg[cfgHyenaPreset] >= 0 && lngCfg[cfgHyenaPreset] < kPresetCount)
             ? static_cast<int>(lngCfg[cfgHyenaPreset])
             : 0;
}
// The slot's name as the code calls it ("cfgGames", "cfgRtHistM1[4]",
// "cfgHyenaStart[2]"), or "slot N" for one without a name.
std::string SlotName(int slot);

// The statistics block to 0 (the record part of the statistics clear).
void ClearStatisticsSlots(Record& lngCfg);

// The option defaults (slots 100..118); nothing else is touched.
void SetOptionDefaults(Record& lngCfg);

// What the initialise command leaves: all 0 but the option defaults.
Record InitialisedRecord();

}  // namespace varnok
