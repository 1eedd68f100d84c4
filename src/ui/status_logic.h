// The status display's plain procedures: what Timer1_Timer and ClearDisplay
// put into the value labels.
#pragma once

#include <array>
#include <string>

#include "runs/machine_commands.h"
#include "state/record.h"

namespace varnok {

// The value labels, in the order Timer1_Timer sets them.
inline constexpr int kValueLabelCount = 16;

struct LabelText {
  const char* name;  // the control's name
  std::string text;
};

// Timer1_Timer steps 1..5: every value label's text from the record.
std::array<LabelText, kValueLabelCount> StatusLabelTexts(const Record& lngCfg);

// ClearDisplay: the labels it resets and their idle texts (Label14 untouched).
std::array<LabelText, kValueLabelCount - 1> ClearedLabelTexts();

// A run's progress as the bar beside the status label shows it: how far
// (0..1000), and the time gone and the time left at the pace so far, which
// is unknown (negative) until a little has been done.
// A run's size as the window's icon text opens with it ("1000000G" of a
// normal run, "1000回" of a hyena run): the task bars that show the icon
// text, and a minimised window, cut a long caption at its end, where the
// caption carries the size.
std::string RunSizeText(bool hyena, std::int64_t total);

struct RunProgress {
  int permille;
  double secondsLeft;
  std::string text;  // "経過 1:05  残り 約 2:10"
};
RunProgress ProgressOf(double elapsedSeconds, double done, double total);

// The pace of the last few seconds: a run's first moments (start-up, first
// repaints) are slower than the rest, and the whole run's average would
// keep overstating the time left.
class RunPace {
 public:
  void Start() { count_ = next_ = 0; }
  // Called every tick with the time since the start and what is done.
  void Add(double elapsedSeconds, double done);
  // The progress with the time left at the recent pace.
  RunProgress Progress(double total) const;

 private:
  static constexpr int kSamples = 8;  // two seconds of 250 ms ticks
  struct Sample {
    double t, done;
  };
  Sample samples_[kSamples]{};
  int count_ = 0, next_ = 0;
};

// "m:ss", or "h:mm:ss" from an hour on.
std::string ClockText(double seconds);

}  // namespace varnok
