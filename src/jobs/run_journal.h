// The --journal of a sharded run or a sweep as the tool's commands use it:
// opened with its refusals worded, read back into the results, and fed each
// task that played to its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/journal.h"
#include "analysis/tasks.h"
#include "jobs/exit_status.h"

namespace varnok {

class RunJournal {
 public:
  // Opens `path` when given, for `tasks` tasks of `presses` presses of a run
  // of `arguments`; a journal already begun replaces `*seed` unless --seed
  // gave it. A refusal or a failure is worded on stderr after `program` and
  // its exit returned.
  std::optional<Exit> Open(const std::optional<std::string>& path, const std::string& arguments,
                           const Engine& loaded, const std::optional<std::uint32_t>& givenSeed,
                           std::uint32_t* seed, std::size_t tasks, std::size_t presses, const char* program);

  // The tasks of `order` still to play; the recorded ones are moved into
  // `results` and counted on stderr ("終わった複製 3 台", noun 複製, counter 台).
  std::vector<std::size_t> Resume(const std::vector<std::size_t>& order, std::vector<TaskFigures>& results,
                                  const char* program, const char* noun, const char* counter);

  // Records a task that played to its end; the first failure is kept and
  // nothing more is recorded after it.
  void Record(std::size_t task, const TaskFigures& figures);
  // The failure, worded on stderr after `program`; true when there was one.
  bool Failed(const char* program) const;

 private:
  std::optional<std::string> path_;
  std::optional<Journal> journal_;
  std::optional<std::string> failure_;
};

}  // namespace varnok
