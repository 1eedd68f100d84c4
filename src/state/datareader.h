// The lenient integer reader shared by the state file and the table files.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace varnok {

// A data file that cannot be used. Carries the file name, the 1-based field
// number (0 when the problem is the file as a whole) and what was wrong, so
// that the window and the command-line tool can word it for the user.
class DataFileError : public std::runtime_error {
 public:
  DataFileError(std::string file, int field, std::string problem);
  const std::string& file() const { return file_; }
  int field() const { return field_; }
  const std::string& problem() const { return problem_; }

 private:
  std::string file_;
  int field_;
  std::string problem_;
};

// Reads exactly `count` integers from `text`. A field ends at a comma, a blank
// (space or tab) or a line end; blanks and line ends before a field are
// skipped, and one comma after a field (blanks around it allowed) ends it. An
// empty field between two commas reads as 0, as the original lenient reader
// did. A UTF-8 byte-order mark at the very start is skipped. Anything after
// the last field taken is ignored. Throws DataFileError.
std::vector<std::int64_t> ReadIntegerFields(std::string_view text, int count,
                                            const std::string& fileName);

// The largest data file read: the state file and a table take a few
// kilobytes, so anything near this is not one of them.
inline constexpr std::uint64_t kMaxDataFileBytes = 4 * 1024 * 1024;

// Reads a whole regular file of at most kMaxDataFileBytes into memory;
// throws DataFileError when it cannot be opened or read, is a FIFO, a device
// or anything but a regular file, or is larger.
std::string ReadWholeFile(const std::string& path, const std::string& fileName);

}  // namespace varnok
