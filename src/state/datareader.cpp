#include "state/datareader.h"

#include <fmt/format.h>

#include <charconv>

#include "state/regularfile.h"

namespace varnok {

namespace {

std::string Describe(const std::string& file, int field, const std::string& problem) {
  if (field > 0) return fmt::format("{}: {}番目の値: {}", file, field, problem);
  return fmt::format("{}: {}", file, problem);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Characters a reader of a message cannot see or cannot tell from another:
// controls, the blanks and marks that take no room (no-break space,
// zero-width space, byte-order mark, ideographic space) and the full-width
// forms of ASCII ("１" looks like a digit and is none).
bool ShownByCode(std::uint32_t c) {
  return c < 0x21 || (c >= 0x7F && c <= 0xA0) || c == 0xAD || c == 0x34F || c == 0x115F || c == 0x1160 ||
         c == 0x1680 || c == 0x180E || (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
         (c >= 0x205F && c <= 0x206F) || c == 0x3000 || c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) ||
         c == 0xFEFF || (c >= 0xFF01 && c <= 0xFF5E) || c == 0xFFA0 || (c >= 0xFFF0 && c <= 0xFFFF) ||
         (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xE0000 && c <= 0xE007F) || c >= 0xF0000;
}

// The bad field as it stands in the file, shortened for a message box; the
// cut never splits a character. What ShownByCode picks out is written as its
// code ("<U+00A0>"), a byte that is no UTF-8 at all as "<0xFF>".
std::string Quoted(std::string_view token) {
  constexpr std::size_t kMax = 40;
  std::string out;
  std::size_t i = 0;
  while (i < token.size()) {
    const unsigned char c = static_cast<unsigned char>(token[i]);
    std::string piece;
    std::size_t used = 1;
    if (c > 0x20 && c < 0x7F) {
      piece = std::string(1, static_cast<char>(c));
    } else {
      // Decoded strictly: the shortest form only, no surrogates.
      const std::size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
      std::uint32_t code = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
      bool valid = len > 0 && i + len <= token.size();
      for (std::size_t k = 1; valid && k < len; ++k) {
        const unsigned char cc = static_cast<unsigned char>(token[i + k]);
        valid = (cc & 0xC0) == 0x80;
        code = (code << 6) | (cc & 0x3F);
      }
      static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
      valid = valid && code >= kLeast[len] && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
      if (valid) {
        piece = ShownByCode(code) ? fmt::format("<U+{:04X}>", code) : std::string(token.substr(i, len));
        used = len;
      } else {
        piece = fmt::format("<0x{:02X}>", c);
      }
    }
    if (out.size() + piece.size() > kMax) return out + "…";
    out += piece;
    i += used;
  }
  return out;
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
  // Editors put a byte-order mark before the first field; it is no part of it.
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  std::size_t pos = text.substr(0, kBom.size()) == kBom ? kBom.size() : 0;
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
  try {
    return ReadRegularFile(path, kMaxDataFileBytes);
  } catch (const FileRefused& ex) {
    throw DataFileError(fileName, 0, ex.what());
  }
}

}  // namespace varnok
