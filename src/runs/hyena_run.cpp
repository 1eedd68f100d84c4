#include "machine/gameloop.h"
#include "reports/hyena_report.h"
#include "runs/runs.h"
#include "state/logtext.h"

namespace varnok {

bool PrepareHyenaStart(Engine& e, std::int64_t start, std::int64_t* forwardGames) {
  auto& cfg = e.lngCfg;
  bool wasReset = false;
  do {
    wasReset = false;
    if (cfg[cfgResetRate] != 0 && e.draws.DrawInt(100) < cfg[cfgResetRate]) {
      wasReset = true;
      cfg[cfgMode] = 0;
      cfg[cfgRtChosen] = 0;
      e.lngRepeatPending = 0;
      e.lngSpecialLeft = 0;
    } else {
      FastForwardGames(e, GameCount::UntilRelease());
      if (forwardGames) *forwardGames += kUntilReleaseLimit - e.lngGamesLeft;
    }
    FastForwardGames(e, GameCount::Games(start));
    if (forwardGames) *forwardGames += (start > 0 ? start : 0) - e.lngGamesLeft;
  } while (e.blnReleased);
  return wasReset;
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
    const bool wasReset = PrepareHyenaStart(e, start);

    if (!fast) {
      if (wasReset) AppendText(e.strTextBuff, ">リセット モード1(RT", cfg[cfgRtSelected], ")\r\n");
      AppendText(e.strTextBuff, ">", start, "G 開始 モード", cfg[cfgMode] + 1, "(RT", cfg[cfgRt], ")\r\n");
    }
    ClearSimulationCounters(cfg);

    e.lngRunLeft = lngSimGames;
    while (e.lngRunLeft > 0) {
      e.lngRunLeft = fast ? PlayGamesFast(e, hook, GameCount::Games(e.lngRunLeft))
                          : PlayGames(e, hook, GameCount::Games(e.lngRunLeft));
      if (e.lngRunLeft != 0) {
        e.blnAbort = false;
        if (host.AskAbort()) {
          e.lngSimsLeft = 1;
          blnAborted = true;
        }
      } else if (cfg[cfgRt] == 0) {
        e.lngRunLeft = 1;
      }
    }

    sums.games += cfg[cfgGames];
    sums.in += cfg[cfgCoinsIn];
    sums.out += cfg[cfgCoinsOut];
    sums.diff += cfg[cfgCoinDiff];
    if (observer) observer->SimulationDone(cfg);
    ++lngSimNo;
    --e.lngSimsLeft;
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
  host.Timer1_Timer();
  host.UnlockCommands();
  host.StopTimer(RunTimer::Timer1);
  host.Timer1_Timer();
  host.StopTimer(RunTimer::Timer2);
}

}  // namespace varnok
