// Saving a file so that nothing is lost: the state file, the log file and
// the tool's JSON and CSV files all go this way. A regular file is replaced
// atomically, a device or a pipe is written in place, and a file the user
// may not write is left alone.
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

// The file a save of `path` writes: `path` itself or, when it is a symbolic
// link (or a chain of them), the file the last link names, whether that
// exists yet or not. A link stays a link.
std::string SaveTarget(const std::string& path);

// Writes text to `path`.
// - A regular file (or a missing one) is replaced atomically: a temporary
//   file beside the save target is written, flushed to disk and renamed over
//   it, so a crash or a full disk leaves either the old or the new file,
//   whole. A replaced file keeps its permissions; a new one gets 0666 less
//   the umask.
// - A character device or a pipe (a device node, /dev/stdout) is written in
//   place and stays what it is; the file the process's stdout or stderr
//   already writes is written through that stream.
// - A directory, a block device or a socket is refused, and so is a file
//   whose permissions do not let the user write it (as root too: a file
//   without any write permission is one its owner protected).
// Throws SaveError.
void WriteFileAtomically(const std::string& path, std::string_view text);

// The same for a file that is read back (a cache): only a regular file or a
// missing one is written; a device or a pipe is refused like a directory, so
// that a link to /dev/null is never taken for a save.
void WriteRegularFileAtomically(const std::string& path, std::string_view text);

// Deletes the temporary files that saves of `path` cut short (the process
// was killed, the power went) left beside its save target. Only a process
// that holds the lock of the working directory and of the files its links
// lead to may call it, so no save of another process can be under way.
void RemoveTemporariesOf(const std::string& path);
// The same without a lock (the --json and --csv files, a sweep's and a
// calibration's): only temporaries no live save holds and that are a minute
// old.
void RemoveAbandonedTemporariesOf(const std::string& path);
// The same as RemoveTemporariesOf for each of the files `targets` of `dir`.
void RemoveWriteTemporaries(const std::string& dir, std::initializer_list<const char*> targets);

// Whether `a` and `b` lead to the same file: the same file once links are
// followed, or, for a file that does not exist yet, the same path.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace varnok
