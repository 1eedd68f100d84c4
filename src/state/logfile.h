// The log file "varnoklog.txt": the log box's text and CR LF, in CP932.
#pragma once

#include <string>
#include <string_view>

namespace varnok {

inline constexpr const char* kLogFileName = "varnoklog.txt";

// UTF-8 to CP932 (the Japanese code page; its "～" is 0x81 0x60), character
// by character as iconv converts it. A character CP932 cannot hold, and each
// malformed UTF-8 sequence, becomes "?" so a save never fails on text.
std::string Utf8ToCp932(std::string_view utf8);

// The same from UTF-16, with each `lineBreak` character written as CR LF
// (a window's text box keeps its lines apart by a separator character).
std::string Utf16ToCp932(std::u16string_view text, char16_t lineBreak);

// Writes the log box's text followed by CR LF, atomically. Throws SaveError.
void WriteLogFile(std::string_view logText, const std::string& path = kLogFileName);
void WriteLogFile(std::u16string_view logText, char16_t lineBreak, const std::string& path = kLogFileName);

}  // namespace varnok
