// One declarative table of flags per command. The parser, the usage text,
// the arguments a journal must agree with, the shell completion and the
// manual pages are all read from it, so a new flag is one new row.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace varnok {

// What a flag's value must be.
enum class ValueKind {
  None,      // a switch: no value
  Text,      // any word, checked by the command once all flags are read
  NonEmpty,  // a directory or a file name
  Digits,    // digits only, kept as text (the option boxes' input)
  Number,    // a whole number from lo to hi
  Decimal,   // digits with at most one point, above lo and at most hi
};

// Where a row stands in the usage text.
enum class Shown {
  Line,       // a line of its own
  WithAbove,  // named on the line of the row above it ("--fast, --no-fast")
  Synopsis,   // named in the synopsis only
  Unlisted,   // not named (a subcommand's --help)
};

// A flag's value as read: its text, and its number for Number and Decimal.
struct FlagValue {
  std::string_view text;
  std::int64_t number = 0;
  double decimal = 0;
};

// What a row says of itself, whatever the command's options are.
struct FlagInfo {
  std::string_view name;  // "--dir"; empty: a line of the usage that is no flag
  ValueKind kind = ValueKind::None;
  std::string_view metavar;     // "DIR"
  std::int64_t lo = 0, hi = 0;  // the bounds of a Number or a Decimal
  std::string_view help;        // a "\n" continues it under the first line's text
  // The row's place among the run's arguments that a journal must agree
  // with (the flags that change the figures); 0: none. The seed and the
  // loaded machine are checked by the journal apart.
  int figures = 0;
  Shown shown = Shown::Line;
  std::string_view label;    // the usage's label, when not "name METAVAR"
  std::string_view heading;  // a line of the usage above the row
  std::string_view alias;    // "-h"
};

// A row: what it is, where its value goes, and how the journal keys it.
template <class Options>
struct Flag : FlagInfo {
  void (*set)(Options&, const FlagValue&) = nullptr;
  // The value as the journal keys it ("" for a switch alone); nullopt when
  // this run leaves it out.
  std::optional<std::string> (*key)(const Options&) = nullptr;
};

// The flags of one command, with the text around them in its usage.
template <class Options>
struct CommandFlags {
  std::string_view word;      // "sweep"; empty for the tool's runs
  std::string_view synopsis;  // the usage above the rows
  std::vector<Flag<Options>> rows;
  std::string_view epilogue;  // the usage below the rows
  // The checks across flags once all are read; throws std::invalid_argument.
  void (*check)(Options&) = nullptr;
};

// `text` as a whole number from lo to hi (digits only); the message names `flag`.
std::int64_t ParseWholeNumber(std::string_view flag, std::string_view text, std::int64_t lo, std::int64_t hi);

// Walks argv[1..] flag by flag and calls `found` with each row's index and
// value. "--flag=value" is "--flag value"; a value must not be another flag.
// Throws std::invalid_argument with a one-line reason naming the flag.
void ReadFlags(const std::vector<const FlagInfo*>& rows, int argc, char** argv,
               const std::function<void(std::size_t, const FlagValue&)>& found);

// The usage text of `rows` between `synopsis` and `epilogue`.
std::string UsageText(std::string_view synopsis, const std::vector<const FlagInfo*>& rows, std::string_view epilogue);

// A row's label in the usage: "--dir DIR", or its own.
std::string FlagLabel(const FlagInfo& row);

template <class Options>
std::vector<const FlagInfo*> Infos(const CommandFlags<Options>& c) {
  std::vector<const FlagInfo*> rows;
  for (const Flag<Options>& f : c.rows) rows.push_back(&f);
  return rows;
}

template <class Options>
Options ParseFlags(const CommandFlags<Options>& c, int argc, char** argv) {
  Options o;
  ReadFlags(Infos(c), argc, argv, [&](std::size_t i, const FlagValue& v) { c.rows[i].set(o, v); });
  if (c.check) c.check(o);
  return o;
}

template <class Options>
std::string UsageOf(const CommandFlags<Options>& c) {
  return UsageText(c.synopsis, Infos(c), c.epilogue);
}

// The run's arguments that change its figures, as one line: the command's
// word, then each marked row this run has, in the order of their marks.
template <class Options>
std::string JournalKey(const CommandFlags<Options>& c, const Options& o) {
  std::vector<const Flag<Options>*> marked;
  for (const Flag<Options>& f : c.rows) {
    if (f.figures > 0 && f.key) marked.push_back(&f);
  }
  std::stable_sort(marked.begin(), marked.end(), [](auto* a, auto* b) { return a->figures < b->figures; });
  std::string s(c.word);
  for (const Flag<Options>* f : marked) {
    const std::optional<std::string> v = f->key(o);
    if (!v) continue;
    if (!s.empty()) s += ' ';
    s += f->name;
    if (!v->empty()) {
      s += ' ';
      s += *v;
    }
  }
  return s;
}

// ---- targets: where a row's value goes, and how the journal keys it ----

namespace flag_detail {
template <class T>
struct MemberOf;
template <class C, class T>
struct MemberOf<T C::*> {
  using Class = C;
  using Type = T;
};
template <class T>
struct Unwrapped {
  using Type = T;
};
template <class T>
struct Unwrapped<std::optional<T>> {
  using Type = T;
};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

template <class T>
std::string Text(const T& v) {
  if constexpr (std::is_same_v<T, std::string>) {
    return v;
  } else if constexpr (IsVector<T>::value) {
    std::string s;
    for (const auto& x : v) {
      if (!s.empty()) s += ' ';
      s += Text(x);
    }
    return s;
  } else {
    return std::to_string(v);
  }
}
}  // namespace flag_detail

template <auto Member>
using OptionsOf = typename flag_detail::MemberOf<decltype(Member)>::Class;

// The value into the member: text into a string, the number into a whole
// number, the decimal into a floating one, true into a switch's bool.
template <auto Member>
void Store(OptionsOf<Member>& o, const FlagValue& v) {
  using T = typename flag_detail::MemberOf<decltype(Member)>::Type;
  using V = typename flag_detail::Unwrapped<T>::Type;
  if constexpr (std::is_same_v<V, std::string>) {
    o.*Member = std::string(v.text);
  } else if constexpr (std::is_same_v<V, bool>) {
    o.*Member = true;
  } else if constexpr (std::is_floating_point_v<V>) {
    o.*Member = v.decimal;
  } else {
    o.*Member = static_cast<V>(v.number);
  }
}

// A switch that sets the member to `value`.
template <auto Member, auto value>
void Put(OptionsOf<Member>& o, const FlagValue&) {
  o.*Member = value;
}

// The member's value as the journal keys it; an empty optional leaves the row out.
template <auto Member>
std::optional<std::string> KeyOf(const OptionsOf<Member>& o) {
  const auto& v = o.*Member;
  if constexpr (flag_detail::IsOptional<std::decay_t<decltype(v)>>::value) {
    if (!v) return std::nullopt;
    return flag_detail::Text(*v);
  } else {
    return flag_detail::Text(v);
  }
}

// A switch keyed by its name alone when the member holds `value`.
template <auto Member, auto value>
std::optional<std::string> KeyIs(const OptionsOf<Member>& o) {
  if (o.*Member == value) return std::string();
  return std::nullopt;
}

}  // namespace varnok
