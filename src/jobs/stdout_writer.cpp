#include "jobs/stdout_writer.h"

#include <cerrno>
#include <cstdio>

#include "state/syserror.h"

namespace varnok {

namespace {
int g_stdoutError = 0;
std::FILE* g_report = stdout;

// Writes to `stream`, remembering a failure of stdout.
void WriteTo(std::FILE* stream, std::string_view text) {
  // The log box ends its lines in CR LF, as the log file keeps them; a
  // terminal and a pipe (grep '%$') want LF only. A CR before LF is never a
  // byte of a UTF-8 character, so dropping it cuts none.
  bool failed = false;
  while (!text.empty() && !failed) {
    const std::size_t cr = text.find("\r\n");
    const std::string_view part = text.substr(0, cr);
    failed = std::fwrite(part.data(), 1, part.size(), stream) != part.size();
    text.remove_prefix(cr == std::string_view::npos ? text.size() : cr + 1);
  }
  if (stream != stdout) return;
  if ((failed || std::fflush(stdout) != 0) && g_stdoutError == 0) g_stdoutError = errno != 0 ? errno : EIO;
}
}  // namespace

void PrintOut(std::string_view text) { WriteTo(g_report, text); }

void ReportToStderr() { g_report = stderr; }

void WriteStdout(std::string_view text) { WriteTo(stdout, text); }

int StdoutError() {
  if (std::fflush(stdout) != 0 && g_stdoutError == 0) g_stdoutError = errno != 0 ? errno : EIO;
  return g_stdoutError;
}

Exit WithStdout(Exit status, const char* program, const char* done) {
  const int err = StdoutError();
  if (err == 0) return status;
  std::fprintf(stderr, "%s: 標準出力に書けませんでした（%s）%s\n", program, SystemErrorText(err).c_str(), done);
  return status == Exit::Ok ? Exit::SaveFailed : status;
}

}  // namespace varnok
