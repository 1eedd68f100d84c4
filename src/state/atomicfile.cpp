#include "state/atomicfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <functional>

#include "state/syserror.h"

namespace varnok {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own limit on a chain of links
constexpr const char kTemporaryTag[] = ".tmp";
constexpr std::size_t kTemporaryLetters = 6;

bool IsTemporaryLetter(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Whether the user may write the file: its permission bits as the system
// applies them; for root, who may write anything, whether any write bit is
// set at all.
bool MayWrite(const std::string& path, const struct stat& st) {
  if (::geteuid() == 0) return (st.st_mode & 0222) != 0;
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

class Saver {
 public:
  Saver(const std::string& path, std::string_view text, bool regularOnly = false)
      : path_(path), text_(text), shown_(fs::path(path).filename().string()), regularOnly_(regularOnly) {}

  SaveError Fail(const char* what, int err) const {
    return SaveError(fmt::format("{} を保存できません（{}: {}）", shown_, what, SystemErrorText(err)));
  }

  // Writes all of text_ to fd; the error number of a failed write, else 0.
  int WriteAll(int fd) const {
    const char* p = text_.data();
    std::size_t left = text_.size();
    while (left > 0) {
      const ssize_t w = ::write(fd, p, left);
      if (w < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      p += w;
      left -= static_cast<std::size_t>(w);
    }
    return 0;
  }

  // A device or a pipe: opened without creating or truncating anything. A
  // pipe nobody reads fails at once instead of waiting for a reader.
  void InPlace() const {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      const int err = errno;
      struct stat st {};
      if (err == ENXIO && ::stat(path_.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
        throw SaveError(fmt::format("{} を保存できません（FIFO を読んでいる相手がいません）", shown_));
      }
      throw Fail("書き込み先を開けません", err);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    const int err = WriteAll(fd);
    ::close(fd);
    if (err != 0) throw Fail("書き込みに失敗しました", err);
  }

  // A temporary file beside `target` with the name the start-up clean-up
  // recognises, created with `mode` (the umask applies to it).
  int CreateTemporary(const fs::path& target, mode_t mode, std::string* name) const {
    static constexpr char kLetters[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (int attempt = 0; attempt < 100; ++attempt) {
      unsigned char random[kTemporaryLetters];
      if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        for (std::size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(::getpid() + attempt * 7 + i);
      }
      std::string suffix;
      for (unsigned char r : random) suffix += kLetters[r % (sizeof kLetters - 1)];
      *name = target.string() + kTemporaryTag + suffix;
      const int fd = ::open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      // Held while it is written: a clean-up without the directory's lock
      // leaves a temporary whose writer lives.
      if (fd >= 0) ::flock(fd, LOCK_EX);
      if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
  }

  void Replace(const struct stat* old) const {
    const fs::path target = SaveTarget(path_);
    fs::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    std::string tmp;
    const int fd = CreateTemporary(target, old ? (old->st_mode & 07777) : 0666, &tmp);
    if (fd < 0) throw Fail("一時ファイルを作れません", errno);
    // A replaced file keeps its mode exactly, whatever the umask says.
    if (old) ::fchmod(fd, old->st_mode & 07777);
    const auto drop = [&](const char* what, int err) {
      ::unlink(tmp.c_str());
      return Fail(what, err);
    };
    if (const int err = WriteAll(fd); err != 0) {
      ::close(fd);
      throw drop("書き込みに失敗しました", err);
    }
    if (::fsync(fd) != 0) {
      const int err = errno;
      ::close(fd);
      throw drop("ディスクへの書き出しに失敗しました", err);
    }
    if (::close(fd) != 0) throw drop("書き込みに失敗しました", errno);
    if (::rename(tmp.c_str(), target.c_str()) != 0) throw drop("置き換えに失敗しました", errno);
    // Make the rename itself durable.
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
      ::fsync(dfd);
      ::close(dfd);
    }
  }

  void Save() const {
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) {
      // A missing file (a dangling link included) is created; anything else
      // that keeps the name from being looked at is the error.
      if (errno != ENOENT) throw Fail("ファイルを調べられません", errno);
      Replace(nullptr);
      return;
    }
    if (!MayWrite(path_, st)) throw Fail("書き込みが許可されていないファイルです", EACCES);
    if (!regularOnly_ && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
      InPlace();
      return;
    }
    if (S_ISDIR(st.st_mode)) throw Fail("通常のファイルではありません", EISDIR);
    if (!S_ISREG(st.st_mode)) {
      throw SaveError(fmt::format("{} を保存できません（通常のファイルではありません: {}）", shown_, FileKindText(st.st_mode)));
    }
    // The file the terminal's redirection opened (/dev/stdout to a file, or
    // the same name given twice): replacing it would cut that stream off.
    for (int fd : {1, 2}) {
      struct stat out {};
      if (::fstat(fd, &out) == 0 && out.st_dev == st.st_dev && out.st_ino == st.st_ino) {
        if (const int err = WriteAll(fd); err != 0) throw Fail("書き込みに失敗しました", err);
        return;
      }
    }
    Replace(&st);
  }

 private:
  const std::string& path_;
  std::string_view text_;
  std::string shown_;
  bool regularOnly_;
};

}  // namespace

std::string SaveTarget(const std::string& path) {
  fs::path p(path);
  for (int hops = 0; hops < kMaxLinks; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(p, ec)) break;
    const fs::path to = fs::read_symlink(p, ec);
    if (ec) break;
    p = to.is_absolute() ? to : p.parent_path() / to;
  }
  return p.string();
}

void WriteFileAtomically(const std::string& path, std::string_view text) { Saver(path, text).Save(); }

void WriteRegularFileAtomically(const std::string& path, std::string_view text) { Saver(path, text, true).Save(); }

namespace {

// Deletes the temporaries of saves of `path` for which `abandoned` holds.
void RemoveTemporariesIf(const std::string& path, const std::function<bool(const fs::path&)>& abandoned) {
  const fs::path target = SaveTarget(path);
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  // Exactly the names a save gives: the file name, ".tmp" and six letters
  // or digits.
  const std::string prefix = target.filename().string() + kTemporaryTag;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() != prefix.size() + kTemporaryLetters || name.compare(0, prefix.size(), prefix) != 0) continue;
    bool ours = true;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) ours = ours && IsTemporaryLetter(name[i]);
    std::error_code typeEc;
    if (ours && it->is_regular_file(typeEc) && !it->is_symlink(typeEc) && abandoned(it->path())) {
      std::error_code removeEc;  // a read-only directory keeps them; nothing else depends on it
      fs::remove(it->path(), removeEc);
    }
  }
}

}  // namespace

