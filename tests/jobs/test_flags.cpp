// The flag tables: each command's usage as checked by hand once, every row
// named in it and read by the parser within its range, and the journal's
// line of the flags that change the figures.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "jobs/command_flags.h"
#include "jobs/flag_docs.h"

namespace {

using namespace varnok;

// Binary mode compares the bytes as they stand on disk, line ends included. A file that won't open
// records a failure with its name and gives an empty text, so the remaining commands are still
// compared.
std::string Golden(const std::string& name) {
  std::ifstream in(std::string(VARNOK_TEST_DIR) + "/golden/usage/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// argv as a program gets it, the command's word first.
struct Argv {
  explicit Argv(std::vector<std::string> words) : words_(std::move(words)) {
    words_.insert(words_.begin(), "prog");
    // The pointers are taken only after the insert, which moves the strings and may reallocate.
    // words_ must not change afterwards, and a copied Argv would still point into the strings of
    // its source.
    for (auto& w : words_) ptrs_.push_back(w.data());
  }
  int argc() { return static_cast<int>(words_.size()); }
  char** argv() { return ptrs_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> ptrs_;
};

// The rows of every command, for the tests that walk them all.
struct Table {
  const char* name;
  // Not owned: the flag tables behind these pointers must outlive the Table.
  std::vector<const FlagInfo*> rows;
  std::string usage, synopsis;
};

// A new command needs an entry here, or the tests that walk this list pass without looking at it.
// The name serves only the failure traces.
std::vector<Table> Tables() {
  return {{"varnoksim-cli", Infos(CliFlags()), CliUsage(), std::string(CliFlags().synopsis)},
          {"varnoksim-cli sweep", Infos(SweepFlags()), SweepUsage(), std::string(SweepFlags().synopsis)},
          {"varnoksim-cli ev", Infos(EvFlags()), EvUsage(), std::string(EvFlags().synopsis)},
          {"varnoksim-cli compare", Infos(CompareFlags()), CompareUsage(), std::string(CompareFlags().synopsis)},
          {"varnoksim-cli guess", Infos(GuessFlags()), GuessUsage(), std::string(GuessFlags().synopsis)},
          {"varnoksim-cli days", Infos(DaysFlags()), DaysUsage(), std::string(DaysFlags().synopsis)},
          {"varnoksim-cli table", Infos(TableFlags()), TableUsage(), std::string(TableFlags().synopsis)},
          {"varnoksim-cli policy", Infos(PolicyFlags()), PolicyUsage(), std::string(PolicyFlags().synopsis)}};
}

// This list is apart from Tables(), so a new command needs a line here too. Any change to a flag's
// help has to come with its golden file.
TEST(FlagTables, UsageIsTheTextCheckedByHand) {
  EXPECT_EQ(CliUsage(), Golden("varnoksim-cli.txt"));
  EXPECT_EQ(SweepUsage(), Golden("varnoksim-cli-sweep.txt"));
  EXPECT_EQ(EvUsage(), Golden("varnoksim-cli-ev.txt"));
  EXPECT_EQ(CompareUsage(), Golden("varnoksim-cli-compare.txt"));
  EXPECT_EQ(GuessUsage(), Golden("varnoksim-cli-guess.txt"));
  EXPECT_EQ(DaysUsage(), Golden("varnoksim-cli-days.txt"));
  EXPECT_EQ(TableUsage(), Golden("varnoksim-cli-table.txt"));
  EXPECT_EQ(PolicyUsage(), Golden("varnoksim-cli-policy.txt"));
}

// Each row is named where it says it stands: at the start of a line of its
// own, on the line of the row above, or in the synopsis; once per command.
TEST(FlagTables, UsageNamesEveryRowWhereItStands) {
  for (const Table& t : Tables()) {
    SCOPED_TRACE(t.name);
    // A fresh set for each command: two commands may share a flag name, one command may not list
    // it twice.
    std::set<std::string_view> names;
    std::string lineAbove;
    for (const FlagInfo* row : t.rows) {
      // The line break and indent tie the label to the start of a line, and the space added in the
      // search ends it, so a line for --starts cannot stand in for --start.
      const std::string line = "\n  " + FlagLabel(*row);
      // Set before nameless rows are skipped, since such a row can still own the line that the
      // next ones share. A WithAbove row leaves it alone, so several in succession are all looked
      // up in the same label.
      if (row->shown == Shown::Line) lineAbove = line;
      if (row->name.empty()) continue;
      EXPECT_TRUE(names.insert(row->name).second) << row->name << " twice";
      switch (row->shown) {
        case Shown::Line: EXPECT_NE(t.usage.find(line + " "), std::string::npos) << row->name; break;
        case Shown::WithAbove: EXPECT_NE(lineAbove.find(std::string(row->name)), std::string::npos) << row->name; break;
        case Shown::Synopsis: EXPECT_NE(t.synopsis.find(std::string(row->name)), std::string::npos) << row->name; break;
        // Only --help may be left out of the usage text.
        case Shown::Unlisted: EXPECT_EQ(row->name, "--help"); break;
      }
      if (row->shown != Shown::WithAbove && row->shown != Shown::Unlisted) {
        EXPECT_FALSE(row->help.empty()) << row->name;
      }
    }
    EXPECT_TRUE(names.count("--help")) << "every command answers --help";
  }
}

// A value the row's kind takes, and values it must refuse.
std::string Good(const FlagInfo& r) {
  switch (r.kind) {
    // The top of the range must be accepted; with hi + 1 among the bad values this pins the upper
    // bound from both sides.
    case ValueKind::Number: return std::to_string(r.hi);
    case ValueKind::Decimal: return std::to_string(r.hi);
    default: return "1";
  }
}
std::vector<std::string> Bad(const FlagInfo& r) {
  switch (r.kind) {
    case ValueKind::Number: {
      std::vector<std::string> bad{std::to_string(r.hi + 1), "1x", "-1", ""};
      // With lo at 0 the value below it is -1, already in the list; a lo of 1 adds "0".
      if (r.lo > 0) bad.push_back(std::to_string(r.lo - 1));
      return bad;
    }
    // The lower bound itself is refused while hi is accepted, so the range is open below and
    // closed above. Exponents and nan are forms that ordinary floating-point parsing would take.
    case ValueKind::Decimal: return {std::to_string(r.lo), std::to_string(r.hi + 1), "1e3", "nan"};
    case ValueKind::Digits: return {"1x", "-5", ""};
    case ValueKind::NonEmpty: return {""};
    // Nothing to refuse, so the caller's loop over bad values runs no times.
    default: return {};
  }
}

TEST(FlagTables, ParserReadsEveryRowWithinItsRange) {
  for (const Table& t : Tables()) {
    SCOPED_TRACE(t.name);
    for (std::size_t i = 0; i < t.rows.size(); ++i) {
      const FlagInfo& r = *t.rows[i];
      if (r.name.empty()) continue;
      SCOPED_TRACE(std::string(r.name));
      // Returns the index of each row the parser reports, in order. Comparing with {i} therefore
      // checks both that the right row matched and that it matched exactly once; a refusal passes
      // through as the exception.
      const auto read = [&](std::vector<std::string> words) {
        Argv a(std::move(words));
        std::vector<std::size_t> found;
        ReadFlags(t.rows, a.argc(), a.argv(), [&](std::size_t k, const FlagValue&) { found.push_back(k); });
        return found;
      };
      const std::string name(r.name);
      if (r.kind == ValueKind::None) {
        EXPECT_EQ(read({name}), std::vector<std::size_t>{i});
        EXPECT_THROW(read({name + "=1"}), std::invalid_argument);
        if (!r.alias.empty()) {
          EXPECT_EQ(read({std::string(r.alias)}), std::vector<std::size_t>{i});
        }
        continue;
      }
      EXPECT_EQ(read({name, Good(r)}), std::vector<std::size_t>{i});
      EXPECT_EQ(read({name + "=" + Good(r)}), std::vector<std::size_t>{i});
      // The flag as the last word, and the flag followed by another flag: --help must not be
      // swallowed as the value, even by a kind that takes any text.
      for (const std::vector<std::string>& missing : {std::vector<std::string>{name}, {name, "--help"}}) {
        try {
          read(missing);
          ADD_FAILURE() << "a missing value was taken";
        } catch (const std::invalid_argument& ex) {
          EXPECT_EQ(std::string(ex.what()), name + " には値が必要です");
        }
      }
      for (const std::string& bad : Bad(r)) {
        try {
          // The = form ties even an empty value or one with a leading minus to the flag, so the
          // error must be about the value, not about a missing one.
          read({name + "=" + bad});
          ADD_FAILURE() << "took \"" << bad << "\"";
        } catch (const std::invalid_argument& ex) {
          // rfind from position 0 is a starts-with test: the message must open with the flag and
          // the word for value, and the rest may vary.
          EXPECT_EQ(std::string(ex.what()).rfind(name + " の値", 0), 0u) << ex.what();
        }
      }
    }
    EXPECT_THROW(
        {
          Argv a({"--no-such-flag"});
          ReadFlags(t.rows, a.argc(), a.argv(), [](std::size_t, const FlagValue&) {});
        },
        std::invalid_argument);
  }
}

// The values land where the rows say, typed as the options hold them.
TEST(FlagTables, ValuesLandInTheirOptions) {
  // The seed is 2^32 - 1, the largest 32-bit unsigned value, which a signed 32-bit step on the way
  // would spoil. Both ways of writing a value are mixed on purpose.
  Argv a({"--seed=4294967295", "--setting", "3", "--init", "--hyena", "7", "--start", "0120", "--no-fast", "--fast",
          "--until-halfwidth", "0.25", "--journal", "j", "--runs", "0"});
  const CliArgs c = ParseCliArgs(a.argc(), a.argv());
  EXPECT_EQ(c.seed, 4294967295u);
  // ASSERT, because the next lines index into the list. The machine commands keep the order in
  // which they were typed.
  ASSERT_EQ(c.commands.size(), 2u);
  EXPECT_EQ(c.commands[0].kind, MachineCommand::Setting);
  EXPECT_EQ(c.commands[0].setting, 3);
  EXPECT_EQ(c.commands[1].kind, MachineCommand::Init);
  EXPECT_EQ(c.hyenaPreset, 7);
  EXPECT_EQ(c.start, "0120");  // as typed, for the options dialog's checks
  EXPECT_EQ(c.fast, true);     // the last of --fast and --no-fast
  EXPECT_EQ(c.untilHalfWidth, 0.25);
  EXPECT_EQ(c.journal, "j");
  EXPECT_EQ(c.runs, 0);

  Argv g({"--games", "5000", "--big", "20", "--reg", "15", "--prior", "1,1,1,1,1,5", "--cache-seed", "9"});
  const GuessOptions o = ParseGuessArgs(g.argc(), g.argv());
  EXPECT_EQ(o.observed.games, 5000);
  EXPECT_EQ(o.observed.big, 20);
  EXPECT_EQ(o.observed.reg, 15);
  EXPECT_FALSE(o.observed.cherry);
  // The prior is scaled to sum to 1: the weights add up to 10, so the sixth becomes 5 / 10.
  EXPECT_DOUBLE_EQ(o.prior[5], 0.5);
  EXPECT_EQ(o.cacheSeed, 9u);
}

// The journal's line is what journals already on disk hold: a change here
// would refuse every one of them as another run's.
struct KeyCase {
  const char* name;
  std::vector<std::string> args;
  std::int64_t copies;  // or the sweep's reset rate
  const char* key;
};

class JournalKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(JournalKeys, AreTheLinesJournalsHold) {
  const KeyCase& c = GetParam();
  // The word sweep only picks the parser here and is dropped, since Argv puts its own program word
  // first.
  if (!c.args.empty() && c.args[0] == "sweep") {
    Argv a(std::vector<std::string>(c.args.begin() + 1, c.args.end()));
    EXPECT_EQ(SweepArguments(ParseSweepArgs(a.argc(), a.argv()), c.copies), c.key);
  } else {
    Argv a(c.args);
    EXPECT_EQ(CopiesArguments(ParseCliArgs(a.argc(), a.argv()), c.copies), c.key);
  }
}

// The keys have a fixed order whatever order the flags were typed in. Threads, seed, journal and
// JSON output leave no trace in them, nor do --setting and --from-initial, while --no-fast does
// appear when given. In the last case 6,1-2 expands to 6 1 2, unsorted, and --end-game takes the
// place of --window.
INSTANTIATE_TEST_SUITE_P(
    Cases, JournalKeys,
    ::testing::Values(
        KeyCase{"Bare", {}, 8, "--runs 1 --copies 8"},
        KeyCase{"EveryOption",
                {"--fast", "--threads", "4", "--seed", "5", "--sims", "50", "--end", "300", "--start", "100", "--hyena",
                 "3", "--reset-rate", "20", "--runs", "2", "--copies", "16", "--journal", "j", "--json", "x.json"},
                16, "--runs 2 --copies 16 --hyena 3 --start 100 --end 300 --sims 50 --reset-rate 20 --fast"},
        KeyCase{"NoFast", {"--no-fast", "--normal", "0100", "--setting", "6"}, 3,
                "--runs 1 --copies 3 --normal 0100 --no-fast"},
        KeyCase{"SweepDefaults", {"sweep"}, 35,
                "sweep --settings 1 2 3 4 5 6 --starts 0 50 100 150 200 250 300 350 400 450 500 550 600 650 700 750 "
                "800 850 900 950 1000 1050 1100 1150 1200 1250 1300 1350 1400 1450 1500 1550 1600 1650 1700 1750 1800 "
                "--window 100 --sims 10000 --reset-rate 35"},
        KeyCase{"SweepEndGame",
                {"sweep", "--settings", "6,1-2", "--starts", "1800,0", "--end-game", "1921", "--sims", "8",
                 "--threads", "3", "--reset-rate", "90", "--from-initial"},
                90, "sweep --settings 6 1 2 --starts 1800 0 --end-game 1921 --sims 8 --reset-rate 90"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The pages say what --help says: every row's label and help text, in roff.
TEST(FlagDocs, PagesNameEveryRowWithItsHelp) {
  for (const ProgramDoc& p : ProgramDocs()) {
    SCOPED_TRACE(std::string(p.name));
    const std::string ja = ManPage(p, "1.0"), en = EnglishManPage(p, "1.0");
    // The pages write each hyphen as \-, so --seed must be searched for as \-\-seed.
    const auto roff = [](std::string_view s) {
      std::string out;
      for (char c : s) out += c == '-' ? std::string("\\-") : std::string(1, c);
      return out;
    };
    for (const CommandDoc& c : p.commands) {
      for (const FlagInfo* row : c.rows) {
        // Such a row has no heading of its own; its name is part of the label above.
        if (row->shown == Shown::WithAbove) continue;
        EXPECT_NE(ja.find("\\fB" + roff(FlagLabel(*row)) + "\\fR\n"), std::string::npos) << FlagLabel(*row);
        // Without a line break find gives npos and substr keeps the whole text. An empty help
        // gives an empty search, which matches anywhere, so rows without help pass.
        const std::string firstLine(row->help.substr(0, row->help.find('\n')));
        EXPECT_NE(ja.find(roff(firstLine)), std::string::npos) << firstLine;
        // The English page is checked for the flag names only, as the labels and help texts are
        // compared with the other page.
        if (!row->name.empty()) {
          EXPECT_NE(en.find(roff(row->name)), std::string::npos) << row->name;
        }
      }
    }
  }
}

}  // namespace
