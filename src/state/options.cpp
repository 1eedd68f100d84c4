/*
 * Moves the options between a record and the dialog's control values. Filling turns slots into
 * decimal text and flags; storing parses the text to doubles, checks them against the accepted
 * ranges in the slot table and writes them back as integers. A failed check returns before the
 * first write, so a refusal changes no slot.
 */
#include "state/options.h"

#include <iterator>

#include "state/logtext.h"

namespace varnok {

OptionControls FillControls(const Record& cfg) {
  OptionControls c;
  for (int k = 0; k < kOptionBoxes; ++k) c.text[k] = Dec(cfg[kOptionsFirst + k]);
  c.preset = PresetIndex(cfg);
  c.runKind = RunKindAtOpen(cfg);
  c.hyenaFast = cfg[cfgHyenaFast] != 0;
  c.normalFast = cfg[cfgNormalFast] != 0;
  return c;
}

int RunKindAtOpen(const Record& cfg) { return cfg[cfgRunKind] != 0 ? 1 : 0; }

double BoxValue(const std::string& text) {
  double v = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') break;
    // A very long run of digits loses precision and may reach infinity, yet still compares above
    // the limits, where an integer would overflow. "12a3" gives 12, and "-5" gives 0 because the
    // sign ends the scan.
    v = v * 10 + (ch - '0');
  }
  return v;
}

std::string LeadingDigits(const std::string& text) {
  std::size_t n = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
  return text.substr(0, n);
}

std::int64_t OptionBoxLimit(int box) { return RowOfSlot(kOptionsFirst + box).option.hi; }

std::optional<OptionError> ValidateOptions(const OptionControls& c, std::int64_t gamesCounted) {
  std::optional<OptionError> error;
  const auto v = [&](int slot) { return BoxValue(c.Box(slot)); };
  const auto outside = [&](int slot) {
    const SlotRange& accepted = RowOfSlot(slot).option;
    return v(slot) < static_cast<double>(accepted.lo) || v(slot) > static_cast<double>(accepted.hi);
  };
  for (int k = 0; k < kPresetCount; ++k) {
    if (outside(HyenaStartSlot(k))) error = OptionError::StartGame;
  }
  for (int k = 0; k < kPresetCount; ++k) {
    if (outside(HyenaEndSlot(k))) error = OptionError::EndGame;
  }
  for (int k = 0; k < kPresetCount; ++k) {
    // A later failure overwrites an earlier one: start 0 with end 0 sets EndGame above, then this
    // loop replaces it with StartNotBeforeEnd.
    if (!(v(HyenaEndSlot(k)) > v(HyenaStartSlot(k)))) error = OptionError::StartNotBeforeEnd;
  }
  if (outside(cfgResetRate)) error = OptionError::ResetRate;
  if (outside(cfgHyenaSims)) error = OptionError::Simulations;
  if (outside(cfgNormalGames)) error = OptionError::NormalGames;
  if (v(cfgNormalGames) + static_cast<double>(gamesCounted) > kMaxNormalGames) error = OptionError::NormalTotal;
  return error;
}

const char* OptionErrorMessage(OptionError error) {
  static constexpr const char* kMessages[7] = {
      "開始Gは0～1920を入力してください。",
      "終了Gは1～1921を入力してください。",
      "開始Gは終了Gより小さくしてください。",
      "リセットの可能性は0～100%です。",
      "シミュ回数は1～1億回です。",
      "通常モードは1～7億Gです。",
      "通常モードの総GAME数を7億Gまでにしてください。",
  };
  const auto i = static_cast<std::size_t>(error);
  return i < std::size(kMessages) ? kMessages[i] : "";
}

std::optional<OptionError> StoreOptions(Record& cfg, const OptionControls& c, int runKindAtOpen) {
  if (const auto error = ValidateOptions(c, cfg[cfgGames])) return error;
  // The casts stay in range because validation covered all 19 boxes: 16 preset slots and three
  // single ones.
  for (int k = 0; k < kOptionBoxes; ++k) cfg[kOptionsFirst + k] = static_cast<std::int64_t>(BoxValue(c.text[k]));
  cfg[cfgHyenaPreset] = c.preset;
  cfg[cfgRunKind] = c.runKind;
  cfg[cfgHyenaFast] = c.hyenaFast ? 1 : 0;
  cfg[cfgNormalFast] = c.normalFast ? 1 : 0;
  if (c.runKind == 1) ClearStatisticsSlots(cfg);
  // Normal to normal keeps the statistics, so counts add up over runs. The clear ends at slot 99,
  // below the options just stored.
  if (runKindAtOpen == 1 && c.runKind == 0) ClearStatisticsSlots(cfg);
  return std::nullopt;
}

void ApplyOptionDefaults(Record& cfg) {
  SetOptionDefaults(cfg);
  for (int s = kOptionsFirst + kOptionBoxes; s <= kOptionsLast; ++s) cfg[s] = 0;
}

}  // namespace varnok
