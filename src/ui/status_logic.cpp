/*
 * Turns the state record into label texts and a run's elapsed time and amount done into progress
 * figures. RunPace keeps the latest samples in a ring: Add fills it, and Progress takes the bar
 * position from ProgressOf, then replaces the time left with one drawn from the ring alone. The
 * functions touch no widgets.
 */
#include "ui/status_logic.h"

#include <algorithm>
#include <cstdio>

#include "state/logtext.h"

namespace varnok {

std::array<LabelText, kValueLabelCount> StatusLabelTexts(const Record& c) {
  return {{
      {"Label4", Dec(c[cfgCoinsIn])},
      {"Label5", Dec(c[cfgCoinsOut])},
      {"Label6", Dec(c[cfgCoinDiff])},
      {"Label8", Dec(c[cfgGames])},
      {"Label11", Dec(c[cfgBigCount])},
      {"Label12", Dec(c[cfgMode] + 1)},
      {"Label13", Dec(c[cfgRegCount])},
      {"Label14", Dec(c[cfgRt]) + "/" + Dec(c[cfgRtSelected])},
      {"Label16", Dec(c[cfgBigStock])},
      {"Label19", Dec(c[cfgTawaraCount])},
      {"Label20", Dec(c[cfgMatsuCount])},
      {"Label27", Dec(c[cfgCherryCount])},
      {"Label28", Dec(c[cfgFullMissCount])},
      {"Label29", Dec(c[cfgReplayCount])},
      {"Label31", Dec(c[cfgRegStock])},
      {"Label33", Dec(c[cfgSpecialCount])},
  }};
}

std::array<LabelText, kValueLabelCount - 1> ClearedLabelTexts() {
  return {{
      {"Label8", "0"}, {"Label4", "0"}, {"Label5", "0"}, {"Label6", "0"}, {"Label11", "0"},
      {"Label13", "0"}, {"Label19", "0"}, {"Label20", "0"}, {"Label27", "0"}, {"Label28", "0"},
      {"Label29", "0"}, {"Label12", "1"}, {"Label16", "0"}, {"Label31", "0"}, {"Label33", "0"},
  }};
}


std::string ClockText(double seconds) {
  // Negative times count as 0 and the rest round to the nearest second before the split, so 59.5
  // gives 1:00 and not 0:60.
  const auto total = static_cast<long long>(seconds < 0 ? 0 : seconds + 0.5);
  const long long h = total / 3600, m = total / 60 % 60, sec = total % 60;
  char out[32];
  if (h > 0) {
    std::snprintf(out, sizeof out, "%lld:%02lld:%02lld", h, m, sec);
  } else {
    std::snprintf(out, sizeof out, "%lld:%02lld", m, sec);
  }
  return out;
}

std::string RunSizeText(bool hyena, std::int64_t total) { return Dec(total) + (hyena ? "回" : "G"); }

RunProgress ProgressOf(double elapsedSeconds, double done, double total) {
  // A time left of -1 means unknown; Progress tests for it below.
  RunProgress p{0, -1, "経過 " + ClockText(elapsedSeconds)};
  if (total <= 0) return p;
  const double part = std::clamp(done / total, 0.0, 1.0);
  // Cut, not rounded: 0.9996 gives 999, so a run short of its total does not show as full.
  p.permille = static_cast<int>(part * 1000);
  // The first half second's pace says little (start-up, first repaint).
  if (part > 0 && elapsedSeconds >= 0.5) {
    // 10 s for a quarter of the run leaves 10 * 0.75 / 0.25 = 30 s.
    p.secondsLeft = elapsedSeconds * (1 - part) / part;
    p.text += "  残り 約 " + ClockText(p.secondsLeft);
  }
  return p;
}

void RunPace::Add(double elapsedSeconds, double done) {
  samples_[next_] = {elapsedSeconds, done};
  next_ = (next_ + 1) % kSamples;
  if (count_ < kSamples) ++count_;
}

RunProgress RunPace::Progress(double total) const {
  if (count_ == 0) return ProgressOf(0, 0, total);
  // next_ is the slot to write next, so the newest sample lies one before it; adding kSamples - 1
  // keeps the index from going negative at 0.
  const Sample& last = samples_[(next_ + kSamples - 1) % kSamples];
  RunProgress p = ProgressOf(last.t, last.done, total);
  // Until the ring is full the oldest sample is in slot 0; after that it is the one about to be
  // overwritten.
  const Sample& first = samples_[count_ < kSamples ? 0 : next_];
  const double span = last.t - first.t, gained = last.done - first.done;
  // Too short a span or no gain within it gives no usable pace, so the whole run's average stands.
  if (p.secondsLeft < 0 || span < 0.5 || gained <= 0) return p;
  // From 400 done at 10 s to 500 at 12 s, a total of 1000 leaves 500 * 2 / 100 = 10 s.
  p.secondsLeft = (total - last.done) * span / gained;
  p.text = "経過 " + ClockText(last.t) + "  残り 約 " + ClockText(p.secondsLeft);
  return p;
}

}  // namespace varnok
