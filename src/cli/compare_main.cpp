/*
 * Compares two of the tool's JSON files and prints the result. Both files are read and parsed
 * before the comparison starts. A file that cannot be read or parsed, or a pair that CompareText
 * refuses, ends the command with DataError and a message on stderr.
 */
#include <cstdio>
#include <stdexcept>

#include "analysis/compare.h"
#include "cli/sweep_main.h"
#include "jobs/command_flags.h"
#include "jobs/stdout_writer.h"
#include "state/regularfile.h"

namespace varnok {

namespace {

// The tool's JSON files are far smaller; a bigger one is not one of them.
constexpr std::size_t kMaxJsonBytes = std::size_t{256} << 20;

}  // namespace

Exit CompareMain(int argc, char** argv) {
  const char* name = "varnoksim-cli compare";
  CompareOptions o;
  if (const auto ended = ReadCommandArgs(argc, argv, ParseCompareArgs, CompareUsage(), name, o)) return *ended;
  JsonValue docs[2];
  const std::string* paths[2] = {&o.a, &o.b};
  // The first file that fails ends the command, and the message names its path.
  for (int i = 0; i < 2; ++i) {
    try {
      docs[i] = ParseJson(ReadRegularFile(*paths[i], kMaxJsonBytes));
    } catch (const std::exception& ex) {
      std::fprintf(stderr, "%s: %s: %s\n", name, paths[i]->c_str(), ex.what());
      return Exit::DataError;
    }
  }
  try {
    PrintOut(CompareText(docs[0], docs[1]));
  } catch (const std::invalid_argument& ex) {
    std::fprintf(stderr, "%s: %s\n", name, ex.what());
    return Exit::DataError;
  }
  return WithStdout(Exit::Ok, name);
}

}  // namespace varnok
