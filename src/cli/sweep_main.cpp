/*
 * Plays a grid of settings and start games and writes the results as a table, CSV, JSON and
 * charts. Arguments are parsed into SweepOptions, then RunSweep checks the output paths, loads the
 * machine, opens the journal, plays the chunks, merges them into points and writes the files. Work
 * is tracked per chunk: a slot in the chunk list stays empty until the journal or the player fills
 * it, and merging waits until playing is over. The playing itself is handed in by the caller, so
 * the same steps serve different ways of running the tasks.
 */
#include "cli/sweep_main.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string_view>

#include <fmt/format.h>

#include "analysis/sweep.h"
#include "cli/arg_reader.h"
#include "cli/chart_launch.h"
#include "cli/cli_host.h"
#include "cli/exit.h"
#include "cli/run_journal.h"
#include "machine/seed.h"
#include "runs/workdir.h"
#include "state/atomicfile.h"
#include "state/datareader.h"
#include "state/tables.h"
#include "state/statefile.h"

namespace varnok {

namespace {

std::int64_t Number(std::string_view flag, std::string_view v, std::int64_t lo, std::int64_t hi) {
  return ParseWholeNumber(flag, v, lo, hi);
}

// Empty parts are kept: "1,,3" gives three parts and "" gives one empty part, so a stray separator
// reaches the number parser instead of vanishing. The parts are views into s, whose text must
// outlive them.
std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto i = s.find(sep);
    parts.push_back(s.substr(0, i));
    if (i == std::string_view::npos) return parts;
    s.remove_prefix(i + 1);
  }
}

// "1-6", "1,3,6" or "6".
std::vector<int> ParseSettings(std::string_view v) {
  std::vector<int> out;
  for (auto part : Split(v, ',')) {
    const auto dash = Split(part, '-');
    if (dash.size() > 2) throw std::invalid_argument(fmt::format("--settings の値 \"{}\" が正しくありません", v));
    // Without a dash, front and back are the same part, so "6" becomes the range 6 to 6.
    const auto a = Number("--settings", dash.front(), 1, 6), b = Number("--settings", dash.back(), 1, 6);
    if (b < a) throw std::invalid_argument(fmt::format("--settings の範囲 \"{}\" が逆です", part));
    for (auto s = a; s <= b; ++s) {
      // Repeats are dropped and first appearance sets the order: "3,1-4" gives 3, 1, 2, 4.
      if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(static_cast<int>(s));
    }
  }
  return out;
}

// "FROM:TO:STEP" (TO included when the steps reach it), "0,100,250" or "400".
std::vector<std::int64_t> ParseStarts(std::string_view v) {
  std::vector<std::int64_t> out;
  const auto colon = Split(v, ':');
  if (colon.size() == 3) {
    const auto from = Number("--starts", colon[0], 0, 1920), to = Number("--starts", colon[1], 0, 1920),
               step = Number("--starts", colon[2], 1, 1920);
    if (to < from) throw std::invalid_argument(fmt::format("--starts の範囲 \"{}\" が逆です", v));
    // The end is included just when a step lands on it: 0:100:50 gives 0, 50, 100, but 0:120:50
    // also stops at 100.
    for (auto s = from; s <= to; s += step) out.push_back(s);
  } else if (colon.size() == 1) {
    for (auto part : Split(v, ',')) out.push_back(Number("--starts", part, 0, 1920));
  } else {
    throw std::invalid_argument(fmt::format("--starts の値 \"{}\" が正しくありません", v));
  }
  return out;
}

}  // namespace

