// Appending plain decimal numbers and fixed pieces to the pending log text.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace varnok {

inline void AppendPiece(std::string& s, std::string_view piece) { s.append(piece); }
inline void AppendPiece(std::string& s, const char* piece) { s.append(piece); }
inline void AppendPiece(std::string& s, std::int64_t v) {
  const fmt::format_int f(v);
  s.append(f.data(), f.size());
}
inline void AppendPiece(std::string& s, int v) { AppendPiece(s, static_cast<std::int64_t>(v)); }

template <class... Pieces>
void AppendText(std::string& s, const Pieces&... pieces) {
  (AppendPiece(s, pieces), ...);
}

// Plain decimal text: no grouping, no padding, "-" when negative.
inline std::string Dec(std::int64_t v) { return fmt::format_int(v).str(); }

}  // namespace varnok
