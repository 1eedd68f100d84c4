#include "state/datareader.h"

#include <fmt/format.h>

#include <charconv>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "state/syserror.h"

namespace varnok {

namespace {

std::string Describe(const std::string& file, int field, const std::string& problem) {
  if (field > 0) return fmt::format("{}: {}番目の値: {}", file, field, problem);
  return fmt::format("{}: {}", file, problem);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// The bad field as it stands in the file, shortened for a message box; the
// cut never splits a UTF-8 character.
std::string Quoted(std::string_view token) {
  constexpr std::size_t kMax = 40;
  if (token.size() <= kMax) return std::string(token);
  std::size_t cut = kMax;
  while (cut > 0 && (static_cast<unsigned char>(token[cut]) & 0xC0) == 0x80) --cut;
  return std::string(token.substr(0, cut)) + "…";
}

}  // namespace

DataFileError::DataFileError(std::string file, int field, std::string problem)
    : std::runtime_error(Describe(file, field, problem)),
      file_(std::move(file)),
      field_(field),
      problem_(std::move(problem)) {}

std::vector<std::int64_t> ReadIntegerFields(std::string_view text, int count,
                                            const std::string& fileName) {
  std::vector<std::int64_t> values;
  values.reserve(static_cast<std::size_t>(count));
  std::size_t pos = 0;
  const std::size_t n = text.size();
  while (static_cast<int>(values.size()) < count) {
    const int field = static_cast<int>(values.size()) + 1;
    while (pos < n && (IsBlank(text[pos]) || IsLineEnd(text[pos]))) ++pos;
    if (pos >= n) {
      throw DataFileError(fileName, field,
                          fmt::format("ファイルが途中で終わっています（{}個の値が必要ですが{}個しかありません）",
                                      count, values.size()));
    }
    const std::size_t start = pos;
    while (pos < n && text[pos] != ',' && !IsBlank(text[pos]) && !IsLineEnd(text[pos])) ++pos;
    std::string_view token = text.substr(start, pos - start);
    std::int64_t value = 0;
    if (!token.empty()) {
      // One sign, "+" or "-", then digits only.
      std::string_view digits = token;
      const bool plus = digits.front() == '+';
      if (plus) digits.remove_prefix(1);
      const std::size_t first = (!plus && !digits.empty() && digits.front() == '-') ? 1 : 0;
      bool ok = digits.size() > first;
      for (std::size_t i = first; ok && i < digits.size(); ++i) {
        if (digits[i] < '0' || digits[i] > '9') ok = false;
      }
      if (!ok) {
        throw DataFileError(fileName, field,
                            fmt::format("「{}」は整数ではありません", Quoted(token)));
      }
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
      if (ec == std::errc::result_out_of_range || end != digits.data() + digits.size()) {
        throw DataFileError(fileName, field,
                            fmt::format("「{}」は扱える範囲（64ビット整数）を超えています",
                                        Quoted(token)));
      }
    }
    values.push_back(value);
    // One comma after the field, with blanks around it, belongs to this field.
    std::size_t look = pos;
    while (look < n && IsBlank(text[look])) ++look;
    if (look < n && text[look] == ',') pos = look + 1;
  }
  return values;
}

std::string ReadWholeFile(const std::string& path, const std::string& fileName) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw DataFileError(fileName, 0,
                        fmt::format("ファイルを開けません（{}）", SystemErrorText(errno)));
  }
  // A directory opens like a file on this system but reads as empty, which
  // would be reported as a file ending before its first value.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    throw DataFileError(fileName, 0, fmt::format("ファイルを開けません（{}）", SystemErrorText(EISDIR)));
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) throw DataFileError(fileName, 0, "ファイルを読めません");
  return ss.str();
}

}  // namespace varnok