const char* SweepUsage() {
  return "使い方: varnoksim-cli sweep [--dir DIR] [--seed N] [--settings 1-6] [--starts 0:1800:50]\n"
         "                            [--window W | --end-game G] [--sims N] [--reset-rate P]\n"
         "                            [--threads N] [--journal FILE] [--out PREFIX] [--no-chart]\n"
         "                            [--from-initial]\n"
         "  設定と開始Gの組ごとにエナモード（高速）を N 回ずつシミュレーションし、表を表示して\n"
         "  PREFIX.csv, PREFIX.json, PREFIX.png, PREFIX.svg を書きます。varnokcfg.txt は書きません。\n"
         "  --settings LIST    設定（例 1-6, 1,3,6）。既定: 1-6\n"
         "  --starts LIST      開始G（FROM:TO:STEP か 0,100,250）。既定: 0:1800:50\n"
         "  --window W         各シミュの基本ゲーム数（終了G = 開始G + W）。既定: 100\n"
         "  --end-game G       すべての点で同じ終了G（--window の代わり）\n"
         "  --sims N           1 点あたりのシミュ回数。既定: 10000\n"
         "  --reset-rate P     朝一リセット率（%）。既定: varnokcfg.txt の値\n"
         "  --threads N        スレッド数。点の 8 分割の組を空いたスレッドから順に受け持つ。\n"
         "                     結果は N によりません。既定: 1\n"
         "  --journal FILE     終わった組（点とその 8 分割の 1 つ）を FILE に記録。同じコマンドで再開すると\n"
         "                     終わった組を飛ばし、中断しなかった実行と同じ結果を出す\n"
         "  --out PREFIX       出力ファイルの接頭辞。既定: sweep\n"
         "  --no-chart         グラフ（PNG・SVG）を作らない\n"
         "  --from-initial     どの点も初期化した台から（既定: 読み込んだ台のストック・モード・RT から）。\n"
         "                     どちらから始めたか、その台とテーブルのチェックサムは CSV・JSON に書かれる\n"
         "  CSV・JSON には各点の BIG・REG 確率の信頼区間と差枚/回の分布（パーセンタイル、勝ちの割合、\n"
         "  標準偏差）も入る。Ctrl+C 1 回: 終わった点だけを未完了として書き、終了コード 5。2 回目: 書かずに 130\n";
}

// The two lists are kept as text while reading and parsed after the loop, so a repeated flag
// replaces the earlier list. Bad values and combinations are thrown as std::invalid_argument.
SweepOptions ParseSweepArgs(int argc, char** argv) {
  SweepOptions o;
  ArgReader r(argc, argv);
  while (r.Next()) {
    if (r.IsHelp()) {
      o.help = true;
    } else if (r.Is("--dir")) {
      o.dir = r.NonEmpty();
    } else if (r.Is("--seed")) {
      o.seed = static_cast<std::uint32_t>(r.Number(0, 0xffffffffLL));
    } else if (r.Is("--settings")) {
      o.settingsText = std::string(r.Value());
    } else if (r.Is("--starts")) {
      o.startsText = std::string(r.Value());
    } else if (r.Is("--window")) {
      o.window = r.Number(1, 1921);
    } else if (r.Is("--end-game")) {
      o.endGame = r.Number(1, 1921);
    } else if (r.Is("--sims")) {
      o.sims = r.Number(1, 100000000);
    } else if (r.Is("--reset-rate")) {
      o.resetRate = r.Number(0, 100);
    } else if (r.Is("--threads")) {
      o.threads = r.Number(1, 4096);
    } else if (r.Is("--out")) {
      o.out = r.NonEmpty();
    } else if (r.Is("--journal")) {
      o.journal = r.NonEmpty();
    } else if (r.Is("--no-chart")) {
      o.chart = false;
    } else if (r.Is("--from-initial")) {
      o.fromInitial = true;
    } else {
      r.Unknown();
    }
  }
  if (o.window && o.endGame) throw std::invalid_argument("--window と --end-game は同時に指定できません");
  // The default comes after the conflict check; set any earlier, it would make a lone --end-game
  // look like a clash.
  if (!o.window && !o.endGame) o.window = 100;
  o.settings = ParseSettings(o.settingsText);
  o.starts = ParseStarts(o.startsText);
  for (auto s : o.starts) {
    // With a window the end moves with the start: 1800 and 100 end at 1900, while 1850 and 100
    // would end at 1950 and are refused.
    const std::int64_t end = o.endGame ? *o.endGame : s + *o.window;
    if (end > 1921 || end <= s) {
      throw std::invalid_argument(
          fmt::format("開始G {} の終了G {} は開始Gより大きく 1921 以下でなければなりません", s, end));
    }
  }
  return o;
}

// The run's identity as handed to the journal. Lists are written out in full, so "1-3" and "1,2,3"
// give the same text. Thread count and output prefix are left out because they don't affect the
// figures; the seed goes to the journal separately.
std::string SweepArguments(const SweepOptions& o, std::int64_t resetRate) {
  std::string s = "sweep --settings";
  for (int x : o.settings) s += fmt::format(" {}", x);
  s += " --starts";
  for (auto x : o.starts) s += fmt::format(" {}", x);
  if (o.window) s += fmt::format(" --window {}", *o.window);
  if (o.endGame) s += fmt::format(" --end-game {}", *o.endGame);
  return s + fmt::format(" --sims {} --reset-rate {}", o.sims, resetRate);
}

// The thread count is captured by value, as the player is made later, inside RunSweep.
Exit SweepMain(int argc, char** argv) {
  SweepOptions o;
  if (const auto ended = ReadSubcommandArgs(argc, argv, ParseSweepArgs, SweepUsage(), "varnoksim-cli sweep", o)) return *ended;
  const auto threads = static_cast<std::size_t>(o.threads);
  return RunSweep(o, Placement{"varnoksim-cli", o.threads}, [threads](const TaskPlan&) { return OnThreads(threads); });
}

