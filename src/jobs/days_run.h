// The day run from its options: the working directory read, the journal,
// the days played, the summary on stdout, the CSV, JSON and chart files.
#pragma once

#include "analysis/days.h"
#include "jobs/analysis_session.h"
#include "jobs/exit_status.h"
#include "jobs/job_watch.h"
#include "jobs/placement.h"

namespace varnok {

// The days of a run as played, by setting.
struct PlayedDays {
  std::uint32_t seed = 0;
  std::vector<std::vector<Day>> bySetting;  // finished days only
  std::vector<DaySummary> summaries;
  double elapsed = 0;
  bool stopped = false;  // by a request to stop: only the finished days count
};
// The days of `o` played (the working directory read, the journal), or the
// exit status that ends the job; `watch` plays them for a window.
std::optional<Exit> PlayDays(const DaysOptions& o, const Placement& placement, const PlayerFor& playerFor,
                             const char* name, PlayedDays& out, const JobWatch* watch = nullptr);
// What the JSON says of how the days were played.
DaysMeta PlayedDaysMeta(const PlayedDays& d, const DaysOptions& o, const Placement& placement,
                        const std::string& program);

// The days of `o`, played by the player `playerFor` makes.
Exit RunDays(const DaysOptions& o, const Placement& placement, const PlayerFor& playerFor);

}  // namespace varnok
