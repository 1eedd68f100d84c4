// Whole-file reads and writes for the tests that look at what the programs
// leave on disk.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace varnok::testfiles {

// The file's bytes, or nullopt when it cannot be opened.
inline std::optional<std::string> ReadFileIfAny(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The file's bytes; empty when it cannot be opened.
inline std::string ReadFile(const std::filesystem::path& p) { return ReadFileIfAny(p).value_or(""); }

// Replaces the file with `text`; false when that failed.
inline bool WriteFile(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
  return out.good();
}

}  // namespace varnok::testfiles
