// The journal of a long sharded run or sweep: every finished task with its
// figures, so that the same command started again plays only the rest and
// ends with the bytes of an uninterrupted run.
//
// The file begins with what makes the run: the arguments that change its
// figures, the hash of the release tables, the hash of the starting machine
// (record after the option flags) and the seed. Each finished task is then
// one line, written with one write and flushed to the disk before the next
// task is recorded. Every line but the first carries a checksum of all the
// rest of it, so a changed byte anywhere (a task number, a digit of the
// seed) is damage, never another run's or another task's figures. A last
// line that a crash cut short is dropped when the journal is opened again,
// and a header a crash cut short is begun again: neither holds any work.
// While a run has the journal open it holds a lock on it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "analysis/tasks.h"
#include "machine/engine.h"

namespace varnok {

// The journal belongs to another run; what() says what differs.
class JournalMismatch : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The journal cannot be read or written, or is damaged; what() says where.
class JournalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Another run has the journal open; what() names it.
class JournalBusy : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The largest journal read. A sweep over every start game of every setting
// records about 92,000 chunks of some 7 KB each; anything near this is no
// journal.
inline constexpr std::uint64_t kMaxJournalBytes = std::uint64_t{2} << 30;

class Journal {
 public:
  // Opens the journal at `path` for a run of `arguments` on `loaded`, or
  // creates it. `seed` is the seed given on the command line; without one a
  // journal already begun supplies its own and a new one takes `fallback`.
  // `tasks` is the number of tasks of the run and `presses` the presses of
  // each (a sharded run's --runs; a sweep's chunk is one). A task read back
  // must have them all, each played on the seed CopySeeds(seed, tasks)[task],
  // as a sharded run's copies and a sweep's chunks are. Throws JournalBusy,
  // JournalMismatch or JournalError.
  Journal(const std::string& path, const std::string& arguments, const Engine& loaded,
          std::optional<std::uint32_t> seed, std::uint32_t fallback, std::size_t tasks, std::size_t presses = 1);
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  std::uint32_t seed() const { return seed_; }
  // The tasks recorded before this run, by task number.
  std::map<std::size_t, TaskFigures>& done() { return done_; }

  // Appends one finished task and flushes it to the disk.
  void Record(std::size_t task, const TaskFigures& figures);

 private:
  void Read(const std::string& arguments, const std::string& tables, const std::string& formOneTables,
            const std::string& machine, std::optional<std::uint32_t> seed, std::uint32_t fallback, std::size_t tasks, std::size_t presses);

  std::string path_;
  int fd_ = -1;
  int format_ = 2;  // of the lines read and written
  std::uint32_t seed_ = 0;
  std::map<std::size_t, TaskFigures> done_;
};

}  // namespace varnok
