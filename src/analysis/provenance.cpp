/*
 * Writes the origin of a result, as fields of a JSON object already open or as trailing CSV
 * columns. JSON, CSV header and CSV rows walk the same slot list, so the start values keep one
 * order. The JSON has a checksum per table, while the CSV folds them into one field.
 */
#include "analysis/provenance.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "analysis/analysis_json.h"

namespace varnok {

namespace {

// The slots of the starting machine that change what is played: its
// setting and its state.
constexpr auto kStartSlots = [] {
  // The setting takes element 0 and the state slots follow from element 1, hence the size of one
  // more.
  std::array<int, 1 + std::size(kMachineStateSlots)> slots{cfgSetting};
  std::copy(std::begin(kMachineStateSlots), std::end(kMachineStateSlots), slots.begin() + 1);
  return slots;
}();

constexpr const char* kFingerprintRule = "FNV-1a 64 of the table's values, each as 4 bytes, low byte first";

}  // namespace

std::string_view SoftwareVersion() { return VARNOK_VERSION; }

void WriteProvenanceJson(JsonWriter& w, const Provenance& p) {
  w.Field("software", kSoftwareName);
  w.Field("version", SoftwareVersion());
  w.Field("format", p.format);
  w.Field("format_version", p.formatVersion);
  w.Field("seed", p.seed);
  w.Key("table_checksums").BeginObject();
  w.Field("algorithm", kFingerprintRule);
  for (std::size_t i = 0; i < p.tables.size(); ++i) w.Field(kTableFileNames[i], FingerprintHex(p.tables[i]));
  w.EndObject();
  w.Key("starting_machine").BeginObject();
  if (p.startRule) w.Field("rule", *p.startRule);
  for (int slot : kStartSlots) w.Field(SlotName(slot), p.start[slot]);
  w.EndObject();
}

std::string ProvenanceCsvHeader() {
  std::string s = ",software,version,format,format_version,seed,table_checksums";
  for (int slot : kStartSlots) s += fmt::format(",start_{}", SlotName(slot));
  return s;
}

// Must keep the column order of ProvenanceCsvHeader. The format goes in unquoted, so it may hold
// no comma, quote or line break.
std::string ProvenanceCsvFields(const Provenance& p) {
  std::string s = fmt::format(",{},{},{},{},{},{}", kSoftwareName, CsvField(SoftwareVersion()), p.format,
                              p.formatVersion, p.seed, CsvField(TableFingerprintText(p.tables)));
  for (int slot : kStartSlots) s += fmt::format(",{}", p.start[slot]);
  return s;
}

std::string CsvField(std::string_view s) {
  if (s.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(s);
  std::string q = "\"";
  // A quote inside is doubled: a"b becomes "a""b".
  for (char c : s) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

}  // namespace varnok
