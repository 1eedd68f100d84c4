// What a run needs from the window: the run-control operations. The window
// and the command-line tool each implement this; the runs call nothing else.
#pragma once

#include <cstdint>
#include <string>

namespace varnok {

enum class RunTimer { Timer1, Timer2, Timer3 };

class RunHost {
 public:
  virtual ~RunHost() = default;

  virtual void ClearLog() = 0;                          // empty the log box
  virtual void SetLogEnabled(bool enabled) = 0;         // the log box takes input or not
  virtual void SetCaption(const std::string& text) = 0; // window caption
  virtual void SetStatus(const std::string& text) = 0;  // status label
  virtual void LockCommands() = 0;
  virtual void UnlockCommands() = 0;
  virtual void StartTimer(RunTimer timer) = 0;
  virtual void StopTimer(RunTimer timer) = 0;
  // "処理を中止しますか？": true for Yes.
  virtual bool AskAbort() = 0;
  // Let pending events run (clicks, timer ticks, repaints). The game loops
  // reach it through YieldHook, which keeps the per-game cost to a counter.
  virtual void Yield() = 0;
  // Insert text into the log box at the caret (the report's direct insertion).
  virtual void InsertLog(const std::string& text) = 0;
  // The status refresh: labels from the record, strTextBuff into the log box.
  virtual void Timer1_Timer() = 0;
};

// A host that does nothing: a run with no window (benchmarks, tests); a
// host that needs only some operations overrides those.
class NullHost : public RunHost {
 public:
  void ClearLog() override {}
  void SetLogEnabled(bool) override {}
  void SetCaption(const std::string&) override {}
  void SetStatus(const std::string&) override {}
  void LockCommands() override {}
  void UnlockCommands() override {}
  void StartTimer(RunTimer) override {}
  void StopTimer(RunTimer) override {}
  bool AskAbort() override { return false; }
  void Yield() override {}
  void InsertLog(const std::string&) override {}
  void Timer1_Timer() override {}
};

// The per-game yield of the runs' game loops. Passing a yield to the host
// after every game would cost a virtual call and an event-loop pass per
// game; the host's Yield decides by the clock whether to pump, so calling it
// every kEvery games keeps aborts, ticks and repaints well under a
// millisecond late while the loop pays one increment per game.
struct YieldHook {
  static constexpr std::uint32_t kEvery = 1024;
  RunHost* host;
  std::uint32_t count = 0;

  void operator()() {
    if (++count == kEvery) {
      count = 0;
      host->Yield();
    }
  }
  // The games that can pass before a call reaches the host, and passing
  // them at once (the game loops' runs of common games).
  std::int64_t Quiet() const { return kEvery - 1 - count; }
  void Pass(std::int64_t games) { count += static_cast<std::uint32_t>(games); }

  // `games` played at once (the hyena preparation's pieces); true when that
  // completed a step and the host was given its yield.
  bool Advance(std::int64_t games) {
    const std::int64_t total = count + games;
    count = static_cast<std::uint32_t>(total % kEvery);
    if (total < kEvery) return false;
    host->Yield();
    return true;
  }
};

}  // namespace varnok
