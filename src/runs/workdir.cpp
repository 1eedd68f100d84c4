#include "runs/workdir.h"

#include <sys/stat.h>

#include "state/statefile.h"
#include "state/tables.h"
#include "state/logfile.h"

namespace varnok {

std::string WorkDir::PathOf(const std::string& name) const { return dir_ == "." ? name : dir_ + "/" + name; }

void WorkDir::Release() {
  for (DirectoryLock& l : linked_) l.Release();
  lock_.Release();
}

void WorkDir::Open(const std::string& dir, std::uint32_t seed, Access access) {
  const auto mode = access == Access::ReadOnly ? DirectoryLock::Mode::Shared : DirectoryLock::Mode::Exclusive;
  std::string lockError;
  switch (lock_.Acquire(dir, &lockError, mode)) {
    case DirectoryLock::Result::Acquired:
      break;
    case DirectoryLock::Result::Busy:
      throw DirectoryBusy();
    case DirectoryLock::Result::Error:
      throw DirectoryError(lockError);
  }
  dir_ = dir;
  const char* linkedNames[2] = {kStateFileName, kLogFileName};
  for (int i = 0; i < 2; ++i) {
    const std::string path = PathOf(linkedNames[i]);
    const std::string target = SaveTarget(path);
    struct stat st {};
    // Only an existing regular file can be locked; a missing one is made at
    // the close, anything else is refused when it is read or written.
    if (target == path || ::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (linked_[i].AcquireFile(target, nullptr, mode) == DirectoryLock::Result::Busy) {
      Release();
      throw DirectoryBusy(linkedNames[i], target);
    }
  }
  // Only the lock holder may do this: no save of another process can be
  // under way. Readers leave them to the next writer.
  if (access == Access::ReadWrite) RemoveSaveTemporaries(dir_);
  e_.sgenrand(seed);
  try {
    e_.lngCfg = LoadState(PathOf(kStateFileName));
    e_.tables = LoadReleaseTables(dir_);
  } catch (...) {
    Release();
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
