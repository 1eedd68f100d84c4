// Saving a file so that a crash or a full disk never leaves half of it: the
// state file, the log file and the tool's JSON and CSV files all go this way.
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace varnok {

// A save that did not happen; the previous file is left as it was.
class SaveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes text to `path` atomically: a temporary file in the same directory is
// written, flushed to disk and renamed over the old file, so a crash or a full
// disk leaves either the old or the new file, whole. Throws SaveError.
void WriteFileAtomically(const std::string& path, std::string_view text);

// Deletes from `dir` the temporaries WriteFileAtomically left for the files
// named `targets` when a save was cut short. Only a process that knows no
// such save is under way (it holds the directory lock) may call it.
void RemoveWriteTemporaries(const std::string& dir, std::initializer_list<const char*> targets);

}  // namespace varnok
