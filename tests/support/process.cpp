/*
 * Starts a child program with chosen arguments, environment and streams, then gathers its exit
 * status and output. The constructor opens the child's stream ends, forks and executes; after that
 * the parent reads terminals while the child runs, and a held pipe once it has been reaped.
 * Captured streams go to files that are read back on demand. The process id doubles as state:
 * positive while the child is still to be reaped, -1 afterwards, which lets the waiting calls be
 * repeated.
 */
#include "support/process.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace varnok::testsupport {

namespace fs = std::filesystem;

namespace {

// The program's file: a name without a slash is looked up in PATH, as a
// shell would.
std::string ProgramPath(const std::string& program) {
  // A path with a slash is used as it is; if relative, it is resolved after the child's change of
  // directory.
  if (program.find('/') != std::string::npos) return program;
  const char* path = ::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  // The <= lets an empty last entry count: for "/a:" the second round has at = 3 and an empty
  // directory, so the candidate is the bare name in the current directory.
  for (std::size_t at = 0; at <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', at), dirs.size());
    const fs::path candidate = fs::path(dirs.substr(at, end - at)) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    at = end + 1;
  }
  // Not found: the bare name goes to execve, and if that fails the child exits with 127.
  return program;
}

// The test's environment with `set` put over it.
std::vector<std::string> Environment(const std::vector<std::pair<std::string, std::string>>& set) {
  // Inherited entries whose name is in `set` are left out rather than overwritten, so the child
  // does not see an old and a new value for one name.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string kv = *e;
    const std::string name = kv.substr(0, kv.find('='));
    bool replaced = false;
    for (const auto& [k, v] : set) replaced = replaced || k == name;
    if (!replaced) env.push_back(kv);
  }
  for (const auto& [k, v] : set) env.push_back(k + "=" + v);
  return env;
}

// The pointers lead into the strings themselves, so `texts` must outlive the result and stay
// unchanged. The closing null is how execve finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> p;
  for (auto& t : texts) p.push_back(t.data());
  p.push_back(nullptr);
  return p;
}

// Close-on-exec keeps these descriptors out of the child's program; the copies dup2 makes lose the
// flag and survive. The mode matters just when a file is created.
int OpenOrThrow(const fs::path& p, int flags) {
  const int fd = ::open(p.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot open " + p.string() + ": " + std::strerror(errno));
  return fd;
}

}  // namespace

// Splits on white space alone; quotes have no meaning, so an argument containing a blank cannot be
// written this way.
std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  std::istringstream in{std::string(line)};
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Argument lookup does not find this for standard vectors, so code outside the namespace needs a
// using directive or declaration.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Launch Program(std::string program, std::vector<std::string> args) {
  Launch l;
  l.program = std::move(program);
  l.args = std::move(args);
  return l;
}

Launch Tool(std::vector<std::string> args) { return Program(VARNOK_CLI, std::move(args)); }

Launch ToolIn(const fs::path& dir, std::vector<std::string> args) {
  // A subcommand's word comes first, and its flags after it; the tool's own
  // first argument is always a flag.
  const bool command = !args.empty() && !args.front().starts_with("-");
  // {"run", "-n"} becomes run --dir D -n, while {"-n"} or an empty list starts with --dir D.
  args.insert(args.begin() + (command ? 1 : 0), {"--dir", dir.string()});
  return Tool(std::move(args));
}

// Argument, environment and path strings are built before the fork, since allocating memory in the
// child between fork and exec is not safe when the test has threads.
Process::Process(Launch launch) : launch_(std::move(launch)) {
  std::vector<std::string> argvText = launch_.args;
  argvText.insert(argvText.begin(), launch_.program);
  std::vector<char*> argv = Pointers(argvText);
  std::vector<std::string> envText = Environment(launch_.env);
  std::vector<char*> envp = Pointers(envText);
  const std::string program = ProgramPath(launch_.program);

  // The child's ends of its three streams, and what the test keeps.
  std::vector<int> childEnds;
  // Opens one output stream and appends the child's end. `into` is filled for terminals and held
  // pipes; a File stream's output stays in its file and is not returned.
  const auto end = [&](const Stream& s, const char* name, std::string* into) {
    switch (s.kind) {
      case Stream::Kind::Capture:
        childEnds.push_back(OpenOrThrow(files_.path() / name, O_WRONLY | O_CREAT | O_TRUNC));
        break;
      case Stream::Kind::File:
        childEnds.push_back(OpenOrThrow(s.path, O_WRONLY | O_CREAT | O_TRUNC));
        break;
      case Stream::Kind::Terminal: {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) throw std::runtime_error("no terminal");
        // O_NOCTTY keeps the terminal from becoming the test's own controlling terminal.
        childEnds.push_back(OpenOrThrow(::ptsname(master), O_RDWR | O_NOCTTY));
        watched_.push_back({master, into});
        break;
      }
      case Stream::Kind::Held: {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
        ::fcntl(fds[0], F_SETPIPE_SZ, 4096);
        // Nothing is read from this end until the child is reaped, so a child that writes more
        // than the pipe takes blocks. Use WaitAtMost for such a child, as Wait has no limit.
        held_ = fds[0];
        heldInto_ = into;
        childEnds.push_back(fds[1]);
        break;
      }
    }
  };
  // The order is the contract: position 0, 1 and 2 in childEnds become the child's descriptors 0,
  // 1 and 2.
  childEnds.push_back(OpenOrThrow(launch_.in, O_RDONLY));
  end(launch_.out, "out", &out_);
  end(launch_.err, "err", &err_);

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid_ == 0) {
    // Only calls that are safe between fork and exec from here on.
    for (int fd = 0; fd < 3; ++fd) ::dup2(childEnds[static_cast<std::size_t>(fd)], fd);
    // _exit leaves out the exit handlers and the stdio buffers copied from the test, which would
    // otherwise run or be written twice.
    if (!launch_.cwd.empty() && ::chdir(launch_.cwd.c_str()) != 0) ::_exit(127);
    if (launch_.umask) ::umask(*launch_.umask);
    // Root passes file permission checks through these capabilities. Taking them out of the
    // bounding set keeps execve from granting them again, so read-only files refuse the child as
    // they would an ordinary user.
    if (launch_.withoutFileOverride && ::geteuid() == 0) {
      for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
        if (::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0) ::_exit(125);
      }
    }
    ::signal(SIGINT, SIG_DFL);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  // While the parent kept a writing end open, a held pipe would not reach its end and a terminal
  // would not report its last writer gone.
  for (int fd : childEnds) ::close(fd);
}

