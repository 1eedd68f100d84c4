/*
 * Checks where a command's outputs would go before it plays, and writes them afterwards.
 * CheckOutputFiles makes one pass for outputs that clash and a second for directories that cannot
 * take a file, and the first refusal ends it. Only once every check has passed does the report
 * move to stderr, which leaves standard output to the one output that claimed it. WriteOutputFile
 * then sends a text there or saves it as a file, with the saving flag set.
 */
#include "jobs/output_files.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "jobs/interrupts.h"
#include "jobs/stdout_writer.h"
#include "state/atomicfile.h"
#include "state/statefile.h"

namespace varnok {

namespace {
constexpr std::string_view kStdout = "-";
}  // namespace

std::optional<Exit> CheckOutputFiles(const char* program, const std::string& dir,
                                     const std::vector<OutputFile>& outputs,
                                     const std::optional<std::string>& journal) {
  if (journal) {
    // WorkingFileAt gives an empty name when the path is none of the directory's own files, so a
    // non-empty one is both the refusal and the word for the message.
    if (const std::string name = WorkingFileAt(dir, *journal); !name.empty()) {
      std::fprintf(stderr, "%s: --journal %s は作業ディレクトリの %s です。別のファイルを指定してください\n", program,
                   journal->c_str(), name.c_str());
      return Exit::Usage;
    }
  }
  bool toStdout = false;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const OutputFile& o = outputs[i];
    if (o.path == kStdout) {
      if (toStdout) {
        std::fprintf(stderr, "%s: 標準出力（-）に書けるのは 1 つの出力だけです（%s -）\n", program, o.flag);
        return Exit::Usage;
      }
      toStdout = true;
      // Standard output is no file: the comparisons below do not apply to it.
      continue;
    }
    if (const std::string name = WorkingFileAt(dir, o.path); !name.empty()) {
      std::fprintf(stderr, "%s: %s の %s は作業ディレクトリの %s です。別のファイルを指定してください\n", program,
                   o.flag, o.path.c_str(), name.c_str());
      return Exit::Usage;
    }
    if (journal && SameFile(o.path, *journal)) {
      std::fprintf(stderr, "%s: %s の %s は --journal のファイルです。別のファイルを指定してください\n", program, o.flag,
                   o.path.c_str());
      return Exit::Usage;
    }
    // Only earlier outputs are compared, so each pair is met once: the third output is held
    // against the first and the second.
    for (std::size_t j = 0; j < i; ++j) {
      if (outputs[j].path != kStdout && SameFile(o.path, outputs[j].path)) {
        std::fprintf(stderr, "%s: %s の %s は %s の出力と同じファイルです。別のファイルを指定してください\n", program,
                     o.flag, o.path.c_str(), outputs[j].flag);
        return Exit::Usage;
      }
    }
  }
  // A bad output is found before any computing, not after it.
  for (const OutputFile& o : outputs) {
    if (o.path == kStdout) continue;
    const std::filesystem::path file = SaveTarget(o.path);
    // A bare file name has no parent path; "." then stands for the current directory, since an
    // empty path would fail the check below.
    const std::filesystem::path parent = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    std::error_code ec;
    // With the error_code overload a lookup that fails counts as a missing directory instead of
    // throwing.
    if (!std::filesystem::is_directory(parent, ec) || ::access(parent.c_str(), W_OK) != 0) {
      std::fprintf(stderr, "%s: %s を書けません（ディレクトリ %s がないか書き込めません）\n", program, o.path.c_str(),
                   parent.c_str());
      return Exit::SaveFailed;
    }
  }
  if (toStdout) ReportToStderr();
  return std::nullopt;
}

std::optional<Exit> CheckJsonCsvFiles(const char* program, const std::string& dir,
                                      const std::optional<std::string>& json, const std::optional<std::string>& csv,
                                      const std::optional<std::string>& journal) {
  // A flag that was not given adds no entry and so takes no part in the checks.
  std::vector<OutputFile> outputs;
  if (json) outputs.push_back({"--json", *json});
  if (csv) outputs.push_back({"--csv", *csv});
  return CheckOutputFiles(program, dir, outputs, journal);
}

bool WriteOutputFile(const char* program, const std::string& path, std::string_view text) {
  if (path == kStdout) {
    WriteStdout(text);
    return true;  // a failure is told with the exit status, as the report's is
  }
  // Outputs are written last: a second Ctrl+C now waits for the write.
  BeginSaving();
  // What an earlier write of this output left when it was killed.
  RemoveAbandonedTemporariesOf(path);
  try {
    WriteFileAtomically(path, text);
  } catch (const SaveError& ex) {
    // The failure ends here as a message and false; the caller chooses the exit code.
    std::fprintf(stderr, "%s: %s\n", program, ex.what());
    return false;
  }
  return true;
}

}  // namespace varnok
