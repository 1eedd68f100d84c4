#include "jobs/progress.h"

#include <unistd.h>

#include <cstdio>

#include <fmt/format.h>

namespace varnok {

StderrProgress::StderrProgress() : shown_(::isatty(2) != 0) {}

void StderrProgress::Show(const std::string& line) {
  if (!shown_) return;
  std::fputs(("\r" + line + "\033[K").c_str(), stderr);
  std::fflush(stderr);
}

void StderrProgress::Clear() {
  if (!shown_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
}

std::string TimeLeftText(double secs, double done, double left) {
  if (!(done > 0 && secs > 0.5 && left > 0)) return std::string();
  return fmt::format("  残り 約 {:.0f} 秒", secs * left / done);
}

}  // namespace varnok
