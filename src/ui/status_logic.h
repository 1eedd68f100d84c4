// The status display's plain procedures: what Timer1_Timer and ClearDisplay
// put into the value labels.
#pragma once

#include <array>
#include <string>

#include "runs/machine_commands.h"
#include "state/record.h"

namespace varnok {

// The value labels, in the order Timer1_Timer sets them.
inline constexpr int kValueLabelCount = 16;

struct LabelText {
  const char* name;  // the control's name
  std::string text;
};

// Timer1_Timer steps 1..5: every value label's text from the record.
std::array<LabelText, kValueLabelCount> StatusLabelTexts(const Record& lngCfg);

// ClearDisplay: the labels it resets and their idle texts (Label14 untouched).
std::array<LabelText, kValueLabelCount - 1> ClearedLabelTexts();

}  // namespace varnok
