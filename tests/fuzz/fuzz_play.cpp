// A fuzzed state file, loaded as the start-up loads it, then played: a few
// thousand games in each play kind (logging, fast, fast-forward), a short
// normal and hyena run of each mode through a host, and the report. Under
// UBSan any counter the record lets a run carry past its range is a crash.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "machine/gameloop.h"
#include "reports/normal_report.h"
#include "runs/runs.h"
#include "state/statefile.h"
#include "state/tables.h"

using namespace varnok;

namespace {

constexpr std::int64_t kGames = 3000;

// Answers every question Yes once it has been given a few yields, so that a
// run (or an endless hyena preparation) stops after a bounded number of
// games, as one press of the abort button would stop it.
class BudgetHost : public NullHost {
 public:
  explicit BudgetHost(Engine& e) : e_(e) {}
  void ClearLog() override { log_.clear(); }
  void SetCaption(const std::string& text) override { log_ += text; }
  bool AskAbort() override { return true; }
  void Yield() override {
    if (++yields_ >= 4) e_.blnAbort = true;
  }
  void InsertLog(const std::string& text) override { log_ += text; }
  void Timer1_Timer() override {
    log_ += e_.strTextBuff;
    e_.strTextBuff.clear();
  }

 private:
  Engine& e_;
  std::string log_;
  int yields_ = 0;
};

const ReleaseTables& Tables() {
  static const ReleaseTables t = LoadReleaseTables(VARNOK_DATA_DIR);
  return t;
}

Engine Loaded(const Record& r, std::uint32_t seed) {
  Engine e;
  e.lngCfg = r;
  e.tables = Tables();
  e.ApplySettingOdds();
  e.sgenrand(seed);
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Record r;
  try {
    r = ParseState(text);
    CheckRecordForRuns(r);
  } catch (const DataFileError&) {
    return 0;
  }
  const std::uint32_t seed = static_cast<std::uint32_t>(size * 2654435761u);

  {
    Engine e = Loaded(r, seed);
    NoYield none;
    PlayGames(e, none, GameCount::Games(kGames));
    PlayGames(e, none, GameCount::UntilRelease());
    NormalReportText(e.lngCfg);
  }
  {
    Engine e = Loaded(r, seed);
    NoYield none;
    e.blnHyena = true;  // the hyena run's extensions after a cherry and a release
    PlayGamesFast(e, none, GameCount::Games(kGames));
    NormalReportText(e.lngCfg);
  }
  {
    Engine e = Loaded(r, seed);
    FastForwardGames(e, GameCount::UntilRelease());
    FastForwardGames(e, GameCount::Games(kGames));
  }
  // The runs behind the start button, each kind in both modes. A simulation
  // is kept short, since an abort lets the one under way play to its end.
  for (int kind = 0; kind < 2; ++kind) {
    for (int fast = 0; fast < 2; ++fast) {
      Engine e = Loaded(r, seed + 1);
      auto& cfg = e.lngCfg;
      cfg[cfgRunKind] = kind;
      cfg[kind == 0 ? cfgNormalFast : cfgHyenaFast] = fast;
      // A damaged record's empty simulations play no game and so never
      // yield: the number of them is kept small here.
      cfg[cfgHyenaSims] = std::min<std::int64_t>(cfg[cfgHyenaSims], 20);
      cfg[cfgNormalGames] = std::min(cfg[cfgNormalGames], kGames);
      const int p = PresetIndex(cfg);
      const std::int64_t start = cfg[HyenaStartSlot(p)];
      cfg[HyenaEndSlot(p)] = std::min(cfg[HyenaEndSlot(p)], start + kGames);
      BudgetHost host(e);
      Command1_Click(e, host);
    }
  }
  return 0;
}
