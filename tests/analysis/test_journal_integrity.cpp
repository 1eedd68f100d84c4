// The journal of a sharded run through varnoksim-cli: a damaged line is
// refused with its number, never read as another task's or another seed's;
// only a regular file is a journal; two runs never share one; and a journal
// damaged at random is refused or gives the bytes of the uninterrupted run.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "analysis/analysis_stats.h"
#include "analysis/table_fingerprint.h"
#include "support/files.h"
#include "support/process.h"
#include "support/workdir.h"

namespace {

namespace fs = std::filesystem;
using namespace varnok::testsupport;
using Args = std::vector<std::string>;

// Eight copies of two presses, a few milliseconds in all.
const Args kRun = Words("--seed 7 --hyena 1 --start 0 --end 50 --sims 64 --fast --copies 8 --runs 2 --threads 1");
// Made on the tables of the measured set and the initialised record.
const fs::path kFormOne = FixtureSet("journal") / "form1-4-of-8.journal";
// A run that hangs is killed after this.
constexpr std::chrono::seconds kLimit{20};

struct JournalDir : FixtureDir {
  JournalDir() : FixtureDir({FixtureSet("measured")}, "varnok-journal-integrity") {}
  std::string journal() const { return (path() / "run.journal").string(); }
};

Result RunCli(const JournalDir& dir, const Args& args) { return RunProgram(ToolIn(dir.path(), args), kLimit); }

// kRun, then `extra`, recording into `journal`.
Result RunJournal(const JournalDir& dir, const std::string& journal, const Args& extra = {}) {
  return RunCli(dir, kRun + extra + Args{"--journal", journal});
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t nl = text.find('\n', at);
    const std::size_t end = nl == std::string::npos ? text.size() : nl + 1;
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l;
  return text;
}

// A line as the journal seals it: "HEAD SUM VALUE", SUM over "HEAD VALUE",
// so that what is refused is the value itself, not its checksum.
std::string Sealed(const std::string& head, const std::string& value) {
  return fmt::format("{} {:016x} {}\n", head, varnok::TextHash(head + " " + value), value);
}

// The value of a sealed line.
std::string ValueOf(const std::string& line, int headWords) {
  std::size_t at = 0;
  for (int w = 0; w < headWords + 1; ++w) at = line.find(' ', at) + 1;
  return line.substr(at, line.size() - at - 1);
}

class JournalIntegrity : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto first = RunJournal(dir_, dir_.journal());
    ASSERT_EQ(first.status, 0) << first.err;
    whole_ = first.out;
    journal_ = ReadFile(dir_.journal());
    ASSERT_EQ(LinesOf(journal_).size(), 5u + 8u) << journal_;
  }
  JournalDir dir_;
  std::string whole_, journal_;
};

