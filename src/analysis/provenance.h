// What made a result file, written the same way into every JSON and CSV the
// programs write, so a figure can be traced to the release, the file layout,
// the seed, the tables and the machine it came from. The package is named,
// not the binary: the tool and the cluster program give the same bytes for
// the same run; a JSON names the binary apart, in its "program" field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/table_fingerprint.h"
#include "state/record.h"

namespace varnok {

class JsonWriter;

inline constexpr std::string_view kSoftwareName = "VarnokSIM";
std::string_view SoftwareVersion();

// The layouts' versions: raised whenever a file's fields change. Files
// before these numbers carried none (version 1).
inline constexpr int kRunFormatVersion = 2;          // --json, --csv
inline constexpr int kSweepFormatVersion = 2;        // sweep --out .json, .csv
inline constexpr int kGuessFormatVersion = 3;        // guess --json (3: take_over with --start)
inline constexpr int kCalibrationFormatVersion = 2;  // guess --calibrate --out .json
inline constexpr int kTableFormatVersion = 1;        // table --json, --csv
inline constexpr int kEvFormatVersion = 1;           // ev --json, --csv

struct Provenance {
  std::string_view format;  // "run", "sweep", "guess", "calibration"
  int formatVersion = 0;
  std::uint32_t seed = 0;
  TableFingerprints tables{};
  Record start{};  // the machine the figures were played from
  // How each result starts from `start`, where it is not `start` itself.
  std::optional<std::string_view> startRule;
};

// The block as fields of the JSON object being written.
void WriteProvenanceJson(JsonWriter& w, const Provenance& p);

// The block as the last columns of every CSV row: the header's names with a
// leading comma, and each row's fields with one. A column a fact, so the
// file stays one plain table for any CSV reader or spreadsheet.
std::string ProvenanceCsvHeader();
std::string ProvenanceCsvFields(const Provenance& p);

// One CSV field, quoted where it holds a comma, a quote or a line break.
std::string CsvField(std::string_view s);

}  // namespace varnok
