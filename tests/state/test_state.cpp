/*
 * Checks the 128-slot machine record from its text form to disk and back, and the engine
 * operations that change it. Values and Expected build the same numbers as text and as a record,
 * so parsing is tested against known slots; WithField spoils one field of a valid text. The
 * StateFiles tests share a fixture with a temporary directory per test and look at contents,
 * permissions, links and leftovers after a save. Others compare the log's CP932 conversion with
 * iconv and pin the Japanese error texts. Tests that change the umask or the file-size limit
 * restore it before checking results.
 */
#include <gtest/gtest.h>

#include <iconv.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "machine/engine.h"
#include "state/dirlock.h"
#include "state/logtext.h"
#include "state/statefile.h"
#include "state/syserror.h"
#include "state/tables.h"
#include "state/logfile.h"
#include "support/files.h"

using namespace varnok;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps CR LF as it is on disk. A file that cannot be opened gives an empty string,
// just like an empty file. On a FIFO the read ends when the writer closes it.
std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string Fixture(const char* name) { return std::string(VARNOK_TEST_DIR) + "/fixtures/" + name; }

// Slot i holds 7i - 300, so every slot is told apart.
std::string Values(int count, const std::string& sep, const std::string& end = "") {
  // sep stands between values and end after the last one alone, so a final line end is the
  // caller's choice. No i makes 7i - 300 zero, so a value lost and read as 0 shows up.
  std::string s;
  for (int i = 0; i < count; ++i) s += std::to_string(7 * i - 300) + (i + 1 < count ? sep : end);
  return s;
}

Record Expected() {
  Record r{};
  for (int i = 0; i < kSlotCount; ++i) r[i] = 7 * i - 300;
  return r;
}

// A log line is put together from literals, numbers and texts of any length
// (the ones too long for the line buffer go piece by piece).
TEST(LogText, PiecesAppendAsWrittenWhateverTheirLength) {
  const std::string longText(300, 'x');
  const std::string_view view = "G --REG-- ";
  const char* pointer = "(RT";
  std::string s = "old ";
  // The smallest 64-bit value is written as a subtraction because 9223372036854775808 by itself
  // does not fit the signed type.
  AppendText(s, std::int64_t{-9223372036854775807 - 1}, "G     <松強制解除(RT", 0, ")>\r\n");
  AppendText(s, view, std::int64_t{9223372036854775807}, pointer, -7);
  AppendText(s, "[", longText, "]", 42);
  AppendText(s, "");
  EXPECT_EQ(s, "old -9223372036854775808G     <松強制解除(RT0)>\r\nG --REG-- 9223372036854775807(RT-7[" + longText + "]42");
}

TEST(StateFile, ShippedInitialFileIsTheInitialisedRecord) {
  // Ties the shipped file to InitialisedRecord: a changed default needs the same change in the
  // data directory, or this fails.
  const Record r = LoadState(std::string(VARNOK_DATA_DIR) + "/varnokcfg.txt");
  EXPECT_EQ(r, InitialisedRecord());
}

// ---------------------------------------------------------------- the lenient reader

struct ReadCase {
  const char* name;
  std::function<std::string()> text;
};

class ReaderAccepts : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReaderAccepts, SameRecordWhateverTheSeparators) {
  EXPECT_EQ(ParseState(GetParam().text()), Expected()) << GetParam().name;
}

// Blanks, tabs and line ends separate values, alone or in runs, and may surround a comma without
// adding a field: a comma followed by CR LF counts as one separator. Reading ends with the 128th
// value, so more numbers, letters or bytes that are no UTF-8 after it cause no error.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ReaderAccepts,
    ::testing::Values(
        ReadCase{"CR LF lines", [] { return Values(128, "\r\n", "\r\n"); }},
        ReadCase{"LF lines, no final line end", [] { return Values(128, "\n"); }},
        ReadCase{"CR lines", [] { return Values(128, "\r", "\r"); }},
        ReadCase{"commas on one line", [] { return Values(128, ","); }},
        ReadCase{"commas with blanks around", [] { return Values(128, " ,\t", " ,\r\n"); }},
        ReadCase{"blanks and tabs", [] { return "  \t" + Values(128, " \t ") + "   "; }},
        ReadCase{"comma at each line end", [] { return Values(128, ",\r\n", ",\r\n"); }},
        ReadCase{"blank lines between values", [] { return "\r\n\r\n" + Values(128, "\r\n\r\n\n"); }},
        ReadCase{"129 and more values", [] { return Values(128, "\r\n", "\r\n") + "5\r\n6\r\n"; }},
        ReadCase{"junk after the 128th value", [] { return Values(128, ",") + ",x,y z\r\n\x01\xff"; }}));

TEST(Reader, EmptyFieldBetweenTwoCommasReadsAsZero) {
  std::string text = "5,,6, ,7";
  for (int i = 0; i < 123; ++i) text += ",0";
  const Record r = ParseState(text + ",,\r\n");
  EXPECT_EQ(r[0], 5);
  EXPECT_EQ(r[1], 0);
  EXPECT_EQ(r[2], 6);
  EXPECT_EQ(r[3], 0);
  EXPECT_EQ(r[4], 7);
  EXPECT_EQ(r[127], 0);
  // A leading comma is an empty first field.
  EXPECT_EQ(ParseState("," + Values(127, ","))[1], -300);
}

