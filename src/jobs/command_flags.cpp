#include "jobs/command_flags.h"

#include <fmt/format.h>

namespace varnok {

std::string ShardedArguments(const CliArgs& a, std::int64_t copies) {
  std::string s = fmt::format("--runs {} --copies {}", a.runs, copies);
  if (a.normalGames) s += " --normal " + *a.normalGames;
  if (a.hyenaPreset) s += fmt::format(" --hyena {}", *a.hyenaPreset);
  if (a.start) s += " --start " + *a.start;
  if (a.end) s += " --end " + *a.end;
  if (a.sims) s += " --sims " + *a.sims;
  if (a.resetRate) s += " --reset-rate " + *a.resetRate;
  if (a.fast) s += *a.fast ? " --fast" : " --no-fast";
  return s;
}

std::string SweepArguments(const SweepOptions& o, std::int64_t resetRate) {
  std::string s = "sweep --settings";
  for (int x : o.settings) s += fmt::format(" {}", x);
  s += " --starts";
  for (auto x : o.starts) s += fmt::format(" {}", x);
  if (o.window) s += fmt::format(" --window {}", *o.window);
  if (o.endGame) s += fmt::format(" --end-game {}", *o.endGame);
  return s + fmt::format(" --sims {} --reset-rate {}", o.sims, resetRate);
}

}  // namespace varnok