// The flag was range-checked when parsed, but the record's value comes from a file and is clamped:
// a stored 150 counts as 100.
std::int64_t SweepResetRate(const SweepOptions& o, const Record& loaded) {
  return o.resetRate ? *o.resetRate : std::clamp<std::int64_t>(loaded[cfgResetRate], 0, 100);
}

// Returns Usage or SaveFailed for a bad prefix before anything is loaded. playerFor receives the
// finished plan and returns what plays the tasks; RunSweep keeps the progress counts, journal and
// output.
Exit RunSweep(const SweepOptions& o, const Placement& placement, const PlayerFor& playerFor) {
  const std::string program = placement.program + " sweep";
  const char* name = program.c_str();
  // An output must not land on one of the working directory's own files, so all four names are
  // tested, even when no chart is wanted.
  for (const char* ext : {".csv", ".json", ".png", ".svg"}) {
    const std::string file = o.out + ext;
    if (const std::string data = WorkingFileAt(o.dir, file); !data.empty()) {
      std::fprintf(stderr, "%s: --out の %s は作業ディレクトリの %s です。別の接頭辞を指定してください\n", name,
                   file.c_str(), data.c_str());
      return Exit::Usage;
    }
  }
  // A bad --out is found before any computing, not after it.
  for (const char* ext : {".csv", ".json"}) {
    const std::filesystem::path file = o.out + ext;
    // A bare prefix such as "sweep" has no parent path, so the current directory is tested. The
    // charts share the prefix and thus the directory.
    const std::filesystem::path dir = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec) || ::access(dir.c_str(), W_OK) != 0) {
      std::fprintf(stderr, "%s: %s を書けません（ディレクトリ %s がないか書き込めません）\n", name, file.c_str(),
                   dir.c_str());
      return Exit::SaveFailed;
    }
  }
  // Not const: the journal gets a pointer to it below. Whatever uses the seed for playing must
  // therefore come after the journal is open.
  std::uint32_t seed = o.seed ? *o.seed : TimeOfDaySeed();
  Engine loaded;
  std::vector<std::pair<std::string, std::string>> checksums;
  {
    // Held only while the files are read: the sweep plays on copies.
    WorkDir workDir(loaded);
    if (const auto failed = OpenWorkDir(workDir, o.dir, seed, name, Access::ReadOnly)) return *failed;
    for (const char* table : kTableFileNames) {
      // Open just read them; a file gone since reads as empty, plainly not the tables.
      std::string text;
      try {
        text = ReadWholeFile(workDir.PathOf(table), table);
      } catch (const DataFileError&) {
      }
      checksums.emplace_back(table, fmt::format("{:016x}", TextHash(text)));
    }
  }
  const std::int64_t resetRate = SweepResetRate(o, loaded.lngCfg);
  // The run's reset rate stays the loaded record's unless given; the
  // machine is the one the 初期化 command leaves.
  if (o.fromInitial) loaded.Initialise();
  // One task is one chunk of one point. Settings 1-6 with starts 0:1800:50 make 6 × 37 = 222
  // points, each split into kSweepChunks tasks.
  const std::size_t tasks = o.settings.size() * o.starts.size() * kSweepChunks;
  RunJournal journal;
  if (const auto refused = journal.Open(o.journal, SweepArguments(o, resetRate), loaded, o.seed, &seed, tasks, 1, name)) {
    return *refused;
  }

  CliHost::InstallInterruptHandler();
  // The table is printed before the files are written, so a closed pipe must end in a failed
  // write, not in a signal that kills the run and loses the results.
  std::signal(SIGPIPE, SIG_IGN);
  auto points = SweepGrid(o, seed);
  SweepJob job(loaded, points, o.sims, resetRate);
  std::vector<TaskFigures> chunks(job.count());
  std::fprintf(stderr, "%s: %zu 点 × %lld 回、種 %u、%s（varnokcfg.txt は書きません）\n", name, points.size(),
               static_cast<long long>(o.sims), seed, placement.Describe().c_str());
  // Fills the slots of chunks the journal already holds and returns the tasks still to play.
  const std::vector<std::size_t> todo = journal.Resume(job.order(), chunks, name, "組", "個");
  // Atomic because chunks may finish on other threads while the progress line reads the totals.
  std::atomic<std::int64_t> simsDone{0};
  std::atomic<double> workDone{0};  // by the finished chunks
  for (std::size_t t = 0; t < chunks.size(); ++t) {
    // Restored chunks count as done from the start, so a resumed run's percentage continues where
    // it was.
    if (chunks[t].empty()) continue;
    simsDone += chunks[t].front().simulations;
    workDone += job.WorkOf(t, chunks[t].front().simulations);
  }
  const auto started = std::chrono::steady_clock::now();
  const double total = static_cast<double>(points.size()) * static_cast<double>(o.sims);
  // The late start games cost the most and are played first, so the time
  // left follows the games played from each opening, not the simulations.
  const double allWork = SweepWork(points, o.sims);
  // Work restored from the journal took no time in this run and must not inflate its speed. With
  // 100 units in all, 40 restored and 20 played in 10 seconds, 40 remain and the estimate is 10 ×
  // 40 / 20 = 20 seconds.
  const double workBefore = workDone;
  const auto tick = [&] {
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double frac = total > 0 ? static_cast<double>(simsDone + job.simulationsPlaying()) / total : 0;
    const double worked = workDone + job.workPlaying() - workBefore;
    const double left = allWork - workDone - job.workPlaying();
    // No estimate until some work is done, which also avoids dividing by zero, and half a second
    // has passed, since the first moments give wild figures.
    const std::string eta = worked > 0 && secs > 0.5 ? fmt::format("  残り 約 {:.0f} 秒", secs * left / worked)
                                                   : std::string();
    std::fprintf(stderr, "\r%zu 点  シミュ %.1f%%  経過 %.1f 秒%s\033[K", points.size(), 100 * frac, secs,
                 eta.c_str());
    std::fflush(stderr);
  };
  // The line redraws itself with control codes, which would clutter a redirected log.
  const bool progress = ::isatty(2) != 0;
  TaskPlan plan;
  plan.seed = seed;
  plan.resetRate = resetRate;
  // Copied after any initialising above, so the plan carries the same starting machine as the job.
  plan.loaded = loaded;
  // The chunks are read right after this call, so the player must have delivered its last result
  // before it returns.
  playerFor(plan)(
      todo, [&](std::size_t t) { return job.Play(t); },
      [&](std::size_t t, TaskFigures&& f) {
        simsDone += f.front().simulations;
        workDone += job.WorkOf(t, f.front().simulations);
        // An aborted chunk is kept out of the journal, so a resumed run plays it again in full.
        // Recording comes before the move below, which empties f.
        if (!f.front().aborted) journal.Record(t, f);
        chunks[t] = std::move(f);
      },
      progress ? std::function<void()>(tick) : std::function<void()>());
  if (progress) std::fputs("\r\033[K", stderr);
  MergeSweep(points, chunks);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // A journal that could not be written ends the run before the table, CSV or JSON are produced.
  if (journal.Failed(name)) return Exit::SaveFailed;
  // One Ctrl+C: the points finished so far are kept and written, marked
  // incomplete; only a second one ends without writing.
  const bool stopped = CliHost::Interrupted();
  if (stopped) points = FinishedPoints(points);

  PrintOut(SweepTable(points));
  // The last value marks the output complete; after a stop it is false and the points are already
  // cut down to the finished ones.
  const SweepMeta meta{seed,    placement.threads, o.sims,    resetRate, elapsed, &o, program, placement.ranks,
                       &loaded.lngCfg, checksums, !stopped};
  const std::string json = o.out + ".json", csv = o.out + ".csv";
  try {
    WriteFileAtomically(csv, SweepCsv(points, meta));
    WriteFileAtomically(json, SweepJson(points, meta));
  } catch (const SaveError& ex) {
    std::fprintf(stderr, "%s: %s\n", name, ex.what());
    return Exit::SaveFailed;
  }
  std::fprintf(stderr, "%s: %s, %s を書きました（%.1f 秒）\n", name, csv.c_str(), json.c_str(), elapsed);
  // A stopped run returns here, before the chart step, so it leaves a CSV and JSON but draws no
  // charts.
  if (stopped) {
    std::fprintf(stderr, "%s: 中止しました。終わった %zu 点だけを未完了（\"complete\": false）として書きました\n", name,
                 points.size());
    return WithStdout(Exit::Stopped, name);
  }
  if (o.chart) {
    // The chart is drawn from the JSON file, so that must already be on disk. If drawing fails,
    // the CSV and JSON stay and the exit still reports a failed save.
    if (!RenderChart(json, o.out + ".png", o.out + ".svg", name)) {
      std::fprintf(stderr, "%s: グラフを作れませんでした\n", name);
      return Exit::SaveFailed;
    }
    std::fprintf(stderr, "%s: %s.png, %s.svg を書きました\n", name, o.out.c_str(), o.out.c_str());
  }
  return WithStdout(Exit::Ok, name);
}

}  // namespace varnok
