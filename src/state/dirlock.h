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

  // Takes the lock on `dir` itself (no lock file is written, so a read-only
  // directory can be locked too). The kernel drops it when the process ends,
  // however it ends, so a killed process never leaves a stale lock.
  Result Acquire(const std::string& dir, std::string* error = nullptr);
  bool held() const { return fd_ >= 0; }
  void Release();

 private:
  int fd_ = -1;
};

}  // namespace varnok
