/*
 * Reads a command line against a table of rows and lays the same rows out as usage text. ReadFlags
 * takes one flag at a time from Words, finds its row, lets Read check and convert the value by the
 * row's kind, and hands the result to the caller's callback. Words keeps the position in argv and
 * any value given after "=", so Next and Value must be called in turn. Bad input of every kind
 * handled here ends in std::invalid_argument with a message that names the flag.
 */
#include "jobs/flags.h"

#include <charconv>
#include <stdexcept>

#include <fmt/format.h>

namespace varnok {

namespace {

// Empty text is refused, and only ASCII digits count, whatever the locale.
bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The usage's labels are padded to this many characters, and a help text
// continues under the column after them.
constexpr std::size_t kLabelWidth = 17;
constexpr std::string_view kIndent = "  ", kGap = "  ";

// Counts UTF-8 code points by leaving out continuation bytes, those of the form 10xxxxxx. A
// three-byte Japanese character counts as 1.
std::size_t Characters(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// One word of the command line after another; "--flag=value" splits.
class Words {
 public:
  // Views into argv are handed out, so argv must outlive every value read. i_ starts at 0 and Next
  // steps before it reads, which skips the program name.
  Words(int argc, char** argv) : argc_(argc), argv_(argv) {}

  bool Next() {
    // An inline value still here was never fetched, so the last flag was a switch written as
    // "--flag=value". The test stands before the end check so that the last word of the line is
    // covered too.
    if (hasInline_) throw std::invalid_argument(fmt::format("{} は値を取りません", flag_));
    if (++i_ >= argc_) return false;
    flag_ = argv_[i_];
    const auto eq = flag_.find('=');
    // Splits at the first "=", so "--dir=a=b" gives "a=b". "--dir=" gives an empty value, which
    // hasInline_ tells apart from no value at all.
    if (flag_.rfind("--", 0) == 0 && eq != std::string_view::npos) {
      inline_ = flag_.substr(eq + 1);
      flag_ = flag_.substr(0, eq);
      hasInline_ = true;
    }
    return true;
  }
  std::string_view flag() const { return flag_; }

  std::string_view Value() {
    if (hasInline_) {
      hasInline_ = false;
      return inline_;
    }
    // "--dir --normal 10" forgot the directory: the next flag is no value.
    // A negative number is a value, so that its own check can word the range.
    // (A name that starts with "--" can be given as "./--name" or "--dir=--name".)
    const std::string_view next = i_ + 1 < argc_ ? std::string_view(argv_[i_ + 1]) : std::string_view();
    if (i_ + 1 >= argc_ || next.rfind("--", 0) == 0 || next == "-h") {
      throw std::invalid_argument(fmt::format("{} には値が必要です", flag_));
    }
    // Steps past the value, so that Next does not take it for a flag.
    return argv_[++i_];
  }

 private:
  int argc_;
  char** argv_;
  int i_ = 0;
  std::string_view flag_;
  std::string_view inline_;
  bool hasInline_ = false;
};

// The lower bound is excluded and the upper included: with lo 0 and hi 1, "1" passes and "0" does
// not.
double Decimal(std::string_view flag, std::string_view v, double lo, double hi) {
  // Digits with at most one point, so "1e3", "nan" and "-1" are refused.
  bool point = false, digit = false, ok = !v.empty();
  for (char c : v) {
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      digit = true;
    } else {
      ok = false;
    }
  }
  double x = 0;
  if (ok && digit) {
    // from_chars alone would accept an exponent, "nan" or a minus sign, so it runs only on text
    // that passed the scan above.
    const auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), x);
    ok = ec == std::errc() && p == v.data() + v.size();
  }
  if (!ok || !digit || !(x > lo) || x > hi) {
    throw std::invalid_argument(fmt::format("{} の値 \"{}\" が正しくありません（{} より大きく {} 以下）", flag, v, lo, hi));
  }
  return x;
}

