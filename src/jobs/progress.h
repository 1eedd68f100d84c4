// The one progress line of a long job: what is left, the time so far and
// the time left, rewritten in place. The tool and process 0 of the cluster
// program write it to stderr when that is a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>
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
// The same as a number of seconds; none before half a second of work.
std::optional<double> SecondsLeft(double secs, double done, double left);

// One point of a job whose points cost differently per simulation: its
// simulations still to play, what was measured of it so far, and the games
// per simulation expected of it before any is measured.
struct PointPace {
  std::int64_t simsLeft = 0, simsMeasured = 0;
  double gamesMeasured = 0, priorGamesPerSim = 0;
};
// Games still to play: each point's simulations left at its own measured
// games per simulation; a point not yet measured at its prior, scaled as
// the nearest measured point's games compare with its prior.
double GamesLeft(const std::vector<PointPace>& points);

}  // namespace varnok
