// The Japanese words for a system error, for the messages of both front ends.
#pragma once

#include <string>

namespace varnok {

// The common causes of a failed file operation in Japanese (permission,
// read-only file system, no space, quota, not found, is or is not a
// directory, I/O error, name too long, too many links); the system's own
// text for the rest.
std::string SystemErrorText(int err);

}  // namespace varnok
