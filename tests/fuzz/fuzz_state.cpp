// The state-file reader on arbitrary bytes. Whatever it accepts must survive
// the round trip through the writer unchanged, because a user's record goes
// through exactly that at every close.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "state/statefile.h"

using namespace varnok;

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "property failed: %s\n", what);
  std::abort();
}

// The writer's form: one canonical decimal a line, CR LF, nothing else.
bool IsWriterForm(std::string_view w) {
  int lines = 0;
  std::size_t pos = 0;
  while (pos < w.size()) {
    const std::size_t eol = w.find("\r\n", pos);
    if (eol == std::string_view::npos) return false;
    std::string_view v = w.substr(pos, eol - pos);
    if (!v.empty() && v.front() == '-') v.remove_prefix(1);
    if (v.empty() || (v.size() > 1 && v.front() == '0')) return false;
    if (w[pos] == '-' && v == "0") return false;
    for (char c : v) {
      if (c < '0' || c > '9') return false;
    }
    ++lines;
    pos = eol + 2;
  }
  return lines == kSlotCount;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Record r;
  try {
    r = ParseState(text);
  } catch (const DataFileError& ex) {
    if (ex.file() != kStateFileName) Fail("error names another file");
    if (ex.field() < 0 || ex.field() > kSlotCount) Fail("error names a field outside the record");
    if (ex.problem().empty()) Fail("error without a reason");
    return 0;
  }

  const std::string written = FormatState(r);
  if (!IsWriterForm(written)) Fail("writer output is not 128 plain decimal CR LF lines");
  if (ParseState(written) != r) Fail("written record reads back differently");

  // Anything after the 128th value is ignored, so trailing text changes nothing.
  if (ParseState(written + std::string(text)) != r) Fail("text after the record changed it");

  // The hand-made form: all values on one line, separated by commas.
  std::string oneLine;
  for (int i = 0; i < kSlotCount; ++i) {
    if (i) oneLine += ',';
    oneLine += std::to_string(r[i]);
  }
  if (ParseState(oneLine) != r) Fail("comma-separated form reads differently");
  return 0;
}
