#include "runs/workdir.h"

#include "state/statefile.h"
#include "state/tables.h"
#include "state/textcodec.h"

namespace varnok {

std::string WorkDir::PathOf(const std::string& name) const { return dir_ == "." ? name : dir_ + "/" + name; }

void WorkDir::Open(const std::string& dir, std::uint32_t seed) {
  std::string lockError;
  switch (lock_.Acquire(dir, &lockError)) {
    case DirectoryLock::Result::Acquired:
      break;
    case DirectoryLock::Result::Busy:
      throw DirectoryBusy();
    case DirectoryLock::Result::Error:
      throw DirectoryError(lockError);
  }
  dir_ = dir;
  // Only the lock holder may do this: no save of another process can be
  // under way.
  RemoveSaveTemporaries(dir_);
  e_.sgenrand(seed);
  try {
    e_.lngCfg = LoadState(PathOf(kStateFileName));
    e_.tables = LoadReleaseTables(dir_);
  } catch (...) {
    lock_.Release();
    throw;
  }
  e_.ApplySettingOdds();
}

template <class WriteLog>
void WorkDir::CloseWith(const WriteLog& writeLog) {
  SaveState(e_.lngCfg, PathOf(kStateFileName));
  try {
    writeLog(PathOf(kLogFileName));
  } catch (const SaveError& ex) {
    throw LogSaveError(ex.what());
  }
}

void WorkDir::Close(std::string_view logText) {
  CloseWith([&](const std::string& path) { WriteLogFile(logText, path); });
}

void WorkDir::Close(std::u16string_view logText, char16_t lineBreak) {
  CloseWith([&](const std::string& path) { WriteLogFile(logText, lineBreak, path); });
}

}  // namespace varnok