// Each damage is refused as damage, exit 1, naming its line; the journal is
// left as it was. Each line carries a checksum of all of it, so a task
// number or a seed digit changed is no longer read as another task's
// figures or a second seed, and a line whose checksum is right still holds
// only what the run could have written there.
TEST_F(JournalIntegrity, DamagedLinesAreRefusedNamingTheLine) {
  struct Case {
    const char* name;
    std::function<void(std::vector<std::string>&)> damage;
    int line;
  };
  const std::string twenty(20, '9');
  const Case cases[] = {
      {"task 0 read as task 1", [](auto& l) { l[5].replace(0, 7, "task 1 "); }, 6},
      {"a seed digit changed", [](auto& l) { l[4] = l[4].substr(0, l[4].size() - 2) + "8\n"; }, 5},
      {"seed x", [](auto& l) { l[4] = "seed x\n"; }, 5},
      {"seed with no value", [](auto& l) { l[4] = "seed \n"; }, 5},
      {"sealed seed x", [](auto& l) { l[4] = Sealed("seed", "x"); }, 5},
      {"sealed empty seed", [](auto& l) { l[4] = Sealed("seed", ""); }, 5},
      {"sealed 20-digit seed", [&](auto& l) { l[4] = Sealed("seed", twenty); }, 5},
      {"sealed seed 4294967296", [](auto& l) { l[4] = Sealed("seed", "4294967296"); }, 5},
      {"sealed seed -1", [](auto& l) { l[4] = Sealed("seed", "-1"); }, 5},
      {"sealed seed +7", [](auto& l) { l[4] = Sealed("seed", "+7"); }, 5},
      {"an argument changed", [](auto& l) { l[1][l[1].size() - 3] ^= 1; }, 2},
      {"the tables' hash changed", [](auto& l) { l[2][l[2].size() - 2] ^= 1; }, 3},
      {"the machine's hash changed", [](auto& l) { l[3][l[3].size() - 2] ^= 1; }, 4},
      // Sealed right, but copy 1's figures under copy 0's number: their seed is copy 1's.
      {"another copy's figures sealed as copy 0",
       [](auto& l) { l[5] = Sealed("task 0", ValueOf(l[6], 1)); }, 6},
      {"a task number past the copies", [](auto& l) { l[5] = Sealed("task 8", ValueOf(l[5], 1)); }, 6},
      {"a task recorded twice", [](auto& l) { l.insert(l.begin() + 6, l[5]); }, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = LinesOf(journal_);
    c.damage(lines);
    const std::string damaged = Joined(lines);
    ASSERT_TRUE(WriteFile(dir_.journal(), damaged));
    const auto r = RunJournal(dir_, dir_.journal());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(fmt::format("ジャーナル {} の {} 行目が壊れています", dir_.journal(), c.line)),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_EQ(ReadFile(dir_.journal()), damaged);
  }
}

// A journal of an unknown form, or not a journal at all, is refused as such.
TEST_F(JournalIntegrity, AnotherFormIsRefusedSayingSo) {
  const struct {
    std::string text, says;
  } cases[] = {
      {"varnoksim-journal 3\n" + journal_.substr(journal_.find('\n') + 1), "別の版（3）のものです"},
      {"notes\n", "VarnokSIM のジャーナルではありません"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteFile(dir_.journal(), c.text));
    const auto r = RunJournal(dir_, dir_.journal());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(dir_.journal()), c.text);
  }
}

// A journal of form 1, as the tool wrote it before every line was sealed
// (copies 0-3 of kRun over the fixture machine), goes on in its own form to
// the uninterrupted bytes, with the checks it allows: a copy's number
// changed is caught by its seed, a changed seed by --seed or by the copies'.
TEST_F(JournalIntegrity, AFormOneJournalGoesOnWithTheChecksItAllows) {
  const std::string formOne = ReadFile(kFormOne);
  ASSERT_EQ(formOne.substr(0, 20), "varnoksim-journal 1\n");
  ASSERT_TRUE(WriteFile(dir_.journal(), formOne));
  auto r = RunJournal(dir_, dir_.journal());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, whole_);
  EXPECT_NE(r.err.find("終わった複製 4 台を読みました"), std::string::npos) << r.err;
  const std::string continued = ReadFile(dir_.journal());
  EXPECT_EQ(continued.substr(0, formOne.size()), formOne);
  r = RunJournal(dir_, dir_.journal());
  EXPECT_NE(r.err.find("残り 0 台"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, whole_);

  const struct {
    const char* name;
    std::function<void(std::vector<std::string>&)> damage;
    const char* run;
    int status;
    std::string says;
  } cases[] = {
      {"task 0 read as task 1", [](auto& l) { l[5].replace(0, 7, "task 1 "); l.erase(l.begin() + 6); }, "", 1,
       "の 6 行目が壊れています"},
      {"task 1 read as task 0", [](auto& l) { l[6].replace(0, 7, "task 0 "); l.erase(l.begin() + 5); }, "", 1,
       "の 6 行目が壊れています"},
      {"the seed against --seed", [](auto& l) { l[4] = "seed 8\n"; }, "", 2, "種が違います（ジャーナル: 8、今回: 7）"},
      {"the seed against the copies'", [](auto& l) { l[4] = "seed 8\n"; }, "--seed 8", 1, "の 6 行目が壊れています"},
      {"seed x", [](auto& l) { l[4] = "seed x\n"; }, "", 1, "の 5 行目が壊れています"},
      {"seed -1", [](auto& l) { l[4] = "seed -1\n"; }, "", 1, "の 5 行目が壊れています"},
      {"a 20-digit seed", [](auto& l) { l[4] = "seed 99999999999999999999\n"; }, "", 1, "の 5 行目が壊れています"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = LinesOf(formOne);
    c.damage(lines);
    ASSERT_TRUE(WriteFile(dir_.journal(), Joined(lines)));
    // The seed given last wins.
    r = RunJournal(dir_, dir_.journal(), Words(c.run));
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
  }
}

// A header a kill cut short holds no work: the run begins the journal again
// and prints the uninterrupted bytes.
TEST_F(JournalIntegrity, AHeaderCutShortIsBegunAgain) {
  const std::size_t header = journal_.find("\ntask ") + 1;
  for (const std::size_t keep : {std::size_t{0}, std::size_t{7}, header / 2, header - 1}) {
    SCOPED_TRACE(keep);
    ASSERT_TRUE(WriteFile(dir_.journal(), journal_.substr(0, keep)));
    const auto r = RunJournal(dir_, dir_.journal());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, whole_);
    EXPECT_EQ(LinesOf(ReadFile(dir_.journal())).size(), 13u);
  }
}