void RemoveTemporariesOf(const std::string& path) {
  RemoveTemporariesIf(path, [](const fs::path&) { return true; });
}

void RemoveAbandonedTemporariesOf(const std::string& path) {
  RemoveTemporariesIf(path, [](const fs::path& tmp) {
    const int fd = ::open(tmp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    // A writer holds its temporary locked; one just created may not hold
    // it yet, so only one a minute old is taken for abandoned.
    struct stat st {};
    const bool old = ::fstat(fd, &st) == 0 && st.st_mtime + 60 < ::time(nullptr);
    const bool unheld = old && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return unheld;
  });
}

void RemoveWriteTemporaries(const std::string& dir, std::initializer_list<const char*> targets) {
  for (const char* name : targets) RemoveTemporariesOf(dir == "." ? std::string(name) : (fs::path(dir) / name).string());
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  const bool hasA = ::stat(a.c_str(), &sa) == 0, hasB = ::stat(b.c_str(), &sb) == 0;
  if (hasA && hasB) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  if (hasA != hasB) return false;
  std::error_code ea, eb;
  const fs::path pa = fs::weakly_canonical(fs::absolute(SaveTarget(a)), ea);
  const fs::path pb = fs::weakly_canonical(fs::absolute(SaveTarget(b)), eb);
  return !ea && !eb && pa == pb;
}

}  // namespace varnok
