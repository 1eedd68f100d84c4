// The open-and-close sequence of a working directory, as the window, the tool
// and the sweep use it: what Open leaves in the machine, who may hold the
// directory, and which file a failed close kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "machine/engine.h"
#include "runs/workdir.h"
#include "state/statefile.h"
#include "state/tables.h"
#include "state/logfile.h"
#include "support/files.h"
#include "support/workdir.h"

using namespace varnok;
using namespace varnok::testsupport;
namespace fs = std::filesystem;

namespace {

// Opens, releases and closes a WorkDir on a fresh directory that holds the shipped tables and a
// known state file. The tests then check the engine, the directory listing and the files written.
// Open fills the engine and takes hold of the directory; Close writes the state first and the log
// after it, so a failure at either step leaves a different set of files.
class WorkDirs : public ::testing::Test {
 protected:
  void SetUp() override {
    cfg_ = InitialisedRecord();
    // Values chosen to tell a loaded record from a freshly initialised one.
    cfg_[cfgSetting] = 4;
    cfg_[cfgGames] = 1234;
    work_.emplace(Layout{ShippedData(), FormatState(cfg_)}, "varnok-workdir");
    dir_ = work_->path();
    ASSERT_EQ(ReadFile(dir_ / kStateFileName), FormatState(cfg_));
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before lists are compared.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::optional<FixtureDir> work_;  // the shipped tables and the record above
  fs::path dir_;
  std::string dir() const { return dir_.string(); }
  Record cfg_{};
};

TEST_F(WorkDirs, OpenSeedsLoadsAndSetsTheOdds) {
  // One a cut-short save left behind, and two names that only look alike.
  ASSERT_TRUE(WriteFile(dir_ / "varnokcfg.txt.tmpAb3xY9", "half"));
  ASSERT_TRUE(WriteFile(dir_ / "varnoklog.txt.tmpQQ", "mine"));
  ASSERT_TRUE(WriteFile(dir_ / "notes.txt.tmpAb3xY9", "mine"));
  Engine e;
  WorkDir wd(e);
  wd.Open(dir(), 4711);

  // Builds by hand the engine that Open should produce: seed, record, tables, then the odds, which
  // need the setting from the record.
  Engine expected;
  expected.sgenrand(4711);
  expected.lngCfg = cfg_;
  expected.tables = LoadReleaseTables(dir());
  expected.ApplySettingOdds();
  EXPECT_EQ(e.lngCfg, expected.lngCfg);
  EXPECT_EQ(e.tables.lngTblM1S13, expected.tables.lngTblM1S13);
  EXPECT_EQ(e.tables.lngTblM3S16, expected.tables.lngTblM3S16);
  EXPECT_EQ(e.lngBigWeight, expected.lngBigWeight);
  EXPECT_EQ(e.lngRegWeight, expected.lngRegWeight);
  EXPECT_EQ(e.lngFullMissWeight, expected.lngFullMissWeight);
  // Equal draws show that the seed was used and that Open left the generator at the same point as
  // the hand-built engine.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(e.draws.DrawInt(1u << 30), expected.draws.DrawInt(1u << 30));

  const std::vector<std::string> left = Entries();
  EXPECT_EQ(std::count(left.begin(), left.end(), "varnokcfg.txt.tmpAb3xY9"), 0);
  EXPECT_EQ(std::count(left.begin(), left.end(), "varnoklog.txt.tmpQQ"), 1);
  EXPECT_EQ(std::count(left.begin(), left.end(), "notes.txt.tmpAb3xY9"), 1);
}

TEST_F(WorkDirs, OneHolderAtATime) {
  Engine a, b;
  WorkDir first(a), second(b);
  first.Open(dir(), 1);
  // The first holder is still open, so even a second WorkDir in the same process is turned away
  // until Release.
  EXPECT_THROW(second.Open(dir(), 1), DirectoryBusy);
  first.Release();
  EXPECT_NO_THROW(second.Open(dir(), 1));
}

TEST_F(WorkDirs, AFailedOpenHoldsNothingAndWritesNothing) {
  Engine e;
  WorkDir wd(e);
  EXPECT_THROW(wd.Open((dir_ / "missing").string(), 1), DirectoryError);

  fs::remove(dir_ / kTableFileNames[4]);
  const auto before = Entries();
  try {
    wd.Open(dir(), 1);
    FAIL() << "opened without a table file";
  } catch (const DataFileError& ex) {
    EXPECT_EQ(ex.file(), kTableFileNames[4]);
  }
  // The failed open must leave no new entry behind, such as a lock or temporary file.
  EXPECT_EQ(Entries(), before);
  Engine other;
  WorkDir again(other);
  fs::copy_file(fs::path(VARNOK_DATA_DIR) / kTableFileNames[4], dir_ / kTableFileNames[4]);
  // The WorkDir that failed is still alive here, so this open succeeds only if it let go of the
  // directory.
  EXPECT_NO_THROW(again.Open(dir(), 1));
}

TEST_F(WorkDirs, CloseSavesTheStateThenTheLog) {
  Engine e;
  WorkDir wd(e);
  wd.Open(dir(), 1);
  e.lngCfg[cfgGames] = 99;
  wd.Close("ログ");
  EXPECT_EQ(LoadState((dir_ / kStateFileName).string()), e.lngCfg);
  // Close adds the line end to the text and stores it in code page 932.
  EXPECT_EQ(ReadFile(dir_ / kLogFileName), Utf8ToCp932("ログ\r\n"));
}

TEST_F(WorkDirs, AFailedCloseSaysWhichFileWasKept) {
  {
    // The log cannot replace a directory of its name: the state is saved.
    Engine e;
    WorkDir wd(e);
    wd.Open(dir(), 1);
    fs::create_directory(dir_ / kLogFileName);
    e.lngCfg[cfgGames] = 99;
    EXPECT_THROW(wd.Close("x"), LogSaveError);
    // The state was written before the log failed, so the 99 games are already on disk.
    EXPECT_EQ(LoadState((dir_ / kStateFileName).string())[cfgGames], 99);
    fs::remove(dir_ / kLogFileName);
  }
  {
    // Nor can the state: then nothing is saved, the log neither.
    Engine e;
    WorkDir wd(e);
    wd.Open(dir(), 1);
    fs::remove(dir_ / kStateFileName);
    fs::create_directory(dir_ / kStateFileName);
    // LogSaveError has its own handler because it would mean that the state had been saved; here
    // only a plain SaveError is right.
    try {
      wd.Close("x");
      FAIL() << "closed over a directory";
    } catch (const LogSaveError&) {
      FAIL() << "the state was not saved";
    } catch (const SaveError&) {
    }
    EXPECT_FALSE(fs::exists(dir_ / kLogFileName));
  }
}

}  // namespace
