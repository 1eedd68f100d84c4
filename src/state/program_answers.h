// --help and --version of a program, answered on stdout before it starts
// anything else (a display, a working directory), with status 0.
#pragma once

#include <cstdio>
#include <optional>
#include <string_view>

namespace varnok {

// The status to end with when argv[1] asks for the usage or the version;
// nothing otherwise.
inline std::optional<int> AnswerHelpOrVersion(int argc, char** argv, const char* program, const char* version,
                                              const char* usage) {
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (first == "--version") {
    std::printf("%s %s\n", program, version);
  } else if (first == "--help" || first == "-h") {
    std::fputs(usage, stdout);
  } else {
    return std::nullopt;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace varnok
