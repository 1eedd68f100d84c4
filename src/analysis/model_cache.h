// A model kept in a cache file beside the tables (the guess's, the スペック表's):
// what reading one found, and the pieces of its text form both share. Each
// cache keeps its own head line, fields and messages.
#pragma once

#include <charconv>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "analysis/table_fingerprint.h"

namespace varnok {

template <class Model>
struct CacheRead {
  std::optional<Model> model;  // made from these tables, and as asked
  bool missing = false;        // no file there
  std::string why;             // else why it cannot be used, in Japanese
};

// The text of the cache at `path` (only a regular file of a data file's size
// at most), or nullopt with `*missing` and `*why` set.
std::optional<std::string> ReadCacheText(const std::string& path, bool* missing, std::string* why);

// Why a model made from tables of fingerprints `made` cannot serve
// `tables`, or nullopt.
std::optional<std::string> OtherTables(const TableFingerprints& made, const ReleaseTables& tables);

// Reads the cache at `path` with parse(text, &why) -> optional<Model> for a
// model of `tables` (its `tableSums`); madeOtherwise(model) says why a model
// of these tables was made otherwise than asked, or nullopt.
template <class Model, class Parse, class MadeOtherwise>
CacheRead<Model> ReadModelCache(const std::string& path, const ReleaseTables& tables, Parse parse,
                                MadeOtherwise madeOtherwise) {
  CacheRead<Model> r;
  const std::optional<std::string> text = ReadCacheText(path, &r.missing, &r.why);
  if (!text) return r;
  std::optional<Model> cached = parse(*text, &r.why);
  if (!cached) return r;
  if (auto other = OtherTables(cached->tableSums, tables)) {
    r.why = std::move(*other);
  } else if (auto otherwise = madeOtherwise(*cached)) {
    r.why = std::move(*otherwise);
  } else {
    r.model = std::move(cached);
  }
  return r;
}

// "table NAME HEX" lines, one for each table file in order.
std::string TableSumLines(const TableFingerprints& sums);
// `body` with its last line, the checksum of all before it.
std::string WithChecksum(std::string body);

// The whitespace-separated fields of a cache's body.
class CacheFields {
 public:
  explicit CacheFields(std::string_view body) : in_{std::string(body)} {}
  bool Word(std::string_view expect) {
    std::string w;
    return in_ >> w && w == expect;
  }
  // The next field, all of it a number of v's type.
  template <class T>
  bool Number(T& v) {
    std::string w;
    if (!(in_ >> w)) return false;
    const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
    return ec == std::errc() && end == w.data() + w.size();
  }
  // The lines TableSumLines writes.
  bool TableSums(TableFingerprints& sums);
  std::istream& in() { return in_; }

 private:
  std::istringstream in_;
};

}  // namespace varnok
