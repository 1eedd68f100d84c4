/*
 * Plays the sweep's grid for its money results and reports them as a table, JSON and CSV. PlayEv
 * plays the grid once and, when a half-width is asked for, merges further rounds into the same
 * points; RunEv checks the output names first, calls it and writes out what it gathered. A run
 * stopped during play is still reported, with its finished points and marked as incomplete.
 */
#include "jobs/ev_run.h"

#include <cstdio>

#include <fmt/format.h>

#include "analysis/analysis_stats.h"
#include "analysis/ev.h"
#include "jobs/interrupts.h"
#include "jobs/output_files.h"
#include "jobs/stdout_writer.h"
#include "jobs/sweep_run.h"
#include "machine/seed.h"

namespace varnok {

std::optional<Exit> PlayEv(const SweepOptions& o, const Placement& placement, const PlayerFor& playerFor,
                           const char* name, PlayedGrid& grid, int& rounds, const JobWatch* watch) {
  if (const auto failed = PlayGrid(o, placement, playerFor, name, grid, std::nullopt, true, watch)) return *failed;
  std::vector<SweepPoint>& points = grid.points;
  rounds = 1;
  if (o.untilHalfWidth) {
    // Each round is a sweep of its own seed; the points' money sums add up.
    const std::uint32_t seed = grid.seed;
    // A missing half-width counts as too wide. With a target of 50, a widest value of 80 brings
    // another round and 45 ends the loop.
    for (auto half = WidestYenHalfWidth(points, o.money);
         !grid.stopped && rounds < kEvMaxRounds && (!half || *half > *o.untilHalfWidth);
         half = WidestYenHalfWidth(points, o.money)) {
      PlayedGrid more;
      // `rounds` is 1 for the first extra round and 2 for the next, so each has its own index into
      // the seeds derived from the first round's.
      if (const auto failed = PlayGrid(o, placement, playerFor, name, more,
                                       CopySeed(seed, static_cast<std::uint32_t>(rounds)), false, watch)) {
        return *failed;
      }
      grid.stopped = more.stopped;
      // Both grids come from the same options, so index i is the same point in each. A point the
      // stop cut off adds nothing and keeps the sums of the earlier rounds.
      for (std::size_t i = 0; i < points.size(); ++i) {
        if (!more.points[i].finished) continue;
        points[i].money.Merge(more.points[i].money);
        points[i].simulations += more.points[i].simulations;
      }
      ++rounds;
    }
  }
  return std::nullopt;
}

Exit RunEv(const SweepOptions& o, const Placement& placement, const PlayerFor& playerFor) {
  const std::string program = placement.program + " ev";
  const char* name = program.c_str();
  if (const auto refused = CheckJsonCsvFiles(name, o.dir, o.json, o.csv, o.journal)) return *refused;
  PlayedGrid grid;
  int rounds = 1;
  if (const auto failed = PlayEv(o, placement, playerFor, name, grid, rounds)) return *failed;
  std::vector<SweepPoint>& points = grid.points;
  if (o.untilHalfWidth) {
    const auto half = WidestYenHalfWidth(points, o.money);
    std::fprintf(stderr, "%s: %d 回分（1 点 %lld 回）、期待値の 95%%信頼区間の最大 ±%s 円（目標 ±%.0f 円）\n", name,
                 rounds, static_cast<long long>(o.sims * rounds), half ? fmt::format("{:.0f}", *half).c_str() : "-",
                 *o.untilHalfWidth);
  }
  // Done before the table and both files, so they all show the same points.
  if (grid.stopped) points = FinishedPoints(points);
  PrintOut(EvTable(points, o.money, o.minYen, o.versus));
  EvMeta meta;
  meta.seed = grid.seed;
  meta.rounds = rounds;
  meta.options = &o;
  // Points into `grid`, which has to stay alive until the files are written.
  meta.start = &grid.loaded.lngCfg;
  meta.tables = grid.tables;
  meta.program = program;
  meta.complete = !grid.stopped;
  if (o.json && !WriteOutputFile(name, *o.json, EvJson(points, meta))) return Exit::SaveFailed;
  if (o.csv && !WriteOutputFile(name, *o.csv, EvCsv(points, meta))) return Exit::SaveFailed;
  if (grid.stopped) {
    std::fprintf(stderr, "%s: 中止しました。終わった %zu 点だけを表示しました\n", name, points.size());
    return WithStdout(Exit::Stopped, name);
  }
  return WithStdout(Exit::Ok, name);
}

}  // namespace varnok
