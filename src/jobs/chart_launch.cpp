/*
 * Starts the separate chart program, looked up beside this executable, and waits for it to end.
 */
#include "jobs/chart_launch.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

extern char** environ;

namespace varnok {

namespace {

// The chart program sits beside this one.
std::string ChartProgram() {
  // If the link cannot be read, the bare name is left. Neither access nor posix_spawn searches
  // PATH, so it then means a file in the current directory.
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "varnoksim-chart";
  return (self.parent_path() / "varnoksim-chart").string();
}

}  // namespace

bool RenderChart(const std::string& json, const std::string& png, const std::string& svg, const char* program) {
  const std::string chart = ChartProgram();
  if (::access(chart.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "%s: グラフ作成プログラム %s が見つかりません（--no-chart で省けます）\n", program,
                 chart.c_str());
    return false;
  }
  std::vector<std::string> args = {chart, json, png, svg};
  std::vector<char*> argv;
  // The pointers lead into the strings of `args`, which must stay unchanged until the spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, chart.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  // A signal can interrupt the wait while the child still runs, so it is taken up again.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace varnok