TEST(Reader, SignsAndTheSigned64BitRange) {
  struct Case {
    const char* field;
    std::int64_t value;
  };
  // 2147483648 is one above the 32-bit maximum, so a slot read through a 32-bit type would fail.
  // -0 comes out as plain 0.
  for (const Case c : {Case{"9223372036854775807", INT64_MAX}, Case{"-9223372036854775808", INT64_MIN},
                       Case{"+7", 7}, Case{"-0", 0}, Case{"007", 7}, Case{"2147483648", 2147483648LL}}) {
    const Record r = ParseState(std::string(c.field) + "," + Values(127, ","));
    EXPECT_EQ(r[0], c.value) << c.field;
  }
}

struct BadCase {
  const char* name;
  std::string text;
  int field;
  const char* says;  // a piece of the message
};

class ReaderRejects : public ::testing::TestWithParam<BadCase> {};

TEST_P(ReaderRejects, NamesTheFileTheFieldAndTheProblem) {
  const BadCase& c = GetParam();
  try {
    ParseState(c.text, "varnokcfg.txt");
    FAIL() << c.name << ": accepted";
  } catch (const DataFileError& err) {
    EXPECT_EQ(err.file(), "varnokcfg.txt");
    EXPECT_EQ(err.field(), c.field) << c.name << ": " << err.what();
    const std::string msg = err.what();
    // rfind from position 0 can match at the start alone, which makes this a starts-with test.
    EXPECT_EQ(msg.rfind("varnokcfg.txt: ", 0), 0u) << msg;
    EXPECT_NE(msg.find(std::to_string(c.field) + "番目"), std::string::npos) << msg;
    EXPECT_NE(msg.find(c.says), std::string::npos) << msg;
  }
}

std::string WithField(int field, const std::string& bad) {
  std::string s;
  // Field i holds the number i except for the bad one, so the text is otherwise valid and the
  // error can come from that field alone.
  for (int i = 1; i <= 128; ++i) s += (i == field ? bad : std::to_string(i)) + "\r\n";
  return s;
}

// A file that ends early is reported at the first missing field, so 127 values name field 128.
// Sixty nines count as out of range, not as a malformed number. In the last case 1 and 13 x take
// 14 bytes and eight three-byte characters 24 more; the message breaks off after these 38 bytes,
// between characters, so the shown text stays valid UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Bad, ReaderRejects,
    ::testing::Values(
        BadCase{"empty file", "", 1, "途中で終わって"},
        BadCase{"blanks only", " \r\n\t\r\n", 1, "途中で終わって"},
        BadCase{"127 values", Values(127, "\r\n", "\r\n"), 128, "途中で終わって"},
        BadCase{"letters after digits", WithField(5, "12a"), 5, "「12a」は整数ではありません"},
        BadCase{"decimal point", WithField(1, "1.5"), 1, "整数ではありません"},
        BadCase{"hexadecimal", WithField(128, "0x10"), 128, "整数ではありません"},
        BadCase{"two minus signs", WithField(9, "--1"), 9, "整数ではありません"},
        BadCase{"plus then minus", WithField(9, "+-1"), 9, "「+-1」は整数ではありません"},
        BadCase{"sign alone", WithField(10, "-"), 10, "整数ではありません"},
        BadCase{"plus alone", WithField(10, "+"), 10, "整数ではありません"},
        BadCase{"above the 64-bit range", WithField(77, "9223372036854775808"), 77, "範囲"},
        BadCase{"below the 64-bit range", WithField(2, "-9223372036854775809"), 2, "範囲"},
        BadCase{"many digits", WithField(3, std::string(60, '9')), 3, "範囲"},
        BadCase{"long bad field cut on a character", WithField(4, "1" + std::string(13, 'x') + "設定設定設定設定設定"),
                4, "「1xxxxxxxxxxxxx設定設定設定設定…」"}));

TEST(Reader, MissingFileOrADirectoryNamesTheFile) {
  for (const std::string& path : {std::string("/nonexistent-varnok-dir/varnokcfg.txt"), std::string(VARNOK_TEST_DIR)}) {
    try {
      // The second argument is the name used in messages, in place of the path. Field 0 says that
      // the file as a whole is at fault, not one of its values.
      LoadState(path, "varnokcfg.txt");
      ADD_FAILURE() << path << ": loaded";
    } catch (const DataFileError& err) {
      EXPECT_EQ(err.file(), "varnokcfg.txt");
      EXPECT_EQ(err.field(), 0) << err.what();
      EXPECT_NE(std::string(err.what()).find("開けません"), std::string::npos) << err.what();
    }
  }
}

// The common causes of a failed file operation read in Japanese in both
// front ends; only the rare rest keeps the system's text.
TEST(SystemErrors, CommonCausesInJapanese) {
  const std::pair<int, const char*> cases[] = {
      {EACCES, "アクセス権がありません"},
      {EPERM, "操作が許可されていません"},
      {EROFS, "読み取り専用のファイルシステムです"},
      {ENOSPC, "ディスクの空きがありません"},
      {EDQUOT, "ディスク使用量の上限（クォータ）を超えています"},
      {EFBIG, "ファイルが大きすぎます"},
      {ENOENT, "ファイルまたはディレクトリがありません"},
      {EISDIR, "ディレクトリです"},
      {ENOTDIR, "ディレクトリではありません"},
      {EIO, "入出力エラーです"},
      {ENAMETOOLONG, "名前が長すぎます"},
      {EMLINK, "リンクが多すぎます"},
      {ELOOP, "シンボリックリンクが多すぎます"},
  };
  for (const auto& [err, text] : cases) EXPECT_EQ(SystemErrorText(err), text) << err;
  // The rest are Japanese too, no longer the system's English text.
  EXPECT_EQ(SystemErrorText(EXDEV), "別のファイルシステムです");
  // A number without wording of its own falls back to a general text that carries the number, so
  // the cause can still be looked up.
  EXPECT_EQ(SystemErrorText(EHWPOISON), "システムのエラーです（番号 " + std::to_string(EHWPOISON) + "）");
}

