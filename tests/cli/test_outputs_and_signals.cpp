// The files a command writes besides its working directory's: refused
// before anything is played when they would replace the run's own files,
// each other or the journal, or could not be written; written whole when
// stdout's reader went away; standard output for "-".
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/process.h"
#include "support/workdir.h"

namespace fs = std::filesystem;
using namespace varnok::testsupport;

namespace {

constexpr const char* kOldLog = "a log from the last close\r\n";

struct Work : FixtureDir {
  Work() : FixtureDir({FixtureSet("distinct"), std::nullopt, kOldLog}, "varnok-outputs") {
    fs::create_symlink("m1s1-3.txt", path() / "table.lnk");
    fs::create_symlink("varnoklog.txt", path() / "log.lnk");
    WriteFile(path() / "kept.json", "{}\n");
    fs::create_hard_link(path() / "kept.json", path() / "kept-too.csv");
  }
};

// Relative paths are the working directory's: the tool runs in it.
Result RunIn(const Work& w, std::vector<std::string> args) {
  Launch l = ToolIn(w.path(), std::move(args));
  l.cwd = w.path();
  return RunProgram(l);
}

struct Refusal {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* says;
};

class OutputRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(OutputRefusal, NothingIsPlayedNorChanged) {
  const Refusal& c = GetParam();
  Work w;
  const auto before = w.Contents();
  const Result r = RunIn(w, c.args);
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(w.Contents(), before);
}

const std::vector<std::string> kRun = Words("--seed 5 --normal 2000");
const std::vector<std::string> kCopies = Words("--seed 5 --normal 4000 --fast --copies 2");

INSTANTIATE_TEST_SUITE_P(
    Paths, OutputRefusal,
    ::testing::Values(
        Refusal{"JsonOnState", kRun + std::vector<std::string>{"--json", "varnokcfg.txt"}, 2, "varnokcfg.txt です"},
        Refusal{"CsvOnTableLink", kRun + std::vector<std::string>{"--csv", "table.lnk"}, 2, "m1s1-3.txt です"},
        Refusal{"JsonOnLogLink", kCopies + std::vector<std::string>{"--json", "log.lnk"}, 2, "varnoklog.txt です"},
        Refusal{"JsonAndCsvOneName", kRun + std::vector<std::string>{"--json", "a.json", "--csv", "a.json"}, 2,
                "--json の出力と同じ"},
        Refusal{"JsonAndCsvHardLinked", kRun + std::vector<std::string>{"--json", "kept.json", "--csv", "kept-too.csv"},
                2, "--json の出力と同じ"},
        Refusal{"JsonOnJournal", kCopies + std::vector<std::string>{"--journal", "j.txt", "--json", "j.txt"}, 2,
                "--journal のファイル"},
        Refusal{"CsvOnJournalThroughLink",
                kCopies + std::vector<std::string>{"--journal", "kept.json", "--csv", "kept-too.csv"}, 2,
                "--journal のファイル"},
        Refusal{"JournalOnLog", kCopies + std::vector<std::string>{"--journal", "varnoklog.txt"}, 2,
                "varnoklog.txt です"},
        Refusal{"SweepCsvOnJournal",
                std::vector<std::string>{"sweep"} + Words("--starts 0 --sims 4 --no-chart") +
                    std::vector<std::string>{"--journal", "s.csv", "--out", "s"},
                2, "--journal のファイル"},
        Refusal{"BothOnStdout", kRun + Words("--json - --csv -"), 2, "標準出力"},
        Refusal{"JsonInMissingDir", kRun + std::vector<std::string>{"--json", "missing/a.json"}, 4, "missing"},
        Refusal{"CsvUnderAFile", kCopies + std::vector<std::string>{"--csv", "kept.json/a.csv"}, 4, "kept.json"},
        Refusal{"SweepOutInMissingDir",
                std::vector<std::string>{"sweep"} + Words("--starts 0 --sims 4 --no-chart") +
                    std::vector<std::string>{"--out", "missing/s"},
                4, "missing"},
        // Before the table is built: a refusal takes no time.
        Refusal{"CalibrationOutInMissingDir",
                std::vector<std::string>{"guess"} + Words("--calibrate 5 --games 100 --no-chart") +
                    std::vector<std::string>{"--out", "missing/cal"},
                4, "missing"}),
    [](const auto& info) { return std::string(info.param.name); });

// "-" is standard output, as the convention is; the report moves to stderr.
TEST(OutputOnStdout, JsonDashTakesStdoutAndTheReportGoesToStderr) {
  Work plain, dashed;
  const Result report = RunIn(plain, kRun + Words("--no-save"));
  ASSERT_EQ(report.status, 0) << report.err;
  ASSERT_FALSE(report.out.empty());
  const Result r = RunIn(dashed, kRun + Words("--no-save --json -"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("{\n", 0), 0u) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - 2), "}\n");
  EXPECT_NE(r.err.find(report.out), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dashed / "-"));
}

