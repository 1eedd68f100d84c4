// The one way the tests start a program (the tool, the window, a checker):
// its arguments as they are, never through a shell; its environment, umask,
// working directory and standard streams; signals at a chosen moment; the
// wait for its end with a time limit; its exit status or signal.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/files.h"

namespace varnok::testsupport {

// Where a standard output stream of the program goes.
struct Stream {
  enum class Kind {
    Capture,   // a file of the process's own; its text comes with the result
    File,      // a file or device the test names (/dev/full, /dev/null)
    Terminal,  // a pseudo-terminal, read as the text arrives
    Held,      // a small pipe nobody reads until the program has ended, so
               // that a program writing much waits in its write
  };
  Kind kind = Kind::Capture;
  std::filesystem::path path;  // for File

  static Stream Capture() { return {}; }
  static Stream File(std::filesystem::path p) { return {Kind::File, std::move(p)}; }
  static Stream Terminal() { return {Kind::Terminal, {}}; }
  static Stream Held() { return {Kind::Held, {}}; }
};

struct Launch {
  std::string program;  // a path, or a name looked up in PATH
  std::vector<std::string> args;
  // Set on top of the test's own environment.
  std::vector<std::pair<std::string, std::string>> env;
  std::optional<mode_t> umask;
  std::filesystem::path cwd;  // empty: the test's own
  std::filesystem::path in = "/dev/null";
  Stream out, err;
  // As root, give up the right to ignore file modes (the start fails with
  // status 125 where that cannot be done).
  bool withoutFileOverride = false;
};

struct Result {
  // The exit status, 128 + the signal that ended it, or -1 when it was
  // killed for running past its time limit.
  int status = -1;
  int signal = 0;  // the signal that ended it, 0 when it exited
  std::string out, err;
};

// A list of flags written out in one line, a word each; for flags and
// numbers only, never for a path.
std::vector<std::string> Words(std::string_view line);
// The arguments `a`, then `b`.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b);

// `program` (a path, or a name looked up in PATH) with these arguments.
Launch Program(std::string program, std::vector<std::string> args);
// The command-line tool with these arguments.
Launch Tool(std::vector<std::string> args);
// The tool on the working directory `dir`: --dir first, after the command's
// name (sweep, guess) when there is one.
Launch ToolIn(const std::filesystem::path& dir, std::vector<std::string> args);

// A started program; a program still running when the object goes is killed.
class Process {
 public:
  explicit Process(Launch launch);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  // Whether it has ended (and then collected).
  bool Exited();
  // Sends `sig`; false when the program had already ended.
  bool Signal(int sig);
  // Reads what it writes until `seen(out, err)` holds, it ends or `limit`
  // passes; says whether `seen` held. `seen` is also asked when nothing new
  // came for a moment, so it may look at the clock.
  bool WaitForOutput(const std::function<bool(const std::string& out, const std::string& err)>& seen,
                     std::chrono::milliseconds limit = std::chrono::minutes(2));
  // Until it ends.
  Result Wait();
  // Until it ends or `limit` passes; then it is killed and the status is -1.
  Result WaitAtMost(std::chrono::milliseconds limit);

 private:
  struct Watched {
    int fd = -1;
    std::string* into = nullptr;
  };
  void Read(int timeoutMs);
  void Collect(int wstatus);
  std::string Text(const Stream& s, const std::string& read, const char* name) const;

  Launch launch_;
  TempDir files_{"varnok-process"};
  pid_t pid_ = -1;
  int status_ = -1, signal_ = 0;
  std::vector<Watched> watched_;  // terminals, read as the text comes
  int held_ = -1;                 // the unread pipe, read at the end
  std::string* heldInto_ = nullptr;
  std::string out_, err_;
};

// Starts the program and waits at most `limit` for its end.
Result RunProgram(Launch launch, std::chrono::milliseconds limit = std::chrono::minutes(2));
// The tool on the working directory `dir` (ToolIn), run as RunProgram runs it.
Result RunToolIn(const std::filesystem::path& dir, std::vector<std::string> args,
                 std::chrono::milliseconds limit = std::chrono::minutes(2));

}  // namespace varnok::testsupport
