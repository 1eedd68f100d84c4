/*
 * Loads a cached model's text and tells whether it was made from the current tables. TableSumLines
 * writes what CacheFields::TableSums reads back, so names, order and hex form must change in both
 * together.
 */
#include "analysis/model_cache.h"

#include <cerrno>

#include <fmt/format.h>

#include "state/datareader.h"
#include "state/regularfile.h"

namespace varnok {

std::optional<std::string> ReadCacheText(const std::string& path, bool* missing, std::string* why) {
  try {
    return ReadRegularFile(path, kMaxDataFileBytes);
  } catch (const FileRefused& ex) {
    *missing = ex.error() == ENOENT;
    *why = ex.what();
    return std::nullopt;
  }
}

std::optional<std::string> OtherTables(const TableFingerprints& made, const ReleaseTables& tables) {
  if (made == FingerprintTables(tables)) return std::nullopt;
  return "作ったときとリリーステーブルが違います";
}

std::string TableSumLines(const TableFingerprints& sums) {
  std::string t;
  for (std::size_t i = 0; i < sums.size(); ++i) t += fmt::format("table {} {:016x}\n", kTableFileNames[i], sums[i]);
  return t;
}

std::string WithChecksum(std::string body) {
  // The hash is taken before its own line is appended, so a check has to hash the text without
  // that line.
  const std::uint64_t sum = TextHash(body);
  return body + fmt::format("checksum {:016x}\n", sum);
}

bool CacheFields::TableSums(TableFingerprints& sums) {
  for (std::size_t i = 0; i < sums.size(); ++i) {
    std::string hex;
    if (!(Word("table") && Word(kTableFileNames[i]) && in_ >> hex)) return false;
    const auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), sums[i], 16);
    // The number must fill the whole word: "12g" stops at the g and is refused.
    if (ec != std::errc() || end != hex.data() + hex.size()) return false;
  }
  return true;
}

}  // namespace varnok
