/*
 * Runs the guess subcommand: from counted observations, or a hit history, it works out how likely
 * each setting is. GuessMain reads the flags, checks the output paths, loads the tables and gets
 * the model from the cache, and then goes into one of five modes, each of which returns by itself.
 * The helpers above it word the results as text or JSON, show progress on stderr and play the
 * optional take-over value. The loaded engine and the model are prepared once and shared by all
 * modes, so they must be complete before the first branch.
 */
#include "cli/guess_main.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "analysis/analysis_json.h"
#include "analysis/provenance.h"
#include "cli/guess_history_text.h"
#include "cli/guess_power_text.h"
#include "cli/guess_start_text.h"
#include "jobs/chart_launch.h"
#include "jobs/command_flags.h"
#include "jobs/guess_run.h"
#include "jobs/interrupts.h"
#include "jobs/open_workdir.h"
#include "jobs/output_files.h"
#include "jobs/progress.h"
#include "jobs/stdout_writer.h"
#include "machine/seed.h"
#include "runs/workdir.h"
#include "state/atomicfile.h"
#include "state/statefile.h"

#include "jobs/guess_figures.h"

namespace varnok {

namespace {

// Counts that were not given are left out, but a given 0 is shown: 3000 games with BIG 0 and
// nothing else reads "3000 G、BIG 0".
std::string ObservedText(const GuessObservation& o) {
  std::string t = fmt::format("{} G", o.games);
  const auto add = [&](const char* name, const std::optional<std::int64_t>& v) {
    if (v) t += fmt::format("、{} {}", name, *v);
  };
  add("BIG", o.big);
  add("REG", o.reg);
  add("完全ハズレ", o.fullMiss);
  add("チェリー", o.cherry);
  add("松", o.matsu);
  return t;
}

// Lets the loops over kGuessTerms reach the named fields of the observation by index. An empty
// result means the count was not given, which is different from a count of 0. A new GuessTerm
// needs a case here, or it falls through to nullopt and drops out of the text and the JSON.
std::optional<std::int64_t> Given(const GuessObservation& o, GuessTerm t) {
  switch (t) {
    case GuessTerm::FullMiss: return o.fullMiss;
    case GuessTerm::Cherry: return o.cherry;
    case GuessTerm::Matsu: return o.matsu;
    case GuessTerm::Big: return o.big;
    case GuessTerm::Reg: return o.reg;
  }
  return std::nullopt;
}

// The default prior, uniform, is a choice too: the answer holds the same
// counts under a typical hall's prior, shown beside it.
std::string GuessText(const GuessAnswer& a, const GuessObservation& o, const std::string& priorName) {
  const GuessResult& r = a.counts;
  std::string t = fmt::format("設定判別: {}\n", ObservedText(o));
  t += PriorLine(priorName, r.prior);
  t += "設定    事前確率   事後確率   尤度比(対設定1)  最も効いた観測\n";
  for (int s = 0; s < kGuessSettings; ++s) {
    const auto su = static_cast<std::size_t>(s);
    t += fmt::format("設定{}  {:>9}  {:>9}  {:>15}  {}\n", s + 1, GuessPercent(r.prior[su]), GuessPercent(r.posterior[su]),
                     RatioText(r.logRatio[su]), StrongestText(a, s, std::nullopt));
  }
  t += GuessSummaryText(a);
  std::string head, given;
  for (int k = 0; k < kGuessTerms; ++k) {
    // The rows below skip terms by this same test, which keeps their columns under the right
    // heading.
    if (!Given(o, static_cast<GuessTerm>(k))) continue;
    head += fmt::format("  {}", GuessTermName(static_cast<GuessTerm>(k)));
  }
  // With only the games given there is no column to show, so the table is left out.
  if (head.empty()) return t;
  t += "観測ごとの尤度比(対設定1):" + head + "\n";
  // Setting 1 is what the ratios are measured against, so its row is skipped.
  for (int s = 1; s < kGuessSettings; ++s) {
    t += fmt::format("設定{}", s + 1);
    for (int k = 0; k < kGuessTerms; ++k) {
      if (!Given(o, static_cast<GuessTerm>(k))) continue;
      t += fmt::format("  {}", RatioText(r.termLogRatio[static_cast<std::size_t>(s)][static_cast<std::size_t>(k)]));
    }
    t += "\n";
  }
  return t;
}

// The model and the calibration play fresh machines with the loaded tables,
// not the loaded record: the start is the initialised one. The guess itself
// draws nothing; its seed is the model's.
Provenance GuessProvenance(std::string_view format, int version, std::uint32_t seed, const Engine& loaded) {
  Engine fresh;
  fresh.Initialise();
  return {format, version, seed, FingerprintTables(loaded.tables), fresh.lngCfg,
          "each setting: this record set to the setting, the machine reset, then the burn-in games played"};
}

std::string GuessJson(const GuessAnswer& a, const GuessObservation& o, const std::string& priorName,
                      const GuessModel& m, const std::string& cache, const Engine& loaded,
                      const StartValueShown* start) {
  const GuessResult& r = a.counts;
  JsonWriter w;
  w.BeginObject();
  WriteProvenanceJson(w, GuessProvenance("guess", kGuessFormatVersion, m.seed, loaded));
  WriteGuessSummaryJson(w, a, priorName);
  w.Key("observed").BeginObject().Field("games", o.games);
  for (int k = 0; k < kGuessTerms; ++k) {
    // Tests whether the count is present, not its value, so an observed 0 is written.
    if (const auto v = Given(o, static_cast<GuessTerm>(k))) w.Field(GuessTermKey(static_cast<GuessTerm>(k)), *v);
  }
  w.EndObject();
  w.Key("settings").BeginArray();
  for (int s = 0; s < kGuessSettings; ++s) {
    const auto su = static_cast<std::size_t>(s);
    w.BeginObject().Field("setting", s + 1).Field("prior", r.prior[su]).Field("posterior", r.posterior[su]);
    // The ratio overflows to infinity once its log passes about 709; the log beside it still
    // carries the figure.
    w.Field("likelihood_ratio", std::exp(r.logRatio[su])).Field("log_likelihood_ratio", r.logRatio[su]);
    w.Field("role_games", r.roleGames[su]);
    w.Key("log_likelihood_ratio_by_observation").BeginObject();
    for (int k = 0; k < kGuessTerms; ++k) {
      if (Given(o, static_cast<GuessTerm>(k))) {
        w.Field(GuessTermKey(static_cast<GuessTerm>(k)), r.termLogRatio[su][static_cast<std::size_t>(k)]);
      }
    }
    w.EndObject();
    w.Key("strongest");
    // The key is written either way, with null when no observation stands out for this setting.
    if (r.strongest[su]) {
      w.String(GuessTermKey(*r.strongest[su]));
    } else {
      w.Null();
    }
    w.EndObject();
  }
  w.EndArray();
  w.Key("model").BeginObject().Field("cache", cache).Field("seed", m.seed).Field("games_per_setting", m.sampleGames);
  w.Key("repeat_share").BeginArray();
  // The model's figures are written as parallel arrays, one entry for each element of m.settings
  // in that order. The positions in `rate` are fixed by the keys used here: 0 is the full miss, 1
  // is BIG and 2 is REG.
  for (const auto& b : m.settings) w.Double(b.repeatShare);
  w.EndArray().Key("fullmiss_per_game").BeginArray();
  for (const auto& b : m.settings) w.Double(b.rate[0]);
  w.EndArray().Key("big_per_game").BeginArray();
  for (const auto& b : m.settings) w.Double(b.rate[1]);
  w.EndArray().Key("reg_per_game").BeginArray();
  for (const auto& b : m.settings) w.Double(b.rate[2]);
  w.EndArray().Key("payout").BeginArray();
  for (const auto& b : m.settings) w.Double(b.payout);
  w.EndArray().EndObject();
  if (start) WriteStartValueJson(w, *start);
  w.EndObject();
  return w.text() + "\n";
}

// Shows how far the stated probabilities can be believed: in each tenth, the mean probability
// given stands beside the share of cases where that setting was the true one. The closer the two
// columns, the better the calibration.
std::string CalibrationText(const CalibrationResult& c, double seconds) {
  std::string t = fmt::format("設定判別の較正: 1 回 {} G、設定ごと {} 回（種 {}、{:.1f} 秒）\n", c.games, c.visits,
                              c.seed, seconds);
  t += "| 与えた確率 | 件数 | 確率の平均 | 真の設定だった割合 |\n|---|---:|---:|---:|\n";
  for (int i = 0; i < 10; ++i) {
    const CalibrationBin& b = c.bins[static_cast<std::size_t>(i)];
    // Bin 3 is labelled "0.3–0.4".
    const std::string range = fmt::format("{:.1f}–{:.1f}", i / 10.0, (i + 1) / 10.0);
    // An empty bin has no mean and no share; printing blanks also avoids a division by zero.
    // Otherwise 50 hits in 200 pairs give 0.250.
    if (b.count == 0) {
      t += fmt::format("| {} | 0 | | |\n", range);
    } else {
      t += fmt::format("| {} | {} | {:.3f} | {:.3f} |\n", range, b.count, b.predicted,
                       static_cast<double>(b.hits) / static_cast<double>(b.count));
    }
  }
  t += "| 真の設定 | 1 | 2 | 3 | 4 | 5 | 6 |\n|---|---:|---:|---:|---:|---:|---:|\n| 真の設定の事後確率（平均） |";
  for (double v : c.meanTruePosterior) t += fmt::format(" {:.3f} |", v);
  t += "\n| 事後確率最大が真の設定 |";
  for (double v : c.topIsTrue) t += fmt::format(" {:.3f} |", v);
  t += fmt::format("\n真の設定について得た情報: 平均 {:.3f} ビット（一様な事前確率から。上限 log2 6 = 2.585）\n",
                   c.bitsGained);
  return t;
}

// The calibrations for the chart program: each visit length's bins.
std::string CalibrationJson(const std::vector<CalibrationResult>& results, const GuessModel& m, const Engine& loaded) {
  // `results` must not be empty, as the seed and the visits come from its first element. They
  // stand for the whole list because GuessMain passes the same seed and visit count for each
  // length.
  JsonWriter w;
  w.BeginObject();
  WriteProvenanceJson(w, GuessProvenance("calibration", kCalibrationFormatVersion, results.front().seed, loaded));
  w.Field("kind", "reliability").Field("model_seed", m.seed);
  w.Field("visits_per_setting", results.front().visits);
  w.Key("calibrations").BeginArray();
  for (const CalibrationResult& c : results) {
    w.BeginObject().Field("games", c.games).Field("bits_gained", c.bitsGained);
    w.Key("bins").BeginArray();
    for (std::size_t i = 0; i < c.bins.size(); ++i) {
      const CalibrationBin& b = c.bins[i];
      w.BeginObject().Field("from", static_cast<double>(i) / 10).Field("to", static_cast<double>(i + 1) / 10);
      w.Field("pairs", b.count);
      // An empty bin gets null rather than 0, so that it cannot be taken for a measured
      // probability of zero.
      w.Key("mean_probability").Double(b.count > 0 ? std::optional<double>(b.predicted) : std::nullopt);
      w.Key("true_share").Double(b.count > 0 ? std::optional<double>(static_cast<double>(b.hits) /
                                                                       static_cast<double>(b.count))
                                             : std::nullopt);
      w.EndObject();
    }
    w.EndArray().EndObject();
  }
  w.EndArray().EndObject();
  return w.text() + "\n";
}

// The progress line of long work: what, the share done, the time left;
// nothing when `line` is not shown.
std::function<void(double)> ProgressOf(ProgressReporter& line, const char* what) {
  // The empty function means that no progress is wanted; PlayStart tests for it before wrapping
  // it.
  if (!line.shown()) return {};
  // The closure holds `line` by reference, so the reporter must outlive it. Its clock starts when
  // the closure is made, so each piece of work needs a new ProgressOf call to get its own time
  // left. A share of 0.25 is shown as 25.0%.
  return [&line, what, clock = ProgressClock()](double done) {
    const double secs = clock.Seconds();
    line.Show(fmt::format("{} {:.1f}%{}", what, 100 * done, TimeLeftText(secs, done, 1 - done)));
  };
}

std::size_t ThreadsFor(const GuessOptions& o) { return GuessThreads(o.threads); }

// The cache's model (jobs/guess_run.h), its making told on stderr.
GuessModel CachedModel(const Engine& loaded, WorkDir& workDir, const GuessOptions& o) {
  StderrProgress line;
  GuessModelEvents events;
  events.note = [&line](const std::string& text) {
    // Takes the progress line away first, so that the message does not run into it.
    line.Clear();
    std::fprintf(stderr, "varnoksim-cli guess: %s\n", text.c_str());
  };
  events.progress = ProgressOf(line, "表");
  GuessModel m = CachedGuessModel(loaded, workDir, {o.cacheSeed, o.sample, ThreadsFor(o)}, events);
  line.Clear();
  // Only a stop that came while the table was being saved gets here.
  if (Interrupted()) {
    std::fputs("varnoksim-cli guess: 中止しました（表の保存は終えました）\n", stderr);
    // The return type carries a model and not a status, so this end has to leave through
    // std::exit.
    std::exit(ExitCode(Exit::Interrupted));
  }
  return m;
}

// --start G: the take-over value at G played for each setting, weighed by
// the answer's posterior.
struct PlayedStart {
  StartValuePlan plan;
  std::vector<SweepPoint> points;
  StartValue value;
  // The result only points into this object, `a` and `o`. All three must stay alive and in place
  // for as long as it is used, which is why GuessMain keeps them in locals until the JSON is
  // written.
  StartValueShown Shown(const GuessAnswer& a, const GuessOptions& o) const { return {&plan, &points, &value, &a.posterior, &o.money}; }
};

// Returns nothing without --start. The window and the number of simulations fall back to their
// defaults when not given.
std::optional<PlayedStart> PlayStart(const GuessOptions& o, const Engine& loaded, std::uint32_t seed,
                                     const GuessAnswer& a) {
  if (!o.start) return std::nullopt;
  PlayedStart p;
  p.plan = {*o.start, o.window.value_or(kGuessStartWindow), o.sims.value_or(kGuessStartSims), seed,
            static_cast<std::int64_t>(ThreadsFor(o))};
  StderrProgress line;
  const auto share = ProgressOf(line, "開始G");
  // The callback counts simulations over all settings together. With 1000 simulations for each of
  // six settings the total is 6000, so 1500 done is shown as 25%.
  const double total = static_cast<double>(p.plan.sims * kGuessSettings);
  // Both arms are spelled out as std::function because a conditional needs one common type; the
  // second arm is the empty function for a run without progress.
  p.points = PlayStartValues(loaded, p.plan,
                             share ? std::function<void(std::int64_t)>([&](std::int64_t done) {
                               share(static_cast<double>(done) / total);
                             })
                                   : std::function<void(std::int64_t)>());
  line.Clear();
  // The games are played without regard to the posterior, which only enters here as the weights.
  p.value = WeighStartValues(p.points, a.posterior, o.money);
  return p;
}

}  // namespace

// The modes are tried in a fixed order: calibration by hits, power, a guess with history,
// calibration by games, and last the plain guess. The first that applies does its work and
// returns, so a new mode must be placed with regard to those after it.
Exit GuessMain(int argc, char** argv) {
  GuessOptions o;
  if (const auto ended = ReadCommandArgs(argc, argv, ParseGuessArgs, GuessUsage(), "varnoksim-cli guess", o)) return *ended;
  // A reader that went away (say "| head -1") must not kill the command
  // before its files are written: stdout's failure is told at the end.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<OutputFile> outputs;
  // Lists the files this run may write. The --out files count only with a calibration, and the two
  // images only when a chart is wanted.
  if (!o.json.empty()) outputs.push_back({"--json", o.json});
  if (!o.out.empty() && o.calibrate > 0) {
    outputs.push_back({"--out", o.out + ".json"});
    if (o.chart) {
      outputs.push_back({"--out", o.out + ".png"});
      outputs.push_back({"--out", o.out + ".svg"});
    }
  }
  // Comes before the tables are opened and anything is played, so a refused path costs no long
  // run.
  if (const auto refused = CheckOutputFiles("varnoksim-cli guess", o.dir, outputs, std::nullopt)) return *refused;
  // Used for opening the directory, the calibrations, the power runs and the take-over value. The
  // cached model is made with o.cacheSeed instead, so a different --seed does not ask for a
  // different model.
  const std::uint32_t seed = o.seed ? *o.seed : EntropySeed();
  // Ctrl+C, SIGTERM and SIGHUP: a table half built or a calibration half
  // played keeps nothing, so the command ends at once; the files it writes
  // are replaced whole, so each is the old one or the new one.
  InstallEndingHandler("\nvarnoksim-cli guess: 中止しました（表 varnoksim-guess.cache も較正の結果も書いていません）\n");
  // Both live outside the block below, because the modes still need them after the WorkDir is
  // gone.
  Engine loaded;
  GuessModel model;
  {
    // Shared with other readers while the tables and the cache are read.
    WorkDir workDir(loaded);
    if (const auto failed = OpenWorkDir(workDir, o.dir, seed, "varnoksim-cli guess", Access::ReadOnly)) return *failed;
    // A history these tables cannot make is refused before the cache is read or played.
    if (o.history) {
      if (const auto bad = CheckHistory(*o.history, loaded.tables)) {
        std::fprintf(stderr, "varnoksim-cli guess: %s\n", bad->c_str());
        return Exit::Usage;
      }
    }
    model = CachedModel(loaded, workDir, o);
  }

  if (o.calibrateHits > 0) {
    StderrProgress line;
    const auto started = std::chrono::steady_clock::now();
    // One call yields both calibrations, which is why the two texts below carry the same time.
    const HistoryCalibration c = CalibrateHistory(model, loaded, o.calibrate, static_cast<int>(o.calibrateHits), seed,
                                                  ThreadsFor(o), ProgressOf(line, "較正"));
    line.Clear();
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::string text = fmt::format("当たり {} 回の来店（平均 {:.0f} G）\n回数だけ:\n", o.calibrateHits, c.meanGames);
    text += CalibrationText(c.countsOnly, secs) + "回数＋当たり履歴:\n" + CalibrationText(c.withHistory, secs);
    // What the history adds beyond the counts, with its sign: 0.650 bits rising to 0.800 is shown
    // as +0.150.
    text += fmt::format("履歴が足した情報: {:+.3f} ビット\n", c.withHistory.bitsGained - c.countsOnly.bitsGained);
    PrintOut(text);
    return Exit::Ok;
  }
  if (o.power > 0) {
    StderrProgress line;
    std::vector<PowerRow> rows;
    // The visit lengths come from the same list that the calibration uses. Each result is printed
    // as soon as it is ready, and the rows are kept for the JSON.
    for (const std::int64_t games : o.calibrateGames) {
      const VisitGuesses g = GuessVisits(model, loaded, o.power, games, seed, ThreadsFor(o), ProgressOf(line, "判別の力"), o.prior);
      line.Clear();
      rows.push_back(SummarisePower(g, games, o.level));
      PrintOut(PowerText(rows.back(), o.power, o.level));
    }
    if (o.json.empty()) return Exit::Ok;
    try {
      WriteFileAtomically(o.json, PowerJson(rows, o.power, o.level, o.prior, seed));
    } catch (const SaveError& ex) {
      std::fprintf(stderr, "varnoksim-cli guess: %s\n", ex.what());
      return Exit::SaveFailed;
    }
    return Exit::Ok;
  }
  if (o.history) {
    // The last argument is true only when no prior was given on the command line.
    const GuessAnswer a = AnswerGuess(model, o.observed, o.history, o.prior, !o.priorGiven);
    PrintOut(HistoryGuessText(a, o.observed, *o.history, o.priorName));
    // Played after the guess has been printed, so the answer is not held back by the simulations.
    const auto start = PlayStart(o, loaded, seed, a);
    const auto shown = start ? std::optional(start->Shown(a, o)) : std::nullopt;
    if (shown) PrintOut(StartValueText(*shown));
    if (!o.json.empty()) {
      try {
        WriteFileAtomically(o.json, HistoryGuessJson(a, o.observed, *o.history, o.priorName, shown ? &*shown : nullptr));
      } catch (const SaveError& ex) {
        std::fprintf(stderr, "varnoksim-cli guess: %s\n", ex.what());
        return Exit::SaveFailed;
      }
    }
    return Exit::Ok;
  }
  if (o.calibrate > 0) {
    StderrProgress line;
    // Kept for all lengths, since the JSON is one document, while the text goes out after each
    // length.
    std::vector<CalibrationResult> results;
    for (const std::int64_t games : o.calibrateGames) {
      const auto started = std::chrono::steady_clock::now();
      results.push_back(Calibrate(model, loaded, o.calibrate, games, seed, ThreadsFor(o),
                                  ProgressOf(line, "較正")));
      line.Clear();
      const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      const std::string text = CalibrationText(results.back(), secs);
      PrintOut(text);
    }
    if (o.out.empty()) return Exit::Ok;
    const std::string json = o.out + ".json";
    // Must be written before the chart, which is drawn from this file.
    if (!WriteOutputFile("varnoksim-cli guess", json, CalibrationJson(results, model, loaded))) return Exit::SaveFailed;
    std::fprintf(stderr, "varnoksim-cli guess: %s を書きました\n", json.c_str());
    if (!o.chart) return Exit::Ok;
    // A chart that fails turns the status into SaveFailed, but the JSON written above stays.
    if (!RenderChart(json, o.out + ".png", o.out + ".svg", "varnoksim-cli guess")) {
      std::fputs("varnoksim-cli guess: 信頼性図を作れませんでした\n", stderr);
      return Exit::SaveFailed;
    }
    std::fprintf(stderr, "varnoksim-cli guess: %s.png, %s.svg を書きました\n", o.out.c_str(), o.out.c_str());
    return Exit::Ok;
  }

  const GuessAnswer a = AnswerGuess(model, o.observed, std::nullopt, o.prior, !o.priorGiven);
  // Goes to stderr, so stdout holds nothing but the report.
  if (a.far) std::fprintf(stderr, "varnoksim-cli guess: 警告: %s\n", a.far->c_str());
  PrintOut(GuessText(a, o.observed, o.priorName));
  // `shown` points into `start` and `a`, so both stay in scope until the JSON has been written.
  const auto start = PlayStart(o, loaded, seed, a);
  const auto shown = start ? std::optional(start->Shown(a, o)) : std::nullopt;
  if (shown) PrintOut(StartValueText(*shown));
  if (!o.json.empty()) {
    if (!WriteOutputFile("varnoksim-cli guess", o.json,
                         GuessJson(a, o.observed, o.priorName, model, kGuessCacheName, loaded, shown ? &*shown : nullptr))) {
      return Exit::SaveFailed;
    }
  }
  return Exit::Ok;
}

}  // namespace varnok