TEST(SystemErrors, FileMessagesCarryTheJapaneseCause) {
  try {
    LoadState("/nonexistent-varnok-dir/m3s1-6.txt", "m3s1-6.txt");
    ADD_FAILURE() << "loaded";
  } catch (const DataFileError& err) {
    EXPECT_STREQ(err.what(), "m3s1-6.txt: ファイルを開けません（ファイルまたはディレクトリがありません）");
  }
  try {
    LoadState(VARNOK_TEST_DIR, "varnokcfg.txt");
    ADD_FAILURE() << "loaded";
  } catch (const DataFileError& err) {
    EXPECT_STREQ(err.what(), "varnokcfg.txt: ファイルを開けません（ディレクトリです）");
  }
  try {
    // The save fails at its first step, creating the temporary file in the target's directory, and
    // the message names that step as well as the cause.
    SaveState(InitialisedRecord(), "/nonexistent-varnok-dir/varnokcfg.txt");
    ADD_FAILURE() << "saved";
  } catch (const SaveError& err) {
    EXPECT_STREQ(err.what(),
                 "varnokcfg.txt を保存できません（一時ファイルを作れません: ファイルまたはディレクトリがありません）");
  }
  std::string error;
  varnok::DirectoryLock lock;
  EXPECT_EQ(lock.Acquire("/nonexistent-varnok-dir", &error), varnok::DirectoryLock::Result::Error);
  EXPECT_EQ(error, "ファイルまたはディレクトリがありません");
}

// ---------------------------------------------------------------- the writer

TEST(Writer, InitialisedRecordByteForByte) {
  // 100 zeros, 19 option values and nine zeros make the 128 lines. The last line ends in CR LF as
  // well.
  std::string want;
  for (int i = 0; i < 100; ++i) want += "0\r\n";
  want +=
      "0\r\n193\r\n402\r\n465\r\n502\r\n565\r\n802\r\n865\r\n902\r\n965\r\n"
      "1202\r\n1265\r\n1302\r\n1365\r\n1538\r\n1921\r\n100\r\n0\r\n1000000\r\n";
  for (int i = 119; i < 128; ++i) want += "0\r\n";
  EXPECT_EQ(FormatState(InitialisedRecord()), want);
}

TEST(Writer, PlainDecimalWithSignAndNoPadding) {
  Record r{};
  r[0] = -1;
  r[1] = INT64_MIN;
  r[2] = INT64_MAX;
  r[3] = 1000000;
  std::string want = "-1\r\n-9223372036854775808\r\n9223372036854775807\r\n1000000\r\n";
  for (int i = 4; i < 128; ++i) want += "0\r\n";
  EXPECT_EQ(FormatState(r), want);
}

class StateFiles : public ::testing::Test {
 protected:
  // Sorted because directory iteration has no defined order, while the tests compare whole lists.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Declared before dir_, which is initialised from it; members are initialised in the order of
  // declaration.
  varnok::testsupport::TempDir tmp_{"varnok-state"};
  fs::path dir_ = tmp_.path();
};

TEST_F(StateFiles, LoadThenSaveReproducesTheWritersFile) {
  const std::string original = ReadBytes(Fixture("state_forms/written.txt"));
  const Record r = LoadState(Fixture("state_forms/written.txt"));
  EXPECT_EQ(r[99], INT64_MAX);
  EXPECT_EQ(r[123], INT64_MIN);
  EXPECT_EQ(r[5], -88766);
  const fs::path out = dir_ / "varnokcfg.txt";
  SaveState(r, out.string());
  EXPECT_EQ(ReadBytes(out), original);
}

TEST_F(StateFiles, HandMadeFileLoadsTheSameRecordAndIsRewrittenIn128Lines) {
  const Record r = LoadState(Fixture("state_forms/handmade.txt"));
  EXPECT_EQ(r, LoadState(Fixture("state_forms/written.txt")));
  const fs::path out = dir_ / "varnokcfg.txt";
  SaveState(r, out.string());
  EXPECT_EQ(ReadBytes(out), ReadBytes(Fixture("state_forms/written.txt")));
}

TEST_F(StateFiles, SaveReplacesTheFileAndLeavesNothingElse) {
  const fs::path out = dir_ / "varnokcfg.txt";
  // Longer than the new text, so writing over it without shortening would leave x characters at
  // the end. The unnamed stream closes at the end of the statement, before the save starts.
  std::ofstream(out, std::ios::binary) << std::string(5000, 'x');
  SaveState(InitialisedRecord(), out.string());
  EXPECT_EQ(ReadBytes(out), FormatState(InitialisedRecord()));
  EXPECT_EQ(Entries(), std::vector<std::string>{"varnokcfg.txt"});
}

