/*
 * Opens and reads files under a size limit, turning failures into FileRefused. The kind and size
 * are checked on the open descriptor, so they describe the very file that will be read, even if
 * the path is replaced meanwhile. Reading then enforces the limit again by counting bytes.
 */
#include "state/regularfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "state/syserror.h"

namespace varnok {

namespace {

FileRefused TooLarge(std::uint64_t bytes, std::uint64_t maxBytes) {
  return FileRefused(fmt::format("ファイルが大きすぎます（{} バイト。{} バイトまでです）", bytes, maxBytes), 0);
}

FileRefused Unreadable(int err) { return FileRefused(fmt::format("ファイルを読めません（{}）", SystemErrorText(err)), err); }

}  // namespace

int OpenRegularFile(const std::string& path, int flags, std::uint64_t maxBytes, mode_t mode) {
  // Without O_NONBLOCK a FIFO would wait here for a writer.
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) {
    // Saved first, because the stat below may overwrite errno. Directories are left out of that
    // test so they keep the system's own error text.
    const int err = errno;
    // A socket (or a device without its driver) fails to open: say what it is.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
      throw FileRefused(fmt::format("通常のファイルではありません（{}）", FileKindText(st.st_mode)), err);
    }
    throw FileRefused(fmt::format("ファイルを開けません（{}）", SystemErrorText(err)), err);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    throw Unreadable(err);
  }
  // Closes the descriptor before the throw, since the caller never receives it on this path.
  const auto refuse = [fd](FileRefused why) {
    ::close(fd);
    return why;
  };
  if (S_ISDIR(st.st_mode)) {
    throw refuse(FileRefused(fmt::format("ファイルを開けません（{}）", SystemErrorText(EISDIR)), EISDIR));
  }
  if (!S_ISREG(st.st_mode)) {
    throw refuse(FileRefused(fmt::format("通常のファイルではありません（{}）", FileKindText(st.st_mode)), 0));
  }
  if (static_cast<std::uint64_t>(st.st_size) > maxBytes) throw refuse(TooLarge(static_cast<std::uint64_t>(st.st_size), maxBytes));
  // A regular file never blocks; what the descriptor does later is plain.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::string ReadToEnd(int fd, std::uint64_t maxBytes) {
  struct stat st {};
  const std::uint64_t size = ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  std::string text;
  // The extra byte lets an unchanged file reach its end without growing the buffer: 10 bytes go
  // into 11, and the next read returns 0. If fstat failed, reading starts with one byte and grows.
  text.resize(static_cast<std::size_t>(std::min(size, maxBytes)) + 1);
  std::size_t got = 0;
  for (;;) {
    if (got == text.size()) {
      // The file grew while it was read.
      if (text.size() > maxBytes) throw TooLarge(text.size(), maxBytes);
      // Doubling stops at one byte past the limit, enough to prove an excess. With a limit of 100
      // and 10 bytes at first, the sizes run 11, 22, 44, 88, 101; filling 101 is refused.
      text.resize(static_cast<std::size_t>(std::min<std::uint64_t>(text.size() * 2, maxBytes + 1)));
    }
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Unreadable(errno);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  return text;
}

std::string ReadRegularFile(const std::string& path, std::uint64_t maxBytes) {
  const int fd = OpenRegularFile(path, O_RDONLY, maxBytes);
  // The destructor closes the descriptor even when ReadToEnd throws.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  return ReadToEnd(fd, maxBytes);
}

}  // namespace varnok
