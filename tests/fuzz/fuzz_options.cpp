// The option checks of the options dialog and of the command-line flags on
// arbitrary input. Nothing may crash, a refused entry leaves the record as it
// was, and a stored record always lies within the ranges the checks promise.
//
// Input: text lines. "@SLOT=VALUE" puts VALUE into a slot of the record the
// entry starts from (a damaged state file can hold anything); "#K=TEXT" puts
// TEXT into box K (0..18) of the dialog, and "#p=", "#r=", "#h=", "#n=" set
// the preset, the run kind and the two fast-mode boxes; every other line is
// one command-line argument.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "jobs/command_flags.h"
#include "jobs/apply_flags.h"
#include "state/options.h"

using namespace varnok;

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "property failed: %s\n", what);
  std::abort();
}

bool ParseInt(std::string_view s, std::int64_t& v) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size();
}

bool IsOptionMessage(const std::string& m) {
  if (m == kRangeWithoutHyena) return true;
  for (int code = 0; code < 7; ++code) {
    if (m == OptionErrorMessage(static_cast<OptionError>(code))) return true;
  }
  return false;
}

// What a stored record must satisfy; `before` is the record the entry began from.
void CheckStored(const Record& cfg, const Record& before) {
  for (int k = 0; k < kPresetCount; ++k) {
    const std::int64_t s = cfg[HyenaStartSlot(k)], e = cfg[HyenaEndSlot(k)];
    if (s < 0 || s > 1920) Fail("stored start game outside 0..1920");
    if (e < 1 || e > 1921) Fail("stored end game outside 1..1921");
    if (!(s < e)) Fail("stored start game not below its end game");
  }
  if (cfg[cfgResetRate] < 0 || cfg[cfgResetRate] > 100) Fail("stored reset rate outside 0..100");
  if (cfg[cfgHyenaSims] < 1 || cfg[cfgHyenaSims] > 100000000) Fail("stored simulations outside 1..100000000");
  if (cfg[cfgNormalGames] < 1 || cfg[cfgNormalGames] > 700000000) Fail("stored normal games outside 1..700000000");
  if (static_cast<__int128>(cfg[cfgNormalGames]) + before[cfgGames] > 700000000) {
    Fail("stored normal games would take the game count past 700000000");
  }
  if (cfg[cfgHyenaPreset] < 0 || cfg[cfgHyenaPreset] >= kPresetCount) Fail("stored preset outside 0..7");
  if (cfg[cfgRunKind] != 0 && cfg[cfgRunKind] != 1) Fail("stored run kind not 0 or 1");
  if (cfg[cfgHyenaFast] != 0 && cfg[cfgHyenaFast] != 1) Fail("stored hyena fast flag not 0 or 1");
  if (cfg[cfgNormalFast] != 0 && cfg[cfgNormalFast] != 1) Fail("stored normal fast flag not 0 or 1");

  // Only the statistics block (cleared as one) and the options may change.
  for (int s = 0; s < kSlotCount; ++s) {
    if ((s < kStatisticsFirst || s > kOptionsLast) && cfg[s] != before[s]) Fail("a slot outside 3..122 changed");
  }
  bool cleared = true, kept = true;
  for (int s = kStatisticsFirst; s <= kStatisticsLast; ++s) {
    cleared = cleared && cfg[s] == 0;
    kept = kept && cfg[s] == before[s];
  }
  if (!cleared && !kept) Fail("statistics partly cleared");
  if (cfg[cfgRunKind] == 1 && !cleared) Fail("hyena kind stored without clearing the statistics");
}

void CheckDialog(const Record& start, const OptionControls& c) {
  Record cfg = start;
  const int kindAtOpen = RunKindAtOpen(cfg);
  const auto code = ValidateOptions(c, cfg[cfgGames]);
  if (code) {
    const int n = static_cast<int>(*code);
    if (n < 0 || n > 6 || *OptionErrorMessage(*code) == '\0') Fail("unknown error code");
    return;
  }
  StoreOptions(cfg, c, kindAtOpen);
  CheckStored(cfg, start);
  for (int k = 0; k < kOptionBoxes; ++k) {
    if (static_cast<double>(cfg[kOptionsFirst + k]) != BoxValue(c.text[k])) Fail("stored value is not the box's value");
  }
  // Opening the dialog again on what was stored and pressing OK must pass.
  if (ValidateOptions(FillControls(cfg), cfg[cfgGames])) Fail("stored options fail their own checks");
}