// Saving replaces the contents, not the user's arrangement of the file: its
// permissions stay, and a link stays a link to the file it named.
TEST_F(StateFiles, SaveKeepsPermissionsAndLinks) {
  const fs::path out = dir_ / "varnokcfg.txt";
  std::ofstream(out, std::ios::binary) << "old";
  // 0600 differs from what a new file gets under a common umask, so it stays only if the save
  // carries the old mode over to the replacement.
  fs::permissions(out, fs::perms::owner_read | fs::perms::owner_write);
  SaveState(InitialisedRecord(), out.string());
  EXPECT_EQ(fs::status(out).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(ReadBytes(out), FormatState(InitialisedRecord()));

  fs::create_directories(dir_ / "elsewhere");
  const fs::path real = dir_ / "elsewhere" / "machine-a.txt";
  fs::rename(out, real);
  fs::create_symlink(real, out);
  // A rename onto the link's own path would replace the link by a file, so the save has to work on
  // the path the link leads to.
  SaveState(Expected(), out.string());
  EXPECT_TRUE(fs::is_symlink(out));
  EXPECT_EQ(ReadBytes(real), FormatState(Expected()));
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"elsewhere", "varnokcfg.txt"}));
}

TEST_F(StateFiles, AFailedWriteLeavesTheOldFileWholeAndNoTemporaryFile) {
  const fs::path out = dir_ / "varnokcfg.txt";
  const std::string old = FormatState(Expected());
  std::ofstream(out, std::ios::binary) << old;

  // A file-size limit makes the write stop half-way, as a full disk would.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Exceeding the limit raises SIGXFSZ, whose default action ends the process. With the signal
  // ignored, the write fails with EFBIG instead and the save can report it.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // The initialised record takes more than 100 bytes: its first 100 slots alone need 300. Only the
  // soft limit is lowered, so the process may raise it again afterwards.
  small.rlim_cur = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  bool threw = false;
  std::string message;
  try {
    SaveState(InitialisedRecord(), out.string());
  } catch (const SaveError& err) {
    // Results are kept and checked after the limit and the signal handling are back, since the
    // limit holds for the whole process, including files that gtest itself may write.
    threw = true;
    message = err.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  EXPECT_TRUE(threw);
  EXPECT_NE(message.find("varnokcfg.txt"), std::string::npos) << message;
  EXPECT_EQ(ReadBytes(out), old);
  EXPECT_EQ(Entries(), std::vector<std::string>{"varnokcfg.txt"});
}

TEST_F(StateFiles, AFailedRenameRemovesTheTemporaryFile) {
  // The target is a directory that holds a file: the rename cannot replace it.
  const fs::path out = dir_ / "varnokcfg.txt";
  fs::create_directories(out);
  std::ofstream(out / "keep", std::ios::binary) << "k";
  EXPECT_THROW(SaveState(InitialisedRecord(), out.string()), SaveError);
  EXPECT_EQ(Entries(), std::vector<std::string>{"varnokcfg.txt"});
  EXPECT_EQ(ReadBytes(out / "keep"), "k");
}

TEST_F(StateFiles, MissingDirectoryIsASaveError) {
  EXPECT_THROW(SaveState(InitialisedRecord(), (dir_ / "no" / "varnokcfg.txt").string()), SaveError);
  EXPECT_TRUE(Entries().empty());
}

// ---------------------------------------------------------------- the log file's code page

std::string Utf8Of(char32_t cp) {
  // Covers code points below 0x10000, the range the test runs through. U+8A2D goes the three-byte
  // way: 0xE0 | 8, 0x80 | 0x28 and 0x80 | 0x2D give E8 A8 AD.
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

// What iconv makes of one character, "?" when CP932 cannot hold it.
std::string IconvCp932(const std::string& utf8) {
  // A converter is opened anew for each character, so a refused one leaves no state for the next.
  iconv_t cd = ::iconv_open("CP932", "UTF-8");
  char out[16];
  char* in = const_cast<char*>(utf8.data());
  char* dst = out;
  std::size_t inLeft = utf8.size(), outLeft = sizeof out;
  const bool ok = ::iconv(cd, &in, &inLeft, &dst, &outLeft) != static_cast<std::size_t>(-1);
  ::iconv_close(cd);
  return ok ? std::string(out, dst) : std::string("?");
}

// Every BMP character, through both converters, gives iconv's bytes.
TEST(Cp932, EveryBmpCharacterAsIconvConvertsIt) {
  std::string utf8, want;
  std::u16string utf16;
  // Starts at 1, which keeps NUL out of the text and frees it as the break character below.
  for (char32_t cp = 1; cp < 0x10000; ++cp) {
    // Surrogates are no characters of their own and have no valid UTF-8 form.
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const std::string one = Utf8Of(cp);
    utf8 += one;
    utf16 += static_cast<char16_t>(cp);
    want += IconvCp932(one);
  }
  EXPECT_EQ(Utf8ToCp932(utf8), want);
  // A line break character that no text holds, so nothing becomes CR LF.
  EXPECT_EQ(Utf16ToCp932(utf16, u'\0'), want);
  // The full-width tilde is a character on which CP932 and other Shift_JIS tables differ; here it
  // has to be 81 60.
  EXPECT_EQ(Utf8ToCp932("～設定"), "\x81\x60\x90\xdd\x92\xe8");
}

TEST(Cp932, MalformedTextBecomesOneQuestionMarkEach) {
  // The hex escapes are split from the next letter because a to f would be taken as further hex
  // digits. Bytes that belong together, whether broken or valid but outside the BMP, yield a
  // single question mark, and the plain character behind them survives.
  const std::pair<std::string, std::string> utf8Cases[] = {
      {"\x80\x80" "a", "?a"},              // stray continuation bytes
      {"a\xE3\x81", "a?"},                 // cut short at the end
      {"\xE3\x81" "b", "?b"},              // cut short before a plain character
      {"\xC0\x80" "c", "?c"},              // overlong
      {"\xED\xA0\x80" "d", "?d"},         // a surrogate
      {"\xF0\x9F\x98\x80" "e", "?e"},    // beyond the BMP
      {"\xFF" "f", "?f"},
  };
  for (const auto& [in, out] : utf8Cases) EXPECT_EQ(Utf8ToCp932(in), out) << in;
  // A pair beyond the BMP, then a lone high and a lone low surrogate.
  const std::u16string lone = u"a\U0001F600b" + std::u16string(1, char16_t(0xD800)) + u"c" +
                              std::u16string(1, char16_t(0xDC00)) + u"d";
  EXPECT_EQ(Utf16ToCp932(lone, u'\n'), "a?b?c?d");
  EXPECT_EQ(Utf16ToCp932(u"1\u2029\u8a2d\u2029", u'\u2029'), "1\r\n\x90\xdd\r\n");
}

TEST_F(StateFiles, LogFileFromEitherFormIsTheTextAndCrLf) {
  const fs::path out = dir_ / "varnoklog.txt";
  // The UTF-8 text has its CR LF already, while the UTF-16 text marks the break with U+2029. Both
  // get a closing CR LF and have to give the same bytes.
  WriteLogFile(std::string_view("設定1→設定2\r\nx"), out.string());
  const std::string fromUtf8 = ReadBytes(out);
  EXPECT_EQ(fromUtf8, Utf8ToCp932("設定1→設定2\r\nx\r\n"));
  WriteLogFile(std::u16string_view(u"設定1→設定2\u2029x"), u'\u2029', out.string());
  EXPECT_EQ(ReadBytes(out), fromUtf8);
  WriteLogFile(std::u16string_view(), u'\u2029', out.string());
  EXPECT_EQ(ReadBytes(out), "\r\n");
}

// ---------------------------------------------------------------- record operations

Record Distinct() {
  Record r{};
  for (int i = 0; i < kSlotCount; ++i) r[i] = 1000 + i;
  return r;
}

// Slots 0 to 2 and 100 upwards must survive, and so must lngRepeatCount and lngSpecialStart,
// though lngRepeatPending and lngSpecialLeft are zeroed.
TEST(RecordOperations, StatisticsClearTouchesSlots3To99AndTwoWorkingFields) {
  Engine e;
  e.lngCfg = Distinct();
  e.lngRepeatPending = 3;
  e.lngSpecialLeft = 40;
  e.lngRepeatCount = 2;
  e.lngSpecialLength = 40;
  e.lngSpecialStart = 9;
  e.ClearStatistics();
  for (int i = 0; i < kSlotCount; ++i) {
    EXPECT_EQ(e.lngCfg[i], i >= 3 && i <= 99 ? 0 : 1000 + i) << "slot " << i;
  }
  EXPECT_EQ(e.lngRepeatPending, 0);
  EXPECT_EQ(e.lngSpecialLeft, 0);
  EXPECT_EQ(e.lngRepeatCount, 2);
  EXPECT_EQ(e.lngSpecialStart, 9);
}

TEST(RecordOperations, OptionDefaultsWriteSlots100To118Only) {
  Record r = Distinct();
  SetOptionDefaults(r);
  // Preset p takes the pair at offsets 2p and 2p + 1, so preset 7 lies in slots 114 and 115 with
  // 1538 and 1921.
  const std::int64_t defaults[19] = {0,    193,  402,  465,  502,  565,  802, 865, 902,    965,
                                     1202, 1265, 1302, 1365, 1538, 1921, 100, 0,   1000000};
  for (int i = 0; i < kSlotCount; ++i) {
    const std::int64_t want = i >= 100 && i <= 118 ? defaults[i - 100] : 1000 + i;
    EXPECT_EQ(r[i], want) << "slot " << i;
  }
  EXPECT_EQ(r[HyenaStartSlot(7)], 1538);
  EXPECT_EQ(r[HyenaEndSlot(7)], 1921);
}

TEST(RecordOperations, RunStateClearKeepsTablesWeightsAndRecord) {
  Engine e;
  e.lngCfg = Distinct();
  e.lngCfg[cfgSetting] = 5;
  e.ApplySettingOdds();
  e.tables.lngTblM3S16[17] = 4096;
  e.lngRepeatPending = e.lngRepeatCount = e.lngSpecialLeft = e.lngSpecialLength = e.lngSpecialStart = 5;
  e.lngRunLeft = e.lngPrevMode = e.lngSimsLeft = e.lngGamesLeft = 6;
  e.blnAbort = e.blnReleased = e.blnHyena = true;
  const Record before = e.lngCfg;
  e.ClearRunState();
  EXPECT_EQ(e.lngRepeatPending + e.lngRepeatCount + e.lngSpecialLeft + e.lngSpecialLength + e.lngSpecialStart, 0);
  EXPECT_EQ(e.lngRunLeft + e.lngPrevMode + e.lngSimsLeft + e.lngGamesLeft, 0);
  EXPECT_FALSE(e.blnAbort || e.blnReleased || e.blnHyena);
  EXPECT_EQ(e.lngCfg, before);
  EXPECT_EQ(e.tables.lngTblM3S16[17], 4096);
  EXPECT_EQ(e.lngFullMissWeight, 60);
}

// The three operations run one after another on the same engine, and want is carried along with
// them, so each step is checked on top of the one before.
TEST(RecordOperations, ResetEraseAndInitialise) {
  Engine e;
  e.lngCfg = Distinct();
  e.lngCfg[cfgSetting] = 1;
  e.ResetMachine();
  Record want = Distinct();
  want[cfgSetting] = 1;
  want[cfgRtChosen] = 0;
  want[cfgMode] = 0;
  want[cfgRt] = 1921;
  want[cfgRtSelected] = 1921;
  EXPECT_EQ(e.lngCfg, want);
  // The reset also works out the weights for the stored setting: 18 belongs to setting 1.
  EXPECT_EQ(e.lngFullMissWeight, 18);

  e.EraseStocks();
  want[cfgBigStock] = want[cfgRegStock] = want[cfgRt] = want[cfgRtSelected] = 0;
  EXPECT_EQ(e.lngCfg, want);

  // Setting 5 puts the weight at 60 first. The 20 at the end therefore shows that Initialise
  // applies the odds anew after putting the record back to setting 0.
  e.lngCfg[cfgSetting] = 5;
  e.ApplySettingOdds();
  e.lngRepeatPending = 2;
  e.Initialise();
  EXPECT_EQ(e.lngCfg, InitialisedRecord());
  EXPECT_EQ(e.lngRepeatPending, 0);
  EXPECT_EQ(e.lngFullMissWeight, 20);
}

TEST(RecordOperations, SettingOddsForEveryStoredValue) {
  struct Case {
    std::int64_t setting;
    std::int32_t big, fullMiss;
  };
  // Values outside 0 to 5 get the weights of 5. The low 32 bits of INT64_MIN are all zero, so a
  // setting narrowed before the choice would pick the 270 and 20 of setting 0.
  for (const Case c : {Case{0, 270, 20}, Case{1, 271, 18}, Case{2, 272, 26}, Case{3, 273, 38}, Case{4, 274, 45},
                       Case{5, 275, 60}, Case{6, 275, 60}, Case{9, 275, 60}, Case{-1, 275, 60},
                       Case{INT64_MIN, 275, 60}}) {
    Engine e;
    e.lngCfg[cfgSetting] = c.setting;
    e.ApplySettingOdds();
    EXPECT_EQ(e.lngBigWeight, c.big) << c.setting;
    EXPECT_EQ(e.lngRegWeight, c.big) << c.setting;
    EXPECT_EQ(e.lngFullMissWeight, c.fullMiss) << c.setting;
  }
}

}  // namespace

namespace {

// ---------------------------------------------------------------- files that are not what they seem

struct OddFileCase {
  const char* name;
  std::function<void(const fs::path& file)> make;  // puts something odd at `file`
  const char* says;
};

class OddDataFile : public ::testing::TestWithParam<OddFileCase> {};

// Refused at once and by name, without reading a byte from a device or
// waiting for a FIFO's writer.
TEST_P(OddDataFile, IsRefusedAtOnceNamingTheReason) {
  const OddFileCase& c = GetParam();
  varnok::testsupport::TempDir tmp{"varnok-odd"};
  const fs::path file = tmp.path() / "varnokcfg.txt";
  c.make(file);
  try {
    LoadState(file.string(), "varnokcfg.txt");
    ADD_FAILURE() << "loaded";
  } catch (const DataFileError& err) {
    EXPECT_EQ(err.file(), "varnokcfg.txt");
    EXPECT_EQ(err.field(), 0);
    EXPECT_NE(std::string(err.what()).find(c.says), std::string::npos) << err.what();
  }
}

// /dev/zero has no end, and a FIFO without a writer would block an ordinary open, so a load that
// went ahead would hang rather than fail. The large file exceeds the limit by a single byte.
INSTANTIATE_TEST_SUITE_P(
    Kinds, OddDataFile,
    ::testing::Values(
        OddFileCase{"Fifo", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0); }, "FIFO"},
        OddFileCase{"LinkToDevZero", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); }, "キャラクタデバイス"},
        OddFileCase{"LargerThanAnyDataFile",
                 [](const fs::path& f) {
                   std::ofstream(f) << "0\r\n";
                   fs::resize_file(f, kMaxDataFileBytes + 1);  // sparse: no disk used
                 },
                 "大きすぎます"},
        OddFileCase{"Directory", [](const fs::path& f) { fs::create_directory(f); }, "開けません"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Reader, ByteOrderMarkAtTheStartIsSkipped) {
  const std::string text = Values(128, "\r\n", "\r\n");
  EXPECT_EQ(ParseState("\xEF\xBB\xBF" + text), ParseState(text));
  ReleaseTableM3 t{};
  std::string table;
  // Row 0 comes right after the mark and takes weight 4091, and each later row takes 1. The first
  // running total is then 4091, found at index 2 behind base and width.
  for (int r = 0; r < kTableRowsM3; ++r) table += r == 0 ? "1,1,4091\r\n" : std::to_string(r * 30) + "," + std::to_string(r * 30 + 5) + ",1\r\n";
  ParseReleaseTable("\xEF\xBB\xBF" + table, kTableRowsM3, t.data(), "m3s1-6.txt");
  EXPECT_EQ(t[2], 4091);
}

