// The window program as shipped, in processes of its own: a working
// directory it cannot write to is said at the start; a second copy raises
// the running window and ends; the window opens where and as large as it
// was when it last closed. Offscreen, and under a real X server by
// test_window_program_xvfb.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/workdir.h"

namespace {

namespace fs = std::filesystem;
using namespace varnok::testsupport;

constexpr std::chrono::seconds kLimit{30};

// A working directory with the small tables, and the program's private
// runtime (its single-copy lock and socket) and settings directories.
struct WindowHome {
  FixtureDir work{Layout{FixtureSet("window")}, "varnok-window-program"};
  TempDir runtime{"varnok-window-runtime"};
  TempDir config{"varnok-window-config"};

  Launch Copy(std::vector<std::string> args) const {
    Launch l = Program(VARNOK_WINDOW_COPY, std::move(args));
    Place(l);
    return l;
  }
  Launch Window() const {
    Launch l = Program(VARNOK_WINDOW, {});
    Place(l);
    return l;
  }

 private:
  void Place(Launch& l) const {
    ::chmod(runtime.path().c_str(), 0700);
    l.cwd = work.path();
    l.env = {{"XDG_RUNTIME_DIR", runtime.path().string()}, {"XDG_CONFIG_HOME", config.path().string()}};
    if (!std::getenv("QT_QPA_PLATFORM")) l.env.emplace_back("QT_QPA_PLATFORM", "offscreen");
  }
};

// Said at once, naming the directory and where the log can still go; a
// directory it can write to starts without a word. As root the program gives
// up the right to ignore the directory's mode, as a user's program has none.
TEST(WindowProgram, AnUnwritableWorkingDirectoryIsSaidAtTheStart) {
  for (const bool writable : {true, false}) {
    SCOPED_TRACE(writable ? "writable" : "read-only");
    WindowHome home;
    if (!writable) fs::permissions(home.work.path(), fs::perms::owner_read | fs::perms::owner_exec);
    Launch l = home.Copy({"boxes"});
    l.withoutFileOverride = true;
    const Result r = RunProgram(l, kLimit);
    fs::permissions(home.work.path(), fs::perms::owner_all);
    ASSERT_EQ(r.status, 0) << r.err;
    if (writable) {
      EXPECT_EQ(r.out, "box: none\n");
    } else {
      EXPECT_EQ(r.out.rfind("box: VarnokSIM - 作業ディレクトリ|作業ディレクトリ " + home.work.path().string() +
                                " には書き込めません。",
                            0),
                0u)
          << r.out;
      EXPECT_NE(r.out.find("「ログを名前を付けて保存」"), std::string::npos) << r.out;
    }
  }
}

// The second copy knocks on the first one's socket, which shows its
// minimised window again; the second ends at once, successfully, touching
// none of the directory's files.
TEST(WindowProgram, ASecondCopyRaisesTheRunningWindow) {
  WindowHome home;
  const auto before = home.work.Contents();
  Process first(home.Copy({"raise"}));
  ASSERT_TRUE(first.WaitForOutput([](const std::string& out, const std::string&) {
    return out.find("ready\n") != std::string::npos;
  }, kLimit));
  const Result second = RunProgram(home.Window(), kLimit);
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_TRUE(first.WaitForOutput([](const std::string& out, const std::string&) {
    return out.find("raised\n") != std::string::npos;
  }, kLimit));
  const Result r = first.WaitAtMost(kLimit);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(home.work.Contents(), before);
}

// Placed and sized by one start, found so by the next: kept in the settings
// directory, not in the working directory.
TEST(WindowProgram, TheWindowOpensWhereItLastClosed) {
  WindowHome home;
  Result r = RunProgram(home.Copy({"geometry", "40", "30", "700", "560"}), kLimit);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.out.rfind("geometry ", 0), 0u) << r.out;
  EXPECT_NE(r.out, "geometry 40 30 700 560\n");
  EXPECT_TRUE(fs::exists(home.config.path() / "VarnokSIM" / "VarnokSIM.conf"));
  r = RunProgram(home.Copy({"geometry"}), kLimit);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "geometry 40 30 700 560\n");
}

}  // namespace