void CheckCli(const Record& start, std::vector<std::string> argvText) {
  argvText.insert(argvText.begin(), "varnoksim-cli");
  std::vector<char*> argv;
  for (auto& s : argvText) argv.push_back(s.data());
  argv.push_back(nullptr);
  CliArgs args;
  try {
    args = ParseCliArgs(static_cast<int>(argvText.size()), argv.data());
  } catch (const std::invalid_argument& ex) {
    if (*ex.what() == '\0') Fail("refused without a reason");
    return;
  }
  Record cfg = start;
  std::string notice;
  const auto error = ApplyOptionFlags(args, cfg, notice);
  if (error) {
    if (!IsOptionMessage(*error)) Fail("refusal is not one of the dialog's messages");
    if (cfg != start) Fail("refused flags changed the record");
    return;
  }
  if (!args.AnyOptionFlag()) {
    if (cfg != start) Fail("no option flag, yet the record changed");
    return;
  }
  CheckStored(cfg, start);
  if (args.normalGames) {
    if (cfg[cfgRunKind] != 0) Fail("--normal did not choose the normal kind");
    if (static_cast<double>(cfg[cfgNormalGames]) != BoxValue(*args.normalGames)) Fail("--normal stored another count");
  }
  if (args.hyenaPreset) {
    if (cfg[cfgRunKind] != 1 || cfg[cfgHyenaPreset] != *args.hyenaPreset) Fail("--hyena did not choose its preset");
  }
  const int preset = static_cast<int>(cfg[cfgHyenaPreset]);
  if (args.start && static_cast<double>(cfg[HyenaStartSlot(preset)]) != BoxValue(*args.start)) Fail("--start not stored");
  if (args.end && static_cast<double>(cfg[HyenaEndSlot(preset)]) != BoxValue(*args.end)) Fail("--end not stored");
  if (args.sims && static_cast<double>(cfg[cfgHyenaSims]) != BoxValue(*args.sims)) Fail("--sims not stored");
  if (args.resetRate && static_cast<double>(cfg[cfgResetRate]) != BoxValue(*args.resetRate)) Fail("--reset-rate not stored");
  if (args.fast) {
    const int slot = cfg[cfgRunKind] == 1 ? cfgHyenaFast : cfgNormalFast;
    if (cfg[slot] != (*args.fast ? 1 : 0)) Fail("--fast/--no-fast not stored");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Record start = InitialisedRecord();
  std::vector<std::string> args;
  std::vector<std::pair<std::string_view, std::string_view>> boxes;

  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    const std::string_view line = text.substr(pos, eol - pos);
    pos = eol + 1;
    const std::size_t eq = line.find('=');
    if (!line.empty() && line.front() == '@' && eq != std::string_view::npos) {
      std::int64_t slot = 0, value = 0;
      if (ParseInt(line.substr(1, eq - 1), slot) && slot >= 0 && slot < kSlotCount &&
          ParseInt(line.substr(eq + 1), value)) {
        start[static_cast<std::size_t>(slot)] = value;
      }
    } else if (!line.empty() && line.front() == '#' && eq != std::string_view::npos) {
      boxes.emplace_back(line.substr(1, eq - 1), line.substr(eq + 1));
    } else if (pos <= text.size() || !line.empty()) {
      args.emplace_back(line);
    }
  }

  if (!boxes.empty()) {
    OptionControls c = FillControls(start);
    for (const auto& [key, value] : boxes) {
      std::int64_t k = 0;
      if (key == "p" || key == "r") {
        std::int64_t v = 0;
        if (!ParseInt(value, v)) continue;
        // Radio buttons can only select an existing button.
        if (key == "p") c.preset = static_cast<int>(((v % kPresetCount) + kPresetCount) % kPresetCount);
        else c.runKind = v != 0 ? 1 : 0;
      } else if (key == "h") {
        c.hyenaFast = value != "0";
      } else if (key == "n") {
        c.normalFast = value != "0";
      } else if (ParseInt(key, k) && k >= 0 && k < kOptionBoxes) {
        c.text[static_cast<std::size_t>(k)] = std::string(value);
      }
    }
    CheckDialog(start, c);
  }
  CheckCli(start, std::move(args));
  return 0;
}
