// The files a command writes besides the working directory's: checked
// together before anything is played, and written the one way.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jobs/exit_status.h"

namespace varnok {

struct OutputFile {
  const char* flag;  // the flag that named it, for the messages
  std::string path;  // "-": standard output
};

// Refuses, on stderr after `program`, before a run plays:
// - an output or the journal that is a working file of `dir` (exit 2);
// - an output that is the journal or another output, by identity through
//   links (exit 2), and two outputs on standard output (exit 2);
// - an output whose directory is missing or not writable (exit 4).
// An output on standard output sends the report to stderr from here on.
std::optional<Exit> CheckOutputFiles(const char* program, const std::string& dir,
                                     const std::vector<OutputFile>& outputs,
                                     const std::optional<std::string>& journal);

// The same for a command's --json and --csv files, those given.
std::optional<Exit> CheckJsonCsvFiles(const char* program, const std::string& dir,
                                      const std::optional<std::string>& json, const std::optional<std::string>& csv,
                                      const std::optional<std::string>& journal);

// Writes `text` to the output `path` (standard output for "-"); false
// with the reason on stderr after `program` when it could not be written.
bool WriteOutputFile(const char* program, const std::string& path, std::string_view text);

}  // namespace varnok
