#include "jobs/table_run.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <cstdio>
#include <thread>

#include <fmt/format.h>

#include "jobs/cache_save.h"
#include "jobs/interrupts.h"
#include "jobs/open_workdir.h"
#include "jobs/output_files.h"
#include "jobs/progress.h"
#include "jobs/stdout_writer.h"

namespace varnok {

namespace {

constexpr const char* kProgram = "varnoksim-cli table";

std::size_t ThreadsFor(const TableOptions& o) {
  if (o.threads > 0) return static_cast<std::size_t>(o.threads);
  return std::max<std::size_t>(std::thread::hardware_concurrency(), 1);
}

// Saves the grown model for the next time, under the directory's exclusive
// lock taken only for the save; the answer does not need the file.
void SaveCache(const std::string& dir, const std::string& path, const SettingTableModel& m) {
  CacheSave save;
  save.dir = dir;
  save.name = kTableCacheName;
  save.nextTime = "（次回も打ち直します）";
  save.written = fmt::format("{} を書きました", kTableCacheName);
  save.write = [&] { WriteTableCache(path, m); };
  save.tell = [](const std::string& line) { std::fprintf(stderr, "%s: %s\n", kProgram, line.c_str()); };
  if (SaveCacheLocked(save) && Interrupted()) {
    std::fprintf(stderr, "%s: 中止しました（表の保存は終えました）\n", kProgram);
    std::exit(ExitCode(Exit::Interrupted));
  }
}

}  // namespace

Exit RunTable(const TableOptions& o) {
  std::signal(SIGPIPE, SIG_IGN);
  if (const auto refused = CheckJsonCsvFiles(kProgram, o.dir, o.json, o.csv, std::nullopt)) return *refused;
  // A round half played keeps nothing: the command ends at once.
  InstallEndingHandler("\nvarnoksim-cli table: 中止しました（表 varnoksim-table.cache も結果も書いていません）\n");
  Engine loaded;
  std::string dir, path;
  TableCacheRead cached;
  {
    // Shared with other readers while the tables and the cache are read.
    WorkDir workDir(loaded);
    if (const auto failed = OpenWorkDir(workDir, o.dir, o.seed, kProgram, Access::ReadOnly)) return *failed;
    dir = workDir.dir();
    path = workDir.PathOf(kTableCacheName);
    cached = ReadTableCache(path, loaded.tables, o.seed, o.games);
  }
  SettingTableModel model = cached.model ? *cached.model : EmptyTableModel(loaded, o.seed, o.games);
  if (!cached.model) {
    const std::string why = cached.missing ? fmt::format("表 {} がありません", kTableCacheName)
                                           : fmt::format("表 {} は使えません（{}）", kTableCacheName, cached.why);
    std::fprintf(stderr, "%s: %s。打って作ります\n", kProgram, why.c_str());
  }
  StderrProgress line;
  ProgressClock clock;
  const auto progress = line.shown() ? std::function<void(double)>([&](double done) {
    const double secs = clock.Seconds();
    line.Show(fmt::format("スペック表 {:.1f}%{}", 100 * done, TimeLeftText(secs, done, 1 - done)));
  })
                                     : std::function<void(double)>();
  // Every setting at one round, then, with a target, one more round for
  // each setting still wider than it: which rounds count never depends on
  // what the cache held before.
  std::vector<int> rounds(o.settings.size(), 1);
  bool grew = false;
  for (;;) {
    std::vector<std::pair<int, int>> want;
    for (std::size_t i = 0; i < o.settings.size(); ++i) {
      const int s = o.settings[i] - 1;
      if (model.Rounds(s) < rounds[i]) want.push_back({s, rounds[i]});
    }
    if (!want.empty()) {
      clock.Restart();
      PlayTableRounds(loaded, model, want, ThreadsFor(o), progress);
      line.Clear();
      grew = true;
    }
    if (!o.untilHalfWidth) break;
    bool more = false;
    for (std::size_t i = 0; i < o.settings.size(); ++i) {
      const auto half = PayoutHalfWidth(TableRowOf(model, o.settings[i] - 1, rounds[i]));
      if (rounds[i] < kTableMaxRounds && (!half || *half > *o.untilHalfWidth)) {
        ++rounds[i];
        more = true;
      }
    }
    if (!more) break;
  }
  if (grew) SaveCache(dir, path, model);

  std::vector<SettingTableRow> rows;
  for (std::size_t i = 0; i < o.settings.size(); ++i) rows.push_back(TableRowOf(model, o.settings[i] - 1, rounds[i]));
  SettingTableMeta meta;
  meta.seed = o.seed;
  meta.gamesPerRound = o.games;
  meta.untilHalfWidth = o.untilHalfWidth;
  meta.tables = model.tableSums;
  PrintOut(SettingTableText(rows, meta));
  if (o.json && !WriteOutputFile(kProgram, *o.json, SettingTableJson(rows, meta))) return Exit::SaveFailed;
  if (o.csv && !WriteOutputFile(kProgram, *o.csv, SettingTableCsv(rows, meta))) return Exit::SaveFailed;
  return WithStdout(Exit::Ok, kProgram);
}

}  // namespace varnok