// What the reader cannot see in a message, it is shown by its code.
TEST(Reader, InvisibleAndLookAlikeCharactersAreShownByTheirCode) {
  struct Case {
    std::string field;
    const char* shown;
  };
  // Printed as they are, a no-break space or a full-width digit would make the message look as if
  // a good number had been refused. A byte that is not UTF-8 has no code point, so it is shown as
  // a byte, <0xFF>.
  for (const Case& c : {Case{"48\xC2\xA0", "「48<U+00A0>」"},                 // no-break space
                        Case{"\xEF\xBB\xBF" "0", "「<U+FEFF>0」"},            // a mark not at the file's start
                        Case{"\xEF\xBC\x91\xEF\xBC\x92", "「<U+FF11><U+FF12>」"},  // full-width digits
                        Case{"1\xE3\x80\x80" "2", "「1<U+3000>2」"},          // ideographic space
                        Case{"7\x01", "「7<U+0001>」"},                       // a control
                        Case{"9\xFF", "「9<0xFF>」"},                         // no UTF-8 at all
                        Case{"設定", "「設定」"}}) {                          // what can be read stays
    try {
      // The bad text goes into field 2, so the byte order mark in it is not at the start of the
      // file and is reported instead of skipped.
      ParseState(WithField(2, c.field), "varnokcfg.txt");
      ADD_FAILURE() << c.shown << ": accepted";
    } catch (const DataFileError& err) {
      EXPECT_NE(std::string(err.what()).find(std::string(c.shown) + "は整数ではありません"), std::string::npos)
          << err.what();
    }
  }
}

