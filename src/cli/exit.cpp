#include "cli/exit.h"

#include <cstdio>

namespace varnok {

std::optional<Exit> OpenWorkDir(WorkDir& wd, const std::string& dir, std::uint32_t seed, const char* program) {
  try {
    wd.Open(dir, seed);
  } catch (const DirectoryBusy&) {
    std::fprintf(stderr, "%s: %s は別の VarnokSIM が使用中です\n", program, dir.c_str());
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
