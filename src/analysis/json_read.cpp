/*
 * Parses JSON text into a tree of JsonValue by recursive descent, and looks fields up in that
 * tree. One Parser goes through the text once with a single shared position; Value picks a branch
 * by the first character and calls itself for nested values, while String reads both keys and text
 * values. A failure throws with the byte position reached, so the caller never gets a partial
 * tree.
 */
#include "analysis/json_read.h"

#include <cstdlib>

namespace varnok {

const JsonValue* JsonValue::Find(std::string_view key) const {
  if (kind != Kind::Object) return nullptr;
  // Searches in file order, so the first of two equal keys wins. The pointer leads into this
  // object's own values and is good only while they stay unchanged.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == key) return &values[i];
  }
  return nullptr;
}

std::optional<double> JsonValue::NumberAt(std::initializer_list<std::string_view> path) const {
  const JsonValue* v = this;
  for (std::string_view key : path) {
    v = v->Find(key);
    if (!v) return std::nullopt;
  }
  if (v->kind != Kind::Number) return std::nullopt;
  return v->number;
}

namespace {

class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  JsonValue Document() {
    JsonValue v = Value(0);
    Space();
    if (at_ != s_.size()) Fail("trailing text");
    return v;
  }

 private:
  [[noreturn]] void Fail(const char* what) const {
    throw std::invalid_argument(std::string("JSON: ") + what + " at byte " + std::to_string(at_));
  }
  void Space() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\n' || s_[at_] == '\r' || s_[at_] == '\t')) ++at_;
  }
  bool Eat(char c) {
    Space();
    if (at_ < s_.size() && s_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  void Word(std::string_view w) {
    if (s_.substr(at_, w.size()) != w) Fail("bad word");
    at_ += w.size();
  }
  std::string String() {
    if (!Eat('"')) Fail("string expected");
    std::string out;
    while (at_ < s_.size() && s_[at_] != '"') {
      char c = s_[at_++];
      if (c == '\\') {
        if (at_ >= s_.size()) Fail("bad escape");
        const char e = s_[at_++];
        // The tool writes only these; \u escapes are kept as written.
        c = e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
        if (e == 'u') out += "\\u", c = 0;
      }
      if (c) out += c;
    }
    if (at_ >= s_.size()) Fail("unterminated string");
    ++at_;
    return out;
  }
  JsonValue Value(int depth) {
    // Bounds the recursion: the outermost value has depth 0, so 65 nested levels pass and a 66th
    // is refused.
    if (depth > 64) Fail("too deep");
    Space();
    if (at_ >= s_.size()) Fail("value expected");
    JsonValue v;
    const char c = s_[at_];
    if (c == '{') {
      ++at_;
      v.kind = JsonValue::Kind::Object;
      if (Eat('}')) return v;
      do {
        std::string key = String();
        if (!Eat(':')) Fail("':' expected");
        JsonValue value = Value(depth + 1);
        v.keys.push_back(std::move(key));
        v.values.push_back(std::move(value));
      } while (Eat(','));
      if (!Eat('}')) Fail("'}' expected");
    } else if (c == '[') {
      ++at_;
      v.kind = JsonValue::Kind::Array;
      if (Eat(']')) return v;
      do {
        v.items.push_back(Value(depth + 1));
      } while (Eat(','));
      if (!Eat(']')) Fail("']' expected");
    } else if (c == '"') {
      v.kind = JsonValue::Kind::String;
      v.text = String();
    } else if (c == 't' || c == 'f') {
      v.kind = JsonValue::Kind::Bool;
      v.flag = c == 't';
      Word(v.flag ? "true" : "false");
    } else if (c == 'n') {
      Word("null");
    } else {
      // With no delimiter left, npos - at_ exceeds the rest and substr clamps it. The copy gives
      // strtod its terminating zero, and the end check refuses 12x. In [1,] the slice after the
      // comma is empty and fails too.
      const std::string number(s_.substr(at_, s_.find_first_of(",]} \n\r\t", at_) - at_));
      char* end = nullptr;
      v.number = std::strtod(number.c_str(), &end);
      if (number.empty() || end != number.c_str() + number.size()) Fail("bad number");
      v.kind = JsonValue::Kind::Number;
      at_ += number.size();
    }
    return v;
  }

  std::string_view s_;
  std::size_t at_ = 0;
};

}  // namespace

JsonValue ParseJson(std::string_view text) { return Parser(text).Document(); }

}  // namespace varnok
