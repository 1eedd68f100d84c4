// Files read by the programs that only a regular file may be: a FIFO would
// keep a reader waiting for a writer that never comes, a device such as
// /dev/zero could hold anything, endlessly. Both are refused at once, and
// so is a file larger than its reader allows.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace varnok {

// A file refused or not read. what() is the reason in Japanese, without the
// file's name ("通常のファイルではありません（FIFO）"); error() is the
// system's error number, 0 when the file's kind or size is the reason.
class FileRefused : public std::runtime_error {
 public:
  FileRefused(const std::string& reason, int error) : std::runtime_error(reason), error_(error) {}
  int error() const { return error_; }

 private:
  int error_;
};

// Opens `path` with `flags` (O_RDONLY, O_RDWR, O_CREAT…; `mode` for a file
// made), never waiting on a FIFO, and returns the descriptor once it is a
// regular file of at most `maxBytes`. The caller closes it. Throws
// FileRefused.
int OpenRegularFile(const std::string& path, int flags, std::uint64_t maxBytes, mode_t mode = 0666);

// The bytes of `fd` from its offset to its end; a file that grew past
// `maxBytes` while it was read is refused. Throws FileRefused.
std::string ReadToEnd(int fd, std::uint64_t maxBytes);

// Both, the file closed again.
std::string ReadRegularFile(const std::string& path, std::uint64_t maxBytes);

}  // namespace varnok
