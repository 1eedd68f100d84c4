// Walks a command line flag by flag for the tool and its sweep command; the
// value readers throw std::invalid_argument with a message naming the flag.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "jobs/exit_status.h"

namespace varnok {

// `text` as a whole number from lo to hi (digits only); the message names `flag`.
std::int64_t ParseWholeNumber(std::string_view flag, std::string_view text, std::int64_t lo, std::int64_t hi);

class ArgReader {
 public:
  ArgReader(int argc, char** argv) : argc_(argc), argv_(argv) {}

  // Moves to the next flag; false when there is none. "--flag=value" is
  // the flag with its value, as "--flag value" is; a flag that takes no
  // value must not be given one.
  bool Next();
  std::string_view flag() const { return flag_; }
  bool Is(std::string_view name) const { return flag_ == name; }
  bool IsHelp() const { return flag_ == "--help" || flag_ == "-h"; }

  // The flag's value: the next word, which must be there and must not be
  // another flag (a word starting with "-").
  std::string_view Value();
  // A value that must not be empty (a directory, a file name).
  std::string NonEmpty();
  // A value of digits only, kept as text (the option boxes' input).
  std::string Digits();
  // A whole number from lo to hi.
  std::int64_t Number(std::int64_t lo, std::int64_t hi);
  // A decimal number ("0.5", "2") above lo and at most hi.
  double Decimal(double lo, double hi);

  [[noreturn]] void Unknown() const;

 private:
  int argc_;
  char** argv_;
  int i_ = 0;
  std::string_view flag_;
  std::string_view inline_;
  bool hasInline_ = false;
};

// A subcommand's arguments read by `parse` into `o`. A bad one is worded on
// stderr after `program`, with `usage`; --help prints `usage`. Returns the
// exit status when the subcommand ends there.
template <class Options, class Parse>
std::optional<Exit> ReadSubcommandArgs(int argc, char** argv, const Parse& parse, const char* usage,
                                       const char* program, Options& o) {
  try {
    o = parse(argc, argv);
  } catch (const std::invalid_argument& ex) {
    std::fprintf(stderr, "%s: %s\n%s", program, ex.what(), usage);
    return Exit::Usage;
  }
  if (!o.help) return std::nullopt;
  std::fputs(usage, stdout);
  return Exit::Ok;
}

}  // namespace varnok