// A reader that went away before the first line (as "| head -0"): the
// calibration's file is written all the same, the failure said, exit 4.
TEST(StdoutGone, CalibrationWritesItsFileAndSaysStdoutFailed) {
  Work w;
  const fs::path fifo = w / "reader";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  Launch l = ToolIn(w.path(), Words("guess --sample 1000000 --calibrate 10 --games 500,1000 --seed 3 --no-chart") +
                                  std::vector<std::string>{"--out", (w / "cal").string()});
  l.out = Stream::File(fifo);
  Process p(l);
  ::close(reader);
  const Result r = p.Wait();
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_NE(r.err.find("標準出力に書けませんでした"), std::string::npos) << r.err;
  EXPECT_NE(ReadFile(w / "cal.json").find("\"games\""), std::string::npos);
}

}  // namespace

namespace {

// SIGTERM and SIGHUP are the first Ctrl+C: at any moment of any run kind,
// either the run stops, saves and says so (exit 5), or it had finished
// (exit 0), or it had not yet taken the directory and nothing changed (the
// signal's own status); never a new state beside an old log.
struct RunKind {
  const char* name;
  std::vector<std::string> args;
  bool saves;           // writes varnokcfg.txt and varnoklog.txt
  const char* written;  // an output file the run writes when it ends, or ""
  const char* started;  // on stderr once the run holds its directory
  int stopped;          // its status when stopped: 5, or 130 for work that keeps nothing
};

const std::vector<RunKind> kKinds = {
    {"normal", Words("--seed 9 --normal 40000000 --json run.json"), true, "run.json", "種", 5},
    {"hyena", Words("--seed 9 --hyena 0 --sims 4000 --json run.json"), true, "run.json", "種", 5},
    {"sharded", Words("--seed 9 --normal 60000000 --fast --copies 8 --threads 2 --json run.json"), false, "run.json", "種", 5},
    {"sweep", Words("sweep --seed 9 --starts 0,200 --sims 300 --threads 2 --no-chart --out sw"), false, "sw.json", "種", 5},
    {"calibration", Words("guess --sample 1000000 --calibrate 300 --games 3000 --seed 9 --no-chart --out cal"), false,
     "cal.json", "guess:", 130},
};

TEST(StopSignals, AtRandomMomentsEverythingIsSavedAndSaidOrNothingChanged) {
  std::mt19937 pick(20261219);
  for (int trial = 0; trial < 20; ++trial) {
    const RunKind& kind = kKinds[pick() % kKinds.size()];
    const int sig = pick() % 2 ? SIGTERM : SIGHUP;
    const auto delay = std::chrono::milliseconds(pick() % 400);
    SCOPED_TRACE(std::string(kind.name) + (sig == SIGTERM ? " SIGTERM after " : " SIGHUP after ") +
                 std::to_string(delay.count()) + " ms");
    Work w;
    const std::string oldState = w.state(), oldLog = w.log();
    Launch l = ToolIn(w.path(), kind.args);
    l.cwd = w.path();
    Process p(l);
    // Half the trials signal at once, before or while the files load.
    const bool early = pick() % 2 == 0;
    if (!early) {
      p.WaitForOutput([&](const std::string&, const std::string& err) { return err.find(kind.started) != std::string::npos; });
    }
    std::this_thread::sleep_for(delay);
    p.Signal(sig);
    const Result r = p.WaitAtMost(std::chrono::minutes(1));
    if (early) {
      ASSERT_TRUE(r.status == 0 || r.status == kind.stopped || r.status == 128 + sig) << r.status << r.err;
    } else {
      ASSERT_TRUE(r.status == 0 || r.status == kind.stopped) << r.status << r.err;
    }
    const bool stateNew = w.state() != oldState, logNew = w.log() != oldLog;
    EXPECT_EQ(stateNew, logNew) << "a new state beside an old log";
    EXPECT_EQ(w.SaveTemporaries(), std::vector<std::string>{});
    // The exit and the file say the same: stopped, or played to its end.
    if ((r.status == 0 || r.status == 5) && std::string(kind.written) == "run.json") {
      EXPECT_EQ(ReadFile(w / kind.written).find("\"aborted\": true") != std::string::npos, r.status == 5);
    }
    if (r.status == 5 && kind.stopped == 5) {
      EXPECT_NE(r.err.find("中止"), std::string::npos) << r.err;
      if (kind.saves) {
        EXPECT_TRUE(stateNew && logNew);
      }
      if (*kind.written) {
        EXPECT_TRUE(fs::exists(w / kind.written));
      }
    } else if (r.status == 0) {
      if (kind.saves) {
        EXPECT_TRUE(stateNew);
      }
      if (*kind.written) {
        EXPECT_TRUE(fs::exists(w / kind.written));
      }
    } else {
      // Ended before it took the directory, or a part that keeps nothing.
      EXPECT_FALSE(stateNew);
      if (*kind.written) {
        EXPECT_FALSE(fs::exists(w / kind.written));
      }
      if (r.status == 130) {
        EXPECT_NE(r.err.find("中止"), std::string::npos) << r.err;
      }
    }
  }
}

}  // namespace

