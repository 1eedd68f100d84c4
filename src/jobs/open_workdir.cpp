/*
 * Turns the exceptions of WorkDir::Open into a message on stderr and an exit code, so callers test
 * a returned value; nullopt means the directory was opened.
 */
#include "jobs/open_workdir.h"

#include <cstdio>

namespace varnok {

std::optional<Exit> OpenWorkDir(WorkDir& wd, const std::string& dir, std::uint32_t seed, const char* program,
                                Access access) {
  try {
    wd.Open(dir, seed, access);
  } catch (const DirectoryBusy& ex) {
    // A target is set when the busy thing was reached through a link; then both the target and the
    // linking file are named.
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
