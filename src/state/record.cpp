#include "state/record.h"

namespace varnok {

std::string SlotName(int slot) {
  static constexpr const char* kSingles[] = {
      "cfgSetting",     "cfgBigStock",     "cfgRegStock",      "cfgCoinsIn",     "cfgCoinsOut",
      "cfgCoinDiff",    "cfgGames",        "cfgMode",          "cfgRt",          "cfgBigCount",
      "cfgRegCount",    "cfgTawaraCount",  "cfgMatsuCount",    "cfgCherryCount", "cfgFullMissCount",
      "cfgReplayCount", "cfgRtSelected",   "cfgRtChosen",      "cfgNextMode3",   "cfgSpecialCount"};
  static constexpr const char* kReleases[] = {
      "cfgCherryRelease", "cfgCherryReleaseSc",   "cfgMatsuRelease", "cfgBigRelease", "cfgBigReleaseSc",
      "cfgRegRelease",    "cfgRegReleaseSc",      "cfgFullMissReleaseSc", "cfgBigWon", "cfgRegWon",
      "cfgScRelease"};
  static constexpr const char* kOptions[] = {"cfgHyenaSims",   "cfgResetRate", "cfgNormalGames", "cfgHyenaPreset",
                                             "cfgRunKind",     "cfgHyenaFast", "cfgNormalFast"};
  const auto indexed = [](const char* family, int k) { return std::string(family) + "[" + std::to_string(k) + "]"; };
  if (slot >= 0 && slot < cfgModeMove) return kSingles[slot];
  if (slot >= cfgModeMove && slot < cfgRtHistM1) return indexed("cfgModeMove", slot - cfgModeMove);
  if (slot >= cfgRtHistM1 && slot < cfgRtHistM2) return indexed("cfgRtHistM1", slot - cfgRtHistM1);
  if (slot >= cfgRtHistM2 && slot < cfgRtHistM3) return indexed("cfgRtHistM2", slot - cfgRtHistM2);
  if (slot >= cfgRtHistM3 && slot < cfgCherryRelease) return indexed("cfgRtHistM3", slot - cfgRtHistM3);
  if (slot >= cfgCherryRelease && slot <= cfgScRelease) return kReleases[slot - cfgCherryRelease];
  if (slot >= cfgHyenaStart && slot < cfgHyenaSims) {
    return indexed((slot - cfgHyenaStart) % 2 == 0 ? "cfgHyenaStart" : "cfgHyenaEnd", (slot - cfgHyenaStart) / 2);
  }
  if (slot >= cfgHyenaSims && slot <= cfgNormalFast) return kOptions[slot - cfgHyenaSims];
  return "slot " + std::to_string(slot);
}

void ClearStatisticsSlots(Record& lngCfg) {
  for (int i = kStatisticsFirst; i <= kStatisticsLast; ++i) lngCfg[i] = 0;
}

void SetOptionDefaults(Record& lngCfg) {
  static constexpr std::int64_t kDefaults[cfgNormalGames - kOptionsFirst + 1] = {
      0,    193,  402,  465,  502,  565,  802, 865, 902,    965,
      1202, 1265, 1302, 1365, 1538, 1921, 100, 0,   1000000};
  for (int i = 0; i <= cfgNormalGames - kOptionsFirst; ++i) lngCfg[kOptionsFirst + i] = kDefaults[i];
}

Record InitialisedRecord() {
  Record r{};
  SetOptionDefaults(r);
  return r;
}

}  // namespace varnok