namespace {

// A write of an output removes what an earlier write of it left when it was
// killed (a minute old, no writer holding it), and no temporary of a write
// that may be under way.
struct LeftTemporary {
  const char* name;
  std::vector<std::string> args;
  const char* output;
};

class Temporaries : public ::testing::TestWithParam<LeftTemporary> {};

TEST_P(Temporaries, ALaterWriteRemovesTheAbandonedOnesOnly) {
  const LeftTemporary& c = GetParam();
  Work w;
  const std::string abandoned = std::string(c.output) + ".tmpAbC123", fresh = std::string(c.output) + ".tmpXyZ789";
  WriteFile(w / abandoned, "half a file");
  WriteFile(w / fresh, "a write under way");
  fs::last_write_time(w / abandoned, fs::file_time_type::clock::now() - std::chrono::minutes(5));
  const Result r = RunIn(w, c.args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(w / c.output));
  EXPECT_FALSE(fs::exists(w / abandoned));
  EXPECT_TRUE(fs::exists(w / fresh));
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, Temporaries,
    ::testing::Values(LeftTemporary{"Json", kRun + Words("--no-save --json out.json"), "out.json"},
                      LeftTemporary{"Csv", kCopies + Words("--csv out.csv"), "out.csv"},
                      LeftTemporary{"Sweep", Words("sweep --starts 0 --sims 4 --no-chart --out sw"), "sw.csv"},
                      LeftTemporary{"Calibration",
                                    Words("guess --sample 1000000 --calibrate 5 --games 100 --no-chart --out cal"),
                                    "cal.json"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