// A record a run could carry past the 64-bit range is refused at load, the
// slot named; the limits themselves and the slots never computed with load.
TEST(RecordForRuns, RefusedAtLoadWithTheSlotNamed) {
  constexpr std::int64_t kMax = INT64_MAX;
  struct Case {
    int slot;
    std::int64_t value;
    const char* name;  // nullptr: accepted
    // Start and end are checked for the chosen preset alone, so the refused cases choose the
    // preset whose slot they spoil.
    int preset = 0;    // the chosen preset
  };
  // Some cases probe both sides of a limit: kSlotLimit loads and one more does not, 700000000
  // normal games load and 700000001 do not. Array slots are named with their index, so cfgRtHistM1
  // + 4 has to appear as cfgRtHistM1[4].
  for (const Case& c : {Case{cfgGames, kMax - 10, "cfgGames"}, Case{cfgCoinsIn, kMax - 10, "cfgCoinsIn"},
                        Case{cfgCoinDiff, INT64_MIN, "cfgCoinDiff"}, Case{cfgRt, INT64_MIN, "cfgRt"},
                        Case{cfgSetting, kMax, "cfgSetting"}, Case{cfgRtHistM1 + 4, kSlotLimit + 1, "cfgRtHistM1[4]"},
                        Case{cfgModeMove + 8, -kSlotLimit - 1, "cfgModeMove[8]"},
                        Case{cfgNormalGames, 700000001, "cfgNormalGames"},
                        Case{cfgHyenaSims, 100000001, "cfgHyenaSims"},
                        Case{HyenaStartSlot(3), 100000000000, "cfgHyenaStart[3]", 3},
                        Case{HyenaEndSlot(7), 1922, "cfgHyenaEnd[7]", 7},
                        // A preset not chosen is read by no run.
                        Case{HyenaStartSlot(3), 100000000000, nullptr}, Case{HyenaEndSlot(7), 1922, nullptr},
                        Case{cfgScRelease, kSlotLimit, nullptr},
                        Case{cfgCoinDiff, -kSlotLimit, nullptr}, Case{cfgNormalGames, 700000000, nullptr},
                        Case{HyenaEndSlot(2), -105, nullptr}, Case{95, kMax, nullptr}, Case{127, INT64_MIN, nullptr}}) {
    Record r = InitialisedRecord();
    r[c.slot] = c.value;
    r[cfgHyenaPreset] = c.preset;
    varnok::testsupport::TempDir tmp{"varnok-limit"};
    const fs::path file = tmp.path() / "varnokcfg.txt";
    std::ofstream(file, std::ios::binary) << FormatState(r);
    if (!c.name) {
      EXPECT_EQ(LoadState(file.string()), r) << c.slot;
      continue;
    }
    try {
      LoadState(file.string());
      ADD_FAILURE() << c.name << " accepted";
    } catch (const DataFileError& err) {
      // Fields count from 1 and slots from 0.
      EXPECT_EQ(err.field(), c.slot + 1) << err.what();
      EXPECT_NE(std::string(err.what()).find(std::string(c.name) + " の値 " + std::to_string(c.value)),
                std::string::npos)
          << err.what();
    }
  }
}