// A child still running is killed and reaped, so no zombie stays behind. The closes below serve
// the case where Exited had already reaped it and Wait was not called.
Process::~Process() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    Wait();
  }
  for (const Watched& w : watched_) ::close(w.fd);
  if (held_ >= 0) ::close(held_);
}

// Death by signal is given as a shell does, 128 + 9 = 137 for SIGKILL. Clearing pid_ matters
// because the system may reuse the number once the child is reaped.
void Process::Collect(int wstatus) {
  if (WIFEXITED(wstatus)) {
    status_ = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    signal_ = WTERMSIG(wstatus);
    status_ = 128 + signal_;
  }
  pid_ = -1;
}

// Does not block, but reaps the child when it has ended, so the status is kept here for a later
// Wait.
bool Process::Exited() {
  if (pid_ <= 0) return true;
  int ws = 0;
  if (::waitpid(pid_, &ws, WNOHANG) == pid_) {
    Collect(ws);
    return true;
  }
  return false;
}

// The check comes first so that no signal goes to a reaped id. A child that ends just after it is
// still unreaped, so the id cannot have passed to another process.
bool Process::Signal(int sig) { return !Exited() && ::kill(pid_, sig) == 0; }

void Process::Read(int timeoutMs) {
  if (watched_.empty()) {
    // With no terminal to watch, the sleep keeps the callers' loops from spinning.
    std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    return;
  }
  std::vector<pollfd> fds;
  for (const Watched& w : watched_) fds.push_back({w.fd, POLLIN, 0});
  ::poll(fds.data(), fds.size(), timeoutMs);
  char buf[65536];
  // Goes backwards because erasing an entry shifts those after it, and fds and watched_ must agree
  // on the indexes still to come.
  for (std::size_t i = fds.size(); i-- > 0;) {
    if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
    if (n > 0) {
      watched_[i].into->append(buf, static_cast<std::size_t>(n));
    } else {
      // The end, or EIO once a terminal's last writer is gone.
      ::close(watched_[i].fd);
      watched_.erase(watched_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

// A captured file is read afresh on each call, so a running child may show part of its output.
// Held output is empty until Wait has drained the pipe.
std::string Process::Text(const Stream& s, const std::string& read, const char* name) const {
  if (s.kind == Stream::Kind::Capture) return ReadFile(files_.path() / name);
  return read;
}

bool Process::WaitForOutput(const std::function<bool(const std::string&, const std::string&)>& seen,
                            std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Reading before the test means `seen` is called at least once even with a zero limit. It gets
    // the whole output so far, not just the new part.
    Read(100);
    if (seen(Text(launch_.out, out_, "out"), Text(launch_.err, err_, "err"))) return true;
    if ((watched_.empty() && Exited()) || std::chrono::steady_clock::now() > until) return false;
  }
}

// Terminals are drained before waitpid, since a child blocked on a full terminal would not end. A
// second call finds nothing left to do and returns the same result.
Result Process::Wait() {
  while (!watched_.empty()) Read(100);
  if (pid_ > 0) {
    int ws = 0;
    while (::waitpid(pid_, &ws, 0) < 0 && errno == EINTR) {
    }
    Collect(ws);
  }
  if (held_ >= 0) {
    char buf[65536];
    for (ssize_t n; (n = ::read(held_, buf, sizeof buf)) > 0;) heldInto_->append(buf, static_cast<std::size_t>(n));
    ::close(held_);
    held_ = -1;
  }
  return Result{status_, signal_, Text(launch_.out, out_, "out"), Text(launch_.err, err_, "err")};
}

Result Process::WaitAtMost(std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!Exited() && std::chrono::steady_clock::now() < until) Read(2);
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    Wait();
    // Replaces the 137 from Collect, so a timeout reads as status -1 with the signal still set to
    // SIGKILL.
    status_ = -1;
  }
  return Wait();
}

// The result holds its own copies of the output, so it stays valid after p is destroyed.
Result RunProgram(Launch launch, std::chrono::milliseconds limit) {
  Process p(std::move(launch));
  return p.WaitAtMost(limit);
}

Result RunToolIn(const std::filesystem::path& dir, std::vector<std::string> args, std::chrono::milliseconds limit) {
  return RunProgram(ToolIn(dir, std::move(args)), limit);
}

}  // namespace varnok::testsupport
