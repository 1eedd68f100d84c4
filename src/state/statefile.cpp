/*
 * Turns the 128-slot record into the state file's text and back, and looks after the files around
 * it. Loading reads the text, fills the record and then checks the bounds. Saving formats the
 * record and hands the text to the atomic writer. The same formatter serves the rescue copy, so
 * that copy has the form of a state file.
 */
#include "state/statefile.h"

#include <fmt/format.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "state/atomicfile.h"

#include "state/tables.h"
#include "state/logfile.h"

namespace varnok {

// Line n of the text fills slot n - 1. No bounds are checked here, so a caller that will run the
// record has to call CheckRecordForRuns itself, as LoadState does.
Record ParseState(std::string_view text, const std::string& fileName) {
  const auto values = ReadIntegerFields(text, kSlotCount, fileName);
  Record r{};
  for (int i = 0; i < kSlotCount; ++i) r[i] = values[i];
  return r;
}

Record LoadState(const std::string& path, const std::string& fileName) {
  const Record r = ParseState(ReadWholeFile(path, fileName), fileName);
  CheckRecordForRuns(r, fileName);
  return r;
}

namespace {

bool IsPresetRange(const SlotRow& row) { return row.first == cfgHyenaStart || row.first == cfgHyenaEnd; }

// Why a value outside its load bounds is refused: what would go wrong in
// the run that reads it.
std::string ReasonOutside(int slot) {
  if (IsPresetRange(RowOfSlot(slot))) return fmt::format("ゲーム数の表は {}G までです", kMaxReleasePoint);
  if (slot == cfgHyenaSims || slot == cfgNormalGames) return "1回のスタートで回せる上限を超えています";
  return "実行で値があふれるおそれがあります";
}

// A preset's start and end are read only when it is the chosen one; the
// others are carried as they are, and the options dialog or a flag that
// chooses one checks it first.
bool ReadByARun(const Record& r, int slot) {
  const SlotRow& row = RowOfSlot(slot);
  if (row.kind == SlotKind::Unused) return false;
  if (!IsPresetRange(row)) return true;
  // Offset divided by stride gives the preset a slot belongs to. If a row started at slot 20 with
  // stride 2, slot 24 would give (24 - 20) / 2 = 2 and be read only under preset index 2.
  return (slot - row.first) / row.stride == PresetIndex(r);
}

}  // namespace

void CheckRecordForRuns(const Record& r, const std::string& fileName) {
  for (int s = 0; s < kSlotCount; ++s) {
    if (!ReadByARun(r, s)) continue;
    const SlotRow& row = RowOfSlot(s);
    if (r[s] < row.load.lo || r[s] > row.load.hi) {
      throw DataFileError(fileName, s + 1,
                          fmt::format("{} の値 {} が {}～{} の外にあります（{}）", SlotName(s), r[s], row.load.lo,
                                      row.load.hi, ReasonOutside(s)));
    }
  }
}

std::string FormatState(const Record& lngCfg) {
  std::string out;
  out.reserve(kSlotCount * 8);
  for (std::int64_t v : lngCfg) {
    fmt::format_to(std::back_inserter(out), "{}\r\n", v);
  }
  return out;
}

std::string KeepUnsavedRecord(const Record& cfg) {
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/varnokcfg-unsaved-XXXXXX";
  // mkstemp replaces the six X's inside `path` itself, so afterwards the string holds the real
  // name, which is returned or unlinked below.
  const int fd = ::mkstemp(path.data());
  if (fd < 0) return {};
  const std::string text = FormatState(cfg);
  // A short write counts as a failure, since a cut-off record would lack slots.
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // close stands first in the condition so that the descriptor is closed even after a failed
  // write; its own error also means the data may not have been stored.
  if (::close(fd) == 0 && written) return path;
  ::unlink(path.c_str());
  return {};
}

void SaveState(const Record& lngCfg, const std::string& path) {
  WriteFileAtomically(path, FormatState(lngCfg));
}

std::string WorkingFileAt(const std::string& dir, const std::string& path) {
  std::vector<std::string> names = {kStateFileName, kLogFileName};
  names.insert(names.end(), kTableFileNames.begin(), kTableFileNames.end());
  for (const std::string& name : names) {
    // The result is the bare file name, not the joined path, and the first match in the list ends
    // the search.
    if (SameFile((std::filesystem::path(dir) / name).string(), path)) return name;
  }
  return {};
}

void RemoveSaveTemporaries(const std::string& dir) {
  RemoveWriteTemporaries(dir, {kStateFileName, kLogFileName});
}

}  // namespace varnok
