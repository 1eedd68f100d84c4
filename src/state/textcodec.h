// The log file "varnoklog.txt": the log box's text and CR LF, in CP932.
#pragma once

#include <string>
#include <string_view>

namespace varnok {

inline constexpr const char* kLogFileName = "varnoklog.txt";

// UTF-8 to CP932 (the Japanese code page; its "～" is 0x81 0x60). A character
// CP932 cannot hold becomes "?" so a save never fails on text.
std::string Utf8ToCp932(std::string_view utf8);

// Writes the log box's text followed by CR LF, atomically. Throws SaveError.
void WriteLogFile(std::string_view logText, const std::string& path = kLogFileName);

}  // namespace varnok
