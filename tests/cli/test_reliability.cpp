// What users keep must survive whatever happens to the command-line tool:
// a kill at any moment of its close, a full disk, a read-only directory, a
// second process on the same directory, counters past 2^31.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "state/dirlock.h"
#include "state/statefile.h"
#include "state/syserror.h"
#include "support/files.h"
#include "support/process.h"
#include "support/workdir.h"

using namespace varnok;
namespace fs = std::filesystem;

namespace {

using namespace varnok::testsupport;
using CliResult = varnok::testsupport::Result;

constexpr const char* kOldLog = "a log from the last close\r\n";

std::optional<std::string> ReadFile(const fs::path& p) { return varnok::testsupport::ReadFileIfAny(p); }

void WriteFile(const fs::path& p, const std::string& text) { ASSERT_TRUE(varnok::testsupport::WriteFile(p, text)) << p; }

// A fresh directory holding the tables in which no two files are alike, the
// initialised state file and an old log.
struct WorkDir : FixtureDir {
  static varnok::testsupport::Layout Layout() { return {FixtureSet("distinct"), std::nullopt, kOldLog}; }
  WorkDir() : FixtureDir(Layout(), "varnok-rel") {}
  // For a directory that exists already (a mount point).
  WorkDir(const fs::path& dir, Existing) : FixtureDir(Layout(), dir, Existing{}) {}
};

// The command-line tool on `dir`, with NAME=value settings on top of the
// test's environment.
Launch ToolOn(const fs::path& dir, const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
  Launch l = ToolIn(dir, args);
  for (const std::string& kv : env) l.env.emplace_back(kv.substr(0, kv.find('=')), kv.substr(kv.find('=') + 1));
  return l;
}

struct CliProcess : Process {
  CliProcess(const fs::path& dir, const std::vector<std::string>& args, const std::vector<std::string>& env = {})
      : Process(ToolOn(dir, args, env)) {}
};

CliResult RunCli(const fs::path& dir, const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
  CliProcess p(dir, args, env);
  return p.Wait();
}

#ifdef VARNOK_WINDOW
// The window program started in `dir`, its one-copy lock in `runtime`.
Launch WindowIn(const fs::path& dir, const fs::path& runtime) {
  Launch l;
  l.program = VARNOK_WINDOW;
  l.env = {{"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", runtime.string()}};
  l.cwd = dir;
  return l;
}
#endif

// Whether `pid` holds a flock lock on `path` itself (a directory's lock, or
// the lock of the file a state link leads to), according to the kernel's
// list of locks.
bool HoldsFlock(pid_t pid, const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  char id[64];
  std::snprintf(id, sizeof id, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream ss(line);
    std::string num, kind, adv, mode, file;
    long owner = 0;
    if (ss >> num >> kind >> adv >> mode >> owner >> file && kind == "FLOCK" && owner == pid && file == id) return true;
  }
  return false;
}

// Waits (up to 10 s) until `p` holds the lock on `path`; false when it
// ended first or never took it.
bool WaitForLock(Process& p, const fs::path& path) {
  for (int i = 0; i < 2000; ++i) {
    if (HoldsFlock(p.pid(), path)) return true;
    if (p.Exited()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Waits until `pid` has used `seconds` of processor time (or has ended):
// past its start-up, whatever else the machine is doing.
void WaitForCpuSeconds(pid_t pid, double seconds) {
  const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
  for (int i = 0; i < 6000; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return;
    // After the name: state, then fields 4 to 13, then utime and stime.
    std::istringstream rest(text.substr(close + 2));
    std::string state, field;
    unsigned long long utime = 0, stime = 0;
    rest >> state;
    for (int f = 4; f <= 13 && rest >> field; ++f) {
    }
    if (state == "Z" || !(rest >> utime >> stime)) return;
    if (static_cast<double>(utime + stime) / tick >= seconds) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The names of the files in a directory that were opened, from the kernel's
// change events on it.
class OpenWatch {
 public:
  explicit OpenWatch(const fs::path& dir) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0 || ::inotify_add_watch(fd_, dir.c_str(), IN_OPEN) < 0) throw std::runtime_error("inotify");
  }
  ~OpenWatch() { ::close(fd_); }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  // Files opened since the last call; "." stands for the directory itself.
  std::vector<std::string> Opened() {
    std::vector<std::string> names;
    alignas(inotify_event) char buf[16384];
    for (;;) {
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) return names;
      for (ssize_t off = 0; off < n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
        off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
        names.push_back(ev->len > 0 ? std::string(ev->name) : std::string("."));
      }
    }
  }
  // Waits until the directory itself is opened (a lock attempt).
  bool WaitForDirectoryOpen(Process& p);

 private:
  int fd_;
};

bool OpenWatch::WaitForDirectoryOpen(Process& p) {
  for (int i = 0; i < 4000; ++i) {
    for (const auto& n : Opened()) {
      if (n == ".") return true;
    }
    if (p.Exited()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Everything about a directory's files a process could change.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> s;
  for (const auto& entry : fs::directory_iterator(dir)) {
    struct stat st {};
    ::lstat(entry.path().c_str(), &st);
    s[entry.path().filename().string()] =
        std::to_string(st.st_ino) + "/" + std::to_string(st.st_size) + "/" + std::to_string(st.st_mtim.tv_sec) + "." +
        std::to_string(st.st_mtim.tv_nsec) + "/" + std::to_string(st.st_mode) + "/" + ReadFile(entry.path()).value_or("");
  }
  return s;
}

// A small tmpfs of our own, for the full-disk and read-only cases. Needs root.
class TmpfsMount {
 public:
  explicit TmpfsMount(const std::string& size) {
    if (::geteuid() != 0) {
      why_ = "needs root to mount a tmpfs";
      return;
    }
    std::string tmpl = (fs::temp_directory_path() / "varnok-rel-mnt-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) {
      why_ = "mkdtemp failed";
      return;
    }
    dir_ = tmpl;
    const std::string opts = "size=" + size + ",mode=0755";
    if (::mount("tmpfs", dir_.c_str(), "tmpfs", 0, opts.c_str()) != 0) {
      why_ = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~TmpfsMount() {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    if (!dir_.empty()) ::rmdir(dir_.c_str());
  }
  bool ok() const { return mounted_; }
  const std::string& why() const { return why_; }
  const fs::path& dir() const { return dir_; }
  bool RemountReadOnly() {
    return ::mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  fs::path dir_;
  bool mounted_ = false;
  std::string why_;
};

// Fills the file system of `dir` with one-page files until it is full.
int FillDisk(const fs::path& dir) {
  const std::string page(4096, 'x');
  int n = 0;
  for (;; ++n) {
    const fs::path f = dir / ("filler" + std::to_string(n));
    const int fd = ::open(f.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) break;
    const ssize_t w = ::write(fd, page.data(), page.size());
    ::close(fd);
    if (w != static_cast<ssize_t>(page.size())) {
      ::unlink(f.c_str());
      break;
    }
  }
  return n;
}

// The state and log a run leaves when nothing goes wrong.
struct Outcome {
  std::string state, log;
};

Outcome Reference(const std::vector<std::string>& args) {
  WorkDir dir;
  const CliResult r = RunCli(dir.path(), args);
  EXPECT_EQ(r.status, 0) << r.err;
  return Outcome{ReadFile(dir / "varnokcfg.txt").value_or(""), ReadFile(dir / "varnoklog.txt").value_or("")};
}

// The record the tool printed or pointed to when it could not save.
std::optional<std::string> KeptState(const std::string& err) {
  const std::string header = "保存できなかった状態（varnokcfg.txt の内容）:\n";
  if (auto at = err.find(header); at != std::string::npos) return err.substr(at + header.size());
  const std::string before = "保存できなかった状態を ";
  if (auto at = err.find(before); at != std::string::npos) {
    const auto start = at + before.size();
    const auto end = err.find(' ', start);
    return ReadFile(err.substr(start, end - start));
  }
  return std::nullopt;
}

const std::vector<std::string> kRunArgs = {"--seed", "4242", "--normal", "200000"};

// ---------------------------------------------------------------------------

// A kill can come at any instant of the close: before the temporary file,
// while it is written, between its flush and the rename, during the log. The
// directory's own change events pace the kills across that whole sequence.
TEST(CrashSafeSave, KillAtAnyMomentLeavesTheOldOrTheNewFilesWhole) {
  const std::vector<std::string> args = {"--seed", "4242", "--normal", "20000"};
  const Outcome fresh = Reference(args);
  const std::string oldState = InitialState();
  ASSERT_NE(fresh.state, oldState);
  ASSERT_EQ(Reference(args).state, fresh.state) << "the run must be repeatable for this test";

  WorkDir dir;
  const int ino = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(ino, 0);
  ASSERT_GE(::inotify_add_watch(ino, dir.path().c_str(), IN_ALL_EVENTS), 0);
  alignas(inotify_event) char buf[16384];
  const auto drain = [&] {
    int events = 0;
    for (;;) {
      const ssize_t n = ::read(ino, buf, sizeof buf);
      if (n <= 0) return events;
      for (ssize_t off = 0; off < n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
        off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
        ++events;
      }
    }
  };

  // How many directory events one whole start, run and close makes.
  drain();
  {
    CliProcess p(dir.path(), args);
    ASSERT_EQ(p.Wait().status, 0);
  }
  const int eventsPerRun = drain();
  ASSERT_GT(eventsPerRun, 10);

  std::mt19937 rng(20261218);
  int keptOld = 0, gotNew = 0, killedAfterNew = 0, cutMidSave = 0, iterations = 0;
  for (int target = 0; target <= eventsPerRun; ++target) {
    for (int spinMicros : {0, 15, 60, 250}) {
      dir.Reset();
      drain();
      CliProcess p(dir.path(), args);
      int seen = 0;
      bool killed = false;
      while (!killed && !p.Exited()) {
        pollfd pfd{ino, POLLIN, 0};
        ::poll(&pfd, 1, 2);
        seen += drain();
        if (seen >= target) {
          const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(spinMicros);
          while (std::chrono::steady_clock::now() < until) {
          }
          killed = p.Signal(SIGKILL);
        }
      }
      const CliResult r = p.Wait();
      ++iterations;
      const std::string state = ReadFile(dir / "varnokcfg.txt").value_or("<missing>");
      const std::string log = ReadFile(dir / "varnoklog.txt").value_or("<missing>");
      ASSERT_TRUE(state == oldState || state == fresh.state)
          << "event " << target << " + " << spinMicros << " us: state file is neither old nor new:\n" << state;
      ASSERT_NO_THROW(ParseState(state));
      ASSERT_TRUE(log == kOldLog || log == fresh.log) << "event " << target << ": log file torn";
      if (r.status == 128 + SIGKILL) {
        if (state == oldState) {
          ++keptOld;
        } else {
          ++killedAfterNew;
        }
      } else {
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(state, fresh.state);
      }
      if (state == fresh.state) ++gotNew;
      if (!dir.SaveTemporaries().empty()) ++cutMidSave;
    }
  }
  // Kills at random instants of the whole process life, too.
  for (int i = 0; i < 60; ++i) {
    dir.Reset();
    CliProcess p(dir.path(), args);
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 30000)(rng)));
    p.Signal(SIGKILL);
    p.Wait();
    ++iterations;
    const std::string state = ReadFile(dir / "varnokcfg.txt").value_or("<missing>");
    ASSERT_TRUE(state == oldState || state == fresh.state) << "random kill " << i;
    ASSERT_TRUE(ReadFile(dir / "varnoklog.txt") == kOldLog || ReadFile(dir / "varnoklog.txt") == fresh.log);
  }
  ::close(ino);
  std::printf("kills: %d iterations, %d kept the old state, %d killed after the new state was in place, "
              "%d cut a save short\n",
              iterations, keptOld, killedAfterNew, cutMidSave);
  EXPECT_GT(keptOld, 0);
  EXPECT_GT(gotNew, 0);
}

// A save that was cut short leaves its temporary file; the next start
// tidies it away (it holds the directory lock, so no other save is running).
TEST(CrashSafeSave, NextStartRemovesTemporariesOfACutSave) {
  WorkDir dir;
  WriteFile(dir / "varnokcfg.txt.tmpAb12Cd", "0\r\n0\r\n");
  WriteFile(dir / "varnoklog.txt.tmpZz9900", "half a log");
  WriteFile(dir / "notes.txt.tmpAb12Cd", "not ours");
  const CliResult r = RunCli(dir.path(), {"--seed", "1", "--normal", "100", "--fast"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(dir / "varnokcfg.txt.tmpAb12Cd"));
  EXPECT_FALSE(fs::exists(dir / "varnoklog.txt.tmpZz9900"));
  EXPECT_TRUE(fs::exists(dir / "notes.txt.tmpAb12Cd"));
}

class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!mnt_.ok()) GTEST_SKIP() << "full-disk case skipped: " << mnt_.why();
    dir_.emplace(mnt_.dir(), WorkDir::Existing{});
    fresh_ = Reference(kRunArgs);
    ASSERT_GT(fresh_.log.size(), 3 * 4096u) << "the run's log must need more than the page left free";
    fillers_ = FillDisk(mnt_.dir());
    ASSERT_GT(fillers_, 0);
  }
  TmpfsMount mnt_{"256k"};
  std::optional<WorkDir> dir_;
  WorkDir keep_;  // where the tool may put what it could not save
  Outcome fresh_;
  int fillers_ = 0;
};

TEST_F(FullDisk, StateSaveFailsLoudlyAndTheOldFilesStayWhole) {
  const std::string oldState = InitialState();
  const CliResult r = RunCli(dir_->path(), kRunArgs, {"TMPDIR=" + keep_.path().string()});
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_NE(r.err.find("varnokcfg.txt"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(varnok::SystemErrorText(ENOSPC)), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("保存しました"), std::string::npos) << "a failed save reported as done:\n" << r.err;
  EXPECT_EQ(ReadFile(*dir_ / "varnokcfg.txt"), oldState);
  EXPECT_EQ(ReadFile(*dir_ / "varnoklog.txt"), kOldLog);
  EXPECT_TRUE(dir_->SaveTemporaries().empty());
  // What could not be saved is handed to the user, not dropped.
  EXPECT_EQ(KeptState(r.err), fresh_.state) << r.err;
}

TEST_F(FullDisk, LogSaveFailsAfterTheStateWasSaved) {
  fs::remove(mnt_.dir() / ("filler" + std::to_string(fillers_ - 1)));  // one page: room for the state only
  const CliResult r = RunCli(dir_->path(), kRunArgs, {"TMPDIR=" + keep_.path().string()});
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_NE(r.err.find("varnoklog.txt"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(varnok::SystemErrorText(ENOSPC)), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(*dir_ / "varnokcfg.txt"), fresh_.state);
  EXPECT_EQ(ReadFile(*dir_ / "varnoklog.txt"), kOldLog);
  EXPECT_TRUE(dir_->SaveTemporaries().empty());
}

// Root may write through chmod, so as root the directory is a tmpfs
// remounted read-only; as another user chmod does it.
TEST(ReadOnlyDirectory, ToolSaysItCouldNotSaveAndWhatItKept) {
  std::optional<TmpfsMount> mnt;
  std::optional<WorkDir> dir;
  if (::geteuid() == 0) {
    mnt.emplace("1m");
    if (!mnt->ok()) GTEST_SKIP() << "read-only case skipped: " << mnt->why();
    dir.emplace(mnt->dir(), WorkDir::Existing{});
    if (!mnt->RemountReadOnly()) GTEST_SKIP() << "cannot remount read-only: " << std::strerror(errno);
  } else {
    dir.emplace();
    fs::permissions(dir->path(), fs::perms::owner_read | fs::perms::owner_exec);
  }
  const Outcome fresh = Reference(kRunArgs);
  const std::string oldState = InitialState();
  const auto before = Snapshot(dir->path());

  WorkDir keep;
  struct Case {
    const char* name;
    std::string tmpdir;
  };
  for (const Case& c : {Case{"kept in TMPDIR", keep.path().string()}, Case{"TMPDIR read-only too", dir->path().string()}}) {
    SCOPED_TRACE(c.name);
    const CliResult r = RunCli(dir->path(), kRunArgs, {"TMPDIR=" + c.tmpdir});
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_NE(r.err.find("varnokcfg.txt"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(varnok::SystemErrorText(::geteuid() == 0 ? EROFS : EACCES)), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("状態ファイルは保存しました"), std::string::npos) << r.err;
    EXPECT_EQ(KeptState(r.err), fresh.state) << r.err;
    EXPECT_EQ(Snapshot(dir->path()), before);
  }
  if (::geteuid() != 0) fs::permissions(dir->path(), fs::perms::owner_all);
}

// ---------------------------------------------------------------------------

TEST(TwoProcesses, SecondToolRefusesWithoutTouchingAFile) {
  WorkDir dir;
  CliProcess first(dir.path(), {"--seed", "5", "--normal", "700000000", "--fast"});
  ASSERT_TRUE(WaitForLock(first, dir.path())) << "the first tool never took the directory lock";
  first.Signal(SIGSTOP);  // keeps the lock while the second one tries
  const auto before = Snapshot(dir.path());

  const std::vector<std::vector<std::string>> second = {
      {},
      {"--normal", "5", "--fast"},
      {"--hyena", "2", "--sims", "1"},
      {"--no-save"},
      {"--normal", "0"},  // a bad option is not even looked at
  };
  OpenWatch watch(dir.path());
  for (const auto& args : second) {
    watch.Opened();
    const CliResult r = RunCli(dir.path(), args);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("使用中"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
    for (const auto& name : watch.Opened()) EXPECT_EQ(name, ".") << "the refused tool opened " << name;
    EXPECT_EQ(Snapshot(dir.path()), before) << "the refused tool changed the directory";
  }

  // The first one goes on and, on Ctrl+C, stops and saves what it played.
  // It was stopped just after the lock: the press waits until it is playing.
  first.Signal(SIGCONT);
  WaitForCpuSeconds(first.pid(), 0.2);
  first.Signal(SIGINT);
  const CliResult r = first.Wait();
  EXPECT_EQ(r.status, 5) << r.err;  // stopped by Ctrl+C, saved
  const Record saved = ParseState(*ReadFile(dir / "varnokcfg.txt"));
  EXPECT_GT(saved[cfgGames], 0);
  EXPECT_LT(saved[cfgGames], 700000000);
}

// Moves a's state file to `real` and makes both directories' state files
// links to it.
void LinkStateFiles(const WorkDir& a, const WorkDir& b, const fs::path& real) {
  fs::rename(a / "varnokcfg.txt", real);
  for (const WorkDir* d : {&a, &b}) {
    fs::remove(*d / "varnokcfg.txt");
    fs::create_symlink(real, *d / "varnokcfg.txt");
  }
}

// Two working directories whose state files link the same real file: the
// second tool says which file is in use and ends, touching nothing, instead
// of playing on it at the same time and losing one run's games.
TEST(TwoProcesses, SecondDirectoryLinkingTheSameStateFileRefuses) {
  WorkDir a, b;
  varnok::testsupport::TempDir shared{"varnok-rel-shared"};
  LinkStateFiles(a, b, shared.path() / "real.txt");
  CliProcess first(a.path(), {"--seed", "5", "--normal", "700000000", "--fast"});
  ASSERT_TRUE(WaitForLock(first, a.path()));
  ASSERT_TRUE(WaitForLock(first, shared.path() / "real.txt")) << "the linked file was not locked";
  first.Signal(SIGSTOP);
  const auto beforeB = Snapshot(b.path());
  const auto beforeShared = Snapshot(shared.path());
  CliProcess second(b.path(), {"--seed", "6", "--normal", "1000", "--fast"});
  const CliResult r = second.WaitAtMost(std::chrono::seconds(10));
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.err.find((shared.path() / "real.txt").string() + "（varnokcfg.txt のリンク先）は別の VarnokSIM が使用中です"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(r.out.empty());
  EXPECT_EQ(Snapshot(b.path()), beforeB);
  EXPECT_EQ(Snapshot(shared.path()), beforeShared);
  first.Signal(SIGCONT);
  first.Signal(SIGINT);
  EXPECT_EQ(first.Wait().status, 5);
  EXPECT_GT(ParseState(ReadFile(shared.path() / "real.txt").value_or(""))[cfgGames], 0);
}

// Runs that save nothing share the directory: several at once, while a
// writer still waits for all of them and they for a writer.
TEST(TwoProcesses, ReadOnlyRunsShareTheLockAndExcludeAWriter) {
  WorkDir dir;
  varnok::testsupport::TempDir out{"varnok-rel-sweep"};
  CliProcess reader(dir.path(), {"--seed", "5", "--normal", "700000000", "--fast", "--no-save"});
  ASSERT_TRUE(WaitForLock(reader, dir.path()));
  reader.Signal(SIGSTOP);
  const auto before = Snapshot(dir.path());
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
  };
  const std::string d = dir.path().string();
  for (const Case& c : {Case{"another --no-save", {"--dir", d, "--seed", "1", "--normal", "1000", "--no-save"}, 0},
                        Case{"sharded", {"--dir", d, "--seed", "1", "--normal", "20000", "--fast", "--threads", "2"}, 0},
                        Case{"sweep", {"sweep", "--dir", d, "--seed", "1", "--settings", "1", "--starts", "0", "--sims", "8",
                                       "--no-chart", "--out", (out.path() / "s").string()}, 0},
                        Case{"a run that saves", {"--dir", d, "--seed", "1", "--normal", "1000"}, 3}}) {
    SCOPED_TRACE(c.name);
    Process p(Tool(c.args));
    const CliResult r = p.WaitAtMost(std::chrono::seconds(30));
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(Snapshot(dir.path()), before);
  }
  reader.Signal(SIGCONT);
}

TEST(TwoProcesses, LockOfAKilledToolDoesNotBlockTheNextStart) {
  WorkDir dir;
  const std::string oldState = *ReadFile(dir / "varnokcfg.txt");
  {
    CliProcess first(dir.path(), {"--seed", "5", "--normal", "700000000", "--fast"});
    ASSERT_TRUE(WaitForLock(first, dir.path()));
    first.Signal(SIGKILL);
    EXPECT_EQ(first.Wait().status, 128 + SIGKILL);
  }
  EXPECT_EQ(ReadFile(dir / "varnokcfg.txt"), oldState);
  const CliResult r = RunCli(dir.path(), {"--seed", "6", "--normal", "1000", "--fast"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ParseState(*ReadFile(dir / "varnokcfg.txt"))[cfgGames], 1000);
}

#ifdef VARNOK_WINDOW
// The window takes the same directory lock: while it is open the tool
// refuses, and once it was killed the tool starts as usual.
TEST(TwoProcesses, ToolRefusesWhileTheWindowIsOpenAndStartsAfterItWasKilled) {
  WorkDir dir;
  WorkDir runtime;  // the window's one-copy lock goes here, away from any other window
  Process window(WindowIn(dir.path(), runtime.path()));
  if (!WaitForLock(window, dir.path())) {
    const CliResult r = window.Wait();
    FAIL() << "the window never took the directory lock (status " << r.status << ")\n" << r.err;
  }
  const auto before = Snapshot(dir.path());
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--normal", "5", "--fast"}, {"--hyena", "1"}}) {
    const CliResult r = RunCli(dir.path(), args);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(Snapshot(dir.path()), before);
  }
  window.Signal(SIGKILL);
  window.Wait();
  EXPECT_EQ(Snapshot(dir.path()), before) << "a killed window saves nothing";
  const CliResult r = RunCli(dir.path(), {"--seed", "6", "--normal", "1000", "--fast"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ParseState(*ReadFile(dir / "varnokcfg.txt"))[cfgGames], 1000);
}

// The other order: with the tool holding the directory, a window started
// there refuses (it shows its stop message) and opens none of the files.
TEST(TwoProcesses, WindowRefusesWhileTheToolHoldsTheDirectory) {
  WorkDir dir;
  WorkDir runtime;
  CliProcess first(dir.path(), {"--seed", "5", "--normal", "700000000", "--fast"});
  ASSERT_TRUE(WaitForLock(first, dir.path()));
  first.Signal(SIGSTOP);
  const auto before = Snapshot(dir.path());
  OpenWatch watch(dir.path());
  Process window(WindowIn(dir.path(), runtime.path()));
  ASSERT_TRUE(watch.WaitForDirectoryOpen(window)) << "the window never tried the directory lock";
  // Time for anything it should not do after the refused lock.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(HoldsFlock(window.pid(), dir.path()));
  for (const auto& name : watch.Opened()) EXPECT_EQ(name, ".") << "the refused window opened " << name;
  if (!window.Exited()) window.Signal(SIGKILL);  // its stop message waits for a click
  const int status = window.Wait().status;
  EXPECT_TRUE(status == 3 || status == 128 + SIGKILL) << status;
  EXPECT_EQ(Snapshot(dir.path()), before);
  first.Signal(SIGCONT);
}

// The window takes the linked file's lock as the tool does: with a tool
// playing on a state file that another directory links, a window started
// there refuses and keeps nothing of that directory.
TEST(TwoProcesses, WindowRefusesWhenTheLinkedStateFileIsInUse) {
  WorkDir a, b, runtime;
  varnok::testsupport::TempDir shared{"varnok-rel-shared"};
  LinkStateFiles(a, b, shared.path() / "real.txt");
  CliProcess first(a.path(), {"--seed", "5", "--normal", "700000000", "--fast"});
  ASSERT_TRUE(WaitForLock(first, a.path()));
  ASSERT_TRUE(WaitForLock(first, shared.path() / "real.txt")) << "the linked file was not locked";
  first.Signal(SIGSTOP);
  const auto beforeB = Snapshot(b.path());
  const auto beforeShared = Snapshot(shared.path());
  Process window(WindowIn(b.path(), runtime.path()));
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_FALSE(HoldsFlock(window.pid(), b.path())) << "the window kept the directory";
  EXPECT_FALSE(HoldsFlock(window.pid(), shared.path() / "real.txt"));
  if (!window.Exited()) window.Signal(SIGKILL);  // its stop message waits for a click
  const int status = window.Wait().status;
  EXPECT_TRUE(status == 3 || status == 128 + SIGKILL) << status;
  EXPECT_EQ(Snapshot(b.path()), beforeB);
  EXPECT_EQ(Snapshot(shared.path()), beforeShared);
  first.Signal(SIGCONT);
}
#endif

// ---------------------------------------------------------------------------

// Counters that start just below 2^31 go on counting past it, and the file
// carries the large values (and whatever the reserved slots hold) unchanged.
TEST(LargeCounters, RunCountsPast2To31AndTheFileRoundTrips) {
  constexpr std::int64_t k2To31 = std::int64_t{1} << 31;
  WorkDir dir;
  Record r = ParseState(*ReadFile(dir / "varnokcfg.txt"));
  r[cfgCoinsIn] = k2To31 - 3;
  r[cfgCoinsOut] = k2To31 - 1;
  r[cfgCoinDiff] = -k2To31 + 2;
  r[cfgGames] = k2To31 - 500;
  for (int s : {cfgBigCount, cfgRegCount, cfgTawaraCount, cfgMatsuCount, cfgCherryCount, cfgFullMissCount,
                cfgReplayCount, cfgSpecialCount, cfgBigWon, cfgRegWon}) {
    r[s] = k2To31 - 1;
  }
  for (int s = cfgModeMove; s < cfgModeMove + 9; ++s) r[s] = k2To31 - 1;
  for (int s = cfgRtHistM1; s <= cfgScRelease; ++s) r[s] = k2To31 - 1;
  r[cfgNormalGames] = 50000;
  r[cfgNormalFast] = 1;
  const std::array<std::int64_t, 5> reserved = {INT64_MAX, INT64_MIN, k2To31, -k2To31 - 1, std::int64_t{1} << 32};
  for (int i = 0; i < 5; ++i) r[123 + i] = reserved[i];
  WriteFile(dir / "varnokcfg.txt", FormatState(r));

  // The dialog's total check still holds the options back at these counts.
  const CliResult refused = RunCli(dir.path(), {"--normal", "10"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("通常モードの総GAME数を7億Gまでにしてください。"), std::string::npos) << refused.err;
  EXPECT_EQ(ReadFile(dir / "varnokcfg.txt"), FormatState(r));

  Record prev = r;
  for (int pass = 1; pass <= 2; ++pass) {
    SCOPED_TRACE("pass " + std::to_string(pass));
    const CliResult run = RunCli(dir.path(), {"--seed", std::to_string(pass)});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string text = *ReadFile(dir / "varnokcfg.txt");
    const Record now = ParseState(text);
    EXPECT_EQ(FormatState(now), text) << "the file is not in the writer's form";
    EXPECT_EQ(now[cfgGames], r[cfgGames] + 50000 * pass);
    EXPECT_GT(now[cfgCoinsIn], prev[cfgCoinsIn]);
    EXPECT_GT(now[cfgCoinsOut], prev[cfgCoinsOut]);
    EXPECT_EQ(now[cfgCoinDiff] - prev[cfgCoinDiff],
              (now[cfgCoinsOut] - prev[cfgCoinsOut]) - (now[cfgCoinsIn] - prev[cfgCoinsIn]));
    for (int s = kStatisticsFirst; s <= 91; ++s) {
      if (s == cfgCoinDiff || s == cfgMode || s == cfgRt || s == cfgRtSelected || s == cfgRtChosen || s == cfgNextMode3) continue;
      EXPECT_GE(now[s], prev[s]) << "slot " << s << " went down (wrapped?)";
    }
    EXPECT_GT(now[cfgReplayCount], k2To31 - 1);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(now[123 + i], reserved[i]);
    EXPECT_NE(text.find(std::to_string(now[cfgGames]) + "\r\n"), std::string::npos);
    prev = now;
  }
}

// ---------------------------------------------------------------------------

// Files that are not what they seem, run through the tool with a time limit:
// nothing hangs, nothing is replaced that must stay, and nothing is lost.
struct OddPath {
  const char* name;
  // Puts the odd file in place: `dir` is the working directory, `aside`
  // another directory the links may lead to. False skips the row.
  std::function<bool(const fs::path& dir, const fs::path& aside)> make;
  std::vector<std::string> extraArgs;
  int status;
  const char* says;  // a piece of stderr
  std::function<void(const fs::path& dir, const fs::path& aside, const CliResult&)> check;
};

const std::string& FixtureState() {
  static const std::string s = InitialState();
  return s;
}

std::int64_t SavedGames(const fs::path& state) { return ParseState(ReadFile(state).value_or(""))[cfgGames]; }

void NothingWritten(const fs::path& dir, const fs::path&, const CliResult&) {
  EXPECT_EQ(ReadFile(dir / "varnokcfg.txt"), FixtureState());
  EXPECT_EQ(ReadFile(dir / "varnoklog.txt"), kOldLog);
}

class OddPaths : public ::testing::TestWithParam<OddPath> {};

TEST_P(OddPaths, ToolEndsInTimeAndKeepsWhatItMust) {
  const OddPath& c = GetParam();
  WorkDir dir;
  varnok::testsupport::TempDir aside{"varnok-rel-aside"};
  varnok::testsupport::TempDir keep{"varnok-rel-keep"};
  if (!c.make(dir.path(), aside.path())) GTEST_SKIP() << "needs root to make a device node";
  std::vector<std::string> args = {"--seed", "1", "--normal", "1000", "--fast"};
  args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
  for (auto& a : args) {
    if (a.rfind("ASIDE/", 0) == 0) a = (aside.path() / a.substr(6)).string();
  }
  CliProcess p(dir.path(), args, {"TMPDIR=" + keep.path().string()});
  const auto started = std::chrono::steady_clock::now();
  const CliResult r = p.WaitAtMost(std::chrono::seconds(10));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ASSERT_NE(r.status, -1) << "still running after 10 s; killed";
  EXPECT_LT(seconds, 1.0) << "a refusal must come at once";
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  c.check(dir.path(), aside.path(), r);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OddPaths,
    ::testing::Values(
        OddPath{"FifoAsATable",
                [](const fs::path& d, const fs::path&) {
                  fs::remove(d / "m2s1-3.txt");
                  return ::mkfifo((d / "m2s1-3.txt").c_str(), 0644) == 0;
                },
                {}, 1, "m2s1-3.txt: 通常のファイルではありません（FIFO）", NothingWritten},
        OddPath{"StateLinkedToDevZero",
                [](const fs::path& d, const fs::path&) {
                  fs::remove(d / "varnokcfg.txt");
                  fs::create_symlink("/dev/zero", d / "varnokcfg.txt");
                  return true;
                },
                {}, 1, "varnokcfg.txt: 通常のファイルではありません（キャラクタデバイス）",
                [](const fs::path& d, const fs::path&, const CliResult&) {
                  EXPECT_EQ(fs::read_symlink(d / "varnokcfg.txt"), "/dev/zero");
                  EXPECT_EQ(ReadFile(d / "varnoklog.txt"), kOldLog);
                }},
        OddPath{"DeviceNodeBehindTheLog",
                [](const fs::path& d, const fs::path& aside) {
                  // The null device's numbers in a node of our own.
                  if (::mknod((aside / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) return false;
                  fs::remove(d / "varnoklog.txt");
                  fs::create_symlink(aside / "null", d / "varnoklog.txt");
                  return true;
                },
                {}, 0, "",
                [](const fs::path& d, const fs::path& aside, const CliResult&) {
                  EXPECT_TRUE(fs::is_character_file(aside / "null")) << "the device was replaced";
                  EXPECT_TRUE(fs::is_symlink(d / "varnoklog.txt"));
                  EXPECT_EQ(SavedGames(d / "varnokcfg.txt"), 1000);
                  EXPECT_EQ(std::distance(fs::directory_iterator(aside), fs::directory_iterator()), 1);
                }},
        OddPath{"DanglingLogLink",
                [](const fs::path& d, const fs::path& aside) {
                  fs::remove(d / "varnoklog.txt");
                  fs::create_directory(aside / "logs");
                  fs::create_symlink(aside / "logs" / "machine-a.txt", d / "varnoklog.txt");
                  return true;
                },
                {}, 0, "",
                [](const fs::path& d, const fs::path& aside, const CliResult&) {
                  EXPECT_TRUE(fs::is_symlink(d / "varnoklog.txt")) << "the link was replaced by a file";
                  EXPECT_GT(ReadFile(aside / "logs" / "machine-a.txt").value_or("").size(), 2u);
                }},
        OddPath{"StateAtMode444",
                [](const fs::path& d, const fs::path&) {
                  fs::permissions(d / "varnokcfg.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
                  return true;
                },
                {}, 4, "varnokcfg.txt を保存できません（書き込みが許可されていないファイルです",
                [](const fs::path& d, const fs::path&, const CliResult& r) {
                  NothingWritten(d, {}, r);
                  EXPECT_EQ(fs::status(d / "varnokcfg.txt").permissions() & fs::perms::all,
                            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
                  const auto kept = KeptState(r.err);
                  ASSERT_TRUE(kept) << r.err;
                  EXPECT_EQ(ParseState(*kept)[cfgGames], 1000);
                }},
        OddPath{"LinkToAReadOnlyState",
                [](const fs::path& d, const fs::path& aside) {
                  fs::rename(d / "varnokcfg.txt", aside / "real.txt");
                  fs::permissions(aside / "real.txt", fs::perms::owner_read);
                  fs::create_symlink(aside / "real.txt", d / "varnokcfg.txt");
                  return true;
                },
                {}, 4, "書き込みが許可されていないファイルです",
                [](const fs::path& d, const fs::path& aside, const CliResult& r) {
                  EXPECT_EQ(ReadFile(aside / "real.txt"), FixtureState());
                  EXPECT_TRUE(fs::is_symlink(d / "varnokcfg.txt"));
                  EXPECT_EQ(ReadFile(d / "varnoklog.txt"), kOldLog);
                  EXPECT_TRUE(KeptState(r.err)) << r.err;
                }},
        OddPath{"LogFifoNobodyReads",
                [](const fs::path& d, const fs::path&) {
                  fs::remove(d / "varnoklog.txt");
                  return ::mkfifo((d / "varnoklog.txt").c_str(), 0644) == 0;
                },
                {}, 4, "varnoklog.txt を保存できません",
                [](const fs::path& d, const fs::path&, const CliResult&) {
                  EXPECT_TRUE(fs::is_fifo(d / "varnoklog.txt"));
                  EXPECT_EQ(SavedGames(d / "varnokcfg.txt"), 1000);
                }},
        OddPath{"TemporariesBesideALinkedState",
                [](const fs::path& d, const fs::path& aside) {
                  fs::rename(d / "varnokcfg.txt", aside / "real.txt");
                  fs::create_symlink(aside / "real.txt", d / "varnokcfg.txt");
                  WriteFile(aside / "real.txt.tmpQw3rT9", "0\r\n");  // left by a save that was killed
                  return true;
                },
                {}, 0, "",
                [](const fs::path& d, const fs::path& aside, const CliResult&) {
                  EXPECT_FALSE(fs::exists(aside / "real.txt.tmpQw3rT9"));
                  EXPECT_EQ(SavedGames(aside / "real.txt"), 1000);
                  EXPECT_TRUE(fs::is_symlink(d / "varnokcfg.txt"));
                  EXPECT_EQ(std::distance(fs::directory_iterator(aside), fs::directory_iterator()), 1);
                }},
        OddPath{"LinkSharedWithABusyDirectory",
                [](const fs::path& d, const fs::path& aside) {
                  fs::rename(d / "varnokcfg.txt", aside / "real.txt");
                  fs::create_symlink(aside / "real.txt", d / "varnokcfg.txt");
                  // Held as a VarnokSIM in another directory linking it holds it.
                  static varnok::DirectoryLock other;
                  return other.AcquireFile((aside / "real.txt").string()) == varnok::DirectoryLock::Result::Acquired;
                },
                {}, 3, "real.txt（varnokcfg.txt のリンク先）は別の VarnokSIM が使用中です",
                [](const fs::path& d, const fs::path& aside, const CliResult&) {
                  EXPECT_EQ(ReadFile(aside / "real.txt"), FixtureState());
                  EXPECT_EQ(ReadFile(d / "varnoklog.txt"), kOldLog);
                }},
        OddPath{"JsonThroughALinkToStdout",
                [](const fs::path&, const fs::path& aside) {
                  fs::create_symlink("/dev/stdout", aside / "out.json");
                  return true;
                },
                {"--json", "ASIDE/out.json"}, 0, "",
                [](const fs::path&, const fs::path& aside, const CliResult& r) {
                  EXPECT_TRUE(fs::is_symlink(aside / "out.json"));
                  EXPECT_NE(r.out.find("\"program\": \"varnoksim-cli\""), std::string::npos) << r.out;
                }}),
    [](const auto& info) { return std::string(info.param.name); });

// A second Ctrl+C that comes while the files are written does not cut the
// save: the log is finished, so a new state never stands beside an old log,
// and the message says what was saved. A FIFO as the log file holds the
// tool in the middle of the save until the test reads it.
TEST(SecondInterrupt, DuringTheSaveTheLogIsFinishedAndSaidSo) {
  WorkDir dir;
  fs::remove(dir / "varnoklog.txt");
  ASSERT_EQ(::mkfifo((dir / "varnoklog.txt").c_str(), 0644), 0);
  const int fifo = ::open((dir / "varnoklog.txt").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fifo, 0);
  CliProcess p(dir.path(), {"--seed", "3", "--normal", "300000"});  // a log far larger than the pipe holds
  bool stateSaved = false;
  for (int i = 0; i < 2000 && !stateSaved && !p.Exited(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stateSaved = ReadFile(dir / "varnokcfg.txt") != FixtureState();
  }
  ASSERT_TRUE(stateSaved) << "the state was never saved";
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  p.Signal(SIGINT);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  p.Signal(SIGINT);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(p.Exited()) << "the second Ctrl+C cut the save of the log";
  std::string log;
  char buf[65536];
  for (int idle = 0; idle < 2000;) {
    const ssize_t n = ::read(fifo, buf, sizeof buf);
    if (n > 0) {
      log.append(buf, static_cast<std::size_t>(n));
      idle = 0;
    } else if (n == 0 && p.Exited()) {
      break;
    } else {
      ++idle;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  ::close(fifo);
  const CliResult r = p.WaitAtMost(std::chrono::seconds(10));
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_EQ(r.err.find("保存していません"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("varnokcfg.txt と varnoklog.txt を保存してから終了しました"), std::string::npos) << r.err;
  EXPECT_GT(log.size(), 65536u);  // more than the pipe holds: the tool waited in the save
  EXPECT_EQ(log.substr(log.size() - 4), "\r\n\r\n") << "the log was cut";
  EXPECT_EQ(ParseState(*ReadFile(dir / "varnokcfg.txt"))[cfgGames], 300000);
}

// A report that could not be written is no success: with stdout on a full
// device, each command ends with status 4 and says so; the run's state is
// saved all the same.
TEST(StdoutFailure, FullDeviceEndsWithStatus4) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool saves;
  };
  WorkDir dir;
  varnok::testsupport::TempDir out{"varnok-rel-sweep"};
  for (const Case& c :
       {Case{"normal run", {"--dir", dir.path().string(), "--seed", "1", "--normal", "20000", "--fast"}, true},
        Case{"sharded run", {"--dir", dir.path().string(), "--seed", "1", "--normal", "20000", "--fast", "--threads", "2"}, false},
        Case{"help", {"--help"}, false},
        Case{"sweep", {"sweep", "--dir", dir.path().string(), "--seed", "1", "--settings", "1", "--starts", "0", "--sims", "8",
                       "--no-chart", "--out", (out.path() / "s").string()}, false}}) {
    SCOPED_TRACE(c.name);
    dir.Reset();
    Launch toFull = Tool(c.args);
    toFull.out = Stream::File("/dev/full");
    Process p(toFull);
    const CliResult r = p.WaitAtMost(std::chrono::seconds(60));
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_NE(r.err.find("標準出力に書けませんでした"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(SystemErrorText(ENOSPC)), std::string::npos) << r.err;
    if (c.saves) {
      EXPECT_EQ(SavedGames(dir / "varnokcfg.txt"), 20000);
    } else {
      EXPECT_EQ(ReadFile(dir / "varnokcfg.txt"), FixtureState());
    }
  }
}

}  // namespace
