// The one progress line of a long job: what is left, the time so far and
// the time left, rewritten in place. The tool and process 0 of the cluster
// program write it to stderr when that is a terminal.
#pragma once

#include <chrono>
#include <string>

namespace varnok {

class ProgressReporter {
 public:
  virtual ~ProgressReporter() = default;
  // Whether lines are shown at all; a job may skip forming them when not.
  virtual bool shown() const = 0;
  // Replaces the line shown.
  virtual void Show(const std::string& line) = 0;
  // Takes the line away once the job is over.
  virtual void Clear() = 0;
};

// stderr's line, shown only when stderr is a terminal (or as `shown` says).
class StderrProgress : public ProgressReporter {
 public:
  StderrProgress();
  explicit StderrProgress(bool shown) : shown_(shown) {}
  bool shown() const override { return shown_; }
  void Show(const std::string& line) override;
  void Clear() override;

 private:
  bool shown_;
};

// Seconds since the job began.
class ProgressClock {
 public:
  void Restart() { start_ = std::chrono::steady_clock::now(); }
  double Seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// "  残り 約 N 秒" at the pace so far: `secs` took `done` of the work, `left`
// is still to do (in any one unit); empty before half a second of work.
std::string TimeLeftText(double secs, double done, double left);

}  // namespace varnok
