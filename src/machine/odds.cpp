/*
 * Fixed odds tables, read by a mode row and a setting column that ModeRow and SettingColumn work
 * out from the raw values.
 */
#include "machine/odds.h"

namespace varnok {

namespace {
constexpr SettingWeights kWeights[6] = {
    {270, 270, 20}, {271, 271, 18}, {272, 272, 26}, {273, 273, 38}, {274, 274, 45}, {275, 275, 60}};

constexpr std::int32_t kBigShare[3][6] = {
    {78, 82, 76, 78, 76, 78},
    {38, 42, 50, 38, 50, 38},
    {96, 78, 96, 78, 96, 78},
};

// A pair cuts one draw into three: with {8, 116}, 0 to 7 give mode 0, 8 to 115 mode 1, and 116 up
// mode 2.
constexpr ModeCuts kModeCuts[3][6] = {
    {{8, 116}, {8, 109}, {8, 101}, {8, 100}, {8, 102}, {8, 98}},
    {{85, 93}, {77, 85}, {82, 90}, {56, 64}, {78, 86}, {56, 64}},
    {{55, 90}, {44, 72}, {50, 90}, {53, 84}, {49, 86}, {47, 78}},
};
}  // namespace

SettingWeights WeightsForSetting(std::int64_t setting) { return kWeights[SettingColumn(setting)]; }

std::int32_t BigShareThreshold(std::int64_t mode, std::int64_t setting) {
  return kBigShare[ModeRow(mode)][SettingColumn(setting)];
}

ModeCuts ModeCutsFor(std::int64_t mode, std::int64_t setting) {
  return kModeCuts[ModeRow(mode)][SettingColumn(setting)];
}

}  // namespace varnok
