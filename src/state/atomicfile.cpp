#include "state/atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "state/syserror.h"

namespace varnok {

void WriteFileAtomically(const std::string& path, std::string_view text) {
  namespace fs = std::filesystem;
  const std::string shown = fs::path(path).filename().string();
  // Replace the file the name leads to, with its permissions: a state file
  // linked from elsewhere stays linked, a private one stays private.
  fs::path target(path);
  std::error_code linkEc;
  if (fs::is_symlink(target, linkEc)) {
    fs::path real = fs::canonical(target, linkEc);
    if (!linkEc) target = real;
  }
  mode_t mode = 0644;
  struct stat old{};
  if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) mode = old.st_mode & 07777;
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  std::string tmpl = (dir / (target.filename().string() + ".tmpXXXXXX")).string();
  const auto fail = [&](const char* what, int err) {
    return SaveError(fmt::format("{} を保存できません（{}: {}）", shown, what, SystemErrorText(err)));
  };
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) throw fail("一時ファイルを作れません", errno);
  ::fchmod(fd, mode);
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

void RemoveWriteTemporaries(const std::string& dir, std::initializer_list<const char*> targets) {
  namespace fs = std::filesystem;
  // Exactly the names WriteFileAtomically gives: the file name, ".tmp" and
  // six letters or digits from mkstemp.
  const auto isTemporary = [&](const std::string& name) {
    for (const char* target : targets) {
      const std::string prefix = std::string(target) + ".tmp";
      if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
      bool ok = true;
      for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        const char c = name[i];
        ok = ok && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
      }
      if (ok) return true;
    }
    return false;
  };
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    if (isTemporary(it->path().filename().string()) && it->is_regular_file(typeEc)) {
      std::error_code removeEc;  // a read-only directory keeps them; nothing else depends on it
      fs::remove(it->path(), removeEc);
    }
  }
}

}  // namespace varnok