FlagValue Read(const FlagInfo& row, Words& w) {
  FlagValue v;
  // Returns without calling Value, which leaves an inline value in place for the next call of Next
  // to refuse.
  if (row.kind == ValueKind::None) return v;
  v.text = w.Value();
  switch (row.kind) {
    case ValueKind::None:
    case ValueKind::Text: break;
    case ValueKind::NonEmpty:
      if (v.text.empty()) throw std::invalid_argument(fmt::format("{} の値が空です", w.flag()));
      break;
    case ValueKind::Digits:
      // The dialog's boxes take typed digits only; any other text is refused
      // here rather than silently cut.
      if (!AllDigits(v.text)) {
        throw std::invalid_argument(fmt::format("{} の値 \"{}\" は数字ではありません", w.flag(), v.text));
      }
      break;
    case ValueKind::Number: v.number = ParseWholeNumber(w.flag(), v.text, row.lo, row.hi); break;
    case ValueKind::Decimal:
      v.decimal = Decimal(w.flag(), v.text, static_cast<double>(row.lo), static_cast<double>(row.hi));
      break;
  }
  return v;
}

}  // namespace

std::int64_t ParseWholeNumber(std::string_view flag, std::string_view v, std::int64_t lo, std::int64_t hi) {
  std::int64_t x = 0;
  const auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), x);
  // AllDigits is needed beside from_chars, which reads "-5" as a number. A value too large for 64
  // bits is caught by ec, and leading zeros are accepted: "007" is 7.
  if (!AllDigits(v) || ec != std::errc() || p != v.data() + v.size() || x < lo || x > hi) {
    throw std::invalid_argument(fmt::format("{} の値 \"{}\" が正しくありません（{}～{}）", flag, v, lo, hi));
  }
  return x;
}

void ReadFlags(const std::vector<const FlagInfo*>& rows, int argc, char** argv,
               const std::function<void(std::size_t, const FlagValue&)>& found) {
  Words w(argc, argv);
  while (w.Next()) {
    std::size_t i = 0;
    while (i < rows.size() && (rows[i]->name.empty() || (w.flag() != rows[i]->name && w.flag() != rows[i]->alias))) ++i;
    if (i == rows.size()) throw std::invalid_argument(fmt::format("不明な引数です: {}", w.flag()));
    // The callback runs as each flag is read, in command-line order, and once for every repeat.
    // When a later word throws, the calls for the earlier ones have already been made.
    found(i, Read(*rows[i], w));
  }
}

std::string FlagLabel(const FlagInfo& row) {
  if (!row.label.empty()) return std::string(row.label);
  std::string s(row.name);
  if (!row.metavar.empty()) s += fmt::format(" {}", row.metavar);
  return s;
}

std::string UsageText(std::string_view synopsis, const std::vector<const FlagInfo*>& rows, std::string_view epilogue) {
  std::string s(synopsis);
  // 2 + 17 + 2 = 21 spaces, the column where the first line of a help text starts.
  const std::string under(kIndent.size() + kLabelWidth + kGap.size(), ' ');
  for (const FlagInfo* row : rows) {
    if (!row->heading.empty()) s += fmt::format("{}\n", row->heading);
    // The heading above is already out, so it shows even when its row has no line of its own.
    if (row->shown != Shown::Line) continue;
    const std::string label = FlagLabel(*row);
    s += kIndent;
    s += label;
    // The min keeps the unsigned subtraction from wrapping. A label of 20 characters gets no
    // padding, only the gap, and its help starts further right.
    s += std::string(kLabelWidth - std::min(kLabelWidth, Characters(label)), ' ');
    s += kGap;
    std::string_view help = row->help;
    for (bool first = true;; first = false) {
      const auto nl = help.find('\n');
      if (!first) s += under;
      s += help.substr(0, nl);
      s += '\n';
      // Leaves only after a line is written, so a row with empty help still ends its line.
      if (nl == std::string_view::npos) break;
      help.remove_prefix(nl + 1);
    }
  }
  return s + std::string(epilogue);
}

}  // namespace varnok
