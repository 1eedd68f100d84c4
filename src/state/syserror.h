// The Japanese words for a system error, for the messages of both front ends.
#pragma once

#include <sys/types.h>

#include <string>

namespace varnok {

// The cause of a failed file operation in Japanese, for every error number:
// the ones a file operation meets each in words of its own, any other by
// its number (never the system's English text).
std::string SystemErrorText(int err);

// What a file is when it is not a regular one or a directory, for a
// message: "FIFO", "ソケット", ….
const char* FileKindText(mode_t mode);

}  // namespace varnok