// ---------------------------------------------------------------- saving odd targets

TEST_F(StateFiles, DeviceAndPipeAreWrittenInPlaceNeverReplaced) {
  // A device node of its own (the null device's numbers), so no system file
  // is at stake; making one needs root.
  const fs::path dev = dir_ / "null";
  if (::mknod(dev.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    fs::create_symlink(dev, dir_ / "varnoklog.txt");
    // Renaming a new file over the old one, as for regular files, would turn the node into a plain
    // file. The text must go into the device itself.
    WriteFileAtomically((dir_ / "varnoklog.txt").string(), "log\r\n");
    EXPECT_TRUE(fs::is_character_file(dev));
    EXPECT_TRUE(fs::is_symlink(dir_ / "varnoklog.txt"));
    fs::remove(dir_ / "varnoklog.txt");
    fs::remove(dev);
  }
  // A FIFO someone reads gets the text; one nobody reads fails at once.
  const fs::path fifo = dir_ / "out.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // Opening a FIFO for writing normally waits for a reader; here the write has to fail instead of
  // hanging.
  EXPECT_THROW(WriteFileAtomically(fifo.string(), "{}"), SaveError);
  std::string got;
  // Opening for reading waits until a writer comes, and the read ends when that writer closes, so
  // the thread needs no signal of its own.
  std::thread reader([&] { got = ReadBytes(fifo); });
  // Writes fail until the thread has opened its end; 200 tries at 5 ms allow about a second. The
  // loop ends with the first success, so the text is sent once.
  for (int i = 0; i < 200; ++i) {
    try {
      WriteFileAtomically(fifo.string(), "{\"a\": 1}\n");
      break;
    } catch (const SaveError&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the reader is not there yet
    }
  }
  reader.join();
  EXPECT_EQ(got, "{\"a\": 1}\n");
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(Entries(), std::vector<std::string>{"out.json"});
}

TEST_F(StateFiles, DirectoryIsRefusedAsNotARegularFile) {
  fs::create_directory(dir_ / "varnokcfg.txt");
  try {
    SaveState(InitialisedRecord(), (dir_ / "varnokcfg.txt").string());
    ADD_FAILURE() << "saved";
  } catch (const SaveError& err) {
    EXPECT_NE(std::string(err.what()).find("ディレクトリ"), std::string::npos) << err.what();
  }
  EXPECT_TRUE(fs::is_directory(dir_ / "varnokcfg.txt"));
}

// Protected by its owner: not written, whoever runs the program (root too),
// directly or through a link.
TEST_F(StateFiles, FileWithoutWritePermissionIsLeftAlone) {
  const fs::path real = dir_ / "real.txt";
  std::ofstream(real, std::ios::binary) << "old";
  // Root passes the kernel's permission checks, and a rename needs rights on the directory, not on
  // the file. So the save has to look at the mode bits itself.
  fs::permissions(real, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::create_symlink("real.txt", dir_ / "varnokcfg.txt");
  for (const fs::path& p : {real, dir_ / "varnokcfg.txt"}) {
    try {
      SaveState(InitialisedRecord(), p.string());
      ADD_FAILURE() << p << " saved";
    } catch (const SaveError& err) {
      EXPECT_NE(std::string(err.what()).find("書き込みが許可されていない"), std::string::npos) << err.what();
    }
  }
  EXPECT_EQ(ReadBytes(real), "old");
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"real.txt", "varnokcfg.txt"}));
}

