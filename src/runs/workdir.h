// An open working directory: the one sequence that opens a directory's files
// for a machine and the one that saves them at the close. The window, the
// command-line tool and the sweep all go through it and only word its errors.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "machine/engine.h"
#include "state/atomicfile.h"
#include "state/datareader.h"
#include "state/dirlock.h"

namespace varnok {

// Another VarnokSIM (window or tool) holds the directory, or the file one
// of its links leads to (`file()`, the directory's name for it, and
// `target()`, the file itself); both are empty for the directory.
class DirectoryBusy : public std::runtime_error {
 public:
  DirectoryBusy(std::string file = {}, std::string target = {})
      : std::runtime_error("directory busy"), file_(std::move(file)), target_(std::move(target)) {}
  const std::string& file() const { return file_; }
  const std::string& target() const { return target_; }

 private:
  std::string file_, target_;
};

// What a use of the directory does with its files: a run that saves takes
// them alone; one that only reads them (--no-save, a sharded run, a sweep)
// shares them with other readers.
enum class Access { ReadWrite, ReadOnly };

// The directory itself cannot be opened or locked; what() is the reason.
class DirectoryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The log file could not be saved; the state file was.
class LogSaveError : public SaveError {
 public:
  using SaveError::SaveError;
};

class WorkDir {
 public:
  explicit WorkDir(Engine& e) : e_(e) {}
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;

  // Takes the directory lock and the same lock on the file the state or log
  // file's link leads to (two directories linking one state file would
  // otherwise play on it at once, one run's games lost), removes the
  // temporaries of saves that were cut short (ReadWrite only), seeds the
  // generator, reads the state file and the five release tables and sets the
  // setting's odds. Throws DirectoryBusy, DirectoryError or DataFileError;
  // then nothing is held and nothing has been written.
  void Open(const std::string& dir, std::uint32_t seed, Access access = Access::ReadWrite);

  // Saves the state file, then the log file with `logText`. Throws SaveError
  // when the state file could not be saved (nothing was), LogSaveError when
  // only the log file could not. The lock stays held.
  void Close(std::string_view logText);
  // The same with the log as UTF-16, each `lineBreak` a line end.
  void Close(std::u16string_view logText, char16_t lineBreak);

  // Lets the directory go without saving.
  void Release();

  const std::string& dir() const { return dir_; }
  // A file of the directory by its bare name.
  std::string PathOf(const std::string& name) const;

 private:
  template <class WriteLog>
  void CloseWith(const WriteLog& writeLog);

  Engine& e_;
  DirectoryLock lock_;
  DirectoryLock linked_[2];  // the files the state and log links lead to
  std::string dir_ = ".";
};

}  // namespace varnok
