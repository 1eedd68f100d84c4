// varnoksim-cli ev: the sweep's grid played as take-overs and shown in 円,
// with each setting's 狙い目.
#pragma once

#include "analysis/sweep.h"
#include "jobs/analysis_session.h"
#include "jobs/exit_status.h"
#include "jobs/job_watch.h"
#include "jobs/placement.h"
#include "jobs/sweep_run.h"

namespace varnok {

// With --until-halfwidth the grid is played again, --sims a point each
// round on seeds derived from the run's seed, until every point's 期待値
// is within ±H 円 (at most kEvMaxRounds rounds).
inline constexpr int kEvMaxRounds = 64;
// The grid of `o` played as `ev` plays it, its rounds with --until-halfwidth
// merged into `grid`'s points (when stopped, only FinishedPoints count), the
// rounds played in `rounds`; the exit status when it could not be played.
std::optional<Exit> PlayEv(const SweepOptions& o, const Placement& placement, const PlayerFor& playerFor,
                           const char* name, PlayedGrid& grid, int& rounds, const JobWatch* watch = nullptr);
Exit RunEv(const SweepOptions& o, const Placement& placement, const PlayerFor& playerFor);

}  // namespace varnok