// A FIFO, a device, a directory: refused at once (a FIFO used to hang the
// run for ever, /dev/zero to grow its memory without end).
// Run seed 86480541's output 14 repeats copy 7's 32-bit seed, so copy 14
// is played on the next output. The journal is checked against the seeds
// the copies were really played on: resumed, it gives the uninterrupted
// bytes, not "damaged".
TEST(JournalFiles, ARunWhoseCopySeedsCollidedResumes) {
  constexpr std::uint32_t kSeed = 86480541;
  ASSERT_NE(varnok::CopySeeds(kSeed, 15)[14], varnok::CopySeed(kSeed, 14));
  ASSERT_EQ(varnok::CopySeed(kSeed, 14), varnok::CopySeed(kSeed, 7));
  const Args run = Words(fmt::format(
      "--seed {} --hyena 1 --start 0 --end 50 --sims 60 --fast --copies 15 --runs 2 --threads 1", kSeed));
  JournalDir dir;
  const Args journalled = run + Args{"--journal", dir.journal()};
  const auto whole = RunCli(dir, journalled);
  ASSERT_EQ(whole.status, 0) << whole.err;
  // Copy 0 lost, as a kill before its line leaves it; copy 14 read back.
  std::vector<std::string> lines = LinesOf(ReadFile(dir.journal()));
  ASSERT_EQ(lines.size(), 5u + 15u);
  const auto first = std::find_if(lines.begin(), lines.end(), [](const auto& l) { return l.rfind("task 0 ", 0) == 0; });
  ASSERT_NE(first, lines.end());
  lines.erase(first);
  ASSERT_TRUE(WriteFile(dir.journal(), Joined(lines)));
  const auto resumed = RunCli(dir, journalled);
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_NE(resumed.err.find("終わった複製 14 台を読みました"), std::string::npos) << resumed.err;
  EXPECT_EQ(resumed.out, whole.out);
}

