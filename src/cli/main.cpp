// varnoksim-cli: what starting the program in a directory, pressing the start
// button K times and closing the window would do, from a terminal.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string_view>

#include "cli/cli_host.h"
#include "cli/days_main.h"
#include "cli/guess_main.h"
#include "cli/policy_main.h"
#include "cli/sweep_main.h"
#include "cli/table_main.h"
#include "jobs/analysis_session.h"
#include "jobs/command_flags.h"
#include "jobs/interrupts.h"
#include "jobs/stdout_writer.h"
#include "machine/engine.h"
#include "machine/seed.h"
#include "runs/runs.h"
#include "runs/workdir.h"
#include "state/statefile.h"

using namespace varnok;

namespace {

constexpr const char* kProgram = "varnoksim-cli";

// When the state file cannot be written, keep the unsaved record somewhere
// the user can find it instead of losing it.
void KeepUnsavedState(const Record& cfg) {
  const std::string path = KeepUnsavedRecord(cfg);
  if (!path.empty()) {
    std::fprintf(stderr, "保存できなかった状態を %s に書き出しました。varnokcfg.txt は前回のまま残っています。\n",
                 path.c_str());
    return;
  }
  std::fprintf(stderr, "保存できなかった状態（varnokcfg.txt の内容）:\n%s", FormatState(cfg).c_str());
}

// The machine commands' view from a terminal: only the log box is there.
class CliCommandView : public MachineView {
 public:
  explicit CliCommandView(RunHost& host) : host_(host) {}
  void ClearDisplay() override { host_.ClearLog(); }
  void SetLabel(const char*, const std::string&) override {}
  void CheckSettingMenu(int) override {}
  void SetCaption(const std::string&) override {}
  void InsertLog(const std::string& text) override { host_.InsertLog(text); }

 private:
  RunHost& host_;
};

Exit GuessCommand(int argc, char** argv) { return WithStdout(GuessMain(argc, argv), "varnoksim-cli guess"); }

// The subcommands, by their first word.
constexpr struct {
  std::string_view word;
  Exit (*run)(int argc, char** argv);
} kSubcommands[] = {
    {"sweep", SweepMain}, {"days", DaysMain},       {"policy", PolicyMain}, {"ev", EvMain},
    {"table", TableMain}, {"compare", CompareMain}, {"guess", GuessCommand},
};

}  // namespace

int main(int argc, char** argv) {
  for (const auto& sub : kSubcommands) {
    if (argc > 1 && std::string_view(argv[1]) == sub.word) return ExitCode(sub.run(argc - 1, argv + 1));
  }
  CliArgs args;
  try {
    args = ParseCliArgs(argc, argv);
  } catch (const std::invalid_argument& ex) {
    return ExitCode(UsageError(kProgram, ex.what()));
  }
  if (args.help) {
    PrintOut(CliUsage());
    return ExitCode(WithStdout(Exit::Ok, kProgram));
  }
  if (args.version) {
    std::fputs("varnoksim-cli " VARNOK_VERSION "\n", stdout);
    return ExitCode(Exit::Ok);
  }

  if (args.Sharded()) {
    const auto threads = static_cast<std::size_t>(args.threads);
    return ExitCode(WithStdout(RunCopiesCommand(args, Placement{kProgram, args.threads},
                                                 [threads](const TaskPlan&) { return OnThreads(threads); }),
                               kProgram));
  }
  if (args.journal) {
    return ExitCode(UsageError(kProgram, "--journal は複製の実行（--copies か --threads 2 以上）でだけ使えます"));
  }
  AnalysisSession analysis(args, Placement{"varnoksim-cli", args.threads});
  Engine e;
  WorkDir workDir(e);
  const std::uint32_t seed = args.seed ? *args.seed : EntropySeed();
  CliHost host(e, ::isatty(2) != 0, analysis.recorder());
  CliCommandView view(host);
  // From the lock on: a Ctrl+C while the files load is a press like any
  // other (no run starts, the record is saved as it was), not a kill.
  InstallInterruptHandler();
  if (const auto failed = OpenAndApply(args, "varnoksim-cli", e, workDir, seed, view)) return ExitCode(*failed);
  if (args.untilHalfWidth && args.runs > 0 && e.lngCfg[cfgRunKind] != 0) {
    // A hyena run cannot stop at a simulation of its own choosing and still
    // print its result block, so a precision target plays it on copies,
    // never saved, as any sharded run.
    std::signal(SIGPIPE, SIG_IGN);
    const Exit ran = analysis.RunCopies(args, e, seed, [](const TaskPlan&) { return OnThreads(1); });
    return ExitCode(WithStdout(ran == Exit::Ok && analysis.StoppedEarly(args) ? Exit::Stopped : ran, kProgram));
  }
  if (args.untilHalfWidth && e.lngCfg[cfgNormalFast] == 0) {
    std::fputs("varnoksim-cli: --until-halfwidth は高速モードの実行でだけ使えます（--fast）\n", stderr);
    return ExitCode(Exit::Usage);
  }

  // A reader that went away (say "| head") must not kill the tool before it
  // has saved the state, as closing the window would.
  std::signal(SIGPIPE, SIG_IGN);
  // Money is counted for take-overs, where it costs nothing measurable. A
  // normal run of one machine is a single unit without an interval, and
  // counting would slow the fast loop by a quarter; the copies of a sharded
  // run count it. The window never does.
  e.countMoney = e.lngCfg[cfgRunKind] != 0;
  for (std::int64_t run = 0; run < args.runs && !Interrupted(); ++run) {
    analysis.BeginPress(e, seed);
    Command1_Click(e, host, host.Observing(analysis.observer()));
    analysis.EndPress(e);
    PrintOut(host.logBox());
  }

  if (args.runs == 0) {
    // Only the machine commands wrote to the log box.
    PrintOut(host.logBox());
  }
  BeginSaving();
  const Exit analysed = analysis.Finish(seed) ? Exit::Ok : Exit::SaveFailed;
  if (args.noSave) return ExitCode(WithStdout(analysed, kProgram));
  try {
    workDir.Close(host.logBox());
  } catch (const LogSaveError& ex) {
    std::fprintf(stderr, "varnoksim-cli: %s（状態ファイルは保存しました）\n", ex.what());
    return ExitCode(WithStdout(Exit::SaveFailed, kProgram));
  } catch (const SaveError& ex) {
    std::fprintf(stderr, "varnoksim-cli: %s\n", ex.what());
    KeepUnsavedState(e.lngCfg);
    return ExitCode(Exit::SaveFailed);
  }
  if (InterruptedTwice()) {
    std::fputs("varnoksim-cli: 2回目の Ctrl+C: varnokcfg.txt と varnoklog.txt を保存してから終了しました\n", stderr);
    return ExitCode(WithStdout(analysed == Exit::Ok ? Exit::Interrupted : analysed, kProgram));
  }
  // The exit and the JSON's "aborted" say the same: a request that came
  // once the presses had ended (during the save, say) cut nothing.
  const bool stopped = analysis.StoppedEarly(args);
  if (Interrupted() && !stopped) {
    std::fputs("varnoksim-cli: 中止の求めは実行が終わってからでした。すべて実行し、保存しました\n", stderr);
  }
  return ExitCode(WithStdout(analysed == Exit::Ok && stopped ? Exit::Stopped : analysed, kProgram,
                             "。varnokcfg.txt と varnoklog.txt は保存しました"));
}
