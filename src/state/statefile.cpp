#include "state/statefile.h"

#include <fmt/format.h>

#include "state/atomicfile.h"
#include "state/textcodec.h"

namespace varnok {

Record ParseState(std::string_view text, const std::string& fileName) {
  const auto values = ReadIntegerFields(text, kSlotCount, fileName);
  Record r{};
  for (int i = 0; i < kSlotCount; ++i) r[i] = values[i];
  return r;
}

Record LoadState(const std::string& path, const std::string& fileName) {
  return ParseState(ReadWholeFile(path, fileName), fileName);
}

std::string FormatState(const Record& lngCfg) {
  std::string out;
  out.reserve(kSlotCount * 8);
  for (std::int64_t v : lngCfg) {
    fmt::format_to(std::back_inserter(out), "{}\r\n", v);
  }
  return out;
}

void SaveState(const Record& lngCfg, const std::string& path) {
  WriteFileAtomically(path, FormatState(lngCfg));
}

void RemoveSaveTemporaries(const std::string& dir) {
  RemoveWriteTemporaries(dir, {kStateFileName, kLogFileName});
}

}  // namespace varnok
