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

std::optional<Exit> OpenWorkDir(WorkDir& wd, const std::string& dir, std::uint32_t seed, const char* program,
                                Access access) {
  try {
    wd.Open(dir, seed, access);
  } catch (const DirectoryBusy& ex) {
    if (ex.target().empty()) {
      std::fprintf(stderr, "%s: %s は別の VarnokSIM が使用中です\n", program, dir.c_str());
    } else {
      std::fprintf(stderr, "%s: %s（%s のリンク先）は別の VarnokSIM が使用中です\n", program, ex.target().c_str(),
                   ex.file().c_str());
    }
    return Exit::Locked;
  } catch (const DirectoryError& ex) {
    std::fprintf(stderr, "%s: 作業ディレクトリ %s を開けません（%s）\n", program, dir.c_str(), ex.what());
    return Exit::DataError;
  } catch (const DataFileError& ex) {
    std::fprintf(stderr, "%s: %s\n", program, ex.what());
    return Exit::DataError;
  }
  return std::nullopt;
}

}  // namespace varnok
