// The work of a sharded run or a sweep as numbered tasks, each played on a
// machine of its own: who plays them (threads here, other processes
// elsewhere) changes nothing in a task's figures, and the figures of every
// task travel as text, so they can be sent to another process or kept in a
// journal and read back to the same bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analysis.h"
#include "machine/engine.h"

namespace varnok {

// What one task played: one entry per press of the start button.
using TaskFigures = std::vector<PressFigures>;

using PlayTask = std::function<TaskFigures(std::size_t task)>;
using TaskDone = std::function<void(std::size_t task, TaskFigures&& figures)>;
// Plays every task of `todo`; `done` is called once for each as it finishes,
// never from two threads at once; `tick` (may be empty) about ten times a
// second from the calling thread.
using PlayTasks = std::function<void(const std::vector<std::size_t>& todo, const PlayTask& play,
                                     const TaskDone& done, const std::function<void()>& tick)>;

// The tasks on `threads` threads of this process, each taking the next one
// as soon as it is free.
PlayTasks OnThreads(std::size_t threads);

// Exact text forms: integers in decimal (the 128-bit sums too), so figures
// read back compare equal to what was written. Decode throws
// std::invalid_argument on text it did not write.
std::string EncodeFigures(const TaskFigures& figures);
TaskFigures DecodeFigures(std::string_view text);

// A loaded machine as the runs start from it: the record and the release
// tables (the odds follow from the setting, the working fields start
// cleared, the stream is seeded per copy).
std::string EncodeMachine(const Engine& loaded);
void DecodeMachine(std::string_view text, Engine& e);

// The copies of a sharded run: copy k is the loaded machine seeded with
// CopySeeds(seed, copies)[k], given share k of the run's games (normal) or
// simulations (hyena), and pressed `runs` times, keeping its state from
// press to press. A copy not begun when an abort is requested is not
// played: its one press is marked aborted.
class CopyJob {
 public:
  CopyJob(const Engine& loaded, std::uint32_t seed, std::int64_t copies, std::int64_t runs);

  std::size_t count() const { return seeds_.size(); }
  const std::vector<std::uint32_t>& seeds() const { return seeds_; }
  // Safe to call from several threads for different copies.
  TaskFigures Play(std::size_t k);
  // Simulations and games of the copies playing in this process just now.
  std::int64_t simulationsPlaying() const;
  std::int64_t gamesPlaying() const;

 private:
  const Engine& loaded_;
  std::vector<std::uint32_t> seeds_;
  std::int64_t runs_;
  std::vector<std::unique_ptr<PressRecorder>> recorders_;
};

// Press p of every copy, in copy order, merged.
PressFigures MergePress(const std::vector<TaskFigures>& copies, std::size_t press, const Record& loaded);

// Presses every copy played (a copy stopped by an abort plays fewer).
std::size_t PressesPlayed(const std::vector<TaskFigures>& copies);

// What every process of a run needs to play its tasks: the seed, the copies
// and presses of a sharded run (0 for a sweep), the sweep's reset rate and
// the loaded machine.
struct TaskPlan {
  std::uint32_t seed = 0;
  std::int64_t copies = 0, runs = 0, resetRate = 0;
  Engine loaded;
};
std::string EncodePlan(const TaskPlan& plan);
void DecodePlan(std::string_view text, TaskPlan& plan);

}  // namespace varnok
