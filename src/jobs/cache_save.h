// The save of a model's cache beside the tables, for the next run: the
// answer never needs the file, so a save not made is told and passed over.
#pragma once

#include <functional>
#include <string>

namespace varnok {

struct CacheSave {
  std::string dir;        // the tables' directory
  const char* name = "";  // the cache's file name
  std::string nextTime;   // ends a line told for a save not made: "（次回も…）"
  std::string written;    // the line told once saved
  std::function<void()> write;                    // writes the cache atomically; throws SaveError
  std::function<void(const std::string&)> tell;   // gets whole lines in Japanese
};

// Saves under the directory's exclusive lock, taken for the save alone; a
// stop asked for during the save waits for it (the caller asks
// Interrupted() afterwards). False when the lock was not had and nothing
// was written.
bool SaveCacheLocked(const CacheSave& s);

// The same when the caller holds the directory exclusively already.
void SaveCacheHeld(const CacheSave& s);

}  // namespace varnok
