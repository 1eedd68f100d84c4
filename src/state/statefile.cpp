#include "state/statefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace varnok {

Record ParseState(std::string_view text, const std::string& fileName) {
  const auto values = ReadIntegerFields(text, kSlotCount, fileName);
  Record r{};
  for (int i = 0; i < kSlotCount; ++i) r[i] = values[i];
  return r;
}

Record LoadState(const std::string& path, const std::string& fileName) {
  return ParseState(ReadWholeFile(path, fileName), fileName);
}

std::string FormatState(const Record& lngCfg) {
  std::string out;
  out.reserve(kSlotCount * 8);
  for (std::int64_t v : lngCfg) {
    fmt::format_to(std::back_inserter(out), "{}\r\n", v);
  }
  return out;
}

void WriteFileAtomically(const std::string& path, std::string_view text) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  std::string tmpl = (dir / (target.filename().string() + ".tmpXXXXXX")).string();
  const auto fail = [&](const char* what, int err) {
    return SaveError(fmt::format("{} を保存できません（{}: {}）", target.filename().string(), what,
                                 std::strerror(err)));
  };
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) throw fail("一時ファイルを作れません", errno);
  ::fchmod(fd, 0644);
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t w = ::write(fd, p, left);
    if (w < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      ::unlink(tmpl.c_str());
      throw fail("書き込みに失敗しました", err);
    }
    p += w;
    left -= static_cast<std::size_t>(w);
  }
  if (::fsync(fd) != 0) {
    int err = errno;
    ::close(fd);
    ::unlink(tmpl.c_str());
    throw fail("ディスクへの書き出しに失敗しました", err);
  }
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmpl.c_str());
    throw fail("書き込みに失敗しました", err);
  }
  if (::rename(tmpl.c_str(), target.c_str()) != 0) {
    int err = errno;
    ::unlink(tmpl.c_str());
    throw fail("置き換えに失敗しました", err);
  }
  // Make the rename itself durable.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

void SaveState(const Record& lngCfg, const std::string& path) {
  WriteFileAtomically(path, FormatState(lngCfg));
}

}  // namespace varnok
