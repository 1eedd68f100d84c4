// Reading back the tool's own JSON files (compare): a small tree of values.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace varnok {

struct JsonValue {
  enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
  bool flag = false;
  double number = 0;
  std::string text;
  std::vector<JsonValue> items;                             // Array
  // Object, in file order: keys[i] names values[i] (two vectors, since a
  // pair of an incomplete type may not stand in a vector).
  std::vector<std::string> keys;
  std::vector<JsonValue> values;

  // The field `key` of an object; none for a missing key or another kind.
  const JsonValue* Find(std::string_view key) const;
  // The number at a path of keys; none where a step is missing or not a number.
  std::optional<double> NumberAt(std::initializer_list<std::string_view> path) const;
};

// Throws std::invalid_argument with a reason for text that is not JSON.
JsonValue ParseJson(std::string_view text);

}  // namespace varnok
