/*
 * Builds indented JSON text in one growing string. Values and keys alike pass through BeforeValue,
 * which places commas and line breaks from a stack with one flag per open container. The caller
 * must pair each Begin with its End and write a key before each value inside an object.
 */
#include "analysis/analysis_json.h"

#include <cmath>

#include <fmt/format.h>

namespace varnok {

std::string JsonQuote(std::string_view s) {
  std::string q = "\"";
  // The unsigned type keeps UTF-8 bytes from 0x80 up from comparing as negative and being escaped
  // as controls.
  for (unsigned char c : s) {
    switch (c) {
      case '"': q += "\\\""; break;
      case '\\': q += "\\\\"; break;
      case '\n': q += "\\n"; break;
      case '\r': q += "\\r"; break;
      case '\t': q += "\\t"; break;
      default:
        if (c < 0x20) {
          q += fmt::format("\\u{:04x}", c);
        } else {
          q += static_cast<char>(c);
        }
    }
  }
  return q + "\"";
}

void JsonWriter::Newline() {
  out_ += '\n';
  out_.append(2 * first_.size(), ' ');
}

// After a key this only clears afterKey_, so the value stays on the key's line. At top level it
// adds nothing.
void JsonWriter::BeforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (first_.empty()) return;
  if (!first_.back()) out_ += ',';
  first_.back() = false;
  Newline();
}

JsonWriter& JsonWriter::BeginObject() {
  BeforeValue();
  out_ += '{';
  first_.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::EndObject() {
  // The flag is read before the pop, and the pop comes before Newline so that the brace lines up
  // with the outer level. An empty object closes as {}.
  const bool empty = first_.back();
  first_.pop_back();
  if (!empty) Newline();
  out_ += '}';
  if (first_.empty()) out_ += '\n';
  return *this;
}

JsonWriter& JsonWriter::BeginArray() {
  BeforeValue();
  out_ += '[';
  first_.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::EndArray() {
  const bool empty = first_.back();
  first_.pop_back();
  if (!empty) Newline();
  out_ += ']';
  return *this;
}

JsonWriter& JsonWriter::Key(std::string_view name) {
  BeforeValue();
  out_ += JsonQuote(name);
  out_ += ": ";
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::Int(std::int64_t v) {
  BeforeValue();
  out_ += fmt::format_int(v).str();
  return *this;
}

JsonWriter& JsonWriter::Double(double v) {
  // Null makes its own BeforeValue call; a second one here would add a stray separator.
  if (!std::isfinite(v)) return Null();
  BeforeValue();
  out_ += fmt::format("{}", v);
  return *this;
}

JsonWriter& JsonWriter::Double(std::optional<double> v) { return v ? Double(*v) : Null(); }

JsonWriter& JsonWriter::Bool(bool v) {
  BeforeValue();
  out_ += v ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::String(std::string_view v) {
  BeforeValue();
  out_ += JsonQuote(v);
  return *this;
}

JsonWriter& JsonWriter::Null() {
  BeforeValue();
  out_ += "null";
  return *this;
}

void WriteCounters(JsonWriter& w, const Record& counters) {
  w.BeginObject();
  for (const SlotRow& row : kSlotTable) {
    // The first slot decides for the whole family.
    if (!IsCounterSlot(row.first)) continue;
    w.Key(row.name);
    if (row.count == 1) {
      w.Int(counters[row.first]);
    } else {
      w.BeginArray();
      for (int k = 0; k < row.count; ++k) w.Int(counters[row.first + k * row.stride]);
      w.EndArray();
    }
  }
  w.EndObject();
}

}  // namespace varnok
