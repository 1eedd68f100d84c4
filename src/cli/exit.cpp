/*
 * Asks for stdout's error once a command is done, and lets it replace the status only of a
 * successful one.
 */
#include "cli/exit.h"

#include <cstdio>

#include "cli/cli_host.h"
#include "state/syserror.h"

namespace varnok {

Exit WithStdout(Exit status, const char* program, const char* done) {
  const int err = StdoutError();
  if (err == 0) return status;
  std::fprintf(stderr, "%s: 標準出力に書けませんでした（%s）%s\n", program, SystemErrorText(err).c_str(), done);
  return status == Exit::Ok ? Exit::SaveFailed : status;
}

}  // namespace varnok
