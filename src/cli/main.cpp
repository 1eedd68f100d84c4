// varnoksim-cli: what starting the program in a directory, pressing the start
// button K times and closing the window would do, from a terminal.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string_view>

#include "cli/analysis_session.h"
#include "cli/cli_args.h"
#include "cli/cli_host.h"
#include "cli/sweep_main.h"
#include "machine/engine.h"
#include "machine/seed.h"
#include "runs/runs.h"
#include "state/dirlock.h"
#include "state/statefile.h"
#include "state/textcodec.h"

using namespace varnok;

namespace {

enum Exit { kOk = 0, kDataError = 1, kUsage = 2, kLocked = 3, kSaveFailed = 4 };

// When the state file cannot be written, keep the unsaved record somewhere
// the user can find it instead of losing it.
void KeepUnsavedState(const Record& cfg) {
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/varnokcfg-unsaved-XXXXXX";
  int fd = ::mkstemp(path.data());
  const std::string text = FormatState(cfg);
  if (fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::close(fd) == 0) {
    std::fprintf(stderr, "保存できなかった状態を %s に書き出しました。varnokcfg.txt は前回のまま残っています。\n",
                 path.c_str());
    return;
  }
  if (fd >= 0) ::close(fd);
  std::fprintf(stderr, "保存できなかった状態（varnokcfg.txt の内容）:\n%s", text.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "sweep") return SweepMain(argc - 1, argv + 1);
  CliArgs args;
  try {
    args = ParseCliArgs(argc, argv);
  } catch (const std::invalid_argument& ex) {
    std::fprintf(stderr, "varnoksim-cli: %s\n%s", ex.what(), CliUsage());
    return kUsage;
  }
  if (args.help) {
    std::fputs(CliUsage(), stdout);
    return kOk;
  }

  AnalysisSession analysis(args.json, args.threads);
  DirectoryLock lock;
  std::string lockError;
  switch (lock.Acquire(args.dir, &lockError)) {
    case DirectoryLock::Result::Acquired:
      break;
    case DirectoryLock::Result::Busy:
      std::fprintf(stderr, "varnoksim-cli: %s は別の VarnokSIM が使用中です\n", args.dir.c_str());
      return kLocked;
    case DirectoryLock::Result::Error:
      std::fprintf(stderr, "varnoksim-cli: 作業ディレクトリ %s を開けません（%s）\n", args.dir.c_str(),
                   lockError.c_str());
      return kDataError;
  }
  if (::chdir(args.dir.c_str()) != 0) {
    std::fprintf(stderr, "varnoksim-cli: 作業ディレクトリ %s に移れません\n", args.dir.c_str());
    return kDataError;
  }
  // Left over by a save that was killed half-way; the lock says none is running.
  RemoveSaveTemporaries();

  Engine e;
  const std::uint32_t seed = args.seed ? *args.seed : TimeOfDaySeed();
  e.sgenrand(seed);
  try {
    e.lngCfg = LoadState();
    e.tables = LoadReleaseTables();
  } catch (const DataFileError& ex) {
    std::fprintf(stderr, "varnoksim-cli: %s\n", ex.what());
    return kDataError;
  }
  e.ApplySettingOdds();

  if (auto error = ApplyOptionFlags(args, e.lngCfg)) {
    std::fprintf(stderr, "varnoksim-cli: %s\n", error->c_str());
    return kUsage;
  }

  CliHost::InstallInterruptHandler();
  // A reader that went away (say "| head") must not kill the tool before it
  // has saved the state, as closing the window would.
  std::signal(SIGPIPE, SIG_IGN);
  if (args.threads > 1) return analysis.RunSharded(e, seed, args.runs);
  CliHost host(e, ::isatty(2) != 0, analysis.recorder());
  for (std::int64_t run = 0; run < args.runs && !CliHost::Interrupted(); ++run) {
    analysis.BeginPress(e, seed);
    Command1_Click(e, host, analysis.observer());
    analysis.EndPress(e);
    std::fwrite(host.logBox().data(), 1, host.logBox().size(), stdout);
    std::fflush(stdout);
  }

  const Exit analysed = analysis.Finish(seed) ? kOk : kSaveFailed;
  if (args.noSave) return analysed;
  try {
    SaveState(e.lngCfg);
  } catch (const SaveError& ex) {
    std::fprintf(stderr, "varnoksim-cli: %s\n", ex.what());
    KeepUnsavedState(e.lngCfg);
    return kSaveFailed;
  }
  try {
    WriteLogFile(host.logBox());
  } catch (const SaveError& ex) {
    std::fprintf(stderr, "varnoksim-cli: %s（状態ファイルは保存しました）\n", ex.what());
    return kSaveFailed;
  }
  return analysed;
}
