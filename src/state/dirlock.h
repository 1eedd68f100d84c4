// One process per working directory: the window and the command-line tool
// both hold this lock while they use a directory's files.
#pragma once

#include <string>

namespace varnok {

class DirectoryLock {
 public:
  DirectoryLock() = default;
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  DirectoryLock(DirectoryLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  DirectoryLock& operator=(DirectoryLock&& other) noexcept;
  ~DirectoryLock();

  enum class Result { Acquired, Busy, Error };
  // A writer holds its lock alone; readers (runs that save nothing) share
  // theirs with each other, never with a writer.
  enum class Mode { Exclusive, Shared };

  // Takes the lock on `dir` itself (no lock file is written, so a read-only
  // directory can be locked too). The kernel drops it when the process ends,
  // however it ends, so a killed process never leaves a stale lock.
  Result Acquire(const std::string& dir, std::string* error = nullptr, Mode mode = Mode::Exclusive);
  // The same lock on a file (the file a working directory's link leads to).
  Result AcquireFile(const std::string& file, std::string* error = nullptr, Mode mode = Mode::Exclusive);
  bool held() const { return fd_ >= 0; }
  void Release();

 private:
  Result Take(const std::string& path, int flags, std::string* error, Mode mode);
  int fd_ = -1;
};

}  // namespace varnok
