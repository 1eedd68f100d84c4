#include "jobs/stdout_writer.h"

#include <cerrno>
#include <cstdio>

#include "state/syserror.h"

namespace varnok {

namespace {
int g_stdoutError = 0;
}  // namespace

void PrintOut(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    if (g_stdoutError == 0) g_stdoutError = errno != 0 ? errno : EIO;
  }
}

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
