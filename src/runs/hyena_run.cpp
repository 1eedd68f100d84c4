#include "machine/gameloop.h"
#include "reports/format.h"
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
  // A damaged preset slot reads as preset 0 rather than addressing outside
  // the option block.
  const std::int64_t preset = (cfg[cfgHyenaPreset] >= 0 && cfg[cfgHyenaPreset] < kPresetCount) ? cfg[cfgHyenaPreset] : 0;
  const std::int64_t start = cfg[HyenaStartSlot(static_cast<int>(preset))];
  const std::int64_t end = cfg[HyenaEndSlot(static_cast<int>(preset))];
  const bool fast = cfg[cfgHyenaFast] != 0;
  std::int64_t lngSimNo = 1;
  std::int64_t lngSumGames = 0, lngSumIn = 0, lngSumOut = 0, lngSumDiff = 0;
  bool blnAborted = false;

  host.ClearLog();
  e.ClearRunState();
  const std::string range = Dec(start) + "G～" + Dec(end) + "G リセット率" + Dec(cfg[cfgResetRate]) + "% " +
                            Dec(cfg[cfgHyenaSims]);
  host.SetCaption(IdleCaption(e) + "  エナモード " + range + "回シミュレーション");
  host.SetLogEnabled(false);
  host.SetStatus("Busy...");
  host.LockCommands();
  host.StartTimer(RunTimer::Timer2);
  const std::string head = "設定" + Dec(cfg[cfgSetting] + 1) + " " + range;
  if (!fast) {
    host.StartTimer(RunTimer::Timer1);
    AppendText(e.strTextBuff, "----------------\r\n", head, "回シミュ開始\r\n", "-------- ", lngSimNo, "\r\n");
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

    lngSumGames += cfg[cfgGames];
    lngSumIn += cfg[cfgCoinsIn];
    lngSumOut += cfg[cfgCoinsOut];
    lngSumDiff += cfg[cfgCoinDiff];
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
    AppendText(e.strTextBuff, head, "回シミュ結果\r\n", "GAME: ", lngSumGames, "\r\n", "IN: ", lngSumIn, "\r\n",
               "OUT: ", lngSumOut, "\r\n", "差枚: ", lngSumDiff, "\r\n", "OUT/IN: ",
               FormatRatio(static_cast<double>(lngSumOut) / static_cast<double>(lngSumIn) * 100.0), "%\r\n",
               "----------------\r\n");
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
