/*
 * Carries a run command from its opened directory to its result files. A single-stream run
 * brackets each press with BeginPress and EndPress, a sharded one goes through RunCopies; both
 * gather their figures in presses_, which Report words on stderr and Finish writes out. RunCopies
 * calls Finish itself. StoppedEarly compares presses_ with what was asked, so it tells something
 * only once the presses have ended. The start record and the table fingerprints are taken before
 * play, because the files must describe what the run began from.
 */
#include "jobs/analysis_session.h"

#include <algorithm>
#include <csignal>
#include <atomic>
#include <cstdio>
#include <filesystem>

#include <fmt/format.h>

#include "analysis/analysis_json.h"
#include "analysis/money_report.h"
#include "jobs/apply_flags.h"
#include "jobs/interrupts.h"
#include "jobs/open_workdir.h"
#include "jobs/output_files.h"
#include "jobs/progress.h"
#include "jobs/run_journal.h"
#include "jobs/stdout_writer.h"
#include "machine/seed.h"
#include "runs/workdir.h"
#include "reports/format.h"
#include "state/atomicfile.h"

namespace varnok {

namespace {

// An unset path stays unset. "-" passes through unchanged, since making it absolute would turn it
// into a file of that name in the current directory.
std::optional<std::string> Absolute(const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  if (*path == "-") return path;  // standard output
  return std::filesystem::absolute(*path).string();
}

}  // namespace

AnalysisSession::AnalysisSession(const CliArgs& args, Placement placement)
    : json_(Absolute(args.json)), csv_(Absolute(args.csv)), until_(args.untilHalfWidth), money_(args.money),
      placement_(std::move(placement)) {
  // RunCopies does not play through the recorder: it holds the target in until_ against its own
  // merged sums.
  recorder_.StopAtHalfWidth(until_);
}

// The clock restarts only while no press has ended, so the elapsed time covers every press from
// the first on. The start record is also taken once, as later presses begin on a machine that has
// already played.
void AnalysisSession::BeginPress(const Engine& e, std::uint32_t seed) {
  if (presses_.empty()) start_ = std::chrono::steady_clock::now();
  if (!startRecord_) {
    startRecord_ = e.lngCfg;
    tables_ = FingerprintTables(e.tables);
  }
  recorder_.Begin(e, seed);
}

void AnalysisSession::Report(const PressFigures& f) {
  std::fputs(PressReportText(f, money_).c_str(), stderr);
  if (!until_) return;
  const auto half = HalfWidth(f.units);
  const std::string target = "95%信頼区間 ±" + FormatRatio(*until_) + " 点";
  const std::string took =
      f.hyena ? fmt::format("{} シミュ（{} G）", f.simulations, f.games) : fmt::format("{} G", f.games);
  // An interval that cannot be formed counts as not reached. With a target of 0.5, a half width of
  // 0.48 gives the first message and 0.52 the second.
  if (half && *half <= *until_) {
    std::fprintf(stderr, "%s以内: %s で止めました\n", target.c_str(), took.c_str());
  } else {
    std::fprintf(stderr, "%sに届かないまま %s で終わりました\n", target.c_str(), took.c_str());
  }
}

bool AnalysisSession::StoppedEarly(const CliArgs& args) const {
  // A target precision's rounds stop on a request with whole copies only.
  return static_cast<std::int64_t>(presses_.size()) < args.runs || (until_ && Interrupted()) ||
         std::any_of(presses_.begin(), presses_.end(), [](const PressFigures& p) { return p.aborted; });
}

void AnalysisSession::EndPress(const Engine& e) {
  presses_.push_back(recorder_.End(e));
  Report(presses_.back());
}

// The order matters: refusals about the arguments come before the journal is opened, the journal
// before anything derived from the seed, the resumed copies before the player is made, and the
// merge before Finish. Each copy's figures sit at its own index in `copies`, so the order in which
// tasks end does not show in the result.
Exit AnalysisSession::RunCopies(const CliArgs& args, const Engine& loaded, std::uint32_t seed,
                                 const PlayerFor& playerFor) {
  const char* program = placement_.program.c_str();
  const Record& cfg = loaded.lngCfg;
  const bool hyena = cfg[cfgRunKind] != 0;
  // Each kind of run has a fast flag of its own; only the one of the kind about to be played is
  // asked.
  if ((hyena ? cfg[cfgHyenaFast] : cfg[cfgNormalFast]) == 0) {
    std::fprintf(stderr, "%s: 複製の実行（--copies, --threads）は高速モードでだけ使えます（--fast）\n", program);
    return Exit::Usage;
  }
  startRecord_ = cfg;
  tables_ = FingerprintTables(loaded.tables);
  const std::int64_t total = hyena ? cfg[cfgHyenaSims] : cfg[cfgNormalGames];
  const std::int64_t n = args.copies ? *args.copies : DefaultCopies(total, hyena);
  // The rounds below judge the interval from each copy's first press alone, so more than one press
  // has no meaning there.
  if (until_ && args.runs != 1) {
    std::fprintf(stderr, "%s: 複製の実行の --until-halfwidth は --runs 1 でだけ使えます\n", program);
    return Exit::Usage;
  }
  // Also covers a count from DefaultCopies. With 1000 simulations, 1000 copies get one each, while
  // 1001 would leave one with nothing to play.
  if (n > total) {
    std::fprintf(stderr, "%s: --copies %lld は%s %lld 以下にしてください\n", program, static_cast<long long>(n),
                 hyena ? "シミュ回数" : "ゲーム数", static_cast<long long>(total));
    return Exit::Usage;
  }
  RunJournal journal;
  // The seed goes in by pointer because the journal may replace it with the one it was begun with.
  // The plan, the job and the copies' seeds must therefore be made after this call.
  if (const auto refused = journal.Open(args.journal, "run " + CopiesArguments(args, n), loaded, args.seed, &seed,
                                        static_cast<std::size_t>(n), static_cast<std::size_t>(args.runs), program)) {
    return *refused;
  }
  TaskPlan plan;
  plan.seed = seed;
  plan.copies = n;
  plan.runs = args.runs;
  plan.loaded = loaded;
  CopyJob job(loaded, seed, n, args.runs);
  copySeeds_ = job.seeds();
  std::vector<TaskFigures> copies(job.count());
  std::vector<std::size_t> order(job.count());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::atomic<std::int64_t> simsDone{0}, gamesDone{0};
  const auto count = [&](const TaskFigures& f) {
    for (const auto& p : f) {
      simsDone += p.simulations;
      gamesDone += p.games;
    }
  };
  PrintSeed(program, seed);
  std::fprintf(stderr,
               "%s: 読み込んだ状態の複製 %lld 台を %sで実行します（種 %u から各台の種を導出）。"
               "varnokcfg.txt と varnoklog.txt は書きません。\n",
               program, static_cast<long long>(n), placement_.Describe().c_str(), seed);
  const std::vector<std::size_t> todo = journal.Resume(order, copies, program, "複製", "台");
  // Copies the journal did not hold are still empty here and add nothing.
  for (const auto& c : copies) count(c);
  const std::int64_t gamesResumed = gamesDone;
  StderrProgress line;
  const std::int64_t all = total * args.runs;
  const auto progress = [&] {
    const std::int64_t sims = simsDone + job.simulationsPlaying(), games = gamesDone + job.gamesPlaying();
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const std::string left = hyena ? fmt::format("残りシミュ回数: {}", all - sims)
                                   : fmt::format("残りゲーム数: 約{}", std::max<std::int64_t>(0, all - games));
    // Copies play alike, so the games a simulation took so far tell the
    // games left; the pace is this run's alone, not the resumed copies'.
    const double gamesLeft = !hyena ? static_cast<double>(all - games)
                             : sims > 0 ? static_cast<double>(all - sims) * static_cast<double>(games) / static_cast<double>(sims)
                                        : 0;
    // With 1000 simulations in all and 200 done in 50000 games, gamesLeft is 800 * 50000 / 200 =
    // 200000. The time left sets this against games - gamesResumed, because resumed games took
    // none of the seconds counted here.
    line.Show(fmt::format("{}  経過 {:.1f} 秒{}  {} 台 {}", left, secs,
                          TimeLeftText(secs, static_cast<double>(games - gamesResumed), gamesLeft), n,
                          placement_.Describe()));
  };
  start_ = std::chrono::steady_clock::now();
  const PlayTasks player = playerFor(plan);
  // Counting and journalling read f, so both must come before it is moved into its place.
  const TaskDone done = [&](std::size_t k, TaskFigures&& f) {
    count(f);
    // A copy is whole when it has an entry for each press and none was aborted. Others stay out of
    // the journal, so that resuming plays them again from their start.
    const bool whole = f.size() == static_cast<std::size_t>(args.runs) &&
                       std::none_of(f.begin(), f.end(), [](const PressFigures& p) { return p.aborted; });
    if (whole) journal.Record(k, f);
    copies[k] = std::move(f);
  };
  const auto play = [&](std::size_t k) { return job.Play(k); };
  const std::function<void()> tick = line.shown() ? std::function<void()>(progress) : std::function<void()>();
  std::size_t used = copies.size();  // copies 0..used-1 make the result
  if (!until_) {
    player(todo, play, done, tick);
  } else {
    // Rounds of a few copies for each thread; after each, the copies in
    // their order up to the first after which the interval is narrow
    // enough. Where it stops depends on the copies alone.
    const std::size_t round = static_cast<std::size_t>(std::max<std::int64_t>(1, placement_.threads) *
                                                       std::max<std::int64_t>(1, placement_.ranks) * 2);
    std::size_t next = 0, checked = 0;
    RatioSums sofar;
    bool reached = false;
    while (!reached && checked < copies.size() && !Interrupted()) {
      std::vector<std::size_t> batch;
      for (; next < todo.size() && batch.size() < round; ++next) batch.push_back(todo[next]);
      if (!batch.empty()) player(batch, play, done, tick);
      const std::size_t ready = next < todo.size() ? todo[next] : copies.size();
      for (; checked < ready && !reached; ++checked) {
        // An empty copy was not played. Going past it would make the result depend on which copies
        // happened to end.
        if (copies[checked].empty()) break;
        sofar.Merge(copies[checked].front().units);
        const auto half = HalfWidth(sofar);
        // At least two copies are needed. The loop's increment still runs after this, so reaching
        // the target at copy 1 leaves `checked` at 2, which is the number of copies kept.
        reached = checked >= 1 && half && *half <= *until_;
      }
      // Nothing is left to hand out and a gap remains, so another turn would change nothing and
      // the loop would not end.
      if (batch.empty() && checked < ready) break;
    }
    // A target not reached without an interrupt keeps all copies, not just the checked ones.
    used = reached || Interrupted() ? checked : copies.size();
  }
  line.Clear();
  // A journal that could not be written does not stop the output: the result is still printed and
  // saved, and the failure shows in the exit code at the end.
  const bool journalFailed = journal.Failed(program);
  copies.resize(used);
  for (std::size_t press = 0; press < PressesPlayed(copies); ++press) {
    PressFigures merged = MergePress(copies, press, cfg);
    merged.seed = seed;  // the run's, from which every copy's is derived
    const std::string text = MergedRunText(merged);
    PrintOut(text);
    Report(merged);
    presses_.push_back(merged);
    std::vector<PressFigures> perCopy;
    // Reading c[press] needs every kept copy to hold that press, which rests on the count from
    // PressesPlayed.
    for (const auto& c : copies) perCopy.push_back(c[press]);
    copyPresses_.push_back(std::move(perCopy));
  }
  if (!Finish(seed)) return Exit::SaveFailed;
  return journalFailed ? Exit::SaveFailed : Exit::Ok;
}

void PrintSeed(const char* program, std::uint32_t seed) { std::fprintf(stderr, "%s: 種 %u\n", program, seed); }

std::optional<Exit> OpenAndApply(const CliArgs& args, const char* program, Engine& e, WorkDir& workDir,
                                 std::uint32_t seed, MachineView& view) {
  if (const auto refused = CheckJsonCsvFiles(program, args.dir, args.json, args.csv, args.journal)) return *refused;
  // A run that saves nothing shares the directory with other such runs.
  const Access access = args.noSave || args.Sharded() ? Access::ReadOnly : Access::ReadWrite;
  if (const auto failed = OpenWorkDir(workDir, args.dir, seed, program, access)) return *failed;
  // Commands go before option flags because the initialise command puts the options back to their
  // defaults and would wipe flags applied earlier.
  ApplyMachineCommands(args, e, view);
  std::string notice;
  if (auto error = ApplyOptionFlags(args, e.lngCfg, notice)) {
    std::fprintf(stderr, "%s: %s\n", program, error->c_str());
    return Exit::Usage;
  }
  if (!notice.empty()) std::fprintf(stderr, "%s: %s\n", program, notice.c_str());
  // The seed is not in the report, whose text is fixed; without it a run
  // could not be told from another or repeated. A sharded run names it once
  // its journal has said which seed it goes on with.
  if (!args.Sharded()) PrintSeed(program, seed);
  return std::nullopt;
}

Exit RunCopiesCommand(const CliArgs& args, const Placement& placement, const PlayerFor& playerFor) {
  const char* program = placement.program.c_str();
  AnalysisSession analysis(args, placement);
  Engine e;
  WorkDir workDir(e);
  const std::uint32_t seed = args.seed ? *args.seed : EntropySeed();
  // A sharded run shows no log box: the machine commands' line goes nowhere.
  SilentView view;
  if (const auto failed = OpenAndApply(args, program, e, workDir, seed, view)) return *failed;
  InstallInterruptHandler();
  // A reader that closes the pipe would otherwise end the process at the next write to stdout,
  // before Finish has written the files.
  std::signal(SIGPIPE, SIG_IGN);
  const Exit ran = analysis.RunCopies(args, e, seed, playerFor);
  // Stopped replaces only Ok. A refusal or a failed save keeps its own code, even when the run was
  // also interrupted.
  return ran == Exit::Ok && analysis.StoppedEarly(args) ? Exit::Stopped : ran;
}

bool AnalysisSession::WriteOrSay(const std::string& path, const std::string& text) {
  return WriteOutputFile(placement_.program.c_str(), path, text);
}

// A failed CSV does not keep the JSON from being written; `ok` carries the failure to the end.
bool AnalysisSession::Finish(std::uint32_t seed) {
  bool ok = true;
  // Without a press there is no start record, and an empty one stands in for it.
  const Provenance provenance{"run", kRunFormatVersion, seed, tables_, startRecord_.value_or(Record{}), std::nullopt};
  if (csv_) ok = WriteOrSay(*csv_, PressCsv(presses_, copyPresses_, money_, provenance)) && ok;
  if (!json_) return ok;
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  JsonWriter w;
  w.BeginObject();
  WriteProvenanceJson(w, provenance);
  w.Field("program", placement_.program);
  w.Field("threads", placement_.threads);
  if (placement_.ranks != 0) w.Field("ranks", placement_.ranks);
  if (until_) w.Field("until_halfwidth", *until_);
  if (!copySeeds_.empty()) {
    w.Field("copies", static_cast<std::int64_t>(copySeeds_.size()));
    w.Field("seed_rule", "shard k: upper 32 bits of output k+1 of SplitMix64 started at the seed");
    w.Key("shard_seeds").BeginArray();
    for (auto s : copySeeds_) w.Int(s);
    w.EndArray();
  }
  w.Field("sharded", !copySeeds_.empty());
  w.Field("elapsed_seconds", elapsed);
  w.Key("runs").BeginArray();
  for (std::size_t i = 0; i < presses_.size(); ++i) {
    // Where copyPresses_ is filled it grows in step with presses_, so the same index gives a press
    // and its copies.
    WritePressJson(w, presses_[i], copyPresses_.empty() ? nullptr : &copyPresses_[i], money_);
  }
  w.EndArray();
  w.EndObject();
  return WriteOrSay(*json_, w.text()) && ok;
}

}  // namespace varnok
