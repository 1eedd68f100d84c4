#include "cli/arg_reader.h"

#include <fmt/format.h>

#include <charconv>
#include <stdexcept>

namespace varnok {

namespace {
bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}
}  // namespace

bool ArgReader::Next() {
  if (hasInline_) throw std::invalid_argument(fmt::format("{} は値を取りません", flag_));
  if (++i_ >= argc_) return false;
  flag_ = argv_[i_];
  const auto eq = flag_.find('=');
  if (flag_.rfind("--", 0) == 0 && eq != std::string_view::npos) {
    inline_ = flag_.substr(eq + 1);
    flag_ = flag_.substr(0, eq);
    hasInline_ = true;
  }
  return true;
}

std::string_view ArgReader::Value() {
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
  return argv_[++i_];
}

double ArgReader::Decimal(double lo, double hi) {
  const std::string_view v = Value();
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
    const auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), x);
    ok = ec == std::errc() && p == v.data() + v.size();
  }
  if (!ok || !digit || !(x > lo) || x > hi) {
    throw std::invalid_argument(fmt::format("{} の値 \"{}\" が正しくありません（{} より大きく {} 以下）", flag_, v, lo, hi));
  }
  return x;
}

std::string ArgReader::NonEmpty() {
  const std::string_view v = Value();
  if (v.empty()) throw std::invalid_argument(fmt::format("{} の値が空です", flag_));
  return std::string(v);
}

std::string ArgReader::Digits() {
  // The dialog's boxes take typed digits only; any other text is refused here
  // rather than silently cut.
  const std::string_view v = Value();
  if (!AllDigits(v)) throw std::invalid_argument(fmt::format("{} の値 \"{}\" は数字ではありません", flag_, v));
  return std::string(v);
}

std::int64_t ParseWholeNumber(std::string_view flag, std::string_view v, std::int64_t lo, std::int64_t hi) {
  std::int64_t x = 0;
  const auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), x);
  if (!AllDigits(v) || ec != std::errc() || p != v.data() + v.size() || x < lo || x > hi) {
    throw std::invalid_argument(fmt::format("{} の値 \"{}\" が正しくありません（{}～{}）", flag, v, lo, hi));
  }
  return x;
}

std::int64_t ArgReader::Number(std::int64_t lo, std::int64_t hi) { return ParseWholeNumber(flag_, Value(), lo, hi); }

void ArgReader::Unknown() const { throw std::invalid_argument(fmt::format("不明な引数です: {}", flag_)); }

}  // namespace varnok
