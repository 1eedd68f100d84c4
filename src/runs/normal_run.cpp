#include <algorithm>
#include <cstdint>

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

namespace {

// The pending text gains up to a byte every three games (設定6 writes the
// most) until the host's next status refresh takes it; the cap is about what
// 100 ms of the fastest logging run writes. Sized once, it is written in
// place, without the copies and the fresh pages of growing by doubling,
// which cost a short run more than the text itself.
void ReservePendingText(Engine& e, std::int64_t games) {
  constexpr std::int64_t kMost = std::int64_t{16} << 20;
  const std::int64_t bytes = std::min(games / 3, kMost);
  if (bytes > 0) e.strTextBuff.reserve(e.strTextBuff.size() + static_cast<std::size_t>(bytes));
}

}  // namespace

void NormalRun(Engine& e, RunHost& host) {
  auto& cfg = e.lngCfg;
  host.ClearLog();
  host.SetCaption(IdleCaption(e) + "  通常モード " + Dec(cfg[cfgNormalGames]) + "G シミュレーション");
  host.SetLogEnabled(false);
  host.SetStatus("Busy...");
  host.LockCommands();
  e.lngRunLeft = cfg[cfgNormalGames];
  YieldHook hook{&host};
  // The run is the money figures' unit: they start from its 差枚.
  if (e.countMoney) e.money.Restart(cfg[cfgCoinDiff]);
  do {
    if (cfg[cfgNormalFast] == 0) {
      ReservePendingText(e, e.lngRunLeft);
      host.StartTimer(RunTimer::Timer1);
      e.lngRunLeft = e.countMoney ? PlayGamesCounted(e, hook, GameCount::Games(e.lngRunLeft), true)
                                  : PlayGames(e, hook, GameCount::Games(e.lngRunLeft));
      host.StopTimer(RunTimer::Timer1);
    } else {
      host.StartTimer(RunTimer::Timer3);
      e.lngRunLeft = e.countMoney ? PlayGamesCounted(e, hook, GameCount::Games(e.lngRunLeft), false)
                                  : PlayGamesFast(e, hook, GameCount::Games(e.lngRunLeft));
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
