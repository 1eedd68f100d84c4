#include "machine/gameloop.h"
#include "reports/normal_report.h"
#include "runs/runs.h"
#include "state/logtext.h"

namespace varnok {

std::string Timer2Text(const Engine& e) { return "残りシミュ回数: " + Dec(e.lngSimsLeft); }
std::string Timer3Text(const Engine& e) { return "残りゲーム数: " + Dec(e.lngGamesLeft); }
std::string IdleCaption(const Engine& e) { return "VarnokSIM - 設定" + Dec(ShownSetting(e.lngCfg[cfgSetting])); }

void Command1_Click(Engine& e, RunHost& host, HyenaObserver* observer) {
  if (e.lngCfg[cfgRunKind] == 0) {
    NormalRun(e, host);
  } else {
    HyenaRun(e, host, observer);
  }
}

void NormalRun(Engine& e, RunHost& host) {
  auto& cfg = e.lngCfg;
  host.ClearLog();
  host.SetCaption(IdleCaption(e) + "  通常モード " + Dec(cfg[cfgNormalGames]) + "G シミュレーション");
  host.SetLogEnabled(false);
  host.SetStatus("Busy...");
  host.LockCommands();
  e.lngRunLeft = cfg[cfgNormalGames];
  YieldHook hook{&host};
  do {
    if (cfg[cfgNormalFast] == 0) {
      host.StartTimer(RunTimer::Timer1);
      e.lngRunLeft = PlayGames(e, hook, GameCount::Games(e.lngRunLeft));
      host.StopTimer(RunTimer::Timer1);
    } else {
      host.StartTimer(RunTimer::Timer3);
      e.lngRunLeft = PlayGamesFast(e, hook, GameCount::Games(e.lngRunLeft));
      host.StopTimer(RunTimer::Timer3);
    }
    if (e.lngRunLeft != 0) {
      e.blnAbort = false;
      if (host.AskAbort()) e.lngRunLeft = 0;
    }
  } while (e.lngRunLeft != 0);
  host.UnlockCommands();
  host.Timer1_Timer();
  if (!e.blnAbort) host.InsertLog(NormalReportText(e.lngCfg));
  host.SetCaption(IdleCaption(e));
  host.SetLogEnabled(true);
  host.SetStatus("Ready!");
}

}  // namespace varnok
