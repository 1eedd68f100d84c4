/*
 * Lays a test's working directory from a Layout. Both constructors end in Reset, which clears the
 * directory, copies the tables, then puts down the state file and any log. The Layout is kept, so
 * a later Reset restores the same starting files after a test has changed them.
 */
#include "support/workdir.h"

#include <stdexcept>

namespace varnok::testsupport {

namespace fs = std::filesystem;

namespace {

// The working directory's files as its user sees them, stated here on their
// own so that a renamed file fails the tests.
constexpr const char* kTables[] = {"m1s1-3.txt", "m1s4-6.txt", "m2s1-3.txt", "m2s4-6.txt", "m3s1-6.txt"};

void Write(const fs::path& p, const std::string& text) {
  if (!WriteFile(p, text)) throw std::runtime_error("cannot write " + p.string());
}

}  // namespace

fs::path FixtureSet(std::string_view set) { return fs::path(VARNOK_TEST_DIR) / "fixtures" / set; }

fs::path ShippedData() { return VARNOK_DATA_DIR; }

const std::string& InitialState() {
  // Read once, on the first call; a throw leaves it unset, so the next call tries again.
  static const std::string text = [] {
    const auto t = ReadFileIfAny(ShippedData() / "varnokcfg.txt");
    if (!t) throw std::runtime_error("no shipped varnokcfg.txt");
    return *t;
  }();
  return text;
}

// path_ is read from owned_, so owned_ must stay declared before it.
FixtureDir::FixtureDir(Layout layout, const std::string& prefix)
    : layout_(std::move(layout)), owned_(std::in_place, prefix), path_(owned_->path()) {
  Reset();
}

FixtureDir::FixtureDir(Layout layout, const fs::path& dir, Existing) : layout_(std::move(layout)), path_(dir) {
  Reset();
}

void FixtureDir::Reset() {
  // Only the entries go, not the directory itself; copy_file below throws if its target still
  // exists.
  for (const auto& entry : fs::directory_iterator(path_)) fs::remove_all(entry.path());
  for (const char* name : kTables) fs::copy_file(layout_.tables / name, path_ / name);
  // An empty string still counts as given and writes an empty state file.
  if (layout_.state) {
    Write(path_ / "varnokcfg.txt", *layout_.state);
  } else {
    fs::copy_file(ShippedData() / "varnokcfg.txt", path_ / "varnokcfg.txt");
  }
  if (layout_.log) Write(path_ / "varnoklog.txt", *layout_.log);
}

std::vector<std::string> FixtureDir::SaveTemporaries() const {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(path_)) {
    const std::string n = entry.path().filename().string();
    if (n.find(".tmp") != std::string::npos) found.push_back(n);
  }
  return found;
}

}  // namespace varnok::testsupport
