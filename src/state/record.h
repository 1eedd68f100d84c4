// The persistent state record: 128 slots addressed by name.
#pragma once

#include <array>
#include <cstdint>
#include <string>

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

inline constexpr int kStatisticsFirst = 3;
inline constexpr int kStatisticsLast = 99;
inline constexpr int kOptionsFirst = 100;
inline constexpr int kOptionsLast = 122;
inline constexpr int kPresetCount = 8;

// The histograms and release counters: the normal-run report needs every
// one of them non-zero.
inline constexpr int kReportSlotsFirst = cfgRtHistM1;
inline constexpr int kReportSlotsLast = cfgScRelease;

// The machine's state a game hands on to the next, beside its setting: the
// stocks, the mode and the RT. Every other slot a game writes is a counter.
inline constexpr int kMachineStateSlots[] = {cfgBigStock,   cfgRegStock, cfgMode,     cfgRt,
                                             cfgRtSelected, cfgRtChosen, cfgNextMode3};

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

// Slots 3..99 to 0 (the record part of the statistics clear).
void ClearStatisticsSlots(Record& lngCfg);

// The 19 option defaults into slots 100..118; nothing else is touched.
void SetOptionDefaults(Record& lngCfg);

// What the initialise command leaves: all 0 but the option defaults.
Record InitialisedRecord();

}  // namespace varnok
