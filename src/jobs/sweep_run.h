// A sweep from its options: the working directory read, the journal, the
// chunks played, the table on stdout, the CSV, JSON and chart files.
#pragma once

#include <cstdint>

#include "analysis/sweep.h"
#include "jobs/analysis_session.h"
#include "jobs/exit_status.h"
#include "jobs/job_watch.h"
#include "jobs/placement.h"

namespace varnok {

// The sweep of `o`, its chunks played by the player `playerFor` makes:
// opening, the journal, the table, CSV, JSON and chart.
Exit RunSweep(const SweepOptions& o, const Placement& placement, const PlayerFor& playerFor);

// The reset rate the sweep plays with: --reset-rate, else the loaded record's.
std::int64_t SweepResetRate(const SweepOptions& o, const Record& loaded);

// A grid played as the sweep plays it: the working directory read, the
// journal, the chunks on the player, merged; with progress on stderr.
struct PlayedGrid {
  Engine loaded;  // the machine every point starts from
  TableFingerprints tables{};
  std::int64_t resetRate = 0;
  std::uint32_t seed = 0;
  std::vector<SweepPoint> points;  // all of them, merged
  double elapsed = 0;
  bool stopped = false;  // Ctrl+C: only the finished points count
};
// `seed` plays instead of --seed (and the time of day) when given. With
// `showPoints`, each point's 期待差枚 and 期待値 go to stderr as it finishes,
// a line each; `watch` plays it for a window. Returns the exit status when
// the grid could not be played (for a window: too large, or the directory
// unreadable).
std::optional<Exit> PlayGrid(const SweepOptions& o, const Placement& placement, const PlayerFor& playerFor,
                             const char* name, PlayedGrid& out, std::optional<std::uint32_t> seed = std::nullopt,
                             bool showPoints = true, const JobWatch* watch = nullptr);

}  // namespace varnok
