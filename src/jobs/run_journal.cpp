/*
 * Wraps an optional journal so that a command makes the same calls with or without one. Open comes
 * first; Resume then fills in the recorded tasks and returns the others, Record adds each task as
 * it ends, and Failed tells afterwards whether recording broke off. Without a path Resume returns
 * the whole order and Record does nothing.
 */
#include "jobs/run_journal.h"

#include <cstdio>

namespace varnok {

std::optional<Exit> RunJournal::Open(const std::optional<std::string>& path, const std::string& arguments,
                                     const Engine& loaded, const std::optional<std::uint32_t>& givenSeed,
                                     std::uint32_t* seed, std::size_t tasks, std::size_t presses,
                                     const char* program) {
  if (!path) return std::nullopt;
  path_ = path;
  try {
    // The journal gets the caller's seed and settles which one holds; that one is copied back
    // below, so the caller must read `*seed` only after Open.
    journal_.emplace(*path, arguments, loaded, givenSeed, *seed, tasks, presses);
  } catch (const JournalBusy& ex) {
    std::fprintf(stderr, "%s: %s\n", program, ex.what());
    return Exit::Locked;
  } catch (const JournalMismatch& ex) {
    std::fprintf(stderr, "%s: ジャーナル %s は別の実行のものです: %s\n", program, path->c_str(), ex.what());
    return Exit::Usage;
  } catch (const JournalError& ex) {
    std::fprintf(stderr, "%s: %s\n", program, ex.what());
    return Exit::DataError;
  }
  *seed = journal_->seed();
  return std::nullopt;
}

std::vector<std::size_t> RunJournal::Resume(const std::vector<std::size_t>& order, std::vector<TaskFigures>& results,
                                            const char* program, const char* noun, const char* counter) {
  std::vector<std::size_t> todo;
  for (std::size_t t : order) {
    if (journal_ && journal_->done().count(t)) {
      // `results` must already be long enough for index t. The figures are moved out of the
      // journal, so Resume is to be called once.
      results[t] = std::move(journal_->done()[t]);
    } else {
      todo.push_back(t);
    }
  }
  if (journal_ && todo.size() < order.size()) {
    std::fprintf(stderr, "%s: ジャーナル %s から終わった%s %zu %sを読みました。残り %zu %sを実行します。\n", program,
                 path_->c_str(), noun, order.size() - todo.size(), counter, todo.size(), counter);
  }
  return todo;
}

void RunJournal::Record(std::size_t task, const TaskFigures& figures) {
  if (!journal_ || failure_) return;
  try {
    journal_->Record(task, figures);
  } catch (const JournalError& ex) {
    // Kept instead of thrown, so the tasks still playing go on and the caller hears of it from
    // Failed.
    failure_ = ex.what();
  }
}

bool RunJournal::Failed(const char* program) const {
  if (failure_) std::fprintf(stderr, "%s: %s\n", program, failure_->c_str());
  return failure_.has_value();
}

}  // namespace varnok
