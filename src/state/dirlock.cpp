/*
 * Locks a directory or file with flock on a descriptor kept open for as long as the lock is held;
 * both acquire calls go through Take, and closing the descriptor unlocks.
 */
#include "state/dirlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "state/syserror.h"

namespace varnok {

DirectoryLock& DirectoryLock::operator=(DirectoryLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = other.fd_;
    // Ownership moves with the number, so the destructor of `other` cannot close it.
    other.fd_ = -1;
  }
  return *this;
}

DirectoryLock::~DirectoryLock() { Release(); }

void DirectoryLock::Release() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

namespace {
// LOCK_NB makes a conflicting lock fail at once with EWOULDBLOCK, which Take turns into Busy.
int Locking(DirectoryLock::Mode mode) { return (mode == DirectoryLock::Mode::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB; }
}  // namespace

DirectoryLock::Result DirectoryLock::Acquire(const std::string& dir, std::string* error, Mode mode) {
  return Take(dir, O_DIRECTORY, error, mode);
}

DirectoryLock::Result DirectoryLock::AcquireFile(const std::string& file, std::string* error, Mode mode) {
  // Without O_NONBLOCK a FIFO put there would wait for a writer.
  return Take(file, O_NONBLOCK | O_NOCTTY, error, mode);
}

DirectoryLock::Result DirectoryLock::Take(const std::string& path, int flags, std::string* error, Mode mode) {
  // Dropped first: flock treats separate opens as rivals, so re-locking the same path exclusively
  // would otherwise report Busy against itself. After a failure nothing is held.
  Release();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
  if (fd < 0) {
    if (error) *error = SystemErrorText(errno);
    return Result::Error;
  }
  if (::flock(fd, Locking(mode)) != 0) {
    // Saved before close, which may overwrite errno.
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return Result::Busy;
    if (error) *error = SystemErrorText(err);
    return Result::Error;
  }
  fd_ = fd;
  return Result::Acquired;
}

}  // namespace varnok
