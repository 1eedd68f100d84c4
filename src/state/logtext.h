// Appending plain decimal numbers and fixed pieces to the pending log text.
#pragma once

#include <fmt/compile.h>
#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace varnok {

namespace logtext {

// The most characters a piece can take, and the piece written at `at`.
inline constexpr std::size_t kNumberMost = 20;  // -9223372036854775808
template <std::size_t N>
constexpr std::size_t Most(const char (&)[N]) {
  return N - 1;
}
inline std::size_t Most(std::string_view piece) { return piece.size(); }
constexpr std::size_t Most(std::int64_t) { return kNumberMost; }
constexpr std::size_t Most(int) { return kNumberMost; }

template <std::size_t N>
char* Put(char* at, const char (&literal)[N]) {
  std::memcpy(at, literal, N - 1);
  return at + (N - 1);
}
inline char* Put(char* at, std::string_view piece) {
  std::memcpy(at, piece.data(), piece.size());
  return at + piece.size();
}
inline char* Put(char* at, std::int64_t v) { return fmt::format_to(at, FMT_COMPILE("{}"), v); }
inline char* Put(char* at, int v) { return Put(at, static_cast<std::int64_t>(v)); }

inline constexpr std::size_t kLineMost = 256;

}  // namespace logtext

// A line is put together on the stack and appended at once: one capacity
// check and one copy a line, where the log lines of a run are written. A
// longer text is written in place at the string's end the same way.
template <class... Pieces>
void AppendText(std::string& s, const Pieces&... pieces) {
  const std::size_t most = (logtext::Most(pieces) + ...);
  if (most <= logtext::kLineMost) {
    char line[logtext::kLineMost];
    char* end = line;
    ((end = logtext::Put(end, pieces)), ...);
    s.append(line, static_cast<std::size_t>(end - line));
    return;
  }
  const std::size_t old = s.size();
  s.resize(old + most);
  char* end = s.data() + old;
  ((end = logtext::Put(end, pieces)), ...);
  s.resize(static_cast<std::size_t>(end - s.data()));
}

// Plain decimal text: no grouping, no padding, "-" when negative.
inline std::string Dec(std::int64_t v) { return fmt::format_int(v).str(); }

}  // namespace varnok
