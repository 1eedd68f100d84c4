#include "jobs/cache_save.h"

#include <fmt/format.h>

#include "jobs/interrupts.h"
#include "state/atomicfile.h"
#include "state/dirlock.h"

namespace varnok {

bool SaveCacheLocked(const CacheSave& s) {
  DirectoryLock lock;
  std::string lockError;
  switch (lock.Acquire(s.dir, &lockError, DirectoryLock::Mode::Exclusive)) {
    case DirectoryLock::Result::Acquired:
      break;
    case DirectoryLock::Result::Busy:
      s.tell(fmt::format("{} は別の VarnokSIM が使用中なので {} を書きません{}", s.dir, s.name, s.nextTime));
      return false;
    case DirectoryLock::Result::Error:
      s.tell(fmt::format("{} を書けません（{}）{}", s.name, lockError, s.nextTime));
      return false;
  }
  SaveCacheHeld(s);
  return true;
}

void SaveCacheHeld(const CacheSave& s) {
  // Only the holder of the exclusive lock: no other save of the cache is under way.
  RemoveWriteTemporaries(s.dir, {s.name});
  // A stop asked for during the save waits for it: the cache is whole or old.
  BeginSaving();
  try {
    s.write();
    s.tell(s.written);
  } catch (const SaveError& ex) {
    s.tell(fmt::format("{}{}", ex.what(), s.nextTime));
  }
  EndSaving();
}

}  // namespace varnok
