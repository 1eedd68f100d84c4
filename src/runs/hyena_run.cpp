/*
 * Plays hyena simulations one after another on the same engine and adds up their counters for the
 * result text. Each round brings the machine to the start game without logging, clears the
 * simulation counters, plays on to the end game and shows the record to the observer. Log text
 * gathers in strTextBuff until the host's refresh takes it; during preparation, an abort request
 * is looked at just after a yield.
 */
#include <algorithm>

#include "machine/gameloop.h"
#include "reports/hyena_report.h"
#include "runs/runs.h"
#include "state/logtext.h"

namespace varnok {

HyenaStart PrepareHyenaStart(Engine& e, std::int64_t start, std::int64_t* forwardGames, YieldHook* hook) {
  auto& cfg = e.lngCfg;
  // Counts `games` towards the next yield; false when, asked at that yield,
  // the user chose to stop.
  const auto advance = [&](std::int64_t games) {
    if (forwardGames) *forwardGames += games;
    // Without a hook the question is never asked; with one, blnAbort is looked at only when this
    // call has just yielded.
    if (!hook || !hook->Advance(games) || !e.blnAbort) return true;
    e.blnAbort = false;
    return !hook->host->AskAbort();
  };
  bool wasReset = false;
  bool released = false;
  BlockClasses classes;  // shared by the calls below, all on e.draws
  do {
    wasReset = false;
    // A rate of 0 skips the draw as well as the reset, so it uses up nothing of the draw sequence.
    if (cfg[cfgResetRate] != 0 && e.draws.DrawInt(100) < cfg[cfgResetRate]) {
      wasReset = true;
      cfg[cfgMode] = 0;
      cfg[cfgRtChosen] = 0;
      e.lngRepeatPending = 0;
      e.lngSpecialLeft = 0;
    } else {
      FastForwardGames(e, GameCount::UntilRelease(), &classes);
      if (!advance(kUntilReleaseLimit - e.lngGamesLeft)) return HyenaStart::Aborted;
    }
    // The start games in pieces that end where a yield falls due; the pieces
    // make the same draws as one call (only the first can draw a release
    // point on entry). At least one call, so that a start of 0 does too.
    released = false;
    std::int64_t left = start > 0 ? start : 0;
    do {
      // With count at 1000 and 500 games left, the pieces are 24, which completes 1024 and yields,
      // and then 476.
      const std::int64_t piece = hook ? std::min<std::int64_t>(left, YieldHook::kEvery - hook->count) : left;
      FastForwardGames(e, GameCount::Games(piece), &classes);
      released = released || e.blnReleased;
      left -= piece;
      if (!advance(piece)) return HyenaStart::Aborted;
    } while (left > 0);
  } while (released);
  // The loop ends only with released false, so the simulation begins with the engine's flag clear.
  e.blnReleased = released;
  return wasReset ? HyenaStart::ReadyAfterReset : HyenaStart::Ready;
}

void ClearSimulationCounters(Record& cfg) {
  for (int slot : kSimulationCounterSlots) cfg[slot] = 0;
}

void HyenaRun(Engine& e, RunHost& host, HyenaObserver* observer) {
  auto& cfg = e.lngCfg;
  const int preset = PresetIndex(cfg);
  const std::int64_t start = cfg[HyenaStartSlot(preset)];
  const std::int64_t end = cfg[HyenaEndSlot(preset)];
  const bool fast = cfg[cfgHyenaFast] != 0;
  std::int64_t lngSimNo = 1;
  HyenaTotals sums;
  bool blnAborted = false;

  host.ClearLog();
  e.ClearRunState();
  host.SetCaption(IdleCaption(e) + "  エナモード " + HyenaRange(cfg) + "回シミュレーション");
  host.SetLogEnabled(false);
  host.SetStatus("Busy...");
  host.LockCommands();
  host.StartTimer(RunTimer::Timer2);
  if (!fast) {
    host.StartTimer(RunTimer::Timer1);
    AppendText(e.strTextBuff, "----------------\r\n", HyenaHead(cfg), "回シミュ開始\r\n", "-------- ", lngSimNo,
               "\r\n");
  }
  e.lngSimsLeft = cfg[cfgHyenaSims];
  const std::int64_t lngSimGames = end - start;
  e.blnHyena = true;
  YieldHook hook{&host};

  while (e.lngSimsLeft > 0) {
    const HyenaStart prepared = PrepareHyenaStart(e, start, nullptr, &hook);
    if (prepared == HyenaStart::Aborted) {
      // Stopped before this simulation began: nothing of it is counted.
      blnAborted = true;
      break;
    }
    const bool wasReset = prepared == HyenaStart::ReadyAfterReset;

    if (!fast) {
      if (wasReset) AppendText(e.strTextBuff, ">リセット モード1(RT", cfg[cfgRtSelected], ")\r\n");
      AppendText(e.strTextBuff, ">", start, "G 開始 モード", cfg[cfgMode] + 1, "(RT", cfg[cfgRt], ")\r\n");
    }
    // Cleared after the preparation, not before, so that the preparation's games stay out of the
    // sums.
    ClearSimulationCounters(cfg);
    e.money.Restart(0);

    e.lngRunLeft = lngSimGames;
    while (e.lngRunLeft > 0) {
      if (e.countMoney) {
        e.lngRunLeft = PlayGamesCounted(e, hook, GameCount::Games(e.lngRunLeft), !fast);
      } else {
        e.lngRunLeft = fast ? PlayGamesFast(e, hook, GameCount::Games(e.lngRunLeft))
                            : PlayGames(e, hook, GameCount::Games(e.lngRunLeft));
      }
      // Games left over mean that play was interrupted. No resumes them; Yes plays them out too,
      // but sets lngSimsLeft to 1 so that the decrement below ends the outer loop.
      if (e.lngRunLeft != 0) {
        e.blnAbort = false;
        if (host.AskAbort()) {
          e.lngSimsLeft = 1;
          blnAborted = true;
        }
      } else if (cfg[cfgRt] == 0) {
        // RT at 0 after the last game adds one more, repeatedly until RT is not 0, so a simulation
        // can play more than end - start games.
        e.lngRunLeft = 1;
      }
    }

    sums.games += cfg[cfgGames];
    sums.in += cfg[cfgCoinsIn];
    sums.out += cfg[cfgCoinsOut];
    sums.diff += cfg[cfgCoinDiff];
    if (observer) observer->SimulationDone(cfg, e.money);
    ++lngSimNo;
    --e.lngSimsLeft;
    // lngSimNo already names the next simulation here; after the last one, the closing line is
    // written below the loop.
    if (lngSimNo <= cfg[cfgHyenaSims] && !fast) {
      AppendText(e.strTextBuff, cfg[cfgGames], "G 終了\r\n", "-------- ", lngSimNo, "\r\n");
    }
  }
  e.blnHyena = false;

  if (blnAborted) {
    e.ClearRunState();
    e.strTextBuff += ">処理を中止しました\r\n";
  } else {
    if (!fast) {
      AppendText(e.strTextBuff, cfg[cfgGames], "G 終了\r\n", "--------\r\n");
    } else {
      e.strTextBuff += "----------------\r\n";
    }
    e.strTextBuff += HyenaResultText(cfg, sums);
  }

  host.SetCaption(IdleCaption(e));
  host.SetLogEnabled(true);
  host.SetStatus("Ready!");
  // Called directly because a fast run never starts Timer1, yet its result text has to reach the
  // log box.
  host.Timer1_Timer();
  host.UnlockCommands();
  host.StopTimer(RunTimer::Timer1);
  host.Timer1_Timer();
  host.StopTimer(RunTimer::Timer2);
}

}  // namespace varnok
