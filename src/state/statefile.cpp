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

void CheckRecordForRuns(const Record& r, const std::string& fileName) {
  for (int s = 0; s < kSlotCount; ++s) {
    const SlotRow& row = RowOfSlot(s);
    if (row.kind == SlotKind::Unused) continue;
    if (r[s] < row.load.lo || r[s] > row.load.hi) {
      throw DataFileError(fileName, s + 1,
                          fmt::format("{} の値 {} が {}～{} の外にあります（実行で値があふれるおそれがあります）",
                                      SlotName(s), r[s], row.load.lo, row.load.hi));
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
  const int fd = ::mkstemp(path.data());
  if (fd < 0) return {};
  const std::string text = FormatState(cfg);
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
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
    if (SameFile((std::filesystem::path(dir) / name).string(), path)) return name;
  }
  return {};
}

void RemoveSaveTemporaries(const std::string& dir) {
  RemoveWriteTemporaries(dir, {kStateFileName, kLogFileName});
}

}  // namespace varnok
