/*
 * Reduces each release table to one 64-bit hash of its values and formats the hashes as labelled
 * hex text.
 */
#include "analysis/table_fingerprint.h"

#include <fmt/format.h>

namespace varnok {

namespace {

template <class Table>
std::uint64_t ValuesHash(const Table& table) {
  std::string bytes;
  bytes.reserve(4 * table.size());
  // The bytes are taken by shifting, so the host's byte order plays no part: 258 gives 2, 1, 0, 0
  // and -1 gives four 255s.
  for (const auto v : table) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int b = 0; b < 4; ++b) bytes += static_cast<char>((u >> (8 * b)) & 0xffu);
  }
  return TextHash(bytes);
}

}  // namespace

std::uint64_t TextHash(std::string_view text) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  // Read as unsigned char, since a negative char would sign-extend and flip the high bits of h.
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

TableFingerprints FingerprintTables(const ReleaseTables& t) {
  return {ValuesHash(t.lngTblM1S13), ValuesHash(t.lngTblM1S46), ValuesHash(t.lngTblM2S13), ValuesHash(t.lngTblM2S46),
          ValuesHash(t.lngTblM3S16)};
}

std::string FingerprintHex(std::uint64_t f) { return fmt::format("{:016x}", f); }

std::string TableFingerprintText(const TableFingerprints& f) {
  std::string s;
  for (std::size_t i = 0; i < f.size(); ++i) s += fmt::format("{}{}={}", i == 0 ? "" : " ", kTableFileNames[i], FingerprintHex(f[i]));
  return s;
}

}  // namespace varnok
