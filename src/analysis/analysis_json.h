// A small JSON text builder for the machine-readable results: objects,
// arrays, integers, doubles (shortest round-trip form; NaN and infinities as
// null), strings (UTF-8 passed through, controls escaped).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/record.h"

namespace varnok {

class JsonWriter {
 public:
  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  JsonWriter& Key(std::string_view name);

  JsonWriter& Int(std::int64_t v);
  JsonWriter& Double(double v);
  JsonWriter& Double(std::optional<double> v);
  JsonWriter& Bool(bool v);
  JsonWriter& String(std::string_view v);
  JsonWriter& Null();

  // key: value shorthands
  template <class T>
  JsonWriter& Field(std::string_view name, const T& v) {
    Key(name);
    return Put(v);
  }

  const std::string& text() const { return out_; }

 private:
  JsonWriter& Put(std::int64_t v) { return Int(v); }
  JsonWriter& Put(int v) { return Int(v); }
  JsonWriter& Put(std::uint32_t v) { return Int(v); }
  JsonWriter& Put(double v) { return Double(v); }
  JsonWriter& Put(std::optional<double> v) { return Double(v); }
  JsonWriter& Put(bool v) { return Bool(v); }
  JsonWriter& Put(std::string_view v) { return String(v); }
  JsonWriter& Put(const char* v) { return String(v); }
  JsonWriter& Put(const std::string& v) { return String(v); }

  void BeforeValue();
  void Newline();

  std::string out_;
  std::vector<bool> first_;  // one per open container
  bool afterKey_ = false;
};

std::string JsonQuote(std::string_view s);

// Every counter slot of the record under its name, a family as an array.
void WriteCounters(JsonWriter& w, const Record& counters);

}  // namespace varnok
