// The one working-directory fixture of the tests: a temporary directory laid
// with the five tables of a fixture set (tests/fixtures/README.md says what
// each set is for), a state file, and a log file where one is wanted.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/files.h"

namespace varnok::testsupport {

// tests/fixtures/<set>.
std::filesystem::path FixtureSet(std::string_view set);
// The shipped data folder, its tables and the initialised state file.
std::filesystem::path ShippedData();
// The bytes of the initialised state file (the shipped varnokcfg.txt).
const std::string& InitialState();

struct Layout {
  std::filesystem::path tables;      // a folder holding the five table files
  std::optional<std::string> state = {};  // the state file's text; the initialised one when not given
  std::optional<std::string> log = {};    // a log file's text, when there is to be one
};

class FixtureDir {
 public:
  // A fresh temporary directory.
  explicit FixtureDir(Layout layout, const std::string& prefix = "varnok-work");
  // A directory that exists already (a mount point); emptied first.
  struct Existing {};
  FixtureDir(Layout layout, const std::filesystem::path& dir, Existing);

  // Empties the directory and lays it again.
  void Reset();

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  // A file's bytes; empty when it cannot be read.
  std::string Read(const std::string& name) const { return ReadFile(path_ / name); }
  std::string state() const { return Read("varnokcfg.txt"); }
  std::string log() const { return Read("varnoklog.txt"); }
  bool hasLog() const { return std::filesystem::exists(path_ / "varnoklog.txt"); }
  // Every file name and its bytes.
  std::map<std::string, std::string> Contents() const { return testsupport::Contents(path_); }
  // The temporary files of saves that were cut short.
  std::vector<std::string> SaveTemporaries() const;

 private:
  Layout layout_;
  std::optional<TempDir> owned_;
  std::filesystem::path path_;
};

}  // namespace varnok::testsupport
