// Whole-file reads and writes for the tests that look at what the programs
// leave on disk.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace varnok::testsupport {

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

// Every file name in the directory and its bytes.
inline std::map<std::string, std::string> Contents(const std::filesystem::path& dir) {
  std::map<std::string, std::string> m;
  for (const auto& f : std::filesystem::directory_iterator(dir)) m[f.path().filename().string()] = ReadFile(f.path());
  return m;
}

// Rows of a CSV text by column name; a row's missing cells are empty.
inline std::vector<std::map<std::string, std::string>> CsvRows(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  std::vector<std::string> names;
  for (std::istringstream h(line); std::getline(h, line, ',');) names.push_back(line);
  std::vector<std::map<std::string, std::string>> rows;
  for (std::string row; std::getline(in, row);) {
    std::map<std::string, std::string> r;
    std::istringstream cells(row);
    std::string cell;
    for (const auto& n : names) {
      if (!std::getline(cells, cell, ',')) cell.clear();
      r[n] = cell;
    }
    rows.push_back(r);
  }
  return rows;
}

// A JSON text without what differs between two runs of the same figures,
// its threads and elapsed time, for comparing the runs' files.
inline std::string WithoutRunFields(std::string json) {
  for (const char* key : {"\"threads\"", "\"elapsed_seconds\""}) {
    const auto at = json.find(key);
    if (at != std::string::npos) json.erase(at, json.find('\n', at) - at);
  }
  return json;
}

// A fresh directory in the system's temporary directory, removed with all it
// holds when the object goes, entries a test made read-only included.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "varnok") {
    std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + tmpl);
    path_ = tmpl;
  }
  ~TempDir() {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (auto& p : fs::recursive_directory_iterator(path_, ec)) {
      fs::permissions(p.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace varnok::testsupport