TEST(JournalFiles, OnlyARegularFileIsAJournal) {
  JournalDir dir;
  const fs::path fifo = dir.path() / "fifo.journal", sub = dir.path() / "sub.journal";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(sub);
  const struct {
    std::string path, says;
  } cases[] = {
      {fifo.string(), "通常のファイルではありません（FIFO）"},
      {"/dev/zero", "通常のファイルではありません（キャラクタデバイス）"},
      {sub.string(), "ファイルを開けません"},
  };
  for (const auto& c : cases) {
    if (!fs::exists(c.path)) continue;
    const auto r = RunJournal(dir, c.path);
    EXPECT_EQ(r.status, 1) << c.path << ": " << r.err;
    EXPECT_NE(r.err.find("ジャーナル " + c.path + ": " + c.says), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
}

// While one run records into a journal a second with the same journal is
// refused (exit 3, naming it) and writes nothing to it.
TEST(JournalFiles, ASecondRunOnTheSameJournalIsRefused) {
  JournalDir dir;
  const Args run = Words("--seed 7 --hyena 1 --sims 400000 --fast --copies 64 --threads 1") +
                   Args{"--journal", dir.journal()};
  Launch firstRun = ToolIn(dir.path(), run);
  firstRun.out = firstRun.err = Stream::File("/dev/null");
  Process first(firstRun);
  first.WaitForOutput(
      [&](const std::string&, const std::string&) {
        return ReadFile(dir.journal()).find("\nseed ") != std::string::npos;
      },
      kLimit);
  const std::string before = ReadFile(dir.journal());
  const auto second = RunCli(dir, run);
  const bool stillRunning = !first.Exited();
  first.Signal(SIGKILL);
  first.Wait();
  ASSERT_TRUE(stillRunning) << "the first run ended before the second began";
  EXPECT_EQ(second.status, 3) << second.err;
  EXPECT_NE(second.err.find("ジャーナル " + dir.journal() + " は別の VarnokSIM が使用中です"), std::string::npos)
      << second.err;
  EXPECT_TRUE(second.out.empty());
  // Only the first run's lines: each task at most once.
  const auto lines = LinesOf(ReadFile(dir.journal()));
  std::vector<std::string> tasks;
  for (const auto& l : lines) {
    if (l.rfind("task ", 0) == 0) tasks.push_back(l.substr(0, l.find(' ', 5)));
  }
  std::sort(tasks.begin(), tasks.end());
  EXPECT_EQ(std::adjacent_find(tasks.begin(), tasks.end()), tasks.end());
  EXPECT_EQ(ReadFile(dir.journal()).substr(0, before.size()), before);
}

// `trials` copies of `journal` damaged at random (bits flipped, cut short, a
// line doubled, two lines swapped, garbage put in): each is refused (exit
// 1, or `mismatch` where a line of the form is unsealed and its damage
// reads as another run) or gives the bytes of the uninterrupted run, never
// other figures with exit 0.
void DamageAtRandom(const JournalDir& dir, const std::string& journal, const std::string& whole, int trials,
                    std::uint32_t seed, int mismatch = 1) {
  std::mt19937 random(seed);
  const auto below = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  int refused = 0, same = 0;
  for (int trial = 0; trial < trials; ++trial) {
    std::string text = journal;
    std::vector<std::string> lines = LinesOf(text);
    const int kind = trial % 5;
    if (kind == 0) {
      for (std::size_t flips = 1 + below(3); flips > 0; --flips) text[below(text.size())] ^= static_cast<char>(1 << below(8));
    } else if (kind == 1) {
      text.resize(below(text.size()));
    } else if (kind == 2) {
      const std::size_t from = below(lines.size());
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(below(lines.size() + 1)), lines[from]);
      text = Joined(lines);
    } else if (kind == 3) {
      std::swap(lines[below(lines.size())], lines[below(lines.size())]);
      text = Joined(lines);
    } else {
      std::string garbage(1 + below(40), '\0');
      for (char& ch : garbage) ch = static_cast<char>(below(256));
      const std::size_t at = below(text.size() + 1);
      text.replace(at, below(2) == 0 ? 0 : std::min(garbage.size(), text.size() - at), garbage);
    }
    ASSERT_TRUE(WriteFile(dir.journal(), text));
    const auto r = RunJournal(dir, dir.journal());
    SCOPED_TRACE(fmt::format("trial {} (damage {}): exit {}, {}", trial, kind, r.status, r.err));
    if (r.status == 0) {
      ASSERT_EQ(r.out, whole);
      ++same;
    } else {
      ASSERT_TRUE(r.status == 1 || r.status == mismatch);
      EXPECT_TRUE(r.out.empty());
      EXPECT_NE(r.err.find("ジャーナル"), std::string::npos);
      ++refused;
    }
  }
  // Both ends were reached: the damages are neither all harmless nor all fatal.
  EXPECT_GT(refused, 0);
  EXPECT_GT(same, 0);
}

TEST_F(JournalIntegrity, RandomDamageIsRefusedOrGivesTheUninterruptedBytes) {
  DamageAtRandom(dir_, journal_, whole_, 500, 20270);
}

// Form 1 left its tables, machine and seed lines unsealed: their damage is
// refused as another run's (exit 2), or caught by the copies' seeds.
TEST_F(JournalIntegrity, RandomDamageToAFormOneJournalIsRefusedOrHarmless) {
  const std::string formOne = ReadFile(kFormOne);
  DamageAtRandom(dir_, formOne, whole_, 250, 20271, 2);
}

}  // namespace
