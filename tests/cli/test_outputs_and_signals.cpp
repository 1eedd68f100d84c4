// The files a command writes besides its working directory's: refused
// before anything is played when they would replace the run's own files,
// each other or the journal, or could not be written; written whole when
// stdout's reader went away; standard output for "-".
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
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