TEST_F(StateFiles, DanglingLinkStaysALinkAndItsFileIsCreated) {
  fs::create_directory(dir_ / "logs");
  // The target is relative and so counts from the link's directory, not from the working directory
  // of the process.
  fs::create_symlink("logs/machine-a.txt", dir_ / "varnoklog.txt");
  WriteFileAtomically((dir_ / "varnoklog.txt").string(), "log\r\n");
  EXPECT_TRUE(fs::is_symlink(dir_ / "varnoklog.txt"));
  EXPECT_EQ(ReadBytes(dir_ / "logs" / "machine-a.txt"), "log\r\n");
}

// A new file gets 0666 less the umask; a replaced one keeps its mode.
TEST_F(StateFiles, NewFilesFollowTheUmaskReplacedOnesKeepTheirMode) {
  // The umask belongs to the whole process, so it is put back before the expectations below.
  const mode_t saved = ::umask(077);
  SaveState(InitialisedRecord(), (dir_ / "private.txt").string());
  ::umask(022);
  SaveState(InitialisedRecord(), (dir_ / "shared.txt").string());
  // 0640 is neither what the 077 umask gave, 0600, nor what umask 0 would give a new file, 0666.
  // Finding it after the last save shows that the mode came from the replaced file.
  fs::permissions(dir_ / "private.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ::umask(0);
  SaveState(Expected(), (dir_ / "private.txt").string());
  ::umask(saved);
  EXPECT_EQ(fs::status(dir_ / "shared.txt").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(fs::status(dir_ / "private.txt").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A save killed half-way leaves its temporary file beside the file a link
// leads to; the next start removes it there too, and nothing else.
TEST_F(StateFiles, StartRemovesTemporariesBesideALinkedFilesTarget) {
  fs::create_directories(dir_ / "work");
  fs::create_directories(dir_ / "shared");
  std::ofstream(dir_ / "shared" / "real.txt") << FormatState(InitialisedRecord());
  fs::create_symlink("../shared/real.txt", dir_ / "work" / "varnokcfg.txt");
  fs::create_symlink("../shared/log.txt", dir_ / "work" / "varnoklog.txt");
  // A temporary name is that of the link's target plus .tmp and six characters. Five, as in short,
  // are not enough, and other.txt is no link's target, so both stay. log.txt itself does not
  // exist, yet its temporary file has to go.
  for (const char* name : {"real.txt.tmpAb12Cd", "log.txt.tmpZZ9900", "real.txt.tmpshort", "other.txt.tmpAb12Cd"}) {
    std::ofstream(dir_ / "shared" / name) << "x";
  }
  RemoveSaveTemporaries((dir_ / "work").string());
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir_ / "shared")) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"other.txt.tmpAb12Cd", "real.txt", "real.txt.tmpshort"}));
}

}  // namespace

namespace {

// Every error number is worded in Japanese: no lower-case English word (the
// system's own text) for any of them.
TEST(SystemErrorWords, JapaneseForEveryNumber) {
  for (int err = 1; err < 134; ++err) {
    const std::string text = SystemErrorText(err);
    EXPECT_FALSE(text.empty()) << err;
    // Japanese text in UTF-8 consists of bytes from 0x80 up, so a byte-wise search for a to z
    // cannot hit the middle of a character.
    EXPECT_TRUE(std::none_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
        << err << ": " << text;
  }
}

}  // namespace
