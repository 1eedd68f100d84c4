// The rules of the record's option block (slots 100..122): the boxes' values,
// their checks, the store with its statistics clearing, and the defaults. The
// options dialog and the command-line tool's option flags both go through these.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "state/record.h"

namespace varnok {

// Text1(0)..Text1(18) hold slots 100..118, the options with a default; the
// preset, the run kind and the two fast-mode boxes are the other controls.
inline constexpr int kOptionBoxes = [] {
  int n = 0;
  for (const SlotRow& row : kSlotTable) n += static_cast<int>(row.defaults.size());
  return n;
}();
static_assert(
    [] {
      for (int s = kOptionsFirst; s < kOptionsFirst + kOptionBoxes; ++s) {
        if (RowOfSlot(s).defaults.size() == 0) return false;
      }
      return true;
    }(),
    "the boxes are the first option slots");

// The largest values the checks allow (with kMaxSimulations and kMaxNormalGames).
inline constexpr std::int64_t kMaxStartGame = RowOfSlot(cfgHyenaStart).option.hi;
inline constexpr std::int64_t kMaxEndGame = RowOfSlot(cfgHyenaEnd).option.hi;
inline constexpr std::int64_t kMaxResetRate = RowOfSlot(cfgResetRate).option.hi;

// The largest value box k (0..18) allows.
std::int64_t OptionBoxLimit(int box);

// The dialog's controls as values.
struct OptionControls {
  std::array<std::string, kOptionBoxes> text;  // Text1(k)
  int preset = 0;                              // Option1(k) selected
  int runKind = 0;                             // Option2(0) normal, Option2(1) hyena
  bool hyenaFast = false;                      // Check2
  bool normalFast = false;                     // Check3

  // The box that holds option slot `slot` (100..118).
  std::string& Box(int slot) { return text[slot - kOptionsFirst]; }
  const std::string& Box(int slot) const { return text[slot - kOptionsFirst]; }
};

// The seven checks, in the order they run.
enum class OptionError {
  StartGame,          // a start game above 1920
  EndGame,            // an end game of 0 or above 1921
  StartNotBeforeEnd,  // a start game not below its end game
  ResetRate,          // above 100 %
  Simulations,        // 0 or above 100,000,000
  NormalGames,        // 0 or above 700,000,000
  NormalTotal,        // the games counted and the run's together above 700,000,000
};

// FillControls: the controls from slots 100..122. A damaged record is read
// the way the start button reads it, so the dialog shows what a run would do:
// slot 119 outside 0..7 selects preset 0, any non-zero slot 120 selects the
// hyena kind, any non-zero 121/122 ticks its box. OK then stores the reading.
OptionControls FillControls(const Record& lngCfg);

// The run kind the dialog saw at open (lngRunKindAtOpen), read the same way.
int RunKindAtOpen(const Record& lngCfg);

// Value of a box: the number its leading digits form (0 when there are none).
// Held as a double so that any number of digits still compares correctly.
double BoxValue(const std::string& text);

// The seven checks in order; the last failing one decides. nullopt when all pass.
std::optional<OptionError> ValidateOptions(const OptionControls& c, std::int64_t gamesCounted);

const char* OptionErrorMessage(OptionError error);

// OK: the seven checks against the games already counted (slot 6); when one
// fails it is returned and the record is left untouched. Otherwise
// slots 100..122 are stored from the controls and slots 3..99 are cleared
// when the hyena kind is chosen or the kind went from hyena to normal.
// The checks run here, not only in the callers, because they are what keeps
// every stored value within 32 bits.
std::optional<OptionError> StoreOptions(Record& lngCfg, const OptionControls& c, int runKindAtOpen);

// The defaults button: SetOptionDefaults, then slots 119..122 to 0.
void ApplyOptionDefaults(Record& lngCfg);

// Pasted or otherwise inserted text keeps only its leading digits.
std::string LeadingDigits(const std::string& text);

}  // namespace varnok
